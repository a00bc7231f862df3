/*
 * Serves the registry archive and the JSON registry answers from one fake server. The archive is
 * either published with a date, which makes the handler compare If-Modified-Since on each request,
 * or replaced by a fixed reply on the same path. Tests build JSON answers with exito() and
 * rechazo() and hand them to the route methods, and build the text for the archive line by line
 * with lineaPadron().
 */
#include "fakes/fakepadron.h"

#include <ctime>

namespace fakes {

namespace {

// The test programs run in the C locale, so strftime writes the English names HTTP dates use.
std::string fechaHttp(std::time_t t)
{
    std::tm utc{};
    gmtime_r(&t, &utc);
    char texto[64];
    std::strftime(texto, sizeof texto, "%a, %d %b %Y %H:%M:%S GMT", &utc);
    return texto;
}

// Returns -1 for text in another format, which is below any modification date from 1970 on, so
// such a request gets the full archive. timegm reads the fields as UTC; mktime would shift them by
// the local time zone.
std::time_t leerFechaHttp(const std::string& texto)
{
    std::tm tm{};
    if (strptime(texto.c_str(), "%a, %d %b %Y %H:%M:%S GMT", &tm) == nullptr)
        return -1;
    return timegm(&tm);
}

// Quotes the text as a JSON string. Quotes and backslashes are the characters it escapes, so the
// text must hold no line breaks or other control characters.
std::string json(const std::string& texto)
{
    std::string out = "\"";
    for (const char c : texto) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + '"';
}

// Characters, not bytes: the layout counts characters.
std::string ancho(const std::string& texto, std::size_t n)
{
    // UTF-8 continuation bytes (10xxxxxx) are skipped: "ñandú" has 7 bytes but 5 characters, so a
    // width of 11 adds 6 blanks. Longer text is not cut and would push the later columns to the
    // right.
    std::size_t caracteres = 0;
    for (const char c : texto)
        caracteres += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    return texto + std::string(n > caracteres ? n - caracteres : 0, ' ');
}

} // namespace

FakePadron::FakePadron(testkit::FakeServer::Scheme scheme) : mServer(scheme) {}

std::string FakePadron::archivoUrl() const
{
    return mServer.baseUrl() + kArchivoPath;
}

std::string FakePadron::apiUrl() const
{
    return mServer.baseUrl() + "/";
}

void FakePadron::publicarPadron(std::string zip, std::time_t modificado)
{
    mServer.on("GET", kArchivoPath, [zip = std::move(zip), modificado](const testkit::RecordedRequest& r) {
        const std::string desde = r.header("If-Modified-Since");
        // With a modification time of T, a request dated T gets 304 and one dated T-1 gets the
        // archive.
        if (!desde.empty() && leerFechaHttp(desde) >= modificado)
            return testkit::Reply{.status = 304, .body = "", .contentType = "application/zip"};
        return testkit::Reply{.status = 200,
                              .body = zip,
                              .contentType = "application/zip",
                              .headers = {{"Last-Modified", fechaHttp(modificado)}}};
    });
}

void FakePadron::responderPadron(testkit::Reply reply)
{
    mServer.reply("GET", kArchivoPath, std::move(reply));
}

void FakePadron::persona(const std::string& nro, testkit::Reply reply)
{
    mServer.reply("GET", "/sr-padron/v2/persona/" + nro, std::move(reply));
}

void FakePadron::constancia(const std::string& nro, testkit::Reply reply)
{
    mServer.reply("GET", "/sr-padron/v1/constancia/" + nro, std::move(reply));
}

void FakePadron::parametros(const std::string& tipo, testkit::Reply reply)
{
    mServer.reply("GET", "/parametros/v1/" + tipo, std::move(reply));
}

// The data goes in unquoted, so it must already be valid JSON; a plain string needs its own
// quotes.
testkit::Reply FakePadron::exito(const std::string& data)
{
    return testkit::Reply{
        .status = 200, .body = R"({"success":true,"data":)" + data + "}", .contentType = "application/json"};
}

testkit::Reply FakePadron::rechazo(const std::string& mensaje)
{
    return testkit::Reply{.status = 200,
                          .body = R"({"success":false,"error":{"mensaje":)" + json(mensaje) + "}}",
                          .contentType = "application/json"};
}

std::string lineaPadron(const Contribuyente& c)
{
    std::string linea = ancho(c.nro_doc, 11) + ancho(c.denominacion, 30) + ancho(c.imp_ganancias, 2)
                        + ancho(c.imp_iva, 2) + ancho(c.monotributo, 2) + ancho(c.integrante_soc, 1)
                        + ancho(c.empleador, 1) + ancho(c.actividad_monotributo, 2) + ancho(c.tipo_doc, 2)
                        + ancho(c.cat_iva, 2) + c.email;
    // With tipo_doc, cat_iva and email empty and the other fields within their widths, the line
    // ends after actividad_monotributo, at 51 characters. If all is blank, npos + 1 wraps to 0 and
    // the line is empty.
    return linea.substr(0, linea.find_last_not_of(' ') + 1);
}

} // namespace fakes
