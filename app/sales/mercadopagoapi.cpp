/*
 * Turns one amount, description and reference into a checkout preference at MercadoPago and gives
 * back its payment link. The constructor fixes the base address; create_order then checks that it
 * is HTTPS, sends the body made by cuerpo in a single blocking POST and hands status and body to
 * leer_respuesta. Failures take two ways: an exception whose text suits the cashier, or an empty
 * result whose cause goes only to the log. Limits and link validity are read from the environment
 * at each order, so the object holds just the token and the address.
 */
#include "sales/mercadopagoapi.h"

#include "korvent/utils/http.h"
#include "korvent/utils/numtext.h"
#include "platform/fallasred.h"

#include <QDateTime>
#include <QFile>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

constexpr long kPlazoSegundos = 30;
constexpr long kConexionSegundos = 10;
constexpr int kVigenciaMinutos = 60;

// An unset, non-numeric, zero or negative value falls back to the default: "45" gives 45, while
// "0", "-5" and "30s" give @p predeterminado.
long entero(const char* variable, long predeterminado)
{
    bool ok = false;
    const long valor = qEnvironmentVariable(variable).trimmed().toLong(&ok);
    return ok && valor > 0 ? valor : predeterminado;
}

// The technician's log (standard error). What MercadoPago answers never goes there whole: it holds
// the seller's account ids and the payment link.
void registrar(const std::string& linea)
{
    std::fprintf(stderr, "%s\n", linea.c_str());
    std::fflush(stderr);
}

// A test-only override in force is said in the log.
QString ajusteDePrueba(const char* variable)
{
    const QString valor = qEnvironmentVariable(variable).trimmed();
    if (!valor.isEmpty())
        registrar("MercadoPago: " + std::string(variable) + " en uso (solo para pruebas): " + valor.toStdString());
    return valor;
}

// Why an answer created no payment link, for the log: its status and the service's own error code,
// nothing else of the body.
std::string motivo(long status, const std::string& body)
{
    std::string texto = "Mercado Pago no creó el link de pago (estado " + std::to_string(status) + ")";
    // With exceptions off, a broken body parses to a discarded value, which is no object, so the
    // text then holds the status alone.
    const nlohmann::json respuesta = nlohmann::json::parse(body, nullptr, false);
    if (respuesta.is_object()) {
        const auto error = respuesta.find("error");
        if (error != respuesta.end() && error->is_string())
            texto += ": " + error->get<std::string>();
    }
    return texto;
}

/// "2024-12-31T23:59:59.000-03:00": the API's date form, local time with its offset.
QString fechaApi(const QDateTime& momento)
{
    // The sign is written apart and the division works on the absolute value, so a negative offset
    // yields no negative digits: -12600 s is 210 minutes, written "-03:30".
    const int offset = momento.offsetFromUtc();
    const int minutos = std::abs(offset) / 60;
    return momento.toString(u"yyyy-MM-ddTHH:mm:ss.zzz"_s) + (offset < 0 ? u"-"_s : u"+"_s)
           + u"%1:%2"_s.arg(minutos / 60, 2, 10, QChar(u'0')).arg(minutos % 60, 2, 10, QChar(u'0'));
}

korvent::http::Options opciones()
{
    korvent::http::Options options;
    options.timeoutSeconds = entero("BRANTEL_MERCADOPAGO_PLAZO", kPlazoSegundos);
    // Both inner limits follow the total: 30 s gives 10 to connect and 15 without data; 5 s gives
    // 5 and 2. For a total of 1 s the halving gives 0, which the lower bound raises to 1.
    options.connectTimeoutSeconds = std::min(options.timeoutSeconds, kConexionSegundos);
    options.stallSeconds = std::max(1L, options.timeoutSeconds / 2);
    options.caFile = QFile::encodeName(ajusteDePrueba("BRANTEL_MERCADOPAGO_CA_FILE")).toStdString();
    return options;
}

} // namespace

MercadoPagoAPI::MercadoPagoAPI(QString access_token)
    : mAccessToken(std::move(access_token)), mBaseUrl(ajusteDePrueba("BRANTEL_MERCADOPAGO_URL"))
{
    if (mBaseUrl.isEmpty())
        mBaseUrl = u"https://api.mercadopago.com"_s;
    // The request path starts with its own "/", so a slash left here would double it.
    while (mBaseUrl.endsWith(u'/'))
        mBaseUrl.chop(1);
}

