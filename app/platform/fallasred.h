#pragma once

#include <QString>

namespace korvent::http {
class HttpError;
}

/// What a failed transfer means, in the shopkeeper's words: the transfer library describes its
/// failures in English, for a technician. Every window that reaches a service says it through here.
namespace fallasred {

/// @brief The cause of @p error as a clause in Spanish ("el servidor no respondió a tiempo"), to
/// follow "no se pudo comunicar con <servicio>: ". Kinds: name not resolved, connection refused,
/// time limit, an answer past its size limit, secure connection (TLS, certificate), connection cut;
/// any other failure gives its code.
QString causa(const korvent::http::HttpError& error);

/// The technical description of @p error for the error log (the library's text, code and address).
QString detalle(const korvent::http::HttpError& error);

} // namespace fallasred
