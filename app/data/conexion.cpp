#include "data/conexion.h"

#include "data/busqueda.h"
#include "data/preparacion.h"
#include "data/schema.h"
#include "data/secure.h"
#include "data/sqlite_util.h"
#include "data/vendidos.h"
#include "data/version.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace sqlite_util;

namespace {

/// The database's answer to a write that the program refused before running anything.
void refuse(const QString& why)
{
    printLine(kQueryError + why);
}

/// The tax authority's settings a save may write: one of the two environments, and a point of sale
/// the authority can number (1 to 99998) or none.
bool ajustesAfipValidos(const QVariant& entorno, const QVariant& puntoVenta)
{
    const QString e = entorno.toString();
    if (e != u"homologacion"_s && e != u"produccion"_s)
        return false;
    if (puntoVenta.isNull())
        return true;
    bool ok = false;
    const qlonglong punto = puntoVenta.toLongLong(&ok);
    return ok && punto >= 1 && punto <= 99998;
}

const schema::Table* knownTable(const QString& name)
{
    const schema::Table* table = schema::table(name);
    if (table == nullptr)
        refuse(u"la tabla no es una tabla del programa"_s);
    return table;
}

/// The record of @p table (customers or suppliers, a schema name) to change: @p id when given, else the one record
/// whose `nombre` equals @p name. Nothing when no record matches.
/// @throw Refused when several records share the name: changing all of them is never meant.
std::optional<qint64> oneRecord(Conexion& con, const QString& table, const QVariant& id, const QVariant& name)
{
    if (!id.isNull()) {
        const QVariant found = scalar(con, u"SELECT id FROM "_s + table + u" WHERE id = ?"_s, {id});
        if (found.isNull())
            return std::nullopt;
        return found.toLongLong();
    }
    const Rows rows = query(con, u"SELECT id FROM "_s + table + u" WHERE nombre = ? LIMIT 2"_s, {name});
    if (rows.size() > 1)
        throw Refused("hay más de un registro con ese nombre; indique el id del registro");
    if (rows.isEmpty())
        return std::nullopt;
    return rows.first().value(0).toLongLong();
}

/// The access token as the settings row stores it: a Fernet token under the per-user key.
QVariant protectToken(const QVariant& token)
{
    const QString clear = token.toString();
    if (token.isNull() || clear.isEmpty())
        return u""_s;
    // The key is made by the provisioning step, never here.
    if (!Encrypt::hay_clave())
        throw SecureError(SecureError::Kind::KeyFile, QString::fromUtf16(kFaltaClave).toStdString());
    const Encrypt encrypt;
    try {
        // A token that already opens with the key is stored as it is, never wrapped twice.
        static_cast<void>(encrypt.desencriptar_mensaje(clear));
        return clear;
    } catch (const SecureError& e) {
        if (e.kind() != SecureError::Kind::InvalidToken && e.kind() != SecureError::Kind::TextDecoding)
            throw;
    }
    return encrypt.encriptar_mensaje(clear);
}

/// Whether @p text has the shape of a Fernet token (a clear access token never has).
bool looksLikeToken(const QString& text)
{
    const auto decoded = QByteArray::fromBase64Encoding(
        text.trimmed().toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    return decoded && decoded.decoded.size() >= 73 && decoded.decoded.at(0) == '\x80';
}

/// The stored access token in clear; no value when a token is stored that the key cannot open (key
/// file lost or replaced, or a data folder brought from another machine).
std::optional<QVariant> openToken(const QVariant& stored)
{
    const QString text = stored.toString();
    if (stored.isNull() || text.isEmpty())
        return stored;
    try {
        return QVariant(Encrypt().desencriptar_mensaje(text));
    } catch (const std::exception& e) {
        if (!looksLikeToken(text))
            return stored; // a clear token written by an older version
        printLine(u"No se pudo descifrar el token de acceso guardado: "_s + message(e));
        return std::nullopt;
    }
}

/// The access token in clear, or the empty text for one the key cannot open: of no use to a caller
/// that shows the settings, where it is entered again.
QVariant revealToken(const QVariant& stored)
{
    return openToken(stored).value_or(QVariant(u""_s));
}

} // namespace

Database::Database(QWidget* mainwindow) : mMainwindow(mainwindow) {}

Database::~Database() = default;

Database::Database(const Database& other) : Database(other.mMainwindow) {}

Database& Database::operator=(const Database& other)
{
    if (this != &other) {
        mMainwindow = other.mMainwindow;
        mUltimoError.clear();
        mConexiones.reset();
    }
    return *this;
}

Database::Database(Database&& other) noexcept = default;
Database& Database::operator=(Database&& other) noexcept = default;

sqlite_util::Operacion Database::usar()
{
    if (!mConexiones)
        mConexiones = std::make_shared<Conexiones>();
    return sqlite_util::Operacion(mConexiones->delHilo(ruta_archivo()));
}

QString Database::db_ruta()
{
    return u"data/db"_s;
}

QString Database::ruta_archivo()
{
    return QDir::toNativeSeparators(QDir(QDir::current().filePath(db_ruta())).filePath(u"data.db"_s));
}

void Database::cerrar_conexion()
{
    if (mConexiones)
        mConexiones->cerrarDelHilo();
}

bool Database::ejecutar_cons(const QString& sql, const QVariantList& params)
{
    const Operacion op = usar();
    // The statement runs in its own implicit transaction, which SQLite rolls back when it fails.
    const std::optional<QString> failure = escribir([&] { run(*op, sql, params); });
    mUltimoError = failure.value_or(QString());
    return failure.has_value();
}

bool Database::ejecutar_cons_cambiando(const QString& sql, const QVariantList& params, const QString& sinCambios)
{
    const Operacion op = usar();
    const std::optional<QString> failure = escribir([&] {
        if (run(*op, sql, params) == 0)
            throw Refused(sinCambios.toStdString());
    });
    mUltimoError = failure.value_or(QString());
    return failure.has_value();
}

Rows Database::search_all(const QString& sql, const QVariantList& params)
{
    const Operacion op = usar();
    try {
        return query(*op, sql, params);
    } catch (const SQLite::Exception& e) {
        informarFallo(e, true); // an empty list tells the shopkeeper nothing
        return {};
    }
}

Rows Database::consultar(const QString& sql, const QVariantList& params)
{
    const Operacion op = usar();
    try {
        return query(*op, sql, params);
    } catch (const SQLite::Exception& e) {
        if (danada(e))
            throw ArchivoDanado(fallo(e).toStdString());
        throw DatabaseError(fallo(e).toStdString());
    }
}

void Database::recorrer(const QString& sql, const QVariantList& params,
                        const std::function<void(const FilaLeida&)>& porFila)
{
    const Operacion op = usar();
    try {
        const Sentencia st = (*op).sentencia(sql, params);
        const FilaLeida fila(*st);
        while (st->executeStep())
            porFila(fila);
    } catch (const SQLite::Exception& e) {
        throw DatabaseError(fallo(e).toStdString());
    }
}

int FilaLeida::columnas() const
{
    return mSt.getColumnCount();
}

FilaLeida::Tipo FilaLeida::tipo(int columna) const
{
    const SQLite::Column valor = mSt.getColumn(columna);
    if (valor.isNull())
        return Tipo::Nulo;
    if (valor.isInteger())
        return Tipo::Entero;
    if (valor.isFloat())
        return Tipo::Real;
    return Tipo::Texto;
}

qint64 FilaLeida::entero(int columna) const
{
    return mSt.getColumn(columna).getInt64();
}

double FilaLeida::real(int columna) const
{
    return mSt.getColumn(columna).getDouble();
}

QByteArrayView FilaLeida::texto(int columna) const
{
    const SQLite::Column valor = mSt.getColumn(columna);
    const char* texto = valor.getText();
    return QByteArrayView(texto, valor.getBytes());
}

void Database::importar(const QString& comand)
{
    const Operacion op = usar();
    Conexion& con = *op;
    if (comand.isEmpty())
        return;
    try {
        // As the import has always run: a data-changing statement opens a transaction that is
        // never committed; any other statement runs on its own.
        static const QRegularExpression dataChanging(u"^\\s*(INSERT|UPDATE|DELETE|REPLACE)\\b"_s,
                                                     QRegularExpression::CaseInsensitiveOption);
        if (dataChanging.match(comand).hasMatch())
            con.base().exec("BEGIN");
        run(con, comand);
    } catch (const SQLite::Exception& e) {
        throw DatabaseError(fallo(e).toStdString());
    }
}

void preparacion::crearEsquema(Conexion& con)
{
    SQLite::Transaction transaction(con.base(), SQLite::TransactionBehavior::IMMEDIATE);
    for (const schema::Table& table : schema::tables()) {
        run(con, table.create);
        if (table.name == u"configuracion"_s) {
            run(con, uR"(INSERT OR IGNORE INTO configuracion (nombre_negocio, moneda, act_facturacion, empresa,
    razon_social, direccion, correo, telefono, iva, cuit, inicio_actividades, iibb, act_mp, access_token, idioma,
    version_actual)
SELECT NULL, '$', 0, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 0, NULL, 'Español', ?
WHERE NOT EXISTS (SELECT 1 FROM configuracion))"_s,
                {version::actual()});
        }
    }
    // A table of an older layout may lack a column until the migration adds it; its index
    // waits for that.
    for (const schema::Index& index : schema::indexes()) {
        const QStringList existing = columnNames(con, index.table);
        if (std::all_of(index.columns.cbegin(), index.columns.cend(),
                        [&](const QString& c) { return existing.contains(c); }))
            run(con, index.create());
    }
    vendidos::preparar(con);
    busqueda::asegurar(con);
    run(con, schema::ventasFacturadas());
    transaction.commit();
}