std::string MercadoPagoAPI::cuerpo(double amount, const QString& description, const QString& external_reference,
                                   int vigencia_minutos)
{
    // Dumping a text as a JSON value adds the quotes and escapes what it holds, so a quotation
    // mark in a description cannot break the body. The body is joined by hand because a default
    // nlohmann object would sort its members by name.
    const auto texto = [](const QString& valor) { return nlohmann::json(valor.toStdString()).dump(); };
    const QDateTime vence = QDateTime::currentDateTime().addSecs(60LL * vigencia_minutos);
    return R"({"items":[{"title":)" + texto(description) + R"(,"quantity":1,"unit_price":)" + korvent::fixed(amount, 2)
           + R"(}],"payment_methods":{"excluded_payment_types":[{"id":"ticket"}]},)" + R"("external_reference":)"
           + texto(external_reference) + R"(,"expiration_date":)" + texto(fechaApi(vence)) + "}";
}

int MercadoPagoAPI::plazo_segundos()
{
    return static_cast<int>(entero("BRANTEL_MERCADOPAGO_PLAZO", kPlazoSegundos));
}

std::optional<QString> MercadoPagoAPI::create_order(double amount, const QString& description,
                                                    const QString& external_reference)
{
    const QUrl url(mBaseUrl + u"/checkout/preferences"_s);
    // Checked before the request is built, so the token never leaves over plain HTTP.
    if (url.scheme() != u"https" || url.host().isEmpty())
        throw ErrorMercadoPago("la dirección de Mercado Pago debe ser HTTPS: " + mBaseUrl.toStdString());
    korvent::http::Request request;
    request.method = "POST";
    request.url = url.toString(QUrl::FullyEncoded).toStdString();
    request.headers = {{"Authorization", "Bearer " + mAccessToken.toStdString()}, {"Content-Type", "application/json"}};
    request.body = cuerpo(amount, description, external_reference,
                          static_cast<int>(entero("BRANTEL_MERCADOPAGO_VIGENCIA", kVigenciaMinutos)));
    korvent::http::Response response;
    try {
        response = korvent::http::perform(request, opciones());
    } catch (const korvent::http::HttpError& e) {
        // libcurl's own text (English, with the address) is for the technician.
        registrar("MercadoPago: " + std::string(e.what()));
        throw ErrorMercadoPago("no se pudo comunicar con Mercado Pago: " + fallasred::causa(e).toStdString());
    }
    try {
        std::optional<QString> link = leer_respuesta(response.status, response.body);
        // A missing link is no exception: the reason is logged here and the caller must test the
        // result.
        if (!link)
            registrar(motivo(response.status, response.body));
        return link;
    } catch (const ErrorMercadoPago& e) {
        registrar(e.what());
        throw;
    }
}

std::optional<QString> MercadoPagoAPI::leer_respuesta(long status, const std::string& body)
{
    const nlohmann::json respuesta = nlohmann::json::parse(body, nullptr, false);
    // An empty body counts as no JSON too, so even a 201 without a body throws.
    if (respuesta.is_discarded())
        throw ErrorMercadoPago("Mercado Pago respondió algo que no es JSON (estado " + std::to_string(status) + ")");
    if (status == 201) {
        // A 201 whose JSON is no object, such as a list, takes the end iterator and so shares the
        // path of a missing link.
        const auto link = respuesta.is_object() ? respuesta.find("init_point") : respuesta.end();
        if (link == respuesta.end() || !link->is_string())
            return std::nullopt;
        return QString::fromStdString(link->get<std::string>());
    }
    // Only a non-empty text message makes a refusal throw: a 400 with one does, a 404 without one
    // gives nothing.
    if (status >= 400 && respuesta.is_object()) {
        const auto mensaje = respuesta.find("message");
        if (mensaje != respuesta.end() && mensaje->is_string() && !mensaje->get<std::string>().empty())
            throw ErrorMercadoPago("Mercado Pago rechazó el pedido (estado " + std::to_string(status)
                                   + "): " + mensaje->get<std::string>());
    }
    return std::nullopt;
}
