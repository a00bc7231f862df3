// An invoice whose authorisation is cut short by the program being killed is never silent. A child
// process (this test program running the shop's main window on this test's folders) invoices a sale
// against the loopback tax authority and is killed with SIGKILL while the service holds its answer.
// The next start shows the invoice as pending on the sales page and in the notifications, and
// opening the sale's invoice settles it with the service, with no second request.
#include "negocio.h"

#include "data/datatest.h"
#include "invoice/invoicedialog.h"
#include "mainwindow/mainwindow.h"
#include "notifications/notificationmanager.h"
#include "notifications/notificationwidget.h"
#include "testkit/workdir.h"
#include "testkit_qt/scripted.h"

#include <QDir>
#include <QLabel>
#include <QProcess>
#include <QSettings>
#include <QStackedWidget>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <signal.h>

using namespace Qt::StringLiterals;
using datatest::value;

namespace {

const std::string kCae = "76503461238743";
/// The folder the helper works in; the per-user folders it takes are passed as this prefix + their name.
const QString kCarpeta = u"BRANTEL_PENDIENTE_CARPETA"_s;
const QString kPrefijo = u"BRANTEL_PENDIENTE_"_s;
constexpr const char* kUsuario[] = {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"};

QString estado(qint64 venta)
{
    return value(u"SELECT estado || ' ' || cbte_nro || ' ' || COALESCE(cae, '-') FROM facturas_electronicas "
                 u"WHERE venta_num = ?"_s,
                 {venta})
        .toString();
}

// Run only by the kill test, in a process of its own: on the kill test's folders (its database,
// settings, credentials and ticket cache), the main window invoices the first sale of the sales page
// with what the dialog offers (a final consumer's invoice B), and waits in the run until it is killed.
TEST(FacturaPendiente, DISABLED_Ayudante)
{
    for (const char* nombre : kUsuario)
        qputenv(nombre, qgetenv((kPrefijo + QString::fromLatin1(nombre)).toLatin1()));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, qEnvironmentVariable("XDG_CONFIG_HOME"));
    ASSERT_TRUE(QDir::setCurrent(qEnvironmentVariable(kCarpeta.toLatin1())));
    BrantelApp app;
    mw::iniciar(app);
    app.refresh(u"ventas"_s);
    app.ui.tableSells->setCurrentCell(0, 2);
    QTest::mouseClick(app.ui.facturaElectronica, Qt::LeftButton);
    ASSERT_TRUE(app.invoiceDialog->isVisible());
    QTest::mouseClick(app.invoiceDialog->facturar(), Qt::LeftButton);
    ADD_FAILURE() << "the run ended before the process was killed: "
                  << testkit::prompter().messages().join(u"\n"_s).toStdString();
}

/// The card of the panel whose title is @p titulo, or nullptr.
QWidget* tarjeta(const NotificationWidget& panel, const QString& titulo)
{
    QVBoxLayout* lista = panel.notifications_layout();
    for (int i = 0; i < lista->count(); ++i)
        if (QWidget* card = lista->itemAt(i)->widget())
            for (const QLabel* label : card->findChildren<QLabel*>())
                if (label->text() == titulo)
                    return card;
    return nullptr;
}

TEST(FacturaPendiente, AKillDuringTheAuthorisationLeavesAnInvoiceTheNextStartShowsNamesAndSettles)
{
    fakes::FakeAfip afip;
    const negocio::Direcciones direcciones{afip};
    mw::baseDeDatos();
    negocio::preparar();
    // Two alfajores at 121, VAT 21 % included, to a final consumer.
    mw::insertar(u"productos"_s, {{u"codigo"_s, u"A1"_s}, {u"producto"_s, u"Alfajor"_s}, {u"iva"_s, 21.0}});
    const qint64 venta = negocio::venta();

    QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
    entorno.insert(kCarpeta, QDir::currentPath());
    for (const char* nombre : kUsuario)
        entorno.insert(kPrefijo + QString::fromLatin1(nombre), qEnvironmentVariable(nombre));
    // The helper's own test folder is never removed (it is killed): keep it under this test's.
    const QString temporal = QString::fromStdString((testkit::testRoot() / "ayudante").string());
    QDir().mkpath(temporal);
    entorno.insert(u"TMPDIR"_s, temporal);
    // The service holds its answer to the invoice until the program asking for it is dead.
    std::atomic<qint64> pid{0};
    afip.alRecibir("FECAESolicitar", [&pid] {
        while (pid == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ::kill(static_cast<pid_t>(pid.load()), SIGKILL);
    });
    QProcess ayudante;
    ayudante.setProcessEnvironment(entorno);
    ayudante.start(QCoreApplication::applicationFilePath(),
                   {u"--gtest_also_run_disabled_tests"_s, u"--gtest_filter=FacturaPendiente.DISABLED_Ayudante"_s});
    ASSERT_TRUE(ayudante.waitForStarted(30000));
    pid = ayudante.processId();
    ASSERT_TRUE(ayudante.waitForFinished(120000));
    ASSERT_EQ(ayudante.exitStatus(), QProcess::CrashExit)
        << "the helper was not killed:\n"
        << ayudante.readAllStandardOutput().toStdString() << ayudante.readAllStandardError().toStdString();
    ASSERT_EQ(afip.pedidos("FECAESolicitar").size(), 1u);
    ASSERT_EQ(estado(venta), u"pendiente 1 -"_s);

    // The next start: the bell names the pending invoice, and its card leads to that sale alone,
    // shown as pending.
    BrantelApp app;
    mw::iniciar(app);
    QStringList avisos;
    for (const NotificationManager::Ptr& aviso : app.notification_manager->get_all_notifications())
        avisos << aviso->title + u"|"_s + aviso->message;
    EXPECT_EQ(avisos, QStringList{u"Facturas pendientes|Hay 1 factura electrónica pendiente de confirmar en AFIP"_s});
    app.notification_btn->click();
    QWidget* card = tarjeta(*app.notification_widget, u"Facturas pendientes"_s);
    ASSERT_NE(card, nullptr);
    QTest::mouseClick(card->findChildren<QLabel*>().back(), Qt::LeftButton);
    EXPECT_EQ(app.viewstable->currentIndex(), 1);
    ASSERT_EQ(app.ui.tableSells->rowCount(), 1);
    EXPECT_EQ(mw::texto(app.ui.tableSells, 0, 2), QString::number(venta));
    EXPECT_EQ(mw::texto(app.ui.tableSells, 0, 9), u"B pendiente"_s);

    // Opening the sale's invoice asks the service for it, which holds it: adopted, not asked again.
    afip.responder("FECompConsultar", negocio::respuestaConsultaDe(afip.pedidos("FECAESolicitar")[0].cuerpo, kCae));
    testkit::prompter().reset();
    testkit::prompter().answerChoice(1); // "Cerrar"
    app.ui.tableSells->setCurrentCell(0, 2);
    QTest::mouseClick(app.ui.facturaElectronica, Qt::LeftButton);
    EXPECT_EQ(afip.pedidos("FECompConsultar").size(), 1u);
    EXPECT_EQ(afip.pedidos("FECAESolicitar").size(), 1u);
    EXPECT_EQ(estado(venta), u"autorizada 1 "_s + QString::fromStdString(kCae));
    EXPECT_EQ(mw::texto(app.ui.tableSells, 0, 9), u"B 00003-00000001"_s);
    EXPECT_TRUE(testkit::prompter().messages().isEmpty()) << testkit::prompter().messages().join(u"\n"_s).toStdString();
}

} // namespace
