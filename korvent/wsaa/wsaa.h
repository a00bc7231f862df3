#pragma once

#include "korvent/utils/basews.h"
#include "korvent/utils/com.h"
#include "korvent/utils/fechas.h"
#include "korvent/utils/valor.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

struct evp_pkey_st;
struct x509_st;

/// The login client of the tax authority's authentication service (WSAA): login ticket requests,
/// their CMS signature, the login call, the cached access ticket, and the certificate and key tools.
namespace korvent::wsaa {

// --- Module settings ------------------------------------------------------------------------------

/// Version of the login module (first part of WSAA::Version).
inline const std::string VERSION = "3.13a";
/// Description address of the login service (test environment); its last five characters are the
/// suffix a bare address gets. Callers that want another address pass it.
inline std::string WSDL = "https://wsaahomo.afip.gov.ar/ws/services/LoginCms?wsdl";
/// Endpoint of the login service in the test environment: the default of call_wsaa() and of the driver.
inline std::string WSAAURL = "https://wsaahomo.afip.gov.ar/ws/services/LoginCms";
/// Default certificate and private-key files of the signing and of the driver (working folder).
inline const std::string CERT = "tomsel.crt";
inline const std::string PRIVATEKEY = "tomsel.key";
/// Default service of a login ticket request (the invoice service).
inline const std::string SERVICE = "wsfe";
/// Default CA file of the login driver.
inline const std::string CACERT = "conf/afip_ca_info.crt";
/// Test-environment mark (shown in Version; Conectar then always takes WSDL and the default cache).
inline constexpr bool HOMO = false;
/// Whether the class declares its type library.
inline constexpr bool TYPELIB = false;
/// Age limit, in seconds, of the access-ticket cache file, and the initial WSAA::TTL.
inline constexpr std::int64_t DEFAULT_TTL = 18000;
/// When on, Autenticar prints its progress on the standard output and passes every failure on.
/// The login driver assigns it from its "--debug" option.
inline bool DEBUG = true;
/// The package's installation folder (get_install_dir()), computed once at start; WSAA::InstallDir.
extern const std::string INSTALL_DIR;
/// @brief The external `openssl` program that signs ticket requests instead of the in-process
/// signer: its absolute path, or "" (the default) to sign in process. Set at start from the
/// environment value KORVENT_OPENSSL_EXE; the program is never looked up on the search path.
extern std::string OPENSSL_EXE;

/// @brief Takes the login service's address from the environment value KORVENT_WSAA_URL when it is
/// set: WSAAURL becomes it and WSDL it + "?wsdl". The drivers call it at start (tests point them at
/// a loopback service this way); the shop program does not.
void direccionDesdeEntorno();

// --- Clock ----------------------------------------------------------------------------------------

/// What the module reads as "now": the system clock unless a test sets another.
using Reloj = std::function<std::chrono::system_clock::time_point()>;
/// Replaces the module's clock (an empty function restores the system clock).
void set_reloj(Reloj reloj);
std::chrono::system_clock::time_point ahora();

// --- Module operations (they throw; no result attributes are involved) ----------------------------

/// @brief The login ticket request for @p service with a validity of @p ttl seconds on each side of
/// now, as one line of UTF-8 XML: the declaration, then loginTicketRequest (version "1.0") with
/// header (uniqueId = now in epoch seconds, generationTime = now - ttl, expirationTime = now + ttl,
/// both "YYYY-MM-DDTHH:MM:SS+00:00") and service. The clock is read once per header value.
std::string create_tra(const std::string& service = SERVICE, std::int64_t ttl = 2400);

/// @brief Signs @p tra (its bytes, unchanged) as CMS signed data and returns the DER in base64.
/// @p cert is the certificate as PEM text (when it starts with "-----BEGIN CERTIFICATE-----") or
/// the path of a PEM file; @p privatekey likewise with "-----BEGIN RSA PRIVATE KEY-----"; paths are
/// UTF-8. @p passphrase (UTF-8) opens an encrypted key; "" reads the key as unencrypted.
/// Signs with the external program when OPENSSL_EXE is set, else in process.
/// @throw ValueError, OSError (unreadable file, bad PEM, wrong pass phrase, key not matching).
std::string sign_tra(const std::string& tra, const std::string& cert = CERT, const std::string& privatekey = PRIVATEKEY,
                     const std::string& passphrase = "");
/// @brief The in-process signer: SHA-256, the content embedded byte for byte, the signer's
/// certificate included, OpenSSL's default signed attributes. The base64 comes in lines of 64
/// characters, each ended by "\n".
std::string sign_tra_new(const std::string& tra, const std::string& cert = CERT,
                         const std::string& privatekey = PRIVATEKEY, const std::string& passphrase = "");
/// @brief The external signer: runs openssl_exe() as "smime -sign -signer <cert> -inkey <key>
/// -outform DER -nodetach" (arguments as a list, no shell) with @p tra on its input and returns
/// its output in base64 on one line. The certificate and key are file paths; the pass phrase is
/// not used. @throw RuntimeError with the program's error output when it exits with a non-zero
/// status or writes nothing.
std::string sign_tra_openssl(const std::string& tra, const std::string& cert = CERT,
                             const std::string& privatekey = PRIVATEKEY, const std::string& passphrase = "");
/// @brief The configured external program (OPENSSL_EXE).
/// @throw RuntimeError when none is configured or the path is not absolute.
std::string openssl_exe();

/// @brief Logs in with @p cms on a new client connected to @p location (WSAAURL when none is given;
/// an http address gets "?wsdl" appended) through @p proxy, trusting @p cacert (as Conectar takes
/// it). @p trace is accepted and not used. Returns the access ticket.
/// @throw what Conectar and LoginCMS throw; RuntimeError (with the client's Excepcion) for an empty ticket.
std::string call_wsaa(const std::string& cms, const std::optional<std::string>& location = std::nullopt,
                      const Valor& proxy = {}, bool trace = false, const Valor& cacert = {});

// --- The client -------------------------------------------------------------------------------------

/// A parsed X.509 certificate, as AnalizarCertificado keeps it.
class CertificadoX509
{
public:
    explicit CertificadoX509(std::shared_ptr<x509_st> x509);
    /// The certificate in PEM form.
    [[nodiscard]] std::string pem() const;
    /// "<Certificate(subject=..., serial_number=...)>"
    [[nodiscard]] std::string str() const;
    [[nodiscard]] x509_st* get() const noexcept { return mX509.get(); }

private:
    std::shared_ptr<x509_st> mX509;
};

/// @brief Removes the ticket that Autenticar keeps for @p service, @p crt and @p key in the folder
/// @p carpetaCache, so that the next Autenticar logs in anew: for a ticket that a service refused
/// (revoked, or expired before its own expiration time). Never throws.
/// @return true when a file was removed.
bool olvidar_ticket(const std::string& service, const std::string& crt, const std::string& key,
                    const std::string& carpetaCache);

/// @brief The login client. Every operation but CallWSAA and Autenticar runs inside
/// inicializar_y_capturar_excepciones(): result attributes cleared before, failures recorded
/// after, passed on while LanzarExcepciones is on (else no value is returned).
class WSAA : public BaseWS
{
public:
    /// A client with the base's initial state and the module's settings: HOMO, WSDL, Version
    /// ("3.13a " outside the test environment), InstallDir and TTL.
    WSAA();