void Database::verificar()
{
    // A file that holds something is a shop's database: its failure is never told as a creation.
    const QString que = QFileInfo(ruta_archivo()).size() > 0 ? u"Error al preparar la base de datos: "_s
                                                             : u"Error al crear la base de datos: "_s;
    const Operacion op = usar();
    Conexion& con = *op;
    try {
        preparacion::crearEsquema(con);
    } catch (const SQLite::Exception& e) {
        printLine(que + message(e));
        if (danada(e))
            throw ArchivoDanado((que + fallo(e)).toStdString());
        throw DatabaseError((que + fallo(e)).toStdString());
    }
    // A write-ahead log lets a commit cost one flush to disk instead of several, and lets a backup
    // read while the program writes. It is only a setting of the file: when another connection
    // keeps it from switching now, the next verificar switches it.
    con.base().tryExec("PRAGMA journal_mode=WAL");
}

bool Database::add_new(const QString& table, const QVariantMap& kwargs)
{
    const schema::Table* t = knownTable(table);
    if (t == nullptr)
        return true;
    QStringList columns;
    QStringList marks;
    QVariantList values;
    for (auto it = kwargs.cbegin(); it != kwargs.cend(); ++it) {
        const std::optional<QString> column = schema::column(*t, it.key());
        if (!column) {
            refuse(u"la tabla "_s + t->name + u" no tiene la columna "_s + it.key());
            return true;
        }
        columns << *column;
        marks << u"?"_s;
        values << it.value();
    }
    if (columns.isEmpty()) {
        refuse(u"no hay datos para guardar"_s);
        return true;
    }
    return ejecutar_cons(u"INSERT INTO "_s + t->name + u" ("_s + columns.join(u", "_s) + u") VALUES ("_s
                             + marks.join(u", "_s) + u")"_s,
                         values);
}

