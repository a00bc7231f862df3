#include "data/facturas_conservadas.h"

#include "data/conexion.h"
#include "data/schema.h"
#include "data/sqlite_util.h"
#include "korvent/quillmar/quillmar.h"

#include <QDate>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMap>

#include <algorithm>
#include <cmath>
#include <optional>

using namespace Qt::StringLiterals;
using namespace sqlite_util;
using korvent::quillmar::FEPDF;

namespace {

const QString kFacturas = u"facturas_electronicas"_s;
const QString kCuenta = u"cuenta_corriente"_s;

/// The rows of one table read from the live file, with the columns both files have (its id aside).
struct Tabla
{
    QStringList columnas;
    Rows filas;

    [[nodiscard]] QVariant valor(const Row& fila, const QString& columna) const
    {
        const qsizetype i = columnas.indexOf(columna);
        return i < 0 ? QVariant() : fila.value(i);
    }
};

/// A sale of the live file that an invoice belongs to.
struct Venta
{
    Tabla cabecera; ///< its header (the first row of its number)
    Tabla lineas;
};

/// What the live file holds of its invoices. What a damaged page keeps from being read is missing.
struct Viva
{
    Tabla facturas;
    QMap<qint64, QList<Row>> porVenta; ///< the invoices by their sale's number, in number order
    QHash<qint64, Venta> ventas;       ///< by n_venta
    QHash<qint64, Tabla> movimientos;  ///< the current-account movements of each sale, by its number
    QHash<qint64, Tabla> clientes;     ///< by id, the customers of those sales and movements
};

/// What @p leer gives, or nothing when a damaged page keeps it from being read.
template <class Leer>
auto legible(Leer&& leer) -> std::optional<decltype(leer())>
{
    try {
        return leer();
    } catch (const SQLite::Exception& e) {
        if (!danada(e))
            throw;
    }
    return std::nullopt;
}

qint64 centavos(const QVariant& pesos)
{
    return std::llround(pesos.toDouble() * 100.0);
}

/// The columns of @p tabla that the program's schema and both files have, but the id.
QStringList comunes(Conexion& viva, Conexion& copia, const QString& tabla)
{
    QStringList out;
    const schema::Table* t = schema::table(tabla);
    if (t == nullptr || !tableExists(viva, tabla) || !tableExists(copia, tabla))
        return out;
    const QStringList deViva = columnNames(viva, tabla);
    const QStringList deCopia = columnNames(copia, tabla);
    for (const QString& c : t->columns) {
        if (c != u"id"_s && deViva.contains(c) && deCopia.contains(c))
            out << c;
    }
    return out;
}

Tabla leer(Conexion& viva, Conexion& copia, const QString& tabla, const QString& donde, const QVariantList& params)
{
    Tabla t{comunes(viva, copia, tabla), {}};
    if (!t.columnas.isEmpty())
        t.filas = query(viva,
                        u"SELECT "_s + t.columnas.join(u", "_s) + u" FROM "_s + tabla + u" WHERE "_s + donde
                            + u" ORDER BY id"_s,
                        params);
    return t;
}

qint64 insertar(Conexion& copia, const QString& tabla, const QStringList& columnas, const Row& valores)
{
    const QStringList marcas(columnas.size(), u"?"_s);
    run(copia,
        u"INSERT INTO "_s + tabla + u" ("_s + columnas.join(u", "_s) + u") VALUES ("_s + marcas.join(u", "_s) + u")"_s,
        valores);
    return static_cast<qint64>(copia.base().getLastInsertRowid());
}

/// The sale @p n of the live file; nothing when it has no sale under that number.
std::optional<Venta> leerVenta(Conexion& viva, Conexion& copia, qint64 n)
{
    Venta v;
    v.cabecera = leer(viva, copia, u"ventas"_s, u"n_venta = ?"_s, {n});
    if (v.cabecera.filas.isEmpty())
        return std::nullopt;
    v.cabecera.filas = {v.cabecera.filas.first()};
    v.lineas = leer(viva, copia, u"registros_ventas"_s, u"venta_num = ?"_s, {n});
    return v;
}

/// The ids of the customers that the sales and movements read so far name.
QVariantList clientesNombrados(const Viva& viva)
{
    QVariantList ids;
    for (const Venta& v : viva.ventas)
        ids << v.cabecera.valor(v.cabecera.filas.first(), u"cliente_id"_s);
    for (const Tabla& m : viva.movimientos) {
        for (const Row& fila : m.filas)
            ids << m.valor(fila, u"cliente_id"_s);
    }
    return ids;
}

/// Reads what a damaged page leaves of the invoiced sales of @p viva, their current-account
/// movements and their customers; each one that cannot be read stays missing.
void leerVentas(Conexion& viva, Conexion& copia, Viva& out)
{
    for (auto it = out.porVenta.cbegin(); it != out.porVenta.cend(); ++it) {
        const qint64 n = it.key();
        if (std::optional<Venta> v = legible([&] { return leerVenta(viva, copia, n); }).value_or(std::nullopt))
            out.ventas.insert(n, std::move(*v));
    }
    // The movements of all sales in one pass: no index leads to them by sale.
    const auto movimientos = [&] {
        return comunes(viva, copia, kCuenta).contains(u"venta_num"_s)
                   ? leer(viva, copia, kCuenta, u"venta_num IS NOT NULL"_s, {})
                   : Tabla{};
    };
    if (const std::optional<Tabla> todos = legible(movimientos)) {
        for (const Row& fila : todos->filas) {
            const qint64 n = todos->valor(fila, u"venta_num"_s).toLongLong();
            if (!out.porVenta.contains(n))
                continue;
            out.movimientos[n].columnas = todos->columnas;
            out.movimientos[n].filas << fila;
        }
    }
    for (const QVariant& id : clientesNombrados(out)) {
        if (id.isNull() || out.clientes.contains(id.toLongLong()))
            continue;
        const std::optional<Tabla> c = legible([&] { return leer(viva, copia, u"clientes"_s, u"id = ?"_s, {id}); });
        if (c && !c->filas.isEmpty())
            out.clientes.insert(id.toLongLong(), *c);
    }
}

/// The invoices of the live file and what it can give of their sales; nothing when the file is
/// damaged past reading its invoices.
Viva leerViva(const QString& ruta, Conexion& copia)
{
    Viva out;
    if (!QFileInfo(ruta).isFile() || QFileInfo(ruta).size() == 0)
        return out;
    try {
        Conexion viva(ruta, Conexion::Apertura::SoloLectura);
        out.facturas = leer(viva, copia, kFacturas, u"1"_s, {});
        for (const Row& f : out.facturas.filas)
            out.porVenta[out.facturas.valor(f, u"venta_num"_s).toLongLong()] << f;
        leerVentas(viva, copia, out);
    } catch (const ArchivoDanado&) {
        return {};
    } catch (const SQLite::Exception& e) {
        if (!danada(e))
            throw;
        return {};
    }
    return out;
}

QString letra(qint64 tipo_cbte)
{
    for (const auto& grupo : FEPDF::letras_fact) {
        if (std::find(grupo.codigos.cbegin(), grupo.codigos.cend(), tipo_cbte) != grupo.codigos.cend())
            return QString::fromStdString(grupo.valor);
    }
    return {};
}

/// The invoice @p f as the shop reads it: "Factura B 00003-00000004 de la venta 25".
QString nombreDe(const Tabla& facturas, const Row& f)
{
    const qint64 tipo = facturas.valor(f, u"tipo_cbte"_s).toLongLong();
    QString clase = u"Comprobante de tipo %1"_s.arg(tipo);
    for (const auto& grupo : FEPDF::tipos_fact) {
        if (std::find(grupo.codigos.cbegin(), grupo.codigos.cend(), tipo) != grupo.codigos.cend())
            clase = QString::fromStdString(grupo.valor) + u" "_s + letra(tipo);
    }
    return u"%1 %2-%3 de la venta %4"_s.arg(clase)
        .arg(facturas.valor(f, u"punto_vta"_s).toLongLong(), 5, 10, QChar(u'0'))
        .arg(facturas.valor(f, u"cbte_nro"_s).toLongLong(), 8, 10, QChar(u'0'))
        .arg(facturas.valor(f, u"venta_num"_s).toLongLong());
}

/// A sale as its invoice stored it: what makes it again when the live file cannot give it.
struct Facturada
{
    struct Linea
    {
        QString codigo;
        QString producto;
        double precio = 0.0; ///< the unit price the customer paid, VAT included
        double cantidad = 0.0;
        std::optional<double> tasa; ///< none on letter C, which carries no rate
    };
    QString fecha;
    QVariant metodo;
    bool conLineas = false; ///< false for an invoice stored before its lines were kept
    QList<Linea> lineas;
    qint64 subtotal = 0; ///< cents, as every amount here
    qint64 recargo = 0;
    qint64 total = 0;

