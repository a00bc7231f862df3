// Backup, restore, a customer's current-account ledger and a payment on the busy shop
// (bench/comun/tienda.h: 100,000 products, 200,000 sales with 600,000 lines), one customer given
// 5,000 movements; bench_paginas prints them after the page figures. Each figure beside a reference
// run straight through the SQLite library:
// - respaldo: the settings' backup (copy, check, file times) against SQLite's backup API as
//   sqlite3's ".backup" runs it, plus the same check of the copy;
// - restaurar: the settings' restore (check and preparation of the backup, safety copy of the live
//   file, replacement) against ".restore" (the backup API from the backup into the live file), plus
//   the same check of the backup;
// - cuenta_corriente_5000: the ledger filled and painted for the customer, against its query;
// - pago_5000: a payment of that customer (the debt read and the movement written in one
//   transaction, its kept balance updated) against the same statements on a table without triggers.
//   Both connections write with synchronous = FULL, as the program does, so each side waits for one
//   flush of the log to the disk, which on a slow disk alone takes longer than the goal;
// - pago_5000_sin_fsync: the same two payments measured with both connections at synchronous = OFF
//   for that measurement only: the work of the payment itself, to be held against the goal.
// Goals: backup and restore at most twice the reference; the ledger under 30 ms; a payment under 2 ms.
#include "bench/paginas/respaldo_cuenta.h"

#include "accounts/cuentacorriente.h"
#include "bench/comun/callado.h"
#include "bench/comun/lector.h"
#include "bench/medir.h"
#include "data/conexion.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTableView>

#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr int kMovimientos = 5000;

/// Answers the restore's chooser with one file and its question with "Sí"; every other box at once.
class Restaurador : public tienda::Callado
{
public:
    QString ruta;
    int choose(QWidget*, prompts::Kind, const QString&, const QString&, const QStringList&, int, int,
               const QIcon&) override
    {
        return 0;
    }
    QString openFileName(QWidget*, const QString&, const QString&, const QString&) override { return ruta; }
};

/// The median of @p veces runs of @p trabajo (after one to warm the caches), @p despues run after each
/// outside the time.
double cronometrar(const std::function<void()>& trabajo, const std::function<void()>& despues, int veces = 3)
{
    using reloj = std::chrono::steady_clock;
    trabajo();
    despues();
    std::vector<double> tiempos;
    for (int i = 0; i < veces; ++i) {
        const auto antes = reloj::now();
        trabajo();
        tiempos.push_back(std::chrono::duration<double, std::milli>(reloj::now() - antes).count());
        despues();
    }
    return medir::mediana(tiempos);
}

void borrarRespaldos()
{
    QDir carpeta(u"data/backup"_s);
    for (const QString& nombre : carpeta.entryList(QDir::Files))
        carpeta.remove(nombre);
}

void ejecutar(sqlite3* db, const char* sql)
{
    char* error = nullptr;
    if (sqlite3_exec(
            db, sql, [](void*, int, char**, char**) { return 0; }, nullptr, &error)
        != SQLITE_OK) {
        const std::string texto = error ? error : "error";
        sqlite3_free(error);
        throw std::runtime_error(texto);
    }
}

/// The same check the program makes of a copy.
void revisar(sqlite3* db)
{
    ejecutar(db, "PRAGMA mmap_size = 2147418112");
    ejecutar(db, "PRAGMA quick_check(5)");
}

sqlite3* abrir(const QString& ruta, int banderas)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(ruta.toUtf8().constData(), &db, banderas, nullptr) != SQLITE_OK)
        throw std::runtime_error("no se pudo abrir " + ruta.toStdString());
    sqlite3_busy_timeout(db, 5000);
    return db;
}

/// Every page of @p desde into @p hacia in one step, as sqlite3's .backup and .restore do.
void copiarPaginas(sqlite3* hacia, sqlite3* desde)
{
    sqlite3_backup* copia = sqlite3_backup_init(hacia, "main", desde, "main");
    if (copia == nullptr || sqlite3_backup_step(copia, -1) != SQLITE_DONE)
        throw std::runtime_error("la copia de referencia falló");
    sqlite3_backup_finish(copia);
}