bool Database::delete_item(const QString& table, const QVariant& item, const QString& column)
{
    const schema::Table* t = knownTable(table);
    if (t == nullptr)
        return true;
    const std::optional<QString> col = schema::column(*t, column);
    if (!col) {
        refuse(u"la tabla "_s + t->name + u" no tiene la columna "_s + column);
        return true;
    }
    const bool oneByOne = t->name == u"clientes"_s || t->name == u"proveedores"_s;
    const QString statement = u"DELETE FROM "_s + t->name + u" WHERE "_s + (oneByOne ? u"id"_s : *col) + u" = ?"_s;
    printLine(u"delete_item: "_s + statement);
    const Operacion op = usar();
    Conexion& con = *op;
    const std::optional<QString> failure = escribir([&] {
        SQLite::Transaction transaction(con.base(), SQLite::TransactionBehavior::IMMEDIATE);
        QVariant key = item;
        if (oneByOne) {
            if (*col != u"id"_s && *col != u"nombre"_s)
                throw Refused("los clientes y proveedores se eliminan por id o por nombre");
            const std::optional<qint64> id =
                oneRecord(con, t->name, *col == u"id"_s ? item : QVariant(), *col == u"id"_s ? QVariant() : item);
            if (!id)
                return; // nothing matches: no error
            key = *id;
        }
        run(con, statement, {key});
        if (t->name == u"proveedores"_s)
            run(con, u"UPDATE productos SET proveedor_id = 0 WHERE proveedor_id = ?"_s, {key});
        if (t->name == u"categorias"_s && *col == u"id"_s)
            run(con, u"UPDATE productos SET categoria_id = 0 WHERE categoria_id = ?"_s, {key});
        transaction.commit();
    });
    return failure.has_value();
}