    /// The automation identity of the class (kept for the drivers; no COM server exists on Linux).
    static const IdentidadCom com;

    /// create_tra() inside the wrapper; sets no attribute.
    std::optional<std::string> CreateTRA(const std::string& service = "wsfe", std::int64_t ttl = 2400);
    /// sign_tra() inside the wrapper; sets no attribute.
    std::optional<std::string> SignTRA(const std::string& tra, const std::string& cert, const std::string& privatekey,
                                       const std::string& passphrase = "");
    /// @brief Calls loginCms on the connected client with @p cms as in0, keeps the parsed ticket in
    /// `xml` and sets Token, Sign and ExpirationTime from it (in that order). Returns the ticket
    /// text. Fails without a connection, on a fault, and on a ticket that is not XML or lacks one
    /// of the three elements (the attributes read before the missing one keep their new values).
    std::optional<std::string> LoginCMS(const std::string& cms);
    /// @brief Connects to @p url (the client's WSDL when empty) through @p proxy and calls LoginCMS.
    /// Not wrapped: failures pass on; an empty ticket is a RuntimeError carrying Excepcion.
    std::string CallWSAA(const std::string& cms, const std::string& url = "", const Valor& proxy = {});
    /// @brief The access ticket for @p service signed with the certificate @p crt and the key @p key.
    ///
    /// Sets LanzarExcepciones on. The ticket comes from the cache file "TA-<md5>.xml" in @p carpetaCache
    /// (InstallDir/cache when empty) while the ticket there is valid by its own expirationTime,
    /// however old the file (cache::vigente()); otherwise a new request (TTL) is signed, the client
    /// connects (@p carpetaCache, @p direccionWsdl, @p proxy, @p wrapper, @p cacert, @p timeout), logs
    /// in and writes the ticket to the cache file (a write that fails only sets Excepcion to
    /// "Imposible grabar ticket de accesso: <path>"). The login service refuses a new login with the
    /// fault "coe.alreadyAuthenticated" while a ticket of this certificate and service is valid: the
    /// cache file is then read again, and a valid ticket found there (written meanwhile by another
    /// program) is used, the refusal only logged; without one the fault is the failure. On every
    /// path the ticket is parsed into `xml` and Token and Sign set from it. With DEBUG on the
    /// progress is printed on the standard output.
    ///
    /// Failures are captured: Excepcion takes the failure's one-line description unless a step
    /// already recorded one (Traceback is then emptied); the failure passes on when DEBUG or
    /// @p debug is on, else the result is "". An unreadable certificate or key fails with
    /// "Imposible abrir <path>\n"; a failed connection with "Fallo la conexión: <Excepcion>"; an
    /// empty ticket with "Ticket de acceso vacio: <Excepcion>".
    /// The parameters are, in the package's names: service, crt, key, wsdl, proxy, wrapper, cacert,
    /// cache, debug, timeout.
    std::string Autenticar(const std::string& service, const std::string& crt, const std::string& key,
                           const std::string& direccionWsdl = "", const Valor& proxy = {},
                           const std::string& wrapper = "", const Valor& cacert = {},
                           const std::string& carpetaCache = "", bool debug = false, long timeout = 30);

