/*
 * Answers a checkout order through one handler, where the first step that applies decides: a reply
 * fixed by the test, the token check, the JSON parse, the item checks, then the 201. Accepted
 * orders share a counter that numbers both the id and the payment link, so a test can predict
 * link(1) for its first order. Call configurar() before the program reads its settings from the
 * environment.
 */
#include "fakes/fakemercadopago.h"

#include <nlohmann/json.hpp>

#include <cstdlib>

namespace fakes {

namespace {

const char* const kPreferencias = "/checkout/preferences";

testkit::Reply json(int status, const nlohmann::json& body)
{
    testkit::Reply reply;
    reply.status = status;
    reply.body = body.dump();
    reply.contentType = "application/json; charset=utf-8";
    return reply;
}

testkit::Reply error(int status, const std::string& error, const std::string& message)
{
    return json(status,
                {{"message", message}, {"error", error}, {"status", status}, {"cause", nlohmann::json::array()}});
}

/// Why the service would refuse @p body, or "" when it takes it.
std::string rechazo(const nlohmann::json& body)
{
    if (!body.is_object())
        return "request body must be a JSON object";
    const auto items = body.find("items");
    if (items == body.end() || !items->is_array() || items->empty())
        return "items needed";
    // Each contains() must come before its item["..."]: on a const object, nlohmann's operator[]
    // needs the key to exist. A quantity of 1.0 is refused because it is not an integer, while a
    // unit_price of 100 passes as a number.
    for (const auto& item : *items) {
        if (!item.is_object() || !item.contains("title") || !item["title"].is_string())
            return "title needed";
        if (!item.contains("quantity") || !item["quantity"].is_number_integer() || item["quantity"].get<int>() < 1)
            return "quantity invalid";
        if (!item.contains("unit_price") || !item["unit_price"].is_number() || item["unit_price"].get<double>() <= 0)
            return "unit_price invalid";
    }
    return {};
}

} // namespace

FakeMercadoPago::FakeMercadoPago(std::string token)
    : mServer(testkit::FakeServer::Scheme::Https), mToken(std::move(token))
{
    mServer.on("POST", kPreferencias, [this](const testkit::RecordedRequest& request) { return atender(request); });
}

void FakeMercadoPago::configurar() const
{
    ::setenv("BRANTEL_MERCADOPAGO_URL", mServer.baseUrl().c_str(), 1);
    ::setenv("BRANTEL_MERCADOPAGO_CA_FILE", mServer.caFile().c_str(), 1);
}

void FakeMercadoPago::answer(testkit::Reply reply)
{
    mFijo = std::move(reply);
}

std::string FakeMercadoPago::link(int n)
{
    return "https://www.mercadopago.com.ar/checkout/v1/redirect?pref_id=123456789-pref-" + std::to_string(n);
}

testkit::Reply FakeMercadoPago::atender(const testkit::RecordedRequest& request)
{
    // Checked before the token, and returned as a copy, so the fixed reply serves every later
    // request, even one without credentials, and leaves the counter alone.
    if (mFijo)
        return *mFijo;
    if (request.header("Authorization") != "Bearer " + mToken)
        return error(401, "unauthorized", "invalid access token");
    // The false turns parse exceptions off; bad text comes back as a discarded value, tested next.
    const nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
    if (body.is_discarded())
        return error(400, "bad_request", "invalid JSON body");
    if (const std::string motivo = rechazo(body); !motivo.empty())
        return error(400, "bad_request", motivo);
    // Counted after the checks, so refused orders use no number: one refusal and then one good
    // order still give "123456789-pref-1", the same id that link(1) carries.
    ++mCreadas;
    const std::string id = "123456789-pref-" + std::to_string(mCreadas);
    return json(201, {{"id", id},
                      {"collector_id", 123456789},
                      {"items", body["items"]},
                      {"external_reference", body.value("external_reference", "")},
                      {"expiration_date_to", body.value("expiration_date", "")},
                      {"init_point", link(mCreadas)},
                      {"sandbox_init_point", "https://sandbox.mercadopago.com.ar/checkout/v1/redirect?pref_id=" + id}});
}

} // namespace fakes