bool Database::update_product(const QString& table, const QVariantMap& kwargs)
{
    if (table != u"productos"_s) {
        refuse(u"update_product solo actualiza la tabla productos"_s);
        return true;
    }
    const QVariant id = kwargs.value(u"id"_s);
    const QVariant code = kwargs.value(u"code"_s);
    const std::optional<double> ingreso = toNumber(kwargs.value(u"ingreso"_s));
    if (!ingreso) {
        refuse(u"las entradas del producto no son un número"_s);
        return true;
    }
    const bool withSupplier = !kwargs.value(u"supplier"_s).isNull();
    const QString statement =
        u"UPDATE productos SET producto = ?, unidad = ?, iva = ?, precio_compra = ?, precio_venta = ?, "
        u"precio_may = ?, entradas = ?, stock = ? - COALESCE(salidas, 0), "_s
        + (withSupplier ? u"proveedor_id = ?, "_s : QString())
        + u"vencimiento = ?, categoria_id = ?, fecha_modificacion = ? WHERE "_s + (id.isNull() ? u"codigo"_s : u"id"_s)
        + u" = ?"_s;
    QVariantList values = {kwargs.value(u"product_name"_s),
                           kwargs.value(u"unidad"_s),
                           kwargs.value(u"iva"_s),
                           kwargs.value(u"cost"_s),
                           kwargs.value(u"price"_s),
                           kwargs.value(u"mayorista"_s),
                           *ingreso,
                           *ingreso};
    if (withSupplier)
        values << kwargs.value(u"supplier"_s);
    values << kwargs.value(u"vencimiento"_s) << kwargs.value(u"categoria"_s) << nowText() << (id.isNull() ? code : id);
    printLine(u"update_product: "_s + statement);

    const Operacion op = usar();
    Conexion& con = *op;
    const std::optional<QString> failure = escribir([&] {
        SQLite::Transaction transaction(con.base(), SQLite::TransactionBehavior::IMMEDIATE);
        if (run(con, statement, values) == 0)
            throw Refused("el producto no existe");
        transaction.commit();
    });
    return failure.has_value();
}

namespace {

struct Field
{
    const char16_t* key;    ///< the record's key
    const char16_t* column; ///< the column it sets
};

/// Rewrites one customer or supplier of @p table (which must be @p expected) from @p kwargs: the
/// record kwargs["id"], else the one whose `nombre` equals kwargs[@p oldNameKey].
bool updateOne(Conexion& con, const QString& table, const QString& expected, const QVariantMap& kwargs,
               std::initializer_list<Field> fields, const QString& oldNameKey)
{
    if (table != expected) {
        refuse(u"solo se actualiza la tabla "_s + expected);
        return true;
    }
    QStringList assignments;
    QVariantList values;
    for (const Field& field : fields) {
        assignments << QString::fromUtf16(field.column) + u" = ?"_s;
        values << kwargs.value(QString::fromUtf16(field.key));
    }
    const QString statement = u"UPDATE "_s + expected + u" SET "_s + assignments.join(u", "_s) + u" WHERE id = ?"_s;
    printLine(u"update: "_s + statement);
    const std::optional<QString> failure = escribir([&] {
        SQLite::Transaction transaction(con.base(), SQLite::TransactionBehavior::IMMEDIATE);
        const std::optional<qint64> record = oneRecord(con, expected, kwargs.value(u"id"_s), kwargs.value(oldNameKey));
        // An edit that reaches no record (deleted meanwhile) has stored nothing: a failure to report.
        if (!record)
            throw Refused("el registro ya no existe");
        values << *record;
        run(con, statement, values);
        transaction.commit();
    });
    return failure.has_value();
}

} // namespace