    [[nodiscard]] qint64 descuento() const { return subtotal + recargo - total; }
};

/// The sale's time: the day of the invoice, at the time its row was stored when that was the same
/// day (the invoice is asked for with the sale's day).
QString fechaDe(const Tabla& facturas, const Row& f)
{
    const QString guardada = facturas.valor(f, u"fecha"_s).toString();
    const QDate dia = QDate::fromString(facturas.valor(f, u"fecha_cbte"_s).toString(), u"yyyyMMdd"_s);
    if (!dia.isValid())
        return guardada;
    const QString texto = dia.toString(u"yyyy-MM-dd"_s);
    return guardada.startsWith(texto) ? guardada : texto + u" 00:00:00"_s;
}

/// The fields of one stored item line ([name, kind, value] each), by name.
QHash<QString, QJsonValue> campos(const QJsonValue& item)
{
    QHash<QString, QJsonValue> out;
    for (const QJsonValue& campo : item.toArray())
        out.insert(campo.toArray().at(0).toString(), campo.toArray().at(2));
    return out;
}

/// The sale that the invoice @p f stored. Letters A and M keep net unit prices: the rate of the
/// line gives the price paid back. The surcharge went out as lines of their own.
Facturada facturada(const Tabla& facturas, const Row& f)
{
    Facturada out;
    out.fecha = fechaDe(facturas, f);
    out.metodo = facturas.valor(f, u"forma_pago"_s);
    out.total = centavos(facturas.valor(f, u"imp_total"_s));
    const QString l = letra(facturas.valor(f, u"tipo_cbte"_s).toLongLong());
    const bool neto = l == u"A"_s || l == u"M"_s;
    const QJsonDocument doc = QJsonDocument::fromJson(facturas.valor(f, u"lineas"_s).toString().toUtf8());
    out.conLineas = doc.isArray();
    for (const QJsonValue& item : doc.array()) {
        const QHash<QString, QJsonValue> c = campos(item);
        Facturada::Linea linea{c.value(u"codigo"_s).toVariant().toString(), c.value(u"ds"_s).toString(),
                               c.value(u"precio"_s).toDouble(), c.value(u"qty"_s).toDouble(), std::nullopt};
        // Whole numbers are stored as texts.
        const auto tasa = FEPDF::ivas_ds.find(c.value(u"iva_id"_s).toVariant().toString().toInt());
        if (tasa != FEPDF::ivas_ds.cend())
            linea.tasa = tasa->second;
        if (neto && linea.tasa)
            linea.precio = std::round(linea.precio * (1.0 + *linea.tasa / 100.0) * 1e6) / 1e6;
        const qint64 importe = std::llround(linea.precio * linea.cantidad * 100.0);
        if (linea.codigo.isEmpty() && linea.producto == u"Recargo"_s) {
            out.recargo += importe;
            continue;
        }
        out.subtotal += importe;
        out.lineas << linea;
    }
    if (!out.conLineas)
        out.subtotal = out.total;
    return out;
}

/// Of the invoices @p fs of one sale, the one to make the sale again from: the first that kept its
/// lines.
const Row& aRehacer(const QList<Row>& fs, const Tabla& facturas)
{
    const auto it = std::find_if(fs.cbegin(), fs.cend(),
                                 [&](const Row& f) { return !facturas.valor(f, u"lineas"_s).toString().isEmpty(); });
    return it == fs.cend() ? fs.first() : *it;
}

QString digitos(const QString& texto)
{
    QString out;
    for (const QChar c : texto) {
        if (c.isDigit())
            out += c;
    }
    return out;
}

/// The customers of the copy for the carried sales: each live customer and each receiver once.
class Clientes
{
public:
    Clientes(Conexion& copia, const Viva& viva) : mCopia(copia), mViva(viva) {}

