#pragma once

#include "testkit/fakeserver.h"

#include <optional>
#include <string>
#include <vector>

/// MercadoPago's checkout API on loopback HTTPS (the test CA's certificate), answering
/// "POST /checkout/preferences" as the real service does:
/// - no "Bearer" token, or another than the account's → 401 {"message": "invalid access token",
///   "error": "unauthorized", "status": 401, "cause": []};
/// - a body that is not a JSON object with a non-empty "items" array whose items have a "title",
///   an integer "quantity" and a numeric "unit_price" → 400 {"message": ..., "error": "bad_request",
///   "status": 400, "cause": []};
/// - otherwise 201 with the created preference: "id", "init_point", "sandbox_init_point" and the
///   order's "items", "external_reference" and "expiration_date_to".
/// A test may replace the answers (answer()): a reply, a dropped connection, a delay.
namespace fakes {

class FakeMercadoPago
{
public:
    /// @param token the account's access token.
    explicit FakeMercadoPago(std::string token);
    /// Points the program at this service (its address and CA file) through the environment.
    void configurar() const;

    /// Every following request gets @p reply instead of the service's own answer.
    void answer(testkit::Reply reply);

    [[nodiscard]] std::vector<testkit::RecordedRequest> requests() const { return mServer.requests(); }
    [[nodiscard]] std::string baseUrl() const { return mServer.baseUrl(); }
    /// The payment link the n-th created preference (from 1) carries.
    [[nodiscard]] static std::string link(int n);

private:
    testkit::Reply atender(const testkit::RecordedRequest& request);

    testkit::FakeServer mServer;
    std::string mToken;
    std::optional<testkit::Reply> mFijo;
    int mCreadas = 0;
};

} // namespace fakes
