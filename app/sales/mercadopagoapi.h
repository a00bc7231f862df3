#pragma once

#include <QString>

#include <optional>
#include <stdexcept>
#include <string>

/// A payment order that MercadoPago could not take: no connection, no answer in time, an answer
/// that is not JSON, or a refusal (its text then carries the service's own message). The text is in
/// Spanish, for the cashier, and never holds the access token or any header.
class ErrorMercadoPago : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

/// The client of MercadoPago's checkout API: for one amount and one description it creates a
/// checkout preference and gives its payment link. One POST per order over HTTPS (always verified),
/// with the access token as bearer; nothing is retried and nothing is kept between orders. A new
/// client is made for every payment step.
///
/// Settings (environment values, each with the real service's default):
/// - BRANTEL_MERCADOPAGO_URL: the API's base address, "https://api.mercadopago.com" (HTTPS only);
/// - BRANTEL_MERCADOPAGO_CA_FILE: CA certificates that verify the service (default: the system's);
///   these two are for tests, and the log (standard error) says when one is in force;
/// - BRANTEL_MERCADOPAGO_PLAZO: the request's time limit in seconds, 30 (connecting: at most 10; no
///   byte for half the limit also ends it);
/// - BRANTEL_MERCADOPAGO_VIGENCIA: how many minutes a payment link stays valid, 60.
///
/// The token lives in the object only; it goes into the request's authorization header and
/// nowhere else (never to standard output, a log, a box or a file). The service's answer is not
/// printed either (it holds the seller's account ids and the payment link): a failure goes to the
/// log as its status and the service's error code or message.
class MercadoPagoAPI
{
public:
    /// Keeps @p access_token and reads the base address; sends nothing.
    explicit MercadoPagoAPI(QString access_token);

    /// @brief Creates the checkout preference of one item "@p description" × 1 at @p amount.
    /// @param external_reference the order's own reference, unique per charge, by which a payment
    ///        can be matched to its sale.
    /// @return the payment link (`init_point`), or nothing when the service answered but created no
    ///         preference with a link (a status other than 201 without an error message, or a 201
    ///         without `init_point`).
    /// @throw ErrorMercadoPago for a failed exchange, an answer that is not JSON, or a refusal that
    ///        carries the service's message.
    std::optional<QString> create_order(double amount, const QString& description, const QString& external_reference);

    /// The JSON body of an order, members in the API's documented order, the amount with two
    /// decimals, and an expiration @p vigencia_minutos from now (local time with its offset).
    [[nodiscard]] static std::string cuerpo(double amount, const QString& description,
                                            const QString& external_reference, int vigencia_minutos);

    /// @brief Reads the service's answer: 201 with a text `init_point` gives the link; 201 without
    /// it, or another 2xx status, gives nothing; any other status gives nothing unless the body is a
    /// JSON error with a `message`, which is thrown.
    /// @throw ErrorMercadoPago when the body is not JSON, or for the service's refusal.
    [[nodiscard]] static std::optional<QString> leer_respuesta(long status, const std::string& body);

    /// The time limit of one exchange with the service, in seconds.
    [[nodiscard]] static int plazo_segundos();

    /// The API's base address without a trailing "/".
    [[nodiscard]] const QString& base_url() const noexcept { return mBaseUrl; }

private:
    QString mAccessToken;
    QString mBaseUrl;
};