    /// The copy's id for the live customer @p id: its own row when the copy has the same one (id
    /// and name), else a new row, under the same id when the copy has none. When the live file
    /// cannot give the customer, the receiver of the invoice @p f (receptor).
    QVariant deViva(const QVariant& id, const Row& f)
    {
        if (id.isNull())
            return id;
        const qint64 clave = id.toLongLong();
        if (const auto hecho = mDeViva.constFind(clave); hecho != mDeViva.cend())
            return *hecho;
        const auto cliente = mViva.clientes.constFind(clave);
        const QVariant enCopia = cliente == mViva.clientes.cend() ? receptor(f) : deFila(id, *cliente);
        mDeViva.insert(clave, enCopia);
        return enCopia;
    }

    /// The copy's customer for the receiver that the invoice @p f names: the first of the copy with
    /// that name (and document, when the invoice has one), else a new row made from the invoice.
    /// None for an invoice that names nobody (a sale to nobody in particular).
    QVariant receptor(const Row& f)
    {
        const Tabla& t = mViva.facturas;
        const QString nombre = t.valor(f, u"nombre_cliente"_s).toString().trimmed();
        if (nombre.isEmpty())
            return {};
        const QString documento =
            t.valor(f, u"tipo_doc"_s).toLongLong() == 99 ? QString() : t.valor(f, u"nro_doc"_s).toString();
        const QString clave = nombre + u'\n' + documento;
        if (const auto hecho = mReceptores.constFind(clave); hecho != mReceptores.cend())
            return *hecho;
        QVariant id;
        for (const Row& c : query(mCopia, u"SELECT id, dni FROM clientes WHERE nombre = ? ORDER BY id"_s, {nombre})) {
            if (documento.isEmpty() || digitos(c.value(1).toString()) == documento) {
                id = c.value(0);
                break;
            }
        }
        if (id.isNull())
            id = insertar(mCopia, u"clientes"_s,
                          {u"nombre"_s, u"direccion"_s, u"localidad"_s, u"provincia"_s, u"dni"_s, u"iva"_s},
                          {nombre, t.valor(f, u"domicilio_cliente"_s), t.valor(f, u"localidad_cliente"_s),
                           t.valor(f, u"provincia"_s), documento.isEmpty() ? QVariant() : QVariant(documento),
                           t.valor(f, u"id_impositivo"_s)});
        mReceptores.insert(clave, id);
        return id;
    }

private:
    QVariant deFila(const QVariant& id, const Tabla& cliente)
    {
        const Row& fila = cliente.filas.first();
        const QVariant nombre = scalar(mCopia, u"SELECT nombre FROM clientes WHERE id = ?"_s, {id});
        if (!nombre.isNull() && nombre == cliente.valor(fila, u"nombre"_s))
            return id;
        if (!nombre.isNull())
            return insertar(mCopia, u"clientes"_s, cliente.columnas, fila);
        return insertar(mCopia, u"clientes"_s, QStringList{u"id"_s} + cliente.columnas, Row{id} + fila);
    }