    /// @brief True when the expiration time @p fecha (or, when empty, the expirationTime of the last
    /// parsed ticket) has passed. The text starts with "YYYY-MM-DDTHH:MM:SS"; a fraction of a
    /// second and a zone offset ("Z", "+HH:MM", "-HHMM", "+HH") may follow. With an offset the
    /// moment is compared in UTC; without one it is read as the machine's local time.
    /// Fails (ValueError) on a missing or malformed time.
    std::optional<bool> Expirado(const std::string& fecha = "");

    /// @brief Reads a certificate and sets Identidad, Caducidad, Emisor and CertX509. @p crt is the
    /// PEM text when it starts with "-----BEGIN CERTIFICATE-----" (or whenever @p binary is set),
    /// else the path of a PEM file (UTF-8). Nothing is verified (an expired certificate is read too).
    std::optional<bool> AnalizarCertificado(const std::string& crt, bool binary = false);
    /// @brief Generates an RSA key (at least 1024 bits, exponent 3 or 65537), writes it to
    /// @p filename as traditional PEM ("RSA PRIVATE KEY"), encrypted with AES-256-CBC under
    /// @p passphrase when that is not empty, and keeps it for CrearPedidoCertificado. The file is
    /// new (mode 0600); an existing file of that name is kept as "<filename>.bak".
    std::optional<bool> CrearClavePrivada(const std::string& filename = "privada.key", int key_length = 4096,
                                          std::int64_t pub_exponent = 65537, const std::string& passphrase = "");
    /// @brief Writes the PKCS#10 request of the kept key to @p filename: subject C="AR" (printable),
    /// O=@p empresa and CN=@p nombre (UTF-8, in NFKD), serialNumber="CUIT <cuit>" (printable),
    /// signed with SHA-256. The common name must be 1 to 64 bytes after normalisation. An existing
    /// file of that name is kept as "<filename>.bak". Fails when no key was created on this client.
    std::optional<bool> CrearPedidoCertificado(const Valor& cuit = "", const Valor& empresa = "",
                                               const Valor& nombre = "korvent",
                                               const std::string& filename = "empresa.csr");

    /// The time-to-live, in seconds, that Autenticar gives a new ticket request.
    std::int64_t TTL = DEFAULT_TTL;
    /// expirationTime of the ticket of the last login.
    std::string ExpirationTime;
    /// Set by AnalizarCertificado: subject and issuer (RFC 4514 text), end of validity (UTC) and the certificate.
    std::optional<std::string> Identidad;
    std::optional<FechaHora> Caducidad;
    std::optional<std::string> Emisor;
    std::shared_ptr<const CertificadoX509> CertX509;
    /// Part of the automation surface; no operation of the login client sets it.
    std::string SoapFault;
    /// The key of the last successful CrearClavePrivada.
    std::shared_ptr<evp_pkey_st> rsa_key;
};

} // namespace korvent::wsaa