void respaldoDeReferencia(const QString& vivo, const QString& copia)
{
    sqlite3* desde = abrir(vivo, SQLITE_OPEN_READONLY);
    sqlite3* hacia = abrir(copia, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    copiarPaginas(hacia, desde);
    revisar(hacia);
    sqlite3_close(hacia);
    sqlite3_close(desde);
}

void restauracionDeReferencia(const QString& respaldo, const QString& vivo)
{
    sqlite3* desde = abrir(respaldo, SQLITE_OPEN_READONLY);
    revisar(desde);
    sqlite3* hacia = abrir(vivo, SQLITE_OPEN_READWRITE);
    copiarPaginas(hacia, desde);
    sqlite3_close(hacia);
    sqlite3_close(desde);
}

/// A customer with kMovimientos movements over two years: a charge of 1,000 and a payment of 900 in
/// turn, so most of the old charges are paid and the newest are owed. Its id.
qint64 clienteDeCincoMil()
{
    Database db;
    if (db.ejecutar_cons(u"INSERT INTO clientes (nombre) VALUES ('CUENTA GRANDE')"_s))
        throw std::runtime_error("no se pudo crear el cliente");
    const qint64 id = db.search_all(u"SELECT MAX(id) FROM clientes"_s).value(0).value(0).toLongLong();
    db.cerrar_conexion();
    SQLite::Database con(Database::ruta_archivo().toStdString(), SQLite::OPEN_READWRITE);
    SQLite::Transaction transaccion(con);
    SQLite::Statement st(con, "INSERT INTO cuenta_corriente (cliente_id, fecha, haber, pago, saldo, metodo_pago) "
                              "VALUES (?, datetime('now', '-730 days', printf('+%d minutes', ? * 200)), ?, ?, ?, ?)");
    for (int i = 0; i < kMovimientos; ++i) {
        const bool cargo = i % 2 == 0;
        st.bind(1, static_cast<int64_t>(id));
        st.bind(2, i);
        st.bind(3, cargo ? 1000.0 : 0.0);
        st.bind(4, cargo ? 0.0 : 900.0);
        st.bind(5, cargo ? 1000.0 : -900.0);
        st.bind(6, cargo ? "Cta. Corriente" : "Efectivo");
        st.exec();
        st.reset();
    }
    transaccion.commit();
    return id;
}

/// The payment's statements on a table of the same layout and indexes without triggers.
class PagoDeReferencia
{
public:
    explicit PagoDeReferencia(qint64 cliente)
        : mCon(Database::ruta_archivo().toStdString(), SQLite::OPEN_READWRITE), mCliente(cliente)
    {
        mCon.exec("PRAGMA synchronous = FULL");
        mCon.exec("CREATE TABLE IF NOT EXISTS pagos_de_referencia AS SELECT * FROM cuenta_corriente WHERE 0");
        mCon.exec("CREATE INDEX IF NOT EXISTS idx_pagos_de_referencia ON pagos_de_referencia (cliente_id, fecha)");
    }

    void pagar()
    {
        SQLite::Transaction transaccion(mCon, SQLite::TransactionBehavior::IMMEDIATE);
        SQLite::Statement cliente(mCon, "SELECT id FROM clientes WHERE id = ?");
        cliente.bind(1, static_cast<int64_t>(mCliente));
        cliente.executeStep();
        SQLite::Statement deuda(mCon, "SELECT COALESCE(SUM(haber), 0) - COALESCE(SUM(pago), 0) FROM "
                                      "cuenta_corriente WHERE cliente_id = ?");
        deuda.bind(1, static_cast<int64_t>(mCliente));
        deuda.executeStep();
        SQLite::Statement pago(mCon, "INSERT INTO pagos_de_referencia (cliente_id, fecha, haber, pago, saldo, "
                                     "metodo_pago, observaciones) VALUES (?, datetime('now'), 0, 0.01, -0.01, "
                                     "'Efectivo', '')");
        pago.bind(1, static_cast<int64_t>(mCliente));
        pago.exec();
        transaccion.commit();
    }

    /// Sets the connection's synchronous level to @p nivel ("OFF", "FULL").
    void sincronizar(const char* nivel) { mCon.exec(std::string("PRAGMA synchronous = ") + nivel); }

private:
    SQLite::Database mCon;
    qint64 mCliente;
};

} // namespace