    Conexion& mCopia;
    const Viva& mViva;
    QHash<qint64, QVariant> mDeViva;
    QHash<QString, QVariant> mReceptores;
};

/// Takes the goods of a carried sale line out of the copy's stock, as the sale did.
void bajarStock(Conexion& copia, const QVariant& codigo, double cantidad)
{
    run(copia,
        u"UPDATE productos SET stock = COALESCE(stock, 0) - ?, salidas = COALESCE(salidas, 0) + ? WHERE codigo = ?"_s,
        {cantidad, cantidad, codigo});
}

/// Moves the copy's sale @p n, with its lines, account movements and invoices, to number @p nuevo.
void renumerar(Conexion& copia, qint64 n, qint64 nuevo)
{
    run(copia, u"UPDATE ventas SET n_venta = ? WHERE n_venta = ?"_s, {nuevo, n});
    run(copia, u"UPDATE registros_ventas SET venta_num = ? WHERE venta_num = ?"_s, {nuevo, n});
    if (tableExists(copia, kCuenta))
        run(copia, u"UPDATE cuenta_corriente SET venta_num = ? WHERE venta_num = ?"_s, {nuevo, n});
    run(copia, u"UPDATE facturas_electronicas SET venta_num = ? WHERE venta_num = ?"_s, {nuevo, n});
}

/// Puts the live account movements of sale @p n into the copy, each under the copy's customer: the
/// charge of a sale on account comes with it, and the copy's kept balance follows.
void llevarMovimientos(Conexion& copia, qint64 n, const Viva& viva, Clientes& clientes)
{
    const auto movimientos = viva.movimientos.constFind(n);
    if (movimientos == viva.movimientos.cend())
        return;
    const Row& factura = viva.porVenta.constFind(n)->first();
    const qsizetype cliente = movimientos->columnas.indexOf(u"cliente_id"_s);
    for (Row fila : movimientos->filas) {
        if (cliente >= 0)
            fila[cliente] = clientes.deViva(fila.at(cliente), factura);
        insertar(copia, kCuenta, movimientos->columnas, fila);
    }
}

/// Puts the live sale @p n into the copy, unless the copy holds it already; a different sale of the
/// copy under its number moves to @p libre.
void llevarVenta(Conexion& copia, qint64 n, const Viva& viva, Clientes& clientes, qint64& libre)
{
    const Venta& v = *viva.ventas.constFind(n);
    const Row& factura = viva.porVenta.constFind(n)->first();
    const Row& cabecera = v.cabecera.filas.first();
    const Rows enCopia = query(copia, u"SELECT fecha, total FROM ventas WHERE n_venta = ? ORDER BY id LIMIT 1"_s, {n});
    if (!enCopia.isEmpty()) {
        if (enCopia.first().value(0) == v.cabecera.valor(cabecera, u"fecha"_s)
            && enCopia.first().value(1) == v.cabecera.valor(cabecera, u"total"_s))
            return;
        renumerar(copia, n, libre++);
    }
    Row fila = cabecera;
    if (const qsizetype i = v.cabecera.columnas.indexOf(u"cliente_id"_s); i >= 0)
        fila[i] = clientes.deViva(fila.at(i), factura);
    insertar(copia, u"ventas"_s, v.cabecera.columnas, fila);
    for (const Row& linea : v.lineas.filas) {
        insertar(copia, u"registros_ventas"_s, v.lineas.columnas, linea);
        bajarStock(copia, v.lineas.valor(linea, u"codigo_producto"_s),
                   toNumber(v.lineas.valor(linea, u"cantidad"_s)).value_or(0.0));
    }
    llevarMovimientos(copia, n, viva, clientes);
}

/// Makes the sale @p n, which the live file cannot give, again in the copy from what its invoice
/// stored. Its customer is the one of its account movements when the live file still gives them,
/// else the invoice's receiver. A line's unit is its product's, as a new sale takes it; so is the
/// rate of a line whose invoice kept none (letter C).
void rehacerVenta(Conexion& copia, qint64 n, const Viva& viva, Clientes& clientes)
{
    const Row& f = aRehacer(*viva.porVenta.constFind(n), viva.facturas);
    const Facturada venta = facturada(viva.facturas, f);
    QVariant cliente;
    if (const auto m = viva.movimientos.constFind(n); m != viva.movimientos.cend()) {
        for (const Row& fila : m->filas) {
            if (const QVariant id = m->valor(fila, u"cliente_id"_s); !id.isNull() && cliente.isNull())
                cliente = clientes.deViva(id, f);
        }
    }
    if (cliente.isNull())
        cliente = clientes.receptor(f);
    run(copia,
        u"INSERT INTO ventas (fecha, n_venta, tipo, subtotal, descuento, recargo, total, met_pago, cliente_id) "
        u"VALUES (?, ?, NULL, ?, ?, ?, ?, ?, ?)"_s,
        {venta.fecha, n, venta.subtotal / 100.0, venta.descuento() / 100.0, venta.recargo / 100.0, venta.total / 100.0,
         venta.metodo, cliente});
    for (const Facturada::Linea& l : venta.lineas) {
        run(copia,
            u"INSERT INTO registros_ventas (fecha, venta_num, codigo_producto, producto, precio_venta, cantidad, iva, "
            u"unidad) VALUES (?1, ?2, ?3, ?4, ?5, ?6, "
            u"COALESCE(?7, (SELECT iva FROM productos WHERE codigo = ?3 ORDER BY id LIMIT 1)), "
            u"(SELECT unidad FROM productos WHERE codigo = ?3 ORDER BY id LIMIT 1))"_s,
            {venta.fecha, n, l.codigo, l.producto, l.precio, l.cantidad, l.tasa ? QVariant(*l.tasa) : QVariant()});
        bajarStock(copia, l.codigo, l.cantidad);
    }
    llevarMovimientos(copia, n, viva, clientes);
}

/// Whether the copy's sale @p n is the one the live invoices of that number were issued for: the
/// copy holds one of them on it already, or it has their total and their lines (products and
/// quantities; the total alone for an invoice stored before its lines were kept).
bool esSuVenta(Conexion& copia, qint64 n, const Viva& viva)
{
    const QList<Row>& fs = *viva.porVenta.constFind(n);
    const Tabla& t = viva.facturas;
    for (const Row& f : fs) {
        if (!scalar(copia,
                    u"SELECT id FROM facturas_electronicas WHERE entorno = ? AND venta_num = ? AND tipo_cbte = ? AND "
                    u"punto_vta = ? AND cbte_nro = ?"_s,
                    {t.valor(f, u"entorno"_s), n, t.valor(f, u"tipo_cbte"_s), t.valor(f, u"punto_vta"_s),
                     t.valor(f, u"cbte_nro"_s)})
                 .isNull())
            return true;
    }
    const Facturada venta = facturada(t, aRehacer(fs, t));
    if (centavos(scalar(copia, u"SELECT total FROM ventas WHERE n_venta = ? ORDER BY id LIMIT 1"_s, {n}))
        != venta.total)
        return false;
    if (!venta.conLineas)
        return true;
    using Par = std::pair<QString, qint64>;
    const auto milesimas = [](double cantidad) { return std::llround(cantidad * 1000.0); };
    QList<Par> enCopia;
    for (const Row& l :
         query(copia, u"SELECT codigo_producto, cantidad FROM registros_ventas WHERE venta_num = ?"_s, {n}))
        enCopia << Par{l.value(0).toString(), milesimas(l.value(1).toDouble())};
    QList<Par> facturadas;
    for (const Facturada::Linea& l : venta.lineas)
        facturadas << Par{l.codigo, milesimas(l.cantidad)};
    std::sort(enCopia.begin(), enCopia.end());
    std::sort(facturadas.begin(), facturadas.end());
    return enCopia == facturadas;
}

/// What becomes of each invoiced sale: carried from the live file, already in the copy, or made
/// again from its invoice.
enum class Destino { Llevar, Propia, Rehacer };

/// Decides the fate of each invoiced sale, writing nothing.
/// @throw restauracion::VentasAjenas when the copy holds another sale under the number of a sale
///        the live file cannot give.
QMap<qint64, Destino> planear(Conexion& copia, const Viva& viva)
{
    QMap<qint64, Destino> plan;
    QStringList ajenas;
    for (auto it = viva.porVenta.cbegin(); it != viva.porVenta.cend(); ++it) {
        const qint64 n = it.key();
        if (viva.ventas.contains(n))
            plan.insert(n, Destino::Llevar);
        else if (scalar(copia, u"SELECT 1 FROM ventas WHERE n_venta = ?"_s, {n}).isNull())
            plan.insert(n, Destino::Rehacer);
        else if (esSuVenta(copia, n, viva))
            plan.insert(n, Destino::Propia);
        else
            for (const Row& f : it.value())
                ajenas << nombreDe(viva.facturas, f);
    }
    if (!ajenas.isEmpty())
        throw restauracion::VentasAjenas(
            (u"El respaldo tiene otras ventas con los números de estas ventas facturadas, que la base de datos actual "
             u"ya no puede leer: "_s
             + ajenas.join(u", "_s)
             + u". Restaurarlo dejaría cada factura con una venta que no es la suya, así que la base de datos actual "
               u"queda como está. Elegí un respaldo anterior a esas ventas, o pedí ayuda al soporte técnico."_s)
                .toStdString());
    return plan;
}

/// Puts the live invoice @p f into the copy in place of any row that holds its sale or its number;
/// false when the copy holds it as it is.
bool llevarFactura(Conexion& copia, const Tabla& facturas, const Row& f)
{
    const auto v = [&](const char16_t* columna) { return facturas.valor(f, QString::fromUtf16(columna)); };
    const QVariant igual = scalar(
        copia,
        u"SELECT id FROM facturas_electronicas WHERE entorno = ? AND venta_num = ? AND tipo_cbte = ? AND "
        u"punto_vta = ? AND cbte_nro = ? AND estado = ? AND COALESCE(cae, '') = COALESCE(?, '')"_s,
        {v(u"entorno"), v(u"venta_num"), v(u"tipo_cbte"), v(u"punto_vta"), v(u"cbte_nro"), v(u"estado"), v(u"cae")});
    if (!igual.isNull())
        return false;
    run(copia,
        u"DELETE FROM facturas_electronicas WHERE entorno = ? AND (venta_num = ? OR (tipo_cbte = ? AND "
        u"punto_vta = ? AND cbte_nro = ?))"_s,
        {v(u"entorno"), v(u"venta_num"), v(u"tipo_cbte"), v(u"punto_vta"), v(u"cbte_nro")});
    insertar(copia, kFacturas, facturas.columnas, f);
    return true;
}

} // namespace

