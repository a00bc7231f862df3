#pragma once

#include <string>
#include <string_view>
#include <vector>

/// Package-wide values of the invoicing library, set up before anything of it runs (static
/// initialisation: no file is read and no connection opened at set-up).
namespace korvent {

inline constexpr std::string_view DESCRIPCION_PAQUETE = "Módulo para acceder a web services de la afip\n";
inline constexpr std::string_view DESCRIPCION_UTILS =
    "Módulo con funciones auxiliares para el manejo de errores y temas comunes";

/// Diagnostic switch: when on, the debug log and the retry loop also write to the console. Off;
/// nothing in the system turns it on.
inline bool DEBUG = false;

/// The line end of the text files the package writes: this platform's.
inline constexpr std::string_view FIN_DE_LINEA = "\n";

/// The cipher list (OpenSSL syntax) of every TLS 1.2-or-earlier connection made by the package's
/// own HTTP transport (SOAP client and form client). The tax authority's servers are the peer it
/// exists for. The environment value KORVENT_TLS_CIPHERS changes it without a rebuild; its
/// default is "AES128-SHA". TLS 1.3 suites are left as the TLS library sets them.
std::string tls_cipher_list();
/// Changes the cipher list for the rest of the process ("" keeps the TLS library's default).
void set_tls_cipher_list(std::string ciphers);

/// The process's argument list as the command-line drivers see it (first entry: the program).
/// Until a driver sets it, it holds the arguments the process was started with. Some helpers
/// read it ("--trace") and abrir_conf() removes an ".ini" argument from it.
std::vector<std::string>& sys_argv();
/// Sets the argument list from main()'s arguments.
void set_sys_argv(int argc, const char* const* argv);

} // namespace korvent

/// Field-type codes of the fixed-width record layouts (name, length, type code, decimals).
namespace korvent::utils {

inline constexpr std::string_view N = "Numerico";
inline constexpr std::string_view A = "Alfanumerico";
inline constexpr std::string_view I = "Importe";
/// Same code as A: a field typed C or B is handled as alphanumeric.
inline constexpr std::string_view C = A;
inline constexpr std::string_view B = A;

} // namespace korvent::utils
