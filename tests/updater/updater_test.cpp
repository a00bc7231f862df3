/*
 * Drives a real Updater against a fake update service and checks what it reports and what it
 * leaves in the test's working folder. A test first sets the service's answers, then calls
 * check_for_updates() or download(), then reads the events list, which the fixture fills from the
 * Updater's signals. The download tests follow one path: fetch the archive, fetch its signature,
 * verify, unpack into "update", delete the archive and finish; each failure case breaks one step
 * and checks that the later ones left no trace. The last tests call the signature and
 * leftover-folder functions directly. Tests that run several operations clear the events between
 * them, because the failure check looks at the whole list.
 */
#include "updatetest.h"

#include "data/version.h"
#include "korvent/utils/http.h"
#include "platform/prompts.h"
#include "updater/updatearchive.h"
#include "updater/updatesignature.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProgressDialog>

#include <gmock/gmock.h>

#include <filesystem>

namespace {

using fakes::ZipMember;
using testkit::Reply;

/// The Updater's signals in the order they came, as "progress 50", "finished", "error <text>".
class UpdaterTest : public UpdateTest
{
protected:
    // The base fixture is set up first, and the signals are connected before a test can start an
    // operation, so no event is missed.
    void SetUp() override
    {
        UpdateTest::SetUp();
        // The value is recorded before it is handed to the dialog, so the value that triggers a
        // scripted cancel still appears in the list. Without the setValue() call,
        // cancelProgressAt() would have no effect, as the scripted dialog compares the values it
        // is given.
        QObject::connect(&updater, &Updater::progress_signal, [this](int p) {
            events << QStringLiteral("progress %1").arg(p);
            // What the main window does with each value: the dialog's cancel reacts to it.
            if (auto* dialog = updater.update_dialog())
                dialog->setValue(p);
        });
        QObject::connect(&updater, &Updater::finished_signal, [this] { events << QStringLiteral("finished"); });
        QObject::connect(&updater, &Updater::error_signal,
                         [this](const QString& text) { events << QStringLiteral("error ") + text; });
    }

    void download() { updater.download_and_install_update(QString::fromStdString(service.archiveUrl())); }

    /// One error with @p prefix ended the operation (progress may come before it), and it never finished.
    void expectFailure(const QString& prefix)
    {
        // Guards the events.last() below, which needs a non-empty list.
        ASSERT_FALSE(events.isEmpty());
        EXPECT_TRUE(events.last().startsWith(QStringLiteral("error ") + prefix)) << events.join(u'\n').toStdString();
        // Counts the errors in the whole list, so events left from an earlier case would make this
        // fail.
        EXPECT_EQ(events.filter(QStringLiteral("error ")).size(), 1);
        EXPECT_FALSE(events.contains(QStringLiteral("finished")));
    }