namespace paginas {

bool respaldoYCuenta()
{
    // Every box is answered at once; the restore's chooser and question by Restaurador.
    Restaurador restaurador;
    prompts::install(&restaurador);
    try {
        const qint64 cliente = clienteDeCincoMil();
        const QString vivo = Database::ruta_archivo();
        std::printf("base de datos: %.0f MB; cliente con %d movimientos\n",
                    static_cast<double>(QFileInfo(vivo).size()) / 1e6, kMovimientos);

        Database db;
        const double respaldo = cronometrar([&] { db.realizar_backup(nullptr); }, borrarRespaldos);
        const double respaldoRef = cronometrar([&] { respaldoDeReferencia(vivo, u"referencia.db"_s); },
                                               [] { QFile::remove(u"referencia.db"_s); });
        medir::linea("respaldo_ms", respaldo, respaldoRef);

        // The backup restored is one of the shop's own, kept out of the backup folder.
        db.realizar_backup(nullptr);
        const QString fuente = QFileInfo(u"fuente.db"_s).absoluteFilePath();
        QFile::rename(QDir(u"data/backup"_s).entryInfoList(QDir::Files).value(0).absoluteFilePath(), fuente);
        borrarRespaldos();
        restaurador.ruta = fuente;
        const double restaurar = cronometrar(
            [&] {
                if (!Database().restaurar_backup())
                    throw std::runtime_error("la restauración falló");
            },
            borrarRespaldos);
        const double restaurarRef = cronometrar([&] { restauracionDeReferencia(fuente, vivo); }, [] {});
        medir::linea("restaurar_ms", restaurar, restaurarRef);

        cuentaCorriente ledger;
        ledger.show();
        QApplication::processEvents();
        const double cuenta = medir::ms([&] {
            ledger.init_dialog(cliente, u"CUENTA GRANDE"_s);
            ledger.tabla()->viewport()->repaint();
        });
        tienda::Lector lector;
        const double cuentaRef = medir::ms([&] {
            lector.leer("SELECT fecha, haber, pago, saldo, metodo_pago, observaciones, id, venta_num "
                        "FROM cuenta_corriente WHERE cliente_id = ? ORDER BY id",
                        QString::number(cliente));
        });
        if (ledger.tabla()->model()->rowCount() != kMovimientos)
            throw std::runtime_error("la cuenta no muestra sus movimientos");
        medir::linea("cuenta_corriente_5000_ms", cuenta, cuentaRef);

        const auto pagar = [&] {
            if (db.registrar_pago(cliente, 0.01, u"Efectivo"_s, {}) != Database::Pago::Hecho)
                throw std::runtime_error("el pago no se registró");
        };
        const double pago = medir::ms(pagar);
        PagoDeReferencia referencia(cliente);
        const double pagoRef = medir::ms([&] { referencia.pagar(); });
        medir::linea("pago_5000_ms", pago, pagoRef);

        // The same payments without waiting for the disk, on both sides, for this measurement only.
        const auto sincronizar = [&](const char* nivel) {
            if (db.ejecutar_cons(u"PRAGMA synchronous = "_s + QString::fromLatin1(nivel)))
                throw std::runtime_error("no se pudo cambiar la espera del disco");
            referencia.sincronizar(nivel);
        };
        sincronizar("OFF");
        const double pagoSinFsync = medir::ms(pagar);
        const double pagoRefSinFsync = medir::ms([&] { referencia.pagar(); });
        sincronizar("FULL");
        medir::linea("pago_5000_sin_fsync_ms", pagoSinFsync, pagoRefSinFsync);

        std::printf("\nObjetivos: respaldo y restauración <= 2x la referencia (%.2f, %.2f); cuenta de 5.000 < 30 ms "
                    "(%.1f); un pago < 2 ms (%.2f; sin esperar al disco %.2f)\n",
                    respaldo / respaldoRef, restaurar / restaurarRef, cuenta, pago, pagoSinFsync);
    } catch (const std::exception& e) {
        prompts::install(nullptr);
        std::fprintf(stderr, "%s\n", e.what());
        return false;
    }
    prompts::install(nullptr);
    return true;
}

} // namespace paginas
