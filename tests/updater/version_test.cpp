// The main window's version step and update flow, with the real window and the fake update service.
#include "updatetest.h"

#include "data/conexion.h"
#include "data/secure.h"
#include "mainwindow/brantelapp.h"
#include "notifications/notificationmanager.h"
#include "startup/provision.h"
#include "updater/updatearchive.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <thread>

namespace {

/// Shows @p app and runs the rest of its start (the version step among it), as the first paint does.
void iniciar(BrantelApp& app)
{
    app.show();
    // The first paint queues the rest of the start: the window is exposed, painted, then filled.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&app));
    QCoreApplication::sendPostedEvents(&app, QEvent::MetaCall);
}

using namespace Qt::StringLiterals;

class VersionStep : public UpdateTest
{
protected:
    void SetUp() override
    {
        UpdateTest::SetUp();
        // The window reads the per-user protected files that the install step puts in place.
        provision::provisionar();
        Database db;
        db.verificar();
    }

    void TearDown() override
    {
        qunsetenv("API_URL");
        process::install(nullptr);
        UpdateTest::TearDown();
    }

    /// The connectivity test reaches the fake service, and API_URL points at it.
    void online()
    {
        qputenv("BRANTEL_CONEXION_PUERTO", QByteArray::number(service.server().port()));
        apiUrl(QString::fromStdString(service.apiUrl()));
    }

    static void apiUrl(const QString& url) { qputenv("API_URL", Encrypt().encriptar_mensaje(url).toUtf8()); }

    /// The message boxes shown, as "title | text".
    static QStringList messages()
    {
        QStringList shown;
        for (const auto& prompt : testkit::prompter().shown()) {
            if (prompt.op == u"message")
                shown << prompt.title + u" | "_s + prompt.text;
        }
        return shown;
    }