    // A fresh Updater for each test, so limits set in one test do not reach the next.
    Updater updater;
    QStringList events;
};

// The two prefixes tell which operation failed. With the fixture's own "error " in front, a failed
// check is recorded as "error Error al verificar actualizaciones: ...".
const QString kCheckError = QStringLiteral("Error al verificar actualizaciones: ");
const QString kDownloadError = QStringLiteral("Error durante la actualización: ");

// ---- version check ---------------------------------------------------------------------------

TEST_F(UpdaterTest, OffersOnlyNewerVersionNumbersWithTheWholeAnswer)
{
    // Version parts are compared as numbers: 1.1.9 is older than 1.1.10, although as text "9"
    // sorts after "10". A shorter number can be newer (1.2), and the running version itself is not
    // offered.
    const struct
    {
        const char* offered;
        bool newer;
    } cases[] = {{"1.1.11", true},  {"1.1.100", true}, {"1.2", true},    {"2.0.0", true},
                 {"1.1.10", false}, {"1.1.9", false},  {"1.1.1", false}, {"1.0.99", false}};
    for (const auto& c : cases) {
        service.offer(c.offered);
        const auto answer =
            updater.check_for_updates(QStringLiteral("1.1.10"), QString::fromStdString(service.apiUrl()));
        EXPECT_EQ(answer.has_value(), c.newer) << c.offered;
        if (answer) {
            EXPECT_EQ(answer->value(u"version").toString(), QString::fromLatin1(c.offered));
            EXPECT_EQ(answer->value(u"url").toString().toStdString(), service.archiveUrl());
            EXPECT_EQ(answer->value(u"notas").toString(), QStringLiteral("x")); // other members are kept
        }
    }
    // Neither a newer nor an older version is an event: the result comes back as the return value,
    // and signals are left for errors.
    EXPECT_TRUE(events.isEmpty()) << events.join(u'\n').toStdString();
    // One request per check, eight for the eight cases.
    EXPECT_EQ(service.server().count(fakes::FakeUpdateService::kVersionPath), std::size(cases));
}

TEST_F(UpdaterTest, NewerAnswerWithoutUrlIsStillReturned)
{
    // The answer is passed on without a "url" member and without an error, so a caller has to look
    // for the address before it starts a download.
    service.answerVersion({.body = R"({"version": "9.0"})", .contentType = "application/json"});
    const auto answer = updater.check_for_updates(version::actual(), QString::fromStdString(service.apiUrl()));
    ASSERT_TRUE(answer.has_value());
    EXPECT_FALSE(answer->contains(u"url"));
    EXPECT_TRUE(events.isEmpty());
}

TEST_F(UpdaterTest, BadServiceAnswersAreOneCheckError)
{
    // The 500 case carries a valid newer version, which shows that the status counts before the
    // body. The last JSON cases show that the answer must be an object whose "version" is a
    // string: 9 as a number is refused even with a url beside it.
    const struct
    {
        const char* name;
        Reply reply;
    } cases[] = {
        {"404", {.status = 404, .body = "no"}},
        {"500", {.status = 500, .body = R"({"version": "9.0"})", .contentType = "application/json"}},
        {"not JSON", {.body = "<html>hola</html>", .contentType = "text/html"}},
        {"array", {.body = R"(["9.0"])", .contentType = "application/json"}},
        {"empty object", {.body = "{}", .contentType = "application/json"}},
        {"version a number", {.body = R"({"version": 9, "url": "x"})", .contentType = "application/json"}},
        {"connection reset", {.reset = true}},
    };
    for (const auto& c : cases) {
        // expectFailure() wants exactly one error, so each case starts with an empty list.
        events.clear();
        service.answerVersion(c.reply);
        EXPECT_FALSE(updater.check_for_updates(version::actual(), QString::fromStdString(service.apiUrl()))) << c.name;
        // Names the case in failures reported from inside expectFailure(), which does not know it.
        SCOPED_TRACE(c.name);
        expectFailure(kCheckError);
    }
}

TEST_F(UpdaterTest, CheckRefusesPlainHttpAndUntrustedServers)
{
    service.offer("9.0");
    // This server offers a newer version over HTTPS with a certificate that is not trusted; if the
    // certificate were ignored, the check would return an answer and the case would fail.
    testkit::FakeServer untrusted(testkit::FakeServer::Scheme::HttpsUntrusted);
    untrusted.reply("GET", "/api/custom/v1/version", {.body = R"({"version": "9.0", "url": "x"})"});
    // The first two addresses use the port of the running service, so they are refused for their
    // scheme and host and not because nothing listens there.
    const std::string port = std::to_string(service.server().port());
    const std::string addresses[] = {
        "http://localhost:" + port + "/api/", // plain HTTP is for the loopback address only
        "ftp://127.0.0.1:" + port + "/api/",
        untrusted.baseUrl() + "/api/",
    };
    for (const auto& address : addresses) {
        events.clear();
        EXPECT_FALSE(updater.check_for_updates(version::actual(), QString::fromStdString(address))) << address;
        SCOPED_TRACE(address);
        expectFailure(kCheckError);
    }
    // Covers the service's own port; the untrusted server keeps its own request count.
    EXPECT_EQ(service.server().count(fakes::FakeUpdateService::kVersionPath), 0U);
}

TEST_F(UpdaterTest, PlainHttpServiceOnLoopbackWorksEndToEnd)
{
    fakes::FakeUpdateService plain(testkit::FakeServer::Scheme::Http);
    // This second service signs with a key of its own, so its public key has to be in place before
    // the download. An archive signed by another key is refused.
    testkit::writeFile(testkit::workDir() / "maker.pub", plain.key().publicKeyPem());
    plain.offer("9.0");
    plain.publish(installerArchive());
    const auto answer = updater.check_for_updates(version::actual(), QString::fromStdString(plain.apiUrl()));
    ASSERT_TRUE(answer.has_value());
    // Uses the address from the answer rather than a known one, so the check and the download are
    // tested as one chain.
    updater.download_and_install_update(answer->value(u"url").toString());
    EXPECT_EQ(events.last(), QStringLiteral("finished"));
    EXPECT_TRUE(exists("update/setup_brantel.exe"));
}

// ---- download ---------------------------------------------------------------------------------

TEST_F(UpdaterTest, DownloadReportsProgressThenUnpacksDeletesAndFinishes)
{
    // The size is fixed because the expected percentages depend on it: 1024 of 2048 bytes give 50,
    // and all 2048 give 100.
    const std::string archive = installerArchive(2048);
    ASSERT_EQ(archive.size(), 2048U);
    service.publish(archive);
    // An archive left by an earlier failed attempt is overwritten from its start.
    testkit::writeFile(testkit::workDir() / "Brantel_Update_1.1.10.zip", std::string(5000, 'z'));

    // The old file is longer than the new archive: without truncation, 5000 - 2048 = 2952 bytes of
    // "z" would stay behind the new data.
    download();

    // Comparing the whole list also proves the order and that no value is sent twice.
    EXPECT_EQ(events,
              (QStringList{QStringLiteral("progress 50"), QStringLiteral("progress 100"), QStringLiteral("finished")}));
    EXPECT_EQ(testkit::prompter().progressLabels(), (QStringList{QStringLiteral("Descargando actualización..."),
                                                                 QStringLiteral("Descomprimiendo actualización...")}));
    // A copy of the recorded prompts; the progress dialog must be the first of them.
    const auto shown = testkit::prompter().shown();
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_EQ(shown.first().op, QStringLiteral("progress"));
    EXPECT_EQ(shown.first().title, QStringLiteral("Actualizando"));
    EXPECT_EQ(shown.first().buttons, QStringList{QStringLiteral("Cancelar")});
    EXPECT_EQ(updater.update_dialog(), nullptr) << "the dialog closes when the download ends";

    EXPECT_FALSE(exists("Brantel_Update_1.1.10.zip"));
    EXPECT_EQ(testkit::readFile(testkit::workDir() / "update/datos/leeme.txt"), "hola");
    // The installer has to be started after unpacking, so the file needs its execute permission.
    EXPECT_TRUE(QFileInfo(inWork("update/setup_brantel.exe")).isExecutable());
    // Without this marker removeLeftover() would not recognise the folder as the updater's and
    // would leave it in place.
    EXPECT_TRUE(exists("update/" + updatearchive::markerName().toStdString()));
}

// The real progress dialog: the program's logo as window icon (the platform's without the file)
// and at least 300 pixels wide.
TEST_F(UpdaterTest, TheRealProgressDialogWearsTheLogoAndIsWideEnough)
{
    // Takes the scripted prompter away, as it never creates the QProgressDialog widget that this
    // test examines.
    prompts::install(nullptr);
    service.publish(installerArchive(2048));
    // One flat colour, so a single pixel is enough to tell the logo from another icon.
    QImage azul(32, 32, QImage::Format_ARGB32);
    azul.fill(Qt::blue);
    ASSERT_TRUE(QDir().mkpath(inWork("assets/logo")));
    ASSERT_TRUE(azul.save(inWork("assets/logo/logo.ico"), "ICO"));
    // Width and icon are copied while the download runs, because the dialog is gone once it ends.
    struct Visto
    {
        int ancho = 0;
        QIcon icono;
    };
    QList<Visto> vistos;
    // Qt calls slots in the order they were connected, so the fixture's handler has already passed
    // the value to the dialog when this one looks for it among the top-level widgets.
    QObject::connect(&updater, &Updater::progress_signal, [&vistos] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dialogo = qobject_cast<QProgressDialog*>(w); dialogo && dialogo->isVisible())
                vistos << Visto{dialogo->minimumWidth(), dialogo->windowIcon()};
    });

    download();
    ASSERT_FALSE(vistos.isEmpty()) << events.join(u'\n').toStdString();
    EXPECT_EQ(vistos.first().ancho, 300);
    ASSERT_FALSE(vistos.first().icono.isNull());
    // Pixel (16, 16) is in the middle of the 32×32 image, away from its edges.
    EXPECT_EQ(vistos.first().icono.pixmap(32).toImage().pixelColor(16, 16), QColor(Qt::blue));

    // The second run has no logo file. Both lists are emptied so that the checks below read this
    // run alone.
    ASSERT_TRUE(QFile::remove(inWork("assets/logo/logo.ico")));
    vistos.clear();
    events.clear();
    download();
    ASSERT_FALSE(vistos.isEmpty()) << events.join(u'\n').toStdString();
    EXPECT_EQ(vistos.first().ancho, 300);
    // Equal cache keys mean the dialog shows the application's own icon. This also holds when the
    // application has none, since a null icon has the key 0.
    EXPECT_EQ(vistos.first().icono.cacheKey(), QApplication::windowIcon().cacheKey());
    EXPECT_TRUE(events.contains(QStringLiteral("finished"))) << events.join(u'\n').toStdString();
}

