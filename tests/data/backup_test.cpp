// Backup and restore of the database file.
#include "datatest.h"

#include <QWidget>

#include "core/vigilancia.h"
#include "testkit/montaje.h"
#include "testkit/workdir.h"
#include "testkit_qt/scripted.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QStorageInfo>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

using namespace Qt::StringLiterals;
using datatest::value;

namespace {

/// The latest backup made.
QString todaysBackup()
{
    return datatest::backups().value(datatest::backups().size() - 1);
}

/// Restores @p archivo through the restore dialog, answering @p respuesta to its confirmation (0
/// "Sí", 1 "No"), with the boxes shown before forgotten; what the restore returns.
bool restaurar(Database& db, const QString& archivo, int respuesta = 0)
{
    testkit::prompter().reset();
    testkit::prompter().answerPath(QFileInfo(archivo).absoluteFilePath());
    testkit::prompter().answerChoice(respuesta);
    return db.restaurar_backup();
}

/// The category names held by the database file @p path.
QStringList categoriesIn(const QString& path)
{
    SQLite::Database con(path.toStdString(), SQLite::OPEN_READONLY);
    SQLite::Statement st(con, "SELECT nombre FROM categorias ORDER BY id");
    QStringList names;
    while (st.executeStep())
        names << QString::fromStdString(st.getColumn(0).getString());
    return names;
}

void addCategory(Database& db, const QString& name)
{
    ASSERT_FALSE(db.ejecutar_cons(u"INSERT INTO categorias (nombre) VALUES (?)"_s, {name}));
}

QStringList liveCategories()
{
    QStringList names;
    for (const Row& row : Database().search_all(u"SELECT nombre FROM categorias ORDER BY id"_s))
        names << row.first().toString();
    return names;
}

TEST(Backup, CopiesTheLiveDatabaseUnderItsDateAndTime)
{
    Database db = datatest::freshDatabase();
    addCategory(db, u"Almacén"_s);
    QWidget window;

    db.realizar_backup(&window);
    // A busy box while the copy is made and checked, then the outcome.
    ASSERT_EQ(testkit::prompter().shown().size(), 2);
    EXPECT_EQ(testkit::prompter().shown().first().op, u"progress"_s);
    EXPECT_EQ(testkit::prompter().shown().first().title, u"Realizar respaldo"_s);
    EXPECT_EQ(testkit::prompter().last().kind, prompts::Kind::Information);
    EXPECT_EQ(testkit::prompter().last().title, u"Realizar respaldo"_s);
    EXPECT_EQ(testkit::prompter().last().text, u"Respaldo de la base de datos realizado exitosamente."_s);
    ASSERT_EQ(datatest::backups().size(), 1);
    const QString primero = datatest::backups().first();
    EXPECT_TRUE(primero.startsWith(u"data/backup/db_backup_"_s + QDate::currentDate().toString(u"yyyy-MM-dd"_s)));
    EXPECT_EQ(categoriesIn(primero), QStringList{u"Almacén"_s});
    // A backup is one file, with no write-ahead log of its own.
    EXPECT_FALSE(QFileInfo::exists(primero + u"-wal"_s));
    EXPECT_EQ(QDir(u"data/backup"_s).entryList(QDir::Files).size(), 1);

    // Later the same day (even within the same second): a second file; the first keeps its copy.
    addCategory(db, u"Bebidas"_s);
    db.realizar_backup(&window);
    ASSERT_EQ(datatest::backups().size(), 2);
    EXPECT_EQ(datatest::backups().first(), primero);
    EXPECT_EQ(categoriesIn(primero), QStringList{u"Almacén"_s});
    EXPECT_EQ(categoriesIn(todaysBackup()), (QStringList{u"Almacén"_s, u"Bebidas"_s}));

    const QDateTime live = std::max(QFileInfo(Database::ruta_archivo()).lastModified(),
                                    QFileInfo(Database::ruta_archivo() + u"-wal"_s).lastModified());
    EXPECT_EQ(QFileInfo(todaysBackup()).lastModified(), live);
}

TEST(Backup, IsConsistentWhileAnotherConnectionWrites)
{
    Database db = datatest::freshDatabase();
    addCategory(db, u"Confirmada"_s);
    auto raw = datatest::rawConnection();
    raw.exec("BEGIN IMMEDIATE");
    raw.exec("INSERT INTO categorias (nombre) VALUES ('a medio escribir')");

    db.realizar_backup(nullptr);
    raw.exec("ROLLBACK");
    EXPECT_EQ(testkit::prompter().last().kind, prompts::Kind::Information);
    EXPECT_EQ(categoriesIn(todaysBackup()), QStringList{u"Confirmada"_s});
}

TEST(Backup, WithoutADatabaseShowsTheError)
{
    Database db;
    db.realizar_backup(nullptr);
    EXPECT_EQ(testkit::prompter().last().kind, prompts::Kind::Critical);
    EXPECT_EQ(testkit::prompter().last().title, u"Realizar respaldo"_s);
    EXPECT_TRUE(testkit::prompter().last().text.startsWith(u"Error al realizar el respaldo: "_s));
}

/// What a backup, a restore's safety copy and a restore killed part-way leave behind: full-size
/// copies not yet renamed, each with the journal SQLite keeps beside a file being written, and the
/// restore's working copy beside the live file.
const QStringList kRestos = {u"data/backup/db_backup_2026-01-02_101010.db.parcial"_s,
                             u"data/backup/db_backup_2026-01-02_101010.db.parcial-journal"_s,
                             u"data/backup/db_antes_de_restaurar_2026-01-02_101011.db.parcial"_s,
                             u"data/backup/db_antes_de_restaurar_2026-01-02_101011.db.parcial-journal"_s,
                             u"data/db/restauracion.db"_s,
                             u"data/db/restauracion.db-journal"_s};

void dejarRestos()
{
    for (const QString& resto : kRestos) {
        QFile::remove(resto);
        if (resto.endsWith(u"-journal"_s))
            testkit::writeFile(resto.toStdString(), std::string(512, 'j'));
        else
            ASSERT_TRUE(QFile::copy(Database::ruta_archivo(), resto)) << resto.toStdString();
    }
}

QStringList restosQueQuedan()
{
    QStringList quedan;
    for (const QString& resto : kRestos)
        if (QFile::exists(resto))
            quedan << resto;
    return quedan;
}

TEST(Backup, WhatAKilledBackupOrRestoreLeftIsRemovedWhenTheNextStartsAndNeverListed)
{
    Database db = datatest::freshDatabase();
    addCategory(db, u"A"_s);
    db.realizar_backup(nullptr);
    const QString respaldo = QFileInfo(todaysBackup()).absoluteFilePath();
    db.cerrar_conexion();

    dejarRestos();
    QStringList listados;
    for (const Respaldo& r : Database::respaldos())
        listados << r.ruta;
    EXPECT_EQ(listados, QStringList{respaldo});

    // The next backup.
    db.realizar_backup(nullptr);
    EXPECT_EQ(restosQueQuedan(), QStringList());
    EXPECT_EQ(Database::respaldos().size(), 2);

    // The next restore, even one the shopkeeper then declines.
    dejarRestos();
    EXPECT_FALSE(restaurar(db, respaldo, 1));
    EXPECT_EQ(restosQueQuedan(), QStringList());
    EXPECT_EQ(liveCategories(), QStringList{u"A"_s});
}

TEST(Backup, ADamagedDatabaseNeverBecomesTheNewestBackup)
{
    Database db = datatest::freshDatabase();
    addCategory(db, u"Sana"_s);
    db.realizar_backup(nullptr);
    const std::string bueno = testkit::readFile(todaysBackup().toStdString());
    addCategory(db, u"Después"_s);
    db.cerrar_conexion();
    testkit::danarTabla(Database::ruta_archivo(), "categorias");

    const datatest::Oido oido;
    testkit::prompter().reset();
    db.realizar_backup(nullptr);
    EXPECT_EQ(testkit::prompter().last().kind, prompts::Kind::Critical);
    EXPECT_EQ(testkit::prompter().messages(),
              QStringList{u"Realizar respaldo|La base de datos está dañada: no se reemplazó el respaldo anterior. "
                          u"Restaurá un respaldo."_s});
    EXPECT_EQ(testkit::readFile(todaysBackup().toStdString()), bueno);
    // No damaged copy is left under any name, hidden or half-written ones included.
    EXPECT_EQ(QDir(u"data/backup"_s).entryList(QDir::Files | QDir::Hidden | QDir::System),
              QStringList{QFileInfo(todaysBackup()).fileName()});
    // The damage is heard as such, with SQLite's own text for the log (whichever words it picks).
    ASSERT_EQ(oido.oidas.size(), 1);
    EXPECT_EQ(oido.oidas.front().tipo, averias::Tipo::Danada);
    EXPECT_FALSE(oido.oidas.front().tecnico.isEmpty());
}

/// Holds the live database, whenever a busy box of the backup or the restore appears, until a timer
/// of the window's thread lets go of it: each run can only end well when that thread goes on with
/// its events (its windows repaint) while the run waits on the other thread.
class Bloqueo
{
public:
    Bloqueo()
    {
        testkit::prompter().onShown([this](const testkit::Shown& shown) {
            if (shown.op != u"progress"_s)
                return;
            mTitulos << shown.title;
            mConexion.emplace(Database::ruta_archivo().toStdString(), SQLite::OPEN_READWRITE);
            mConexion->exec("PRAGMA locking_mode=EXCLUSIVE");
            mConexion->exec("BEGIN EXCLUSIVE");
            mConexion->exec("COMMIT");
            QTimer::singleShot(0, [this] {
                mConexion.reset();
                ++mSoltados;
            });
        });
    }
    ~Bloqueo() { testkit::prompter().onShown(nullptr); }
    Bloqueo(const Bloqueo&) = delete;
    Bloqueo& operator=(const Bloqueo&) = delete;