int restauracion::conservarFacturas(Conexion& copia, const QString& viva)
{
    const Viva leida = leerViva(viva, copia);
    if (leida.facturas.filas.isEmpty())
        return 0;
    const QMap<qint64, Destino> plan = planear(copia, leida);
    SQLite::Transaction transaction(copia.base(), SQLite::TransactionBehavior::IMMEDIATE);
    // A sale of the copy that must make way goes after every number in use in either file.
    qint64 libre =
        std::max({scalar(copia, u"SELECT COALESCE(MAX(n_venta), 0) FROM ventas"_s).toLongLong(),
                  scalar(copia, u"SELECT COALESCE(MAX(venta_num), 0) FROM facturas_electronicas"_s).toLongLong(),
                  leida.porVenta.lastKey()})
        + 1;
    Clientes clientes(copia, leida);
    for (auto it = plan.cbegin(); it != plan.cend(); ++it) {
        if (it.value() == Destino::Llevar)
            llevarVenta(copia, it.key(), leida, clientes, libre);
        else if (it.value() == Destino::Rehacer)
            rehacerVenta(copia, it.key(), leida, clientes);
    }
    int conservadas = 0;
    for (const Row& f : leida.facturas.filas) {
        if (llevarFactura(copia, leida.facturas, f))
            ++conservadas;
    }
    transaction.commit();
    return conservadas;
}