TEST_F(UpdaterTest, ShortBodyIsAnErrorAndNothingIsUnpacked)
{
    // The server announces 2048 bytes and sends 1500. The signature is that of the whole archive,
    // so it is a proper one for what should have arrived.
    const std::string archive = installerArchive(2048);
    service.publishRaw({.body = archive.substr(0, 1500), .declaredLength = archive.size()},
                       {.body = service.key().sign(archive)});
    download();
    expectFailure(kDownloadError);
    // The prefix alone would also fit a signature error; this word shows that the missing bytes
    // were noticed.
    EXPECT_TRUE(events.last().contains(QStringLiteral("incompleta"))) << events.last().toStdString();
    EXPECT_FALSE(exists("update"));
    EXPECT_EQ(updater.update_dialog(), nullptr);
}

TEST_F(UpdaterTest, FailedAnswersWriteNoArchive)
{
    // A plain HTTP server that would hand out the archive if a redirect could lead there.
    fakes::FakeUpdateService plain(testkit::FakeServer::Scheme::Http);
    // The redirect target holds a complete archive, so a followed redirect would reach a usable
    // file and show up in this server's requests.
    plain.publish(installerArchive());
    const struct
    {
        const char* name;
        Reply reply;
    } cases[] = {
        {"404", {.status = 404, .body = "no"}},
        {"500", {.status = 500, .body = "error"}},
        {"redirect to plain HTTP", {.status = 302, .headers = {{"Location", plain.archiveUrl()}}}},
    };
    for (const auto& c : cases) {
        events.clear();
        // The signature is missing in each case, but the archive's own answer should already have
        // ended the download.
        service.publishRaw(c.reply, {.status = 404});
        download();
        SCOPED_TRACE(c.name);
        expectFailure(kDownloadError);
        EXPECT_FALSE(exists("Brantel_Update_1.1.10.zip"));
    }
    // The redirect from HTTPS to plain HTTP was refused before a request was sent, not after the
    // answer came.
    EXPECT_EQ(plain.server().requests().size(), 0U);
    events.clear();
    // Plain HTTP to a host outside the loopback address is refused when given directly as well,
    // not just through a redirect.
    updater.download_and_install_update(QStringLiteral("http://example.com/Brantel_Update.zip"));
    expectFailure(kDownloadError);
    EXPECT_FALSE(exists("Brantel_Update_1.1.10.zip"));
    EXPECT_FALSE(exists("update"));
}