    static bool buttonShown(const BrantelApp& app) { return !app.ui.actualizacion_disponible->isHidden(); }
};

const QString kSinConexion = u"¡Atención! | No se pudo verificar actualizaciones sin conexión a internet."_s;

TEST_F(VersionStep, OfflineStartHidesTheButtonRemovesTheLeftoverAndRunsTheChecks)
{
    ASSERT_FALSE(
        Database().add_new(u"productos"_s, {{u"codigo"_s, u"A1"_s}, {u"producto"_s, u"A1"_s}, {u"stock"_s, 0}}));
    testkit::writeFile(testkit::workDir() / "update" / updatearchive::markerName().toStdString(), "brantel\n");
    testkit::writeFile(testkit::workDir() / "update/sub/setup_brantel.exe", "viejo");
    apiUrl(QString::fromStdString(service.apiUrl()));

    BrantelApp app;

    iniciar(app);
    EXPECT_FALSE(buttonShown(app));
    EXPECT_TRUE(messages().isEmpty()) << messages().join(u'\n').toStdString();
    EXPECT_EQ(service.server().requests().size(), 0U);
    EXPECT_FALSE(exists("update"));
    EXPECT_GE(app.notification_manager->get_unread_count(), 1);

    app.ui.actualizacion_disponible->click();
    EXPECT_EQ(messages(), QStringList{kSinConexion});
}

TEST_F(VersionStep, NewerVersionShowsTheButtonWithTheDownloadAddress)
{
    online();
    service.offer("1.1.11");
    BrantelApp app;
    iniciar(app);
    EXPECT_TRUE(buttonShown(app));
    EXPECT_EQ(app.acualizacion_url.toStdString(), service.archiveUrl());
    EXPECT_EQ(app.api_url.toStdString(), service.apiUrl());
    EXPECT_TRUE(messages().isEmpty()) << messages().join(u'\n').toStdString();
}

TEST_F(VersionStep, SameOrOlderVersionKeepsTheButtonHidden)
{
    online();
    for (const char* offered : {"1.1.10", "1.1.9"}) {
        service.offer(offered);
        BrantelApp app;
        iniciar(app);
        EXPECT_FALSE(buttonShown(app)) << offered;
        EXPECT_TRUE(app.acualizacion_url.isEmpty()) << offered;
    }
    EXPECT_EQ(service.server().count(fakes::FakeUpdateService::kVersionPath), 2U);
    EXPECT_TRUE(messages().isEmpty()) << messages().join(u'\n').toStdString();
}

TEST_F(VersionStep, FailuresOfTheCheckAreShownAndTheStartGoesOn)
{
    online();
    // A newer version without a download address: the button shows, the missing address is reported.
    service.answerVersion({.body = R"({"version": "9.0"})", .contentType = "application/json"});
    {
        BrantelApp app;
        iniciar(app);
        EXPECT_TRUE(buttonShown(app));
        ASSERT_EQ(messages().size(), 1);
        EXPECT_TRUE(messages().first().startsWith(u"¡Atención! | Error inesperado: "_s))
            << messages().first().toStdString();
        app.ui.actualizacion_disponible->click();
        EXPECT_EQ(messages().last(), kSinConexion);
    }

    // The service failing: the updater's own error box.
    testkit::prompter().reset();
    service.answerVersion({.status = 500, .body = "caído"});
    {
        BrantelApp app;
        iniciar(app);
        EXPECT_FALSE(buttonShown(app));
        ASSERT_EQ(messages().size(), 1);
        EXPECT_TRUE(messages().first().startsWith(u"Error de actualización | Error al verificar actualizaciones: "_s))
            << messages().first().toStdString();
    }

    // A service that cannot be reached: the box says so in Spanish, over the window already shown.
    testkit::prompter().reset();
    apiUrl(u"http://127.0.0.1:9/api/"_s);
    {
        bool windowShown = false;
        BrantelApp app;
        testkit::prompter().onShown([&](const testkit::Shown&) { windowShown = app.isVisible(); });
        iniciar(app);
        testkit::prompter().onShown({});
        EXPECT_TRUE(windowShown);
        ASSERT_EQ(messages().size(), 1);
        EXPECT_EQ(messages().first().toStdString(),
                  u"Error de actualización | Error al verificar actualizaciones: no se pudo "
                  u"comunicar con el servicio de actualizaciones: el servidor no acepta "
                  u"conexiones"_s.toStdString());
    }
    apiUrl(QString::fromStdString(service.apiUrl()));

    // API_URL that does not open with the key: no check is made.
    testkit::prompter().reset();
    service.server().clearRequests();
    qputenv("API_URL", "esto no es un token");
    {
        BrantelApp app;
        iniciar(app);
        EXPECT_FALSE(buttonShown(app));
        ASSERT_EQ(messages().size(), 1);
        EXPECT_TRUE(messages().first().startsWith(u"¡Atención! | Error inesperado: "_s))
            << messages().first().toStdString();
        EXPECT_EQ(service.server().count(fakes::FakeUpdateService::kVersionPath), 0U);
    }
}

TEST_F(VersionStep, DeclinedQuestionDownloadsNothing)
{
    online();
    service.offer("1.2.0");
    service.publish(installerArchive());
    BrantelApp app;
    iniciar(app);
    for (const int answer : {1, -1}) { // "Cancelar", then Escape or the close button
        testkit::prompter().answerChoice(answer);
        app.ui.actualizacion_disponible->click();
        const auto question = testkit::prompter().last();
        EXPECT_EQ(question.op, u"choose"_s);
        EXPECT_EQ(question.title, u"Actualización"_s);
        EXPECT_EQ(question.text, u"Se ha encontrado una nueva versión disponible"_s);
        EXPECT_EQ(question.buttons, (QStringList{u"Actualizar"_s, u"Cancelar"_s}));
    }
    EXPECT_EQ(service.server().count(fakes::FakeUpdateService::kArchivePath), 0U);
    EXPECT_TRUE(buttonShown(app));
}

TEST_F(VersionStep, FailedDownloadIsShownAndStartsNothing)
{
    online();
    service.offer("1.2.0");
    const std::string archive = installerArchive();
    service.publishRaw({.body = archive}, {.body = service.key().sign(archive + "otro")});
    testkit::RecordingRunner runner;
    process::install(&runner);
    BrantelApp app;
    iniciar(app);
    testkit::prompter().answerChoice(0);
    app.ui.actualizacion_disponible->click();
    ASSERT_FALSE(messages().isEmpty());
    EXPECT_TRUE(messages().last().startsWith(u"Error de actualización | Error durante la actualización: "_s))
        << messages().last().toStdString();
    EXPECT_TRUE(runner.calls.isEmpty());
    EXPECT_TRUE(buttonShown(app));
}

TEST_F(VersionStep, FinishedUpdateStartsTheInstallerAndEndsTheProgramWithZero)
{
    online();
    service.offer("1.2.0");
    service.publish(installerArchive(2048));
    BrantelApp app;
    iniciar(app);
    app.show();
    testkit::prompter().answerChoice(0);

    QTimer::singleShot(0, &app, [&app] { app.ui.actualizacion_disponible->click(); });
    QTimer guard; // a flow that never ends the program fails instead of hanging
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    guard.start(60000);
    EXPECT_EQ(QApplication::exec(), 0);

    EXPECT_EQ(testkit::prompter().progressValues(), (QList<int>{50, 100}));
    EXPECT_EQ(messages(), QStringList{u"Actualización completada | La actualización se ha descargado y descomprimido. "
                                      "El programa se cerrará ahora para completar la actualización."_s});
    // The installer stand-in, a script from the archive, leaves its mark in the working folder.
    QElapsedTimer waited;
    waited.start();
    while (!exists("installer-ran") && waited.elapsed() < 10000)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(exists("installer-ran"));
}

TEST_F(VersionStep, UpdateSlotsOnTheirOwn)
{
    testkit::RecordingRunner runner;
    runner.started = false;
    process::install(&runner);
    BrantelApp app;
    iniciar(app);

    app.update_progress(40); // no download runs: dropped
    app.update_error(u"Error durante la actualización: algo"_s);
    EXPECT_EQ(messages(), QStringList{u"Error de actualización | Error durante la actualización: algo"_s});

    // An installer that cannot be started is reported, and the program stays open.
    testkit::prompter().reset();
    app.update_finished();
    ASSERT_EQ(runner.calls.size(), 1);
    EXPECT_EQ(runner.calls.first().program, inWork("update/setup_brantel.exe"));
    EXPECT_TRUE(runner.calls.first().arguments.isEmpty());
    EXPECT_TRUE(runner.calls.first().detached);
    ASSERT_EQ(messages().size(), 2);
    EXPECT_TRUE(messages().first().startsWith(u"Actualización completada | "_s));
    EXPECT_TRUE(messages().last().startsWith(u"Error de actualización | No se pudo iniciar el instalador"_s));
}

} // namespace
