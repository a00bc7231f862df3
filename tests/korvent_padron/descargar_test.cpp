// Download of the registry archive from the loopback registry host.
#include "apoyo.h"

#include "fakes/fakeupdate.h"
#include "testkit/workdir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

namespace {

namespace fs = std::filesystem;
using fakes::FakePadron;
using korvent::padron::PadronAFIP;
using testkit::Reply;

// Paths of the default download: the text file, and the archive kept beside it under the same name
// plus ".zip".
class Descargar : public apoyo::Padron
{
protected:
    fs::path txt() const { return testkit::workDir() / "padron.txt"; }
    fs::path zip() const { return testkit::workDir() / "padron.txt.zip"; }
};

// A one-member archive. tamano is handed to makeZip, from which ReportsProgressByBlocks gets an
// archive of exactly the size it asks for.
std::string zipDe(const std::string& contenido, std::size_t tamano = 0)
{
    return fakes::makeZip({{.name = "padron.txt", .data = contenido}}, tamano);
}

TEST_F(Descargar, FirstDownloadThenNotModified)
{
    FakePadron afip;
    // An hour in the past, so the publication is not newer than the local copy when the second
    // request asks.
    const std::time_t publicado = std::time(nullptr) - 3600;
    const std::string archivo = zipDe("20123456789FERRETERIA\r\n");
    afip.publicarPadron(archivo, publicado);
    PadronAFIP padron;

    testing::internal::CaptureStdout();
    EXPECT_EQ(padron.Descargar(afip.archivoUrl()), 200);
    const std::string salida = testing::internal::GetCapturedStdout();
    EXPECT_EQ(padron.Excepcion, "");
    // With no local file there is no date to send, so the first request must be unconditional.
    EXPECT_EQ(afip.server().requests().at(0).header("If-Modified-Since"), "");
    EXPECT_EQ(testkit::readFile(txt()), "20123456789FERRETERIA\r\n");
    EXPECT_EQ(testkit::readFile(zip()), archivo);
    EXPECT_NE(salida.find("Abriendo URL " + afip.archivoUrl() + " ...\nGuardando\nLeyendo ... 0 %\n"),
              std::string::npos)
        << salida;
    EXPECT_NE(salida.find("Descarga Terminada!\nAbriendo ZIP...\ndescomprimiendo padron.txt\n"), std::string::npos)
        << salida;

    // Taken before the second call, to show that a 304 touches neither the text file nor the
    // archive.
    const auto fecha = fs::last_write_time(txt());
    const std::string zipAntes = testkit::readFile(zip());
    testing::internal::CaptureStdout();
    EXPECT_EQ(padron.Descargar(afip.archivoUrl()), 304);
    const std::string segunda = testing::internal::GetCapturedStdout();
    const std::string enviada = afip.server().requests().at(1).header("If-Modified-Since");
    // Only the shape of the HTTP date is checked, since its value depends on when the test runs;
    // the message below must repeat the same text.
    EXPECT_THAT(enviada, testing::MatchesRegex("[A-Z][a-z]{2}, [0-9]{2} [A-Z][a-z]{2} [0-9]{4} [0-9:]{8} GMT"));
    // The whole output is compared: after a 304 nothing may be announced as saved or unzipped.
    EXPECT_EQ(segunda, "Abriendo URL " + afip.archivoUrl() + " ...\nNo modificado desde " + enviada + "\n");
    EXPECT_EQ(fs::last_write_time(txt()), fecha);
    EXPECT_EQ(testkit::readFile(zip()), zipAntes);
}

TEST_F(Descargar, ReportsProgressByBlocks)
{
    FakePadron afip;
    const std::string contenido(240000, 'x');
    // Stored without compression, because a run of equal characters would shrink to a single block
    // and show no intermediate progress.
    const std::string archivo = fakes::makeZip({{.name = "padron.txt", .data = contenido, .stored = true}}, 250000);
    ASSERT_EQ(archivo.size(), 250000U);
    afip.publicarPadron(archivo, std::time(nullptr));
    PadronAFIP padron;
    testing::internal::CaptureStdout();
    EXPECT_EQ(padron.Descargar(afip.archivoUrl(), "otro.txt"), 200);
    // The percentages fit blocks of 102400 bytes and are cut, not rounded: 102400 of 250000 is
    // 40.96, shown as 40, and 204800 is 81.92, shown as 81. The last, shorter block ends at 100.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Abriendo URL " + afip.archivoUrl()
                  + " ...\nGuardando\nLeyendo ... 0 %\nLeyendo ... 40 %\nLeyendo ... 81 %\nLeyendo ... 100 %\n"
                    "Descarga Terminada!\nAbriendo ZIP...\ndescomprimiendo padron.txt\n");
    // The second argument names both files on disk, while the message above still shows the
    // member's own name, padron.txt.
    EXPECT_EQ(testkit::readFile(testkit::workDir() / "otro.txt"), contenido);
    EXPECT_EQ(testkit::readFile(testkit::workDir() / "otro.txt.zip"), archivo);
}