TEST_F(UpdaterTest, RedirectsToHttpsAreFollowed)
{
    // Archive and signature each sit behind a redirect of their own, one temporary (302) and one
    // permanent (301). The Location values are paths, to be resolved against the address that was
    // asked for. The signature's address is the archive's with ".sig" added.
    service.server().reply("GET", "/old.zip",
                           {.status = 302, .headers = {{"Location", fakes::FakeUpdateService::kArchivePath}}});
    service.server().reply("GET", "/old.zip.sig",
                           {.status = 301, .headers = {{"Location", fakes::FakeUpdateService::kSignaturePath}}});
    service.publish(installerArchive());
    updater.download_and_install_update(QString::fromStdString(service.server().baseUrl() + "/old.zip"));
    ASSERT_FALSE(events.isEmpty());
    EXPECT_EQ(events.last(), QStringLiteral("finished"));
    EXPECT_TRUE(exists("update/setup_brantel.exe"));
}

TEST_F(UpdaterTest, RefusedArchivesAreNeverUnpacked)
{
    const std::string good = installerArchive();
    fakes::SigningKey stranger;
    // Three groups: a file that is not a ZIP, signatures that do not fit the archive, and ZIP
    // files whose members would land outside the folder or are links. "a/../../x" starts inside
    // but ends one level above: into a, back out, then up once more. Backslashes count as
    // separators too, so "..\x" climbs like "../x".
    const struct
    {
        const char* name;
        std::string archive;
        Reply signature;
    } cases[] = {
        {"not a ZIP file", "esto no es un zip", {}},
        {"signed by another key", good, {.body = stranger.sign(good)}},
        {"signature of other bytes", good, {.body = service.key().sign(good + "x")}},
        {"signature missing", good, {.status = 404}},
        {"signature truncated", good, {.body = service.key().sign(good).substr(0, 40)}},
        {"member climbing out",
         fakes::makeZip({{.name = "setup_brantel.exe", .data = "a"}, {.name = "../x", .data = "b"}}),
         {}},
        {"member climbing in the middle", fakes::makeZip({{.name = "a/../../x", .data = "b"}}), {}},
        {"absolute member", fakes::makeZip({{.name = "/tmp/x", .data = "b"}}), {}},
        {"drive member", fakes::makeZip({{.name = "C:/x", .data = "b"}}), {}},
        {"backslash climbing", fakes::makeZip({{.name = "..\\x", .data = "b"}}), {}},
        {"link member",
         fakes::makeZip(
             {{.name = "setup_brantel.exe", .data = "/bin/sh", .kind = ZipMember::Kind::Link, .mode = 0777}}),
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        Reply signature = c.signature;
        // An empty signature with status 200 stands for "sign this archive properly", so the
        // member cases get past the signature and fail on their contents. "signature missing" is
        // empty as well, but its status 404 keeps it as it is.
        if (signature.body.empty() && signature.status == 200)
            signature.body = service.key().sign(c.archive);
        service.publishRaw({.body = c.archive}, signature);
        download();
        expectFailure(kDownloadError);
        // In "member climbing out" the first member is harmless, so a missing folder shows that
        // the members are checked before the first one is written.
        EXPECT_FALSE(exists("update")) << "nothing may be unpacked";
        // "../x" seen from "update" is "x" in the working folder.
        EXPECT_FALSE(exists("x"));
    }
}

TEST_F(UpdaterTest, DamagedMemberDataIsAnError)
{
    const std::string content(300, 'k');
    // Stored without compression, so the content stands in the archive byte for byte and can be
    // found and altered.
    std::string archive = fakes::makeZip({{.name = "setup_brantel.exe", .data = content, .stored = true}});
    const auto at = archive.find(content);
    ASSERT_NE(at, std::string::npos);
    archive[at + 10] = 'Z'; // the CRC-32 no longer matches
    // Published after the change, so the signature covers the damaged bytes and passes; the
    // checksum is what has to catch the damage.
    service.publish(archive);
    download();
    expectFailure(kDownloadError);
    EXPECT_TRUE(events.last().contains(QStringLiteral("CRC-32"))) << events.last().toStdString();
}

TEST_F(UpdaterTest, UnpackedSizeIsCapped)
{
    service.publish(fakes::makeZip({{.name = "setup_brantel.exe", .data = std::string(4096, 'a')}}));
    // The single member unpacks to 4096 bytes, 96 over this limit. The limit counts unpacked
    // bytes, which a small compressed archive can exceed by far.
    updater.setLimits({.maxTotalBytes = 4000});
    download();
    expectFailure(kDownloadError);
    EXPECT_FALSE(exists("update"));
}

TEST_F(UpdaterTest, AnswersWithoutEndAreCutByTheirLimits)
{
    // One answer never stops sending, the other sends so slowly that a size limit alone would not
    // end it.
    Reply endless{.contentType = "application/json"};
    endless.endless = true;
    Reply trickling{.contentType = "application/zip"};
    trickling.trickle = std::chrono::milliseconds(100);

    // The version check has the shared answer limit (64 MiB unless set; set lower here, so that a
    // busy machine reaches it well within the check's time limit).
    korvent::http::set_limite_respuesta(std::uint64_t{4} << 20);
    service.answerVersion(endless);
    EXPECT_FALSE(updater.check_for_updates(version::actual(), QString::fromStdString(service.apiUrl())));
    // 0 brings back the default limit. The setting belongs to the process and not to this Updater,
    // so leaving it at 4 MiB would affect later tests.
    korvent::http::set_limite_respuesta(0);
    expectFailure(kCheckError);
    EXPECT_TRUE(events.last().contains(QStringLiteral("su respuesta supera el límite de 4 MiB")))
        << events.last().toStdString();
    // The server may have sent more than the 4 MiB the client accepts, since data waits in buffers
    // on the way; 20 MiB leaves room for that and still proves that the transfer was cut.
    EXPECT_LT(service.server().streamedBytes(), std::uint64_t{20} << 20);

    // The archive has limits of its own: its size and the whole download's time.
    const struct
    {
        const char* name;
        Reply reply;
        Updater::DownloadLimits limits;
        QString why;
    } cases[] = {
        {"endless", endless, {.maxBytes = 100000}, QStringLiteral("su respuesta supera el límite de 98 KiB")},
        {"trickling", trickling, {.maxSeconds = 2}, QStringLiteral("el servidor no respondió a tiempo")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        service.publishRaw(c.reply, {.body = "firma"});
        // Each case hands over a whole set of limits, so the first case's size limit does not
        // carry over to the second.
        updater.setDownloadLimits(c.limits);
        download();
        expectFailure(kDownloadError);
        EXPECT_TRUE(events.last().contains(c.why)) << events.last().toStdString();
        EXPECT_FALSE(exists("update"));
        // The signature is requested only after the archive has arrived in full, so a download
        // that was cut must not have asked for it.
        EXPECT_EQ(service.server().count(fakes::FakeUpdateService::kSignaturePath), 0U);
    }
}

TEST_F(UpdaterTest, CancelStopsTheDownloadAndLeavesNoArchive)
{
    // Stored, because 64 KiB of one letter would compress to very little and might arrive in a
    // single step, with no progress value between 10 and 100 to cancel on.
    service.publish(
        fakes::makeZip({{.name = "setup_brantel.exe", .data = std::string(64 * 1024, 'a'), .stored = true}}));
    testkit::prompter().cancelProgressAt(10);
    download();
    // At least one value must have come, or the cancel would not have been what ended the
    // download.
    EXPECT_FALSE(events.isEmpty());
    EXPECT_FALSE(events.contains(QStringLiteral("finished")));
    EXPECT_FALSE(events.contains(QStringLiteral("progress 100")));
    // A cancel is neither an error nor a finish: nothing but progress is reported.
    for (const auto& event : events)
        EXPECT_TRUE(event.startsWith(QStringLiteral("progress"))) << event.toStdString();
    EXPECT_FALSE(exists("Brantel_Update_1.1.10.zip"));
    EXPECT_FALSE(exists("update"));
    EXPECT_EQ(service.server().count(fakes::FakeUpdateService::kSignaturePath), 0U);
    EXPECT_EQ(updater.update_dialog(), nullptr);
}

TEST_F(UpdaterTest, UnpackingKeepsFoldersAndNeverFollowsLinksOnTheWay)
{
    // The names are written in three styles: a folder with a leading "./", a path with
    // backslashes, and a plain one. They must end up as update/a, update/a/b/c.txt and
    // update/sub/d.txt.
    service.publish(fakes::makeZip({{.name = "./a/", .kind = ZipMember::Kind::Folder},
                                    {.name = "a\\b\\c.txt", .data = "c"},
                                    {.name = "sub/d.txt", .data = "d"}}));
    // A link already standing in "update" must not carry a member outside.
    const auto outside = testkit::workDir() / "fuera";
    std::filesystem::create_directories(outside);
    std::filesystem::create_directories(testkit::workDir() / "update");
    std::filesystem::create_directory_symlink(outside, testkit::workDir() / "update/sub");
    download();
    // The member "sub/d.txt" meets the link at update/sub, and the whole operation fails instead
    // of leaving that member out.
    expectFailure(kDownloadError);
    EXPECT_FALSE(std::filesystem::exists(outside / "d.txt"));

    // Removes the link itself, not the folder it points to. The same archive is then unpacked into
    // the "update" folder that already exists, which shows that the link was the cause of the
    // failure.
    std::filesystem::remove(testkit::workDir() / "update/sub");
    events.clear();
    download();
    EXPECT_EQ(events.last(), QStringLiteral("finished"));
    EXPECT_EQ(testkit::readFile(testkit::workDir() / "update/a/b/c.txt"), "c");
    EXPECT_EQ(testkit::readFile(testkit::workDir() / "update/sub/d.txt"), "d");
}

TEST_F(UpdaterTest, MakersKeySettingTakesPemTextOrAFileAndDefaultsToTheBuiltInKey)
{
    const std::string archive = installerArchive();
    testkit::writeFile(testkit::workDir() / "a.zip", archive);
    const QString path = inWork("a.zip");
    const QByteArray signature = QByteArray::fromStdString(service.key().sign(archive));
    const QByteArray pem = QByteArray::fromStdString(service.key().publicKeyPem());
    // Turns the outcome into text, "ok" or the error's message, so that one comparison can check
    // both that verification failed and why.
    const auto message = [&](const QByteArray& key) -> std::string {
        try {
            updatesignature::verify(path, signature, key);
            return "ok";
        } catch (const UpdateError& error) {
            return error.what();
        }
    };

    EXPECT_EQ(message(updatesignature::publicKeyPem()), "ok"); // the fixture's key file
    qputenv("BRANTEL_UPDATE_PUBKEY", pem);
    EXPECT_EQ(message(updatesignature::publicKeyPem()), "ok"); // PEM text in the setting itself
    qunsetenv("BRANTEL_UPDATE_PUBKEY");
    // An unset variable means the built-in key, with no error.
    EXPECT_EQ(updatesignature::publicKeyPem(), updatesignature::builtInPublicKeyPem());
    // The built-in key is a readable Ed25519 key that did not make the tests' signature.
    EXPECT_THAT(message(updatesignature::builtInPublicKeyPem()), testing::HasSubstr("firma"));
    // Has the frame of a PEM key but no usable key inside, and gives a different message from a
    // readable key that does not match.
    EXPECT_THAT(message("-----BEGIN PUBLIC KEY-----\nAAAA\n-----END PUBLIC KEY-----\n"),
                testing::HasSubstr("no se puede leer"));
    qputenv("BRANTEL_UPDATE_PUBKEY", "/no/existe.pem");
    // A key file that does not exist is an error. Falling back to the built-in key would hide a
    // wrong setting.
    EXPECT_THROW(updatesignature::publicKeyPem(), UpdateError);
}

// ---- leftover update folder --------------------------------------------------------------------

TEST_F(UpdaterTest, LeftoverFolderIsRemovedOnlyWhenItIsOurs)
{
    namespace fs = std::filesystem;
    const auto work = testkit::workDir();
    const QString folder = inWork("update");

    // Not ours: no marker.
    fs::create_directories(work / "update/x");
    // A folder the updater did not mark may hold someone's files, so it stays, and false tells the
    // caller that nothing was removed.
    EXPECT_FALSE(updatearchive::removeLeftover(folder));
    EXPECT_TRUE(fs::exists(work / "update/x"));

    // Ours, with nested folders and a link to a folder outside that must survive.
    fs::create_directories(work / "guardar");
    testkit::writeFile(work / "guardar/importante.txt", "1");
    testkit::writeFile(work / "update" / updatearchive::markerName().toStdString(), "brantel\n");
    testkit::writeFile(work / "update/x/y/z.txt", "z");
    // The link lies inside the marked folder, so the removal comes across it on its way down.
    fs::create_directory_symlink(work / "guardar", work / "update/x/enlace");
    EXPECT_TRUE(updatearchive::removeLeftover(folder));
    EXPECT_FALSE(fs::exists(work / "update"));
    // The link was deleted as a link; following it would have emptied "guardar".
    EXPECT_EQ(testkit::readFile(work / "guardar/importante.txt"), "1");

    // A plain file, and a link to a marked folder elsewhere, are left alone.
    testkit::writeFile(work / "update", "archivo");
    EXPECT_FALSE(updatearchive::removeLeftover(folder));
    // The file has to go before a link of the same name can be made.
    fs::remove(work / "update");
    // The link's target carries the marker, so a look through the link would take it for the
    // updater's folder; it must be refused because it is a link.
    testkit::writeFile(work / "guardar" / updatearchive::markerName().toStdString(), "brantel\n");
    fs::create_directory_symlink(work / "guardar", work / "update");
    EXPECT_FALSE(updatearchive::removeLeftover(folder));
    EXPECT_TRUE(fs::exists(work / "guardar/importante.txt"));
}

} // namespace