bool Database::update_supplier(const QString& table, const QVariantMap& kwargs)
{
    return updateOne(*usar(), table, u"proveedores"_s, kwargs,
                     {{u"name", u"nombre"},
                      {u"dir", u"direccion"},
                      {u"tel", u"telefono"},
                      {u"mail", u"email"},
                      {u"est", u"estado"},
                      {u"razon", u"razon_social"},
                      {u"loc", u"localidad"},
                      {u"cuit", u"cuit"},
                      {u"iva", u"iva"}},
                     u"supplier_name"_s);
}

bool Database::update_client(const QString& table, const QVariantMap& kwargs)
{
    return updateOne(*usar(), table, u"clientes"_s, kwargs,
                     {{u"client_name", u"nombre"},
                      {u"dir", u"direccion"},
                      {u"loc", u"localidad"},
                      {u"tel", u"telefono"},
                      {u"mail", u"email"},
                      {u"iva", u"iva"},
                      {u"provincia", u"provincia"},
                      {u"dni", u"dni"}},
                     u"nom"_s);
}

Rows Database::get_config()
{
    Rows rows = search_all(schema::kLecturaAjustes + u" ORDER BY id"_s);
    for (Row& row : rows)
        row[11] = revealToken(row.value(11));
    return rows;
}

std::optional<QString> Database::token_mercadopago()
{
    const Rows rows = search_all(u"SELECT access_token FROM configuracion ORDER BY id LIMIT 1"_s);
    if (rows.isEmpty())
        return QString();
    const std::optional<QVariant> token = openToken(rows.first().value(0));
    if (!token)
        return std::nullopt;
    return token->toString();
}

bool Database::update_config(const QVariantList& data)
{
    if (data.size() != 15 && data.size() != 17) {
        refuse(u"la configuración debe tener 15 o 17 datos"_s);
        return true;
    }
    const bool conAfip = data.size() == 17;
    if (conAfip && !ajustesAfipValidos(data.at(15), data.at(16))) {
        refuse(u"el entorno o el punto de venta de AFIP no es válido"_s);
        return true;
    }
    QVariant token;
    try {
        token = protectToken(data.at(10));
    } catch (const std::exception& e) {
        // Never store the token in clear: without a usable key nothing is written.
        printLine(u"Error al proteger el token de acceso: "_s + message(e));
        return true;
    }
    const auto text = [](const QVariant& value) { return value.isNull() ? QVariant() : QVariant(value.toString()); };
    const auto integer = [](const QVariant& value) {
        return value.isNull() ? QVariant() : QVariant::fromValue<qlonglong>(value.toLongLong());
    };
    QString sql = u"UPDATE configuracion SET empresa = ?, razon_social = ?, direccion = ?, correo = ?, "
                  u"telefono = ?, iva = ?, cuit = ?, iibb = ?, act_facturacion = ?, act_mp = ?, "
                  u"access_token = ?, nombre_negocio = ?, moneda = ?, idioma = ?, inicio_actividades = ?"_s;
    QVariantList params{text(data[0]), text(data[1]),  text(data[2]),  text(data[3]),    text(data[4]),
                        text(data[5]), text(data[6]),  text(data[7]),  integer(data[8]), integer(data[9]),
                        token,         text(data[11]), text(data[12]), text(data[13]),   text(data[14])};
    if (conAfip) {
        sql += u", afip_entorno = ?, afip_punto_venta = ?"_s;
        params << text(data[15]) << integer(data[16]);
    }
    return ejecutar_cons(sql, params);
}

std::optional<AjustesAfip> Database::get_config_afip()
{
    const Rows rows = search_all(u"SELECT afip_entorno, afip_punto_venta FROM configuracion ORDER BY id LIMIT 1"_s);
    if (rows.isEmpty())
        return std::nullopt;
    AjustesAfip ajustes;
    // Anything but production is the test environment: an unknown value never sends real invoices.
    if (rows.first().value(0).toString() == u"produccion"_s)
        ajustes.entorno = u"produccion"_s;
    const QVariant punto = rows.first().value(1);
    if (punto.typeId() == QMetaType::LongLong && punto.toLongLong() > 0)
        ajustes.punto_venta = punto.toLongLong();
    return ajustes;
}