TEST_F(Descargar, WithoutALengthThereAreNoPercentages)
{
    FakePadron afip;
    Reply sinLargo{200, zipDe("sin largo"), "application/zip"};
    // A chunked reply carries no Content-Length, so there is no total to compute a percentage
    // from; the download must still succeed.
    sinLargo.chunked = true;
    afip.responderPadron(sinLargo);
    PadronAFIP padron;
    testing::internal::CaptureStdout();
    EXPECT_EQ(padron.Descargar(afip.archivoUrl()), 200) << padron.Traceback;
    const std::string salida = testing::internal::GetCapturedStdout();
    EXPECT_EQ(salida.find("Leyendo"), std::string::npos) << salida;
    EXPECT_EQ(testkit::readFile(txt()), "sin largo");
}

TEST_F(Descargar, AFailureKeepsTheOldRegistryAndItsDate)
{
    // Each case prepares the server and names the expected Excepcion. An empty excepcion marks the
    // one case that must succeed, and an empty detalle accepts any Traceback.
    const struct
    {
        const char* que;
        std::function<void(FakePadron&)> preparar;
        const char* excepcion;
        const char* detalle = ""; // part of Traceback, the one-line description
    } casos[] = {
        {"truncated body",
         [](FakePadron& a) {
             // Twenty bytes are sent where 500 are declared, so the connection ends before the
             // body is complete.
             Reply corto{200, zipDe("x").substr(0, 20), "application/zip"};
             corto.declaredLength = 500;
             a.responderPadron(corto);
         },
         "HttpError"},
        {"two members",
         [](FakePadron& a) {
             // The archive must hold exactly one member; with two there is no telling which one is
             // the registry.
             a.responderPadron({200, fakes::makeZip({{.name = "a.txt", .data = "1"}, {.name = "b.txt", .data = "2"}}),
                                "application/zip"});
         },
         "ValueError"},
        {"no member", // an archive that is only its end record
         [](FakePadron& a) {
             // The length is given explicitly for the zeros, since a plain literal would end at
             // the first NUL.
             a.responderPadron({200, "PK\x05\x06" + std::string(18, '\0'), "application/zip"});
         },
         "ValueError"},
        {"endless archive, stopped at the cap",
         [](FakePadron& a) {
             // The body never ends, so only the cap can stop it. The setting is global and stays
             // lowered until the next SetUp.
             korvent::padron::LIMITE_BYTES = 300000;
             Reply sinFin{200, "", "application/zip"};
             sinFin.endless = true;
             a.responderPadron(sinFin);
         },
         "HttpError", "supera el límite de 300000 bytes"},
        {"trickling archive, stopped by the whole download's time",
         [](FakePadron& a) {
             // Bytes keep arriving every 100 ms, so the connection is never idle for long; the
             // limit on the whole download has to end it, after 2 seconds.
             korvent::padron::PLAZO_DESCARGA = 2;
             Reply goteo{200, "", "application/zip"};
             goteo.trickle = std::chrono::milliseconds(100);
             a.responderPadron(goteo);
         },
         "HttpError", "Operation timed out"},
        {"member over the cap",
         [](FakePadron& a) {
             // The 6000 repeated characters compress to far less than the cap, so the download
             // passes and the limit acts on the unzipped member. Hence ValueError here and
             // HttpError for the endless archive.
             korvent::padron::LIMITE_BYTES = 5000;
             a.responderPadron({200, zipDe(std::string(6000, 'a')), "application/zip"});
         },
         "ValueError"},
        {"member named outside the folder",
         [](FakePadron& a) {
             // Must succeed: the content goes to the requested file and the member's path is
             // ignored.
             a.responderPadron({200, fakes::makeZip({{.name = "../fuera.txt", .data = "x"}}), "application/zip"});
         },
         ""},
        {"not a ZIP",
         [](FakePadron& a) {
             a.responderPadron({200, "<html>error</html>", "text/html"});
         },
         "ValueError"},
        {"error status",
         [](FakePadron& a) {
             // A reply with an error status gives HTTPError, while a failed transfer gives
             // HttpError; the two names differ only in case.
             a.responderPadron({404, "no está", "text/plain"});
         },
         "HTTPError"},
        {"error status without body",
         [](FakePadron& a) {
             a.responderPadron({503, "", "text/plain"});
         },
         "HTTPError"},
    };
    for (const auto& c : casos) {
        // Run again for each case to restore the global limits; otherwise the 5000-byte cap or the
        // 2-second limit of one case would leak into the following ones.
        SetUp();
        testkit::writeFile(txt(), "VIEJO");
        // An arbitrary fixed date, counted from the file clock's own epoch. Only its equality
        // after the call matters: it shows that the old file was neither rewritten nor touched.
        const auto fecha = fs::file_time_type(std::chrono::seconds(1700000000));
        fs::last_write_time(txt(), fecha);
        FakePadron afip;
        c.preparar(afip);
        PadronAFIP padron;
        testing::internal::CaptureStdout();
        const auto resultado = padron.Descargar(afip.archivoUrl());
        testing::internal::GetCapturedStdout();
        if (std::string(c.excepcion).empty()) { // a member's own name is never used for writing
            EXPECT_EQ(resultado, 200) << c.que;
            EXPECT_EQ(testkit::readFile(txt()), "x") << c.que;
            EXPECT_FALSE(fs::exists(testkit::workDir() / ".." / "fuera.txt")) << c.que;
            continue;
        }
        // A failure gives no status at all, even when the server did answer with 404 or 503.
        EXPECT_EQ(resultado, std::nullopt) << c.que;
        EXPECT_EQ(padron.Excepcion, c.excepcion) << c.que << ": " << padron.Traceback;
        EXPECT_THAT(padron.Traceback, testing::HasSubstr(c.detalle)) << c.que;
        EXPECT_EQ(testkit::readFile(txt()), "VIEJO") << c.que;
        EXPECT_EQ(fs::last_write_time(txt()), fecha) << c.que;
        // A failed download must also clean up after itself and leave no temporary file in the
        // folder.
        for (const auto& e : fs::directory_iterator(testkit::workDir()))
            EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << c.que << ": " << e.path();
    }
}

TEST_F(Descargar, AnUntrustedServerIsRefusedAndErrorsAreRaisedWhenAsked)
{
    FakePadron afip(testkit::FakeServer::Scheme::HttpsUntrusted);
    afip.publicarPadron(zipDe("x"), std::time(nullptr));
    PadronAFIP padron;
    testing::internal::CaptureStdout();
    EXPECT_EQ(padron.Descargar(afip.archivoUrl()), std::nullopt);
    EXPECT_EQ(padron.Excepcion, "HttpError");
    EXPECT_FALSE(fs::exists(txt()));
    // The same failure is now thrown to the caller instead of being kept in Excepcion.
    padron.LanzarExcepciones = true;
    EXPECT_THROW(padron.Descargar(afip.archivoUrl()), korvent::http::HttpError);
    testing::internal::GetCapturedStdout();
    // The certificate is refused during the TLS handshake, before any HTTP request is sent, on
    // both attempts.
    EXPECT_TRUE(afip.server().requests().empty());
}

} // namespace