    QStringList mTitulos;
    int mSoltados = 0;

private:
    std::optional<SQLite::Database> mConexion;
};

TEST(BackupAndRestore, RunOffTheWindowsThreadWhileItsEventsGoOn)
{
    Database db = datatest::freshDatabase();
    addCategory(db, u"Respaldada"_s);
    QWidget window;
    {
        const Bloqueo bloqueo;
        db.realizar_backup(&window);
        EXPECT_EQ(testkit::prompter().last().text, u"Respaldo de la base de datos realizado exitosamente."_s);
        EXPECT_EQ(bloqueo.mTitulos, QStringList{u"Realizar respaldo"_s});
        EXPECT_EQ(bloqueo.mSoltados, 1);
    }
    EXPECT_EQ(categoriesIn(todaysBackup()), QStringList{u"Respaldada"_s});

    addCategory(db, u"Posterior"_s);
    db.cerrar_conexion();
    {
        Database restaurador(&window);
        testkit::prompter().reset();
        testkit::prompter().answerPath(QFileInfo(todaysBackup()).absoluteFilePath());
        testkit::prompter().answerChoice(0);
        const Bloqueo bloqueo;
        EXPECT_TRUE(restaurador.restaurar_backup());
        EXPECT_EQ(testkit::prompter().last().text, u"Base de datos restaurada exitosamente."_s);
        // The check of the backup and the restore itself, each behind its box.
        EXPECT_EQ(bloqueo.mTitulos, (QStringList{u"Restaurar respaldo"_s, u"Restaurar respaldo"_s}));
        EXPECT_EQ(bloqueo.mSoltados, 2);
        EXPECT_EQ(liveCategories(), QStringList{u"Respaldada"_s});
    }

    // The restore the damaged-database box offers, behind the settings' busy box.
    addCategory(db, u"Posterior"_s);
    db.cerrar_conexion();
    testkit::prompter().reset();
    testkit::prompter().answerChoice(0);
    const Bloqueo bloqueo;
    EXPECT_TRUE(vigilancia::ofrecerRespaldo(&window, u"La base de datos del negocio está dañada."_s));
    EXPECT_EQ(testkit::prompter().last().text, u"Base de datos restaurada exitosamente."_s);
    // The check of the backups and the restore itself, each behind its box.
    EXPECT_EQ(testkit::prompter().progressLabels(),
              (QStringList{u"Revisando los respaldos…"_s, u"Restaurando la base de datos…"_s}));
    EXPECT_EQ(bloqueo.mTitulos, (QStringList{u"Restaurar respaldo"_s, u"Restaurar respaldo"_s}));
    EXPECT_EQ(bloqueo.mSoltados, 2);
    EXPECT_EQ(liveCategories(), QStringList{u"Respaldada"_s});
}

TEST(Restore, ReplacesTheLiveDataAndKeepsASafetyCopy)
{
    Database db = datatest::freshDatabase();
    addCategory(db, u"Del respaldo"_s);
    db.realizar_backup(nullptr);
    ASSERT_FALSE(db.ejecutar_cons(u"DELETE FROM categorias"_s));
    addCategory(db, u"Posterior"_s);

    QWidget window;
    Database settingsDb(&window);
    // "No" to the question leaves everything as it was.
    EXPECT_FALSE(restaurar(settingsDb, todaysBackup(), 1));
    EXPECT_EQ(liveCategories(), QStringList{u"Posterior"_s});
    EXPECT_EQ(QDir(u"data/backup"_s).entryList(QDir::Files).size(), 1);

    EXPECT_TRUE(restaurar(settingsDb, todaysBackup()));

    const auto& shown = testkit::prompter().shown();
    ASSERT_EQ(shown.size(), 5);
    EXPECT_EQ(shown[0].op, u"open-newest"_s);
    EXPECT_EQ(shown[0].text, u"data/backup"_s);
    EXPECT_EQ(shown[0].buttons, QStringList{u"Archivos de respaldo (*.db)"_s});
    EXPECT_EQ(shown[0].title, u"Seleccionar archivo de respaldo"_s);
    // The backup is checked, and later restored, behind a busy box each.
    EXPECT_EQ(shown[1].op, u"progress"_s);
    EXPECT_EQ(shown[1].text, u"Revisando el respaldo…"_s);
    EXPECT_EQ(shown[3].op, u"progress"_s);
    EXPECT_EQ(shown[3].text, u"Restaurando la base de datos…"_s);
    // The question names the file and the time of its data before anything is replaced.
    EXPECT_EQ(shown[2].op, u"choose"_s);
    EXPECT_EQ(shown[2].title, u"Restaurar respaldo"_s);
    EXPECT_EQ(shown[2].text,
              u"¿Restaurar el respaldo "_s + QFileInfo(todaysBackup()).fileName() + u", con los datos del "_s
                  + QFileInfo(todaysBackup()).lastModified().toString(u"dd/MM/yyyy HH:mm"_s)
                  + u"?\n\nLa base de datos actual se reemplaza por la del respaldo; antes se guarda una copia de "
                    u"ella en la carpeta data/backup."_s);
    EXPECT_EQ(shown[2].buttons, (QStringList{u"Sí"_s, u"No"_s}));
    EXPECT_EQ(shown[4].kind, prompts::Kind::Information);
    EXPECT_EQ(shown[4].title, u"Restaurar respaldo"_s);
    EXPECT_EQ(shown[4].text, u"Base de datos restaurada exitosamente."_s);
    EXPECT_EQ(liveCategories(), QStringList{u"Del respaldo"_s});
    // Done, it leaves no mark of a restore cut short for the next start.
    EXPECT_EQ(Database::restauracion_interrumpida(), std::nullopt);

    const QStringList safety = QDir(u"data/backup"_s).entryList({u"db_antes_de_restaurar_*.db"_s}, QDir::Files);
    ASSERT_EQ(safety.size(), 1);
    // One file: what the live database still held in its log is folded into it.
    EXPECT_EQ(QDir(u"data/backup"_s).entryList({u"db_antes_de_restaurar_*"_s}, QDir::Files), safety);
    EXPECT_EQ(categoriesIn(u"data/backup/"_s + safety.first()), QStringList{u"Posterior"_s});
}

/// Stores a sale of @p cantidad of product P1 at 10 to the customer @p cliente; its number.
qint64 venderP1(Database& db, double cantidad, const QVariant& cliente = {})
{
    const VentaRegistrada v = db.new_sell({{u"tipo"_s, u"Precio Minorista"_s},
                                           {u"metodo_pago"_s, u"Efectivo"_s},
                                           {u"subtotal"_s, 10.0 * cantidad},
                                           {u"descuento"_s, 0.0},
                                           {u"recargo"_s, 0.0},
                                           {u"total"_s, 10.0 * cantidad},
                                           {u"cliente_id"_s, cliente}},
                                          {{u"P1"_s, u"Pala"_s, u"10"_s, QString::number(cantidad)}});
    EXPECT_FALSE(v.error) << v.mensaje.toStdString();
    return v.n_venta;
}

TEST(Restore, AnInvoiceOfTheLiveDataComesWithItsSaleAndCustomerWhateverTheBackupHoldsUnderItsNumber)
{
    Database db = datatest::freshDatabase();
    ASSERT_FALSE(db.ejecutar_cons(u"INSERT INTO productos (codigo, producto, stock) VALUES ('P1', 'Pala', 10)"_s));
    ASSERT_EQ(venderP1(db, 1), 1);
    db.realizar_backup(nullptr);
    // Sale 1 is deleted and its number given again to another sale, of a customer the backup lacks,
    // which is invoiced.
    ASSERT_FALSE(db.delete_sale(value(u"SELECT id FROM ventas WHERE n_venta = 1"_s)));
    ASSERT_FALSE(db.ejecutar_cons(u"INSERT INTO clientes (nombre, dni) VALUES ('Ferretería Sur SA', '30712345679')"_s));
    ASSERT_EQ(venderP1(db, 3, value(u"SELECT id FROM clientes"_s)), 1);
    ASSERT_FALSE(db.ejecutar_cons(
        u"INSERT INTO facturas_electronicas (venta_num, entorno, tipo_cbte, punto_vta, cbte_nro, fecha_cbte, tipo_doc, "
        u"nro_doc, imp_total, imp_neto, imp_iva, cae, fch_venc_cae, estado) VALUES (1, 'produccion', 1, 3, 4, "
        u"'20261217', 80, 30712345679, 30, 24.79, 5.21, '76503461238743', '20261227', 'autorizada')"_s));

    ASSERT_TRUE(restaurar(db, todaysBackup())) << testkit::prompter().messages().join(u'\n').toStdString();
    // The restore's question (among the chooser and the busy boxes) says what it keeps.
    const auto& vistos = testkit::prompter().shown();
    const auto pregunta = std::find_if(vistos.begin(), vistos.end(), [](const testkit::Shown& s) {
        return s.text.startsWith(u"¿Restaurar el respaldo"_s);
    });
    ASSERT_NE(pregunta, vistos.end());
    EXPECT_TRUE(pregunta->text.endsWith(u"\n\nSe conserva 1 factura electrónica emitida después del respaldo."_s))
        << pregunta->text.toStdString();

    // The invoiced sale keeps its number, line and customer; the backup's other sale 1 moves after it,
    // and the stock lost what both sold.
    EXPECT_EQ(db.search_all(u"SELECT v.n_venta, v.total, c.nombre, (SELECT SUM(cantidad) FROM registros_ventas r "
                            u"WHERE r.venta_num = v.n_venta) FROM ventas v LEFT JOIN clientes c ON c.id = v.cliente_id "
                            u"ORDER BY v.n_venta"_s),
              (Rows{{1LL, 30.0, u"Ferretería Sur SA"_s, 3.0}, {2LL, 10.0, QVariant(), 1.0}}));
    EXPECT_EQ(value(u"SELECT stock FROM productos"_s), QVariant(6.0));
    EXPECT_EQ(value(u"SELECT venta_num || ' ' || cbte_nro FROM facturas_electronicas"_s), QVariant(u"1 4"_s));
    EXPECT_EQ(venderP1(db, 1), 3);

    // Restoring the same backup again keeps the invoice once, and its sale once.
    ASSERT_TRUE(restaurar(db, todaysBackup()));
    EXPECT_EQ(value(u"SELECT COUNT(*) || ' ' || (SELECT COUNT(*) FROM ventas WHERE n_venta = 1) FROM "
                    u"facturas_electronicas"_s),
              QVariant(u"1 1"_s));
}

const QString kCae = u"76503461238743"_s;

/// A sale of the lines @p lineas (code, name, unit price, quantity) with @p descuento and
/// @p recargo, paid by @p metodo by the customer @p cliente; on "Cta. Corriente", charged to that
/// customer's account, @p entregado handed over. Its number.
qint64 vender(Database& db, const QList<QStringList>& lineas, double descuento, double recargo, const QString& metodo,
              const QVariant& cliente = {}, double entregado = 0)
{
    double subtotal = 0;
    for (const QStringList& l : lineas)
        subtotal += l.at(2).toDouble() * l.at(3).toDouble();
    const double total = subtotal - descuento + recargo;
    std::optional<MovimientoCuentaCorriente> cargo;
    if (metodo == u"Cta. Corriente"_s)
        cargo = MovimientoCuentaCorriente{
            .cliente_id = cliente.toLongLong(), .haber = total, .pago = entregado, .metodo_pago = metodo};
    const VentaRegistrada v = db.new_sell({{u"tipo"_s, u"Precio Minorista"_s},
                                           {u"metodo_pago"_s, metodo},
                                           {u"subtotal"_s, subtotal},
                                           {u"descuento"_s, descuento},
                                           {u"recargo"_s, recargo},
                                           {u"total"_s, total},
                                           {u"cliente_id"_s, cliente}},
                                          lineas, cargo);
    EXPECT_FALSE(v.error) << v.mensaje.toStdString();
    return v.n_venta;
}

/// An item line of an invoice B at 21 % as the invoice run stores it: each field [name, kind, value],
/// whole numbers as texts.
QString item(const QString& codigo, const QString& ds, double qty, double precio)
{
    return uR"([["codigo","t","%1"],["ds","t","%2"],["qty","r",%3],["umed","i","7"],["bonif","r",0.0],)"
           uR"(["iva_id","i","5"],["precio","r",%4],["importe","r",%5]])"_s.arg(codigo, ds)
               .arg(qty)
               .arg(precio)
               .arg(qty * precio);
}

/// Stores invoice B 00003-@p cbte of sale @p venta as the invoice run stores one, issued on
/// 17/12/2026 to @p receptor (a final consumer without document when empty): authorised with
/// @p cae, pending without one.
void facturarVenta(Database& db, qint64 venta, qint64 cbte, const QString& receptor, double total,
                   const QString& formaPago, const QStringList& items, const QVariant& cae = kCae)
{
    const bool conDocumento = !receptor.isEmpty();
    const double neto = std::round(total / 1.21 * 100) / 100;
    ASSERT_FALSE(db.ejecutar_cons(
        u"INSERT INTO facturas_electronicas (venta_num, entorno, tipo_cbte, punto_vta, cbte_nro, fecha_cbte, tipo_doc, "
        u"nro_doc, nombre_cliente, id_impositivo, forma_pago, imp_total, imp_neto, imp_iva, cae, fch_venc_cae, estado, "
        u"fecha, lineas) VALUES (?, 'produccion', 6, 3, ?, '20261217', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
        u"'2026-12-17 10:30:00', ?)"_s,
        {venta, cbte, conDocumento ? 80 : 99, conDocumento ? 30712345679LL : 0LL, receptor,
         conDocumento ? u"IVA Responsable Inscripto"_s : u"Consumidor Final"_s, formaPago, total, neto, total - neto,
         cae, cae.isNull() ? QVariant() : QVariant(u"20261227"_s), cae.isNull() ? u"pendiente"_s : u"autorizada"_s,
         u"["_s + items.join(u',') + u"]"_s}));
}

/// Each file's bytes under @p carpetas, by path.
QMap<QString, QByteArray> contenidos(const QStringList& carpetas)
{
    QMap<QString, QByteArray> out;
    for (const QString& carpeta : carpetas) {
        for (const QFileInfo& info : QDir(carpeta).entryInfoList(QDir::Files)) {
            QFile f(info.filePath());
            out[info.filePath()] = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<ilegible>");
        }
    }
    return out;
}

TEST(Restore, OverDamagedSalePagesEachInvoiceStaysWithItsOwnSaleOrTheRestoreIsRefused)
{
    Database db = datatest::freshDatabase();
    ASSERT_FALSE(db.ejecutar_cons(u"INSERT INTO productos (codigo, producto, stock, iva, unidad) VALUES "
                                  u"('P1', 'Pala', 100, 21, 'Unidad'), ('P2', 'Balde', 50, 21, 'Unidad')"_s));
    ASSERT_EQ(venderP1(db, 1), 1);
    ASSERT_EQ(venderP1(db, 1), 2);
    db.realizar_backup(nullptr);
    const QString b0 = todaysBackup();
    // B1 holds sales 3 and 4 of its own. They are deleted, and the next two sales, which take their
    // numbers, are invoiced: one on account to a customer no backup has, one in cash with a surcharge.
    ASSERT_EQ(venderP1(db, 1), 3);
    ASSERT_EQ(venderP1(db, 1), 4);
    db.realizar_backup(nullptr);
    const QString b1 = todaysBackup();
    ASSERT_NE(b1, b0);
    for (const qint64 n : {3, 4})
        ASSERT_FALSE(db.delete_sale(value(u"SELECT id FROM ventas WHERE n_venta = ?"_s, {n})));
    ASSERT_FALSE(
        db.ejecutar_cons(u"INSERT INTO clientes (nombre, dni) VALUES ('Ferretería Sur SA', '30-71234567-9')"_s));
    const QVariant cliente = value(u"SELECT id FROM clientes"_s);
    ASSERT_EQ(vender(db, {{u"P1"_s, u"Pala"_s, u"10"_s, u"3"_s}, {u"P2"_s, u"Balde"_s, u"4.5"_s, u"1"_s}}, 1.5, 0,
                     u"Cta. Corriente"_s, cliente, 3),
              3);
    ASSERT_EQ(vender(db, {{u"P1"_s, u"Pala"_s, u"10"_s, u"1"_s}}, 0, 0.5, u"Efectivo"_s), 4);
    facturarVenta(db, 3, 4, u"Ferretería Sur SA"_s, 33, u"Cta. Corriente"_s,
                  {item(u"P1"_s, u"Pala"_s, 3, 10), item(u"P2"_s, u"Balde"_s, 1, 4.5)});
    facturarVenta(db, 4, 5, {}, 10.5, u"Efectivo"_s, {item(u"P1"_s, u"Pala"_s, 1, 10), item({}, u"Recargo"_s, 1, 0.5)},
                  QVariant());
    // The page of the sales fails; their lines, the invoices and the accounts can still be read.
    db.cerrar_conexion();
    testkit::danarTabla(Database::ruta_archivo(), "ventas");

    // B1 would put both invoices on its own sales 3 and 4: refused, naming them, with nothing changed.
    const QMap<QString, QByteArray> antes = contenidos({u"data/db"_s, u"data/backup"_s});
    EXPECT_FALSE(restaurar(db, b1));
    EXPECT_EQ(
        testkit::prompter().messages(),
        QStringList{u"Restaurar respaldo|Error al restaurar la base de datos: El respaldo tiene otras ventas con "
                    u"los números de estas ventas facturadas, que la base de datos actual ya no puede leer: "
                    u"Factura B 00003-00000004 de la venta 3, Factura B 00003-00000005 de la venta 4. Restaurarlo "
                    u"dejaría cada factura con una venta que no es la suya, así que la base de datos actual queda "
                    u"como está. Elegí un respaldo anterior a esas ventas, o pedí ayuda al soporte técnico."_s});
    EXPECT_EQ(contenidos({u"data/db"_s, u"data/backup"_s}), antes);

    // B0 has no sale under 3 and 4: each is made again from its invoice, under its own number.
    ASSERT_TRUE(restaurar(db, b0)) << testkit::prompter().messages().join(u'\n').toStdString();
    EXPECT_EQ(db.search_all(u"SELECT v.n_venta, v.fecha, v.subtotal, v.descuento, v.recargo, v.total, v.met_pago, "
                            u"c.nombre FROM ventas v LEFT JOIN clientes c ON c.id = v.cliente_id WHERE v.n_venta > 2 "
                            u"ORDER BY v.n_venta"_s),
              (Rows{{3LL, u"2026-12-17 10:30:00"_s, 34.5, 1.5, 0.0, 33.0, u"Cta. Corriente"_s, u"Ferretería Sur SA"_s},
                    {4LL, u"2026-12-17 10:30:00"_s, 10.0, 0.0, 0.5, 10.5, u"Efectivo"_s, QVariant()}}));
    EXPECT_EQ(db.search_all(u"SELECT venta_num, codigo_producto, producto, precio_venta, cantidad, iva, unidad FROM "
                            u"registros_ventas WHERE venta_num > 2 ORDER BY id"_s),
              (Rows{{3LL, u"P1"_s, u"Pala"_s, 10.0, 3.0, 21.0, u"Unidad"_s},
                    {3LL, u"P2"_s, u"Balde"_s, 4.5, 1.0, 21.0, u"Unidad"_s},
                    {4LL, u"P1"_s, u"Pala"_s, 10.0, 1.0, 21.0, u"Unidad"_s}}));
    EXPECT_EQ(db.search_all(u"SELECT f.venta_num, f.cbte_nro, f.estado, v.total FROM facturas_electronicas f JOIN "
                            u"ventas v ON v.n_venta = f.venta_num ORDER BY f.venta_num"_s),
              (Rows{{3LL, 4LL, u"autorizada"_s, 33.0}, {4LL, 5LL, u"pendiente"_s, 10.5}}));
    EXPECT_EQ(db.search_all(u"SELECT codigo, stock FROM productos ORDER BY codigo"_s),
              (Rows{{u"P1"_s, 94.0}, {u"P2"_s, 49.0}}));
    // The charge of sale 3 came with it: the customer owes 30,00, in the ledger and in the kept balance.
    const QVariant deudor = value(u"SELECT id FROM clientes WHERE nombre = 'Ferretería Sur SA'"_s);
    EXPECT_EQ(
        db.search_all(u"SELECT venta_num, haber, pago, saldo FROM cuenta_corriente WHERE cliente_id = ?"_s, {deudor}),
        (Rows{{3LL, 33.0, 3.0, 30.0}}));
    EXPECT_EQ(db.deuda_cliente(deudor), 30.0);
    EXPECT_EQ(value(u"SELECT centavos FROM saldos_clientes WHERE cliente_id = ?"_s, {deudor}), QVariant(3000LL));
    EXPECT_EQ(venderP1(db, 1), 5);
}

TEST(Restore, AnInvoicedSaleOnAccountComesWithItsChargeAndTheBalanceStaysExact)
{
    Database db = datatest::freshDatabase();
    ASSERT_FALSE(db.ejecutar_cons(u"INSERT INTO productos (codigo, producto, stock) VALUES ('P1', 'Pala', 100)"_s));
    ASSERT_FALSE(db.ejecutar_cons(u"INSERT INTO clientes (nombre) VALUES ('Ana Gómez')"_s));
    const QVariant ana = value(u"SELECT id FROM clientes"_s);
    ASSERT_EQ(vender(db, {{u"P1"_s, u"Pala"_s, u"25.3"_s, u"10"_s}}, 0, 0, u"Cta. Corriente"_s, ana), 1);
    db.realizar_backup(nullptr);
    ASSERT_EQ(vender(db, {{u"P1"_s, u"Pala"_s, u"11.5"_s, u"2"_s}}, 0, 0, u"Cta. Corriente"_s, ana), 2);
    facturarVenta(db, 2, 7, u"Ana Gómez"_s, 23, u"Cta. Corriente"_s, {item(u"P1"_s, u"Pala"_s, 2, 11.5)});
    ASSERT_EQ(db.deuda_cliente(ana), 276.0);

    // Restored twice: the charge comes once.
    for (int vez = 1; vez <= 2; ++vez) {
        SCOPED_TRACE(vez);
        ASSERT_TRUE(restaurar(db, todaysBackup())) << testkit::prompter().messages().join(u'\n').toStdString();
        EXPECT_EQ(db.search_all(u"SELECT venta_num, haber, saldo FROM cuenta_corriente WHERE cliente_id = ? ORDER BY "
                                u"venta_num"_s,
                                {ana}),
                  (Rows{{1LL, 253.0, 253.0}, {2LL, 23.0, 23.0}}));
        EXPECT_EQ(db.deuda_cliente(ana), 276.0);
        EXPECT_EQ(value(u"SELECT centavos FROM saldos_clientes WHERE cliente_id = ?"_s, {ana}), QVariant(27600LL));
    }
}

TEST(Restore, AnInvoicePendingInTheBackupAndAuthorisedSinceComesBackAuthorisedWithItsCae)
{
    Database db = datatest::freshDatabase();
    ASSERT_FALSE(db.ejecutar_cons(u"INSERT INTO productos (codigo, producto, stock) VALUES ('P1', 'Pala', 10)"_s));
    ASSERT_EQ(venderP1(db, 1), 1);
    // The answer to the request was lost before the backup; it was settled afterwards.
    facturarVenta(db, 1, 4, {}, 10, u"Efectivo"_s, {item(u"P1"_s, u"Pala"_s, 1, 10)}, QVariant());
    db.realizar_backup(nullptr);
    ASSERT_FALSE(db.ejecutar_cons(u"UPDATE facturas_electronicas SET estado = 'autorizada', cae = ?, "
                                  u"fch_venc_cae = '20261227'"_s,
                                  {kCae}));

    ASSERT_TRUE(restaurar(db, todaysBackup())) << testkit::prompter().messages().join(u'\n').toStdString();
    EXPECT_EQ(db.search_all(u"SELECT venta_num, cbte_nro, estado, cae FROM facturas_electronicas"_s),
              (Rows{{1LL, 4LL, u"autorizada"_s, kCae}}));
}

TEST(Restore, ABackupOfAnotherPageSizeIsRestoredOverTheConnectionTheCallerHadOpen)
{
    // The file keeps its write-ahead log while any connection holds it, and a copy into such a file
    // cannot change its page size: the restore must close the caller's own connection first.
    {
        Database db = datatest::freshDatabase();
        addCategory(db, u"Del respaldo"_s);
        db.realizar_backup(nullptr);
    }
    const QString respaldo = todaysBackup();
    {
        SQLite::Database otro(respaldo.toStdString(), SQLite::OPEN_READWRITE);
        otro.exec("PRAGMA page_size = 8192");
        otro.exec("VACUUM");
        ASSERT_EQ(otro.execAndGet("PRAGMA page_size").getInt(), 8192);
    }
    const struct
    {
        const char* nombre;
        std::function<bool(Database&)> restaurarCon;
    } casos[] = {
        {"from the settings", [&](Database& d) { return restaurar(d, respaldo); }},
        {"prepared, then restored",
         [&](Database& d) {
             try {
                 d.restaurar(*d.preparar_restauracion(respaldo));
                 return true;
             } catch (const std::exception& e) {
                 ADD_FAILURE() << e.what();
                 return false;
             }
         }},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        datatest::removeDatabase();
        Database db = datatest::freshDatabase();
        addCategory(db, u"Vivo"_s);
        ASSERT_EQ(db.search_all(u"PRAGMA page_size"_s), (Rows{{4096LL}}));
        ASSERT_TRUE(c.restaurarCon(db)) << testkit::prompter().messages().join(u'\n').toStdString();
        EXPECT_EQ(db.search_all(u"SELECT nombre FROM categorias"_s), (Rows{{u"Del respaldo"_s}}));
        EXPECT_EQ(db.search_all(u"PRAGMA page_size"_s), (Rows{{8192LL}}));
    }
}

TEST(Restore, ConnectionsLeftOpenReadAndWriteTheRestoredData)
{
    // The window that has the file open (its connection kept, its statements prepared) and the
    // settings dialog that restores both write afterwards: neither writes the old data back. The
    // pages are copied into the same file through SQLite, so a connection left open sees the
    // restored data as well as one opened afresh.
    Database db = datatest::freshDatabase();
    addCategory(db, u"Del respaldo"_s);
    db.realizar_backup(nullptr);
    addCategory(db, u"Perdida con la restauración"_s);
    ASSERT_EQ(liveCategories(), (QStringList{u"Del respaldo"_s, u"Perdida con la restauración"_s}));

    Database settingsDb;
    ASSERT_TRUE(restaurar(settingsDb, todaysBackup())) << testkit::prompter().messages().join(u'\n').toStdString();
    addCategory(db, u"Después, desde la ventana"_s);
    addCategory(settingsDb, u"Después, desde los ajustes"_s);

    db.cerrar_conexion();
    settingsDb.cerrar_conexion();
    const QStringList esperadas{u"Del respaldo"_s, u"Después, desde la ventana"_s, u"Después, desde los ajustes"_s};
    EXPECT_EQ(categoriesIn(Database::ruta_archivo()), esperadas);
    EXPECT_EQ(value(u"PRAGMA integrity_check"_s), QVariant(u"ok"_s));
}

TEST(Restore, RefusesWhatIsNotABackupAndKeepsTheLiveData)
{
    Database db = datatest::freshDatabase();
    addCategory(db, u"Vivo"_s);

    QFile text(u"notas.db"_s);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write(QByteArray(8192, 'x'));
    text.close();
    {
        SQLite::Database other("otra.db", SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        other.exec("CREATE TABLE categorias (id INTEGER PRIMARY KEY, nombre TEXT)");
    }

    struct Case
    {
        const char* name;
        QString path;
        const char* expected;
    };
    const QList<Case> cases = {
        {"a text file", QFileInfo(u"notas.db"_s).absoluteFilePath(), "no es una base de datos"},
        {"a database of something else", QFileInfo(u"otra.db"_s).absoluteFilePath(), "le faltan las tablas"},
        {"the live file itself", QFileInfo(Database::ruta_archivo()).absoluteFilePath(), "en uso"},
        {"a missing file", QFileInfo(u"no_existe.db"_s).absoluteFilePath(), "no existe"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testkit::prompter().reset();
        testkit::prompter().answerPath(c.path);
        EXPECT_FALSE(db.restaurar_backup());
        const testkit::Shown box = testkit::prompter().last();
        EXPECT_EQ(box.kind, prompts::Kind::Critical);
        EXPECT_EQ(box.title, u"Restaurar respaldo"_s);
        EXPECT_TRUE(box.text.startsWith(u"Error al restaurar la base de datos: "_s)) << box.text.toStdString();
        EXPECT_TRUE(box.text.contains(QString::fromUtf8(c.expected))) << box.text.toStdString();
        EXPECT_EQ(liveCategories(), QStringList{u"Vivo"_s});
    }

    testkit::prompter().reset();
    EXPECT_FALSE(db.restaurar_backup()); // the chooser is cancelled: nothing more is shown
    EXPECT_TRUE(testkit::prompter().messages().isEmpty()) << testkit::prompter().messages().join(u'\n').toStdString();
    EXPECT_EQ(liveCategories(), QStringList{u"Vivo"_s});
}

/// Fills the disk of @p carpeta until only @p libres bytes (about) are left, in the file "relleno".
void dejarLibres(const QString& carpeta, qint64 libres)
{
    QFile relleno(QDir(carpeta).filePath(u"relleno"_s));
    ASSERT_TRUE(relleno.open(QIODevice::WriteOnly));
    const QByteArray bloque(64 * 1024, 'r');
    qint64 sobran = QStorageInfo(carpeta).bytesAvailable() - libres;
    for (; sobran > 0; sobran -= bloque.size())
        ASSERT_EQ(relleno.write(bloque.left(static_cast<int>(std::min<qint64>(sobran, bloque.size())))),
                  std::min<qint64>(sobran, bloque.size()));
    ASSERT_TRUE(relleno.flush());
}

// A disk that fills up during a backup or a restore, at whatever step (the check of the backup, its
// migration, the safety copy, the pages copied into the live file), is told as a full disk in the
// words the shop reads everywhere, with no text of the system or of SQLite, and the live data stays
// as it was. The disk holds the whole data folder and has room for a few copies of the database.
TEST(Restore, AFullDiskIsToldAsSuchAndTheLiveDataStays)
{
    if (!testkit::Montaje::puedeMontar())
        GTEST_SKIP() << testkit::Montaje::sinPermiso();
    const QString carpeta = QDir::current().filePath(u"data"_s);
    const auto montaje = testkit::Montaje::discoChico(carpeta.toStdString(), 12 * 1024 * 1024, 64);
    ASSERT_TRUE(montaje) << testkit::Montaje::ultimoError();
    {
        Database db = datatest::freshDatabase();
        addCategory(db, u"Del respaldo"_s);
        ASSERT_FALSE(db.ejecutar_cons(u"CREATE TABLE relleno (datos BLOB)"_s));
        for (int i = 0; i < 250; ++i)
            ASSERT_FALSE(db.ejecutar_cons(u"INSERT INTO relleno VALUES (randomblob(4096))"_s));
        db.realizar_backup(nullptr);
        ASSERT_FALSE(db.ejecutar_cons(u"UPDATE categorias SET nombre = 'Viva'"_s));
        db.cerrar_conexion();
    }
    const QString respaldo = QFileInfo(todaysBackup()).absoluteFilePath();
    const qint64 tamano = QFileInfo(respaldo).size();
    const QString lleno = averias::mensaje(averias::Tipo::DiscoLleno);
    QWidget window;
    int llenos = 0;
    // Room again, and the live data as before, for the next size.
    const auto vaciar = [&] {
        QFile::remove(QDir(carpeta).filePath(u"relleno"_s));
        for (const QString& copia : QDir(u"data/backup"_s).entryList({u"db_*"_s}, QDir::Files)) {
            if (QFileInfo(u"data/backup/"_s + copia).absoluteFilePath() != respaldo)
                QFile::remove(u"data/backup/"_s + copia);
        }
        ASSERT_FALSE(Database().ejecutar_cons(u"UPDATE categorias SET nombre = 'Viva'"_s));
        Database().cerrar_conexion();
    };
    for (const double copias : {0.1, 0.6, 1.1, 1.6, 2.1, 2.6, 3.1, 3.6}) {
        SCOPED_TRACE(copias);
        const qint64 libres = static_cast<qint64>(copias * static_cast<double>(tamano));
        Database db(&window);
        dejarLibres(carpeta, libres);
        if (!restaurar(db, respaldo)) {
            ++llenos;
            EXPECT_EQ(testkit::prompter().last().text, u"Error al restaurar la base de datos: "_s + lleno);
            EXPECT_EQ(liveCategories(), QStringList{u"Viva"_s});
        }
        db.cerrar_conexion();
        vaciar();

        dejarLibres(carpeta, libres);
        db.realizar_backup(&window);
        const QString respaldado = testkit::prompter().last().text;
        if (respaldado != u"Respaldo de la base de datos realizado exitosamente."_s) {
            EXPECT_EQ(respaldado, u"Error al realizar el respaldo: "_s + lleno);
        }
        db.cerrar_conexion();
        vaciar();
    }
    // Most sizes leave too little room for the restore.
    EXPECT_GE(llenos, 4);

    // Bytes to spare, but no room for one more file. The window keeps the file open, as the shop's
    // windows do, so the live file's own companions are there already.
    Database ventana;
    ASSERT_EQ(ventana.search_all(u"SELECT nombre FROM categorias"_s).size(), 1);
    int archivos = 0;
    while (QFile(QDir(carpeta).filePath(u"vacio%1"_s.arg(archivos))).open(QIODevice::WriteOnly))
        ++archivos;
    Database db(&window);
    EXPECT_FALSE(restaurar(db, respaldo));
    EXPECT_EQ(testkit::prompter().last().text, u"Error al restaurar la base de datos: "_s + lleno);
    db.realizar_backup(&window);
    EXPECT_EQ(testkit::prompter().last().text, u"Error al realizar el respaldo: "_s + lleno);
    db.cerrar_conexion();
    ventana.cerrar_conexion();
    while (archivos > 0)
        QFile::remove(QDir(carpeta).filePath(u"vacio%1"_s.arg(--archivos)));
    EXPECT_EQ(liveCategories(), QStringList{u"Viva"_s});
    Database().cerrar_conexion();
    Database().cerrar_conexion();
}

TEST(Restore, ABackupWithADamagedPageIsRefused)
{
    Database db = datatest::freshDatabase();
    addCategory(db, u"Vivo"_s);
    // A backup whose categories' page has its cell pointers overwritten: the file opens, but
    // PRAGMA integrity_check finds the damage.
    {
        SQLite::Database other("dañado.db", SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        other.exec("PRAGMA journal_mode=DELETE");
        for (const char* table :
             {"productos", "registros_ventas", "proveedores", "clientes", "ventas", "configuracion"})
            other.exec(std::string("CREATE TABLE ") + table + " (id INTEGER PRIMARY KEY)");
        other.exec("CREATE TABLE categorias (id INTEGER PRIMARY KEY, nombre TEXT)");
        for (int i = 0; i < 40; ++i)
            other.exec("INSERT INTO categorias (nombre) VALUES ('Categoría " + std::to_string(i) + "')");
    }
    testkit::danarTabla(u"dañado.db"_s, "categorias");

    testkit::prompter().answerPath(QFileInfo(u"dañado.db"_s).absoluteFilePath());
    EXPECT_FALSE(db.restaurar_backup());
    const testkit::Shown box = testkit::prompter().last();
    EXPECT_EQ(box.kind, prompts::Kind::Critical);
    EXPECT_EQ(box.text, u"Error al restaurar la base de datos: El archivo de respaldo está dañado"_s);
    EXPECT_EQ(liveCategories(), QStringList{u"Vivo"_s});
    EXPECT_TRUE(QDir(u"data/backup"_s).entryList({u"db_antes_de_restaurar_*"_s}, QDir::Files).isEmpty());
}

TEST(Restore, ABackupWithItsWriteAheadLogBesideItIsRestoredWhole)
{
    Database db = datatest::freshDatabase();
    addCategory(db, u"En el archivo"_s);
    db.realizar_backup(nullptr);
    addCategory(db, u"Vivo"_s);
    // A copy of a database taken while it was open: its last change lies only in the "-wal"
    // beside it, not yet folded into the file.
    {
        SQLite::Database open(todaysBackup().toStdString(), SQLite::OPEN_READWRITE);
        open.exec("PRAGMA journal_mode=WAL");
        open.exec("PRAGMA wal_autocheckpoint=0");
        open.exec("INSERT INTO categorias (nombre) VALUES ('Solo en el registro')");
        ASSERT_TRUE(QFile::copy(todaysBackup(), u"copia.db"_s));
        ASSERT_TRUE(QFile::copy(todaysBackup() + u"-wal"_s, u"copia.db-wal"_s));
    }
    ASSERT_EQ(categoriesIn(u"copia.db"_s), (QStringList{u"En el archivo"_s, u"Solo en el registro"_s}));
    ASSERT_TRUE(QFileInfo::exists(u"copia.db-wal"_s));

    EXPECT_TRUE(restaurar(db, u"copia.db"_s));
    EXPECT_EQ(testkit::prompter().last().kind, prompts::Kind::Information);
    EXPECT_EQ(liveCategories(), (QStringList{u"En el archivo"_s, u"Solo en el registro"_s}));
    // The live file alone holds it once the program closes its database.
    Database().cerrar_conexion();
    EXPECT_EQ(categoriesIn(Database::ruta_archivo()), (QStringList{u"En el archivo"_s, u"Solo en el registro"_s}));
}

/// A shop's database as an earlier (or later) program left it at @p path: the settings row stamped
/// @p version and one product in a `productos` made by @p productos.
void otraVersion(const std::string& path, const std::string& version,
                 const std::string& productos = "CREATE TABLE productos (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                                                "codigo TEXT NOT NULL, proveedor_id INTEGER DEFAULT 0, "
                                                "categoria_id INTEGER DEFAULT 0)")
{
    SQLite::Database old(path, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    for (const std::string& sql :
         {productos, std::string("CREATE TABLE registros_ventas (id INTEGER PRIMARY KEY, venta_num INTEGER)"),
          std::string("CREATE TABLE proveedores (id INTEGER PRIMARY KEY, nombre TEXT)"),
          std::string("CREATE TABLE clientes (id INTEGER PRIMARY KEY, nombre TEXT)"),
          std::string("CREATE TABLE ventas (id INTEGER PRIMARY KEY, n_venta INTEGER)"),
          std::string("CREATE TABLE configuracion (id INTEGER PRIMARY KEY AUTOINCREMENT, nombre_negocio TEXT, moneda "
                      "TEXT, act_facturacion INTEGER, empresa TEXT, razon_social TEXT, direccion TEXT, correo TEXT, "
                      "telefono TEXT, iva TEXT, cuit TEXT, inicio_actividades TEXT, iibb TEXT, act_mp INTEGER, "
                      "access_token TEXT, idioma TEXT, version_actual TEXT)"),
          "INSERT INTO configuracion (moneda, version_actual) VALUES ('$', '" + version + "')",
          std::string("INSERT INTO productos (codigo) VALUES ('VIEJO')")})
        old.exec(sql);
}

TEST(Restore, AnOldBackupIsBroughtToTheCurrentSchema)
{
    otraVersion("viejo.db", "1.1.5");
    Database db = datatest::freshDatabase();
    testkit::prompter().answerPath(QFileInfo(u"viejo.db"_s).absoluteFilePath());
    testkit::prompter().answerChoice(0);
    EXPECT_TRUE(db.restaurar_backup());

    EXPECT_EQ(testkit::prompter().last().kind, prompts::Kind::Information);
    EXPECT_EQ(value(u"SELECT version_actual FROM configuracion"_s), QVariant(u"1.1.10"_s));
    EXPECT_EQ(db.search_all(u"SELECT codigo, fecha_creacion FROM productos"_s), (Rows{{u"VIEJO"_s, QVariant()}}));
    EXPECT_EQ(value(u"SELECT COUNT(*) FROM categorias"_s), QVariant(0LL)); // created by verificar
}

TEST(Restore, ANewerBackupOrOneThatCannotBeBroughtUpToDateIsRefusedBeforeAnythingChanges)
{
    otraVersion("nuevo.db", "1.2.0");
    // Version 1.0.0 kept the supplier's name in a products table of 14 columns: one of 2 cannot be
    // rebuilt, and nothing of it may reach the live file.
    otraVersion("roto.db", "1.0.0", "CREATE TABLE productos (id INTEGER PRIMARY KEY AUTOINCREMENT, codigo TEXT)");
    const struct
    {
        const char* archivo;
        QString error;
    } casos[] = {
        {"nuevo.db", u"El respaldo es de la versión 1.2.0, más nueva que este programa (1.1.10). Actualizá el "
                     u"programa antes de restaurarlo."_s},
        {"roto.db", u"La tabla productos anterior tiene 2 columnas; se esperaban 14"_s},
    };
    Database db = datatest::freshDatabase();
    addCategory(db, u"Vivo"_s);
    for (const auto& c : casos) {
        SCOPED_TRACE(c.archivo);
        EXPECT_FALSE(restaurar(db, QString::fromUtf8(c.archivo)));
        EXPECT_EQ(testkit::prompter().messages(),
                  QStringList{u"Restaurar respaldo|Error al restaurar la base de datos: "_s + c.error});
        EXPECT_EQ(liveCategories(), QStringList{u"Vivo"_s});
        EXPECT_EQ(value(u"SELECT version_actual FROM configuracion"_s), QVariant(u"1.1.10"_s));
    }
    EXPECT_FALSE(QDir(u"data/backup"_s).exists()); // no safety copy was needed
    EXPECT_EQ(QDir(u"data/db"_s).entryList(QDir::Files).filter(u"restauracion"_s), QStringList{});
}

TEST(Restore, CheckingABackupLeavesNoLogBesideIt)
{
    Database db = datatest::freshDatabase();
    addCategory(db, u"En el respaldo"_s);
    db.cerrar_conexion();
    // A backup copied byte for byte from a database in write-ahead-log mode: opening it where it lies
    // would make SQLite put a log and its index beside it.
    QDir().mkpath(u"data/backup"_s);
    const QString copia = u"data/backup/db_backup_2024-01-02.db"_s;
    ASSERT_TRUE(QFile::copy(Database::ruta_archivo(), copia));
    addCategory(db, u"Vivo"_s);
    otraVersion("data/backup/db_backup_2023-01-01.db", "9.9.9");

    for (const QString& archivo : {u"data/backup/db_backup_2023-01-01.db"_s, copia}) {
        SCOPED_TRACE(archivo.toStdString());
        restaurar(db, archivo);
        for (const QString& nombre : QDir(u"data/backup"_s).entryList(QDir::Files))
            EXPECT_FALSE(nombre.endsWith(u"-wal"_s) || nombre.endsWith(u"-shm"_s)) << nombre.toStdString();
    }
    EXPECT_EQ(liveCategories(), QStringList{u"En el respaldo"_s});
    EXPECT_EQ(QDir(u"data/db"_s).entryList(QDir::Files).filter(u"restauracion"_s), QStringList{});
}

} // namespace
