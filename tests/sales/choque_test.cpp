// A sale survives the process being killed at any moment: a helper process (this test program,
// running the disabled helper test) charges sales through the real sale window in a loop and is
// killed with SIGKILL at random moments; afterwards the database is sound and every stored sale is
// whole (its lines, its stock movements and, on account, its movement), and nothing else is stored.
#include "ventatest.h"

#include "testkit/workdir.h"

#include <QComboBox>
#include <QDir>
#include <QProcess>

#include <chrono>
#include <cstdio>
#include <random>
#include <thread>

#include <signal.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int kMatanzas = 50;
constexpr double kStock = 1000000;
const char* const kCarpeta = "BRANTEL_CARPETA_CHOQUE";

Rows filas(const QString& sql)
{
    return Database().search_all(sql);
}

qint64 numero(const QString& sql)
{
    return filas(sql).value(0).value(0).toLongLong();
}

// Run only by the crash test, in a process of its own, in the crash test's working folder.
TEST(Choque, DISABLED_Ayudante)
{
    QDir::setCurrent(qEnvironmentVariable(kCarpeta));
    sells w;
    w.update_combos();
    std::printf("listo\n");
    std::fflush(stdout);
    for (int i = 0;; ++i) {
        for (const QString& codigo : {u"A1"_s, u"B2"_s, u"C3"_s})
            venta::agregar(w, codigo, 1 + i % 3);
        w.metodo_pago()->setCurrentText(i % 2 == 0 ? u"Cta. Corriente"_s : u"Efectivo"_s);
        w.clientes()->setCurrentText(u"Ana"_s);
        w.clienteEfectivo()->setValue(100);
        w.cobrar_boton();
        ASSERT_EQ(w.tableSubtotal()->rowCount(), 0) << "sale " << i << " was not stored";
        testkit::prompter().reset();
    }
}

TEST(Choque, ASaleKilledAtAnyMomentIsWholeOrAbsent)
{
    mw::baseDeDatos();
    for (const QString& codigo : {u"A1"_s, u"B2"_s, u"C3"_s})
        venta::producto(codigo, u"Producto "_s + codigo, 10, kStock);
    mw::insertar(u"clientes"_s, {{u"nombre"_s, u"Ana"_s}});
    Database().cerrar_conexion();

    const unsigned semilla = static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count());
    std::mt19937 azar(semilla);
    std::uniform_int_distribution<int> espera(0, 400);
    QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
    entorno.insert(QString::fromUtf8(kCarpeta), QDir::currentPath());
    // The helpers' own test folders are never removed (they are killed): keep them under this test's.
    const QString temporal = QString::fromStdString((testkit::testRoot() / "ayudantes").string());
    QDir().mkpath(temporal);
    entorno.insert(u"TMPDIR"_s, temporal);
    for (int k = 0; k < kMatanzas; ++k) {
        QProcess ayudante;
        ayudante.setProcessEnvironment(entorno);
        ayudante.start(QCoreApplication::applicationFilePath(),
                       {u"--gtest_also_run_disabled_tests"_s, u"--gtest_filter=Choque.DISABLED_Ayudante"_s});
        ASSERT_TRUE(ayudante.waitForStarted(30000));
        while (!ayudante.readAllStandardOutput().contains("listo"))
            ASSERT_TRUE(ayudante.waitForReadyRead(60000)) << ayudante.readAllStandardError().toStdString();
        std::this_thread::sleep_for(std::chrono::milliseconds(espera(azar)));
        ASSERT_EQ(ayudante.state(), QProcess::Running) << "the helper stopped by itself (seed " << semilla << ")\n"
                                                       << ayudante.readAllStandardOutput().toStdString();
        ::kill(static_cast<pid_t>(ayudante.processId()), SIGKILL);
        ASSERT_TRUE(ayudante.waitForFinished(30000));
    }

    SCOPED_TRACE("seed " + std::to_string(semilla));
    EXPECT_EQ(filas(u"PRAGMA integrity_check"_s), (Rows{{u"ok"_s}}));
    const qint64 ventas = numero(u"SELECT count(*) FROM ventas"_s);
    EXPECT_GT(ventas, 0);
    std::printf("%lld ventas registradas entre %d procesos matados\n", static_cast<long long>(ventas), kMatanzas);
    EXPECT_EQ(numero(u"SELECT count(DISTINCT n_venta) FROM ventas"_s), ventas);
    EXPECT_EQ(numero(u"SELECT count(*) FROM ventas v WHERE (SELECT count(*) FROM registros_ventas r "
                     u"WHERE r.venta_num = v.n_venta) != 3"_s),
              0)
        << "every sale has its three lines";
    EXPECT_EQ(numero(u"SELECT count(*) FROM registros_ventas r WHERE NOT EXISTS "
                     u"(SELECT 1 FROM ventas v WHERE v.n_venta = r.venta_num)"_s),
              0)
        << "no line without its sale";
    EXPECT_EQ(numero(u"SELECT count(*) FROM ventas v WHERE v.met_pago = 'Cta. Corriente' AND "
                     u"(SELECT count(*) FROM cuenta_corriente c WHERE c.venta_num = v.n_venta) != 1"_s),
              0)
        << "every sale on account has its movement";
    EXPECT_EQ(numero(u"SELECT count(*) FROM cuenta_corriente c WHERE NOT EXISTS "
                     u"(SELECT 1 FROM ventas v WHERE v.n_venta = c.venta_num AND v.met_pago = 'Cta. Corriente')"_s),
              0)
        << "no movement without its sale";
    EXPECT_EQ(filas(u"SELECT p.codigo FROM productos p WHERE abs(p.stock + (SELECT coalesce(sum(cantidad), 0) "
                    u"FROM registros_ventas r WHERE r.codigo_producto = p.codigo) - ?) > 1e-6 OR "
                    u"abs(p.salidas - (SELECT coalesce(sum(cantidad), 0) FROM registros_ventas r "
                    u"WHERE r.codigo_producto = p.codigo)) > 1e-6"_s.replace(u"?"_s, QString::number(kStock, 'f', 0))),
              Rows{})
        << "the stock moved by exactly what was sold";
}

} // namespace
