// The login driver against the loopback login service: the ticket printed with its credentials
// hidden, the per-user cache, the debug and certificate lines, and how it fails.
#include "corridas.h"

#include "testkit/workdir.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

using namespace corridas;

// Keeps the nine permission bits and drops the file type. A failed stat gives 0, which can match
// neither 0700 nor 0600, so a missing file fails the comparison.
unsigned modo(const fs::path& p)
{
    // The word struct is needed because the function stat hides the type of the same name; the
    // braces zero it.
    struct stat st
    {};
    return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
}

// The cache folder of the drivers in this test ($XDG_CACHE_HOME/korvent).
fs::path carpetaCache()
{
    // XDG_CACHE_HOME must be set at this point: getenv gives a null pointer otherwise, and no path
    // can be built from that.
    return fs::path(std::getenv("XDG_CACHE_HOME")) / "korvent";
}

TEST(DriverWsaa, SinArgumentosLogueaYLuegoUsaElCache)
{
    Entorno e;
    const auto primera = correr("wsaa");
    ASSERT_EQ(primera.estado, 0) << primera.errores;
    EXPECT_TRUE(primera.salida.starts_with("Encodign in ")) << primera.salida;
    // Comparing the whole list means that nothing else may appear on standard error; it also fixes
    // the defaults used without arguments: tomsel.crt, tomsel.key, wsfe and 36000.
    EXPECT_EQ(lineas(primera.errores), (std::vector<std::string>{"Usando CRT=tomsel.crt KEY=tomsel.key URL="
                                                                     + e.afip.wsaaUrl() + " SERVICE=wsfe TTL=36000",
                                                                 "WSAA Version 3.13a  False"}));
    // The ticket, its credentials hidden.
    EXPECT_TRUE(contiene(primera.salida, "<loginTicketResponse")) << primera.salida;
    EXPECT_TRUE(contiene(primera.salida, "<token>***</token>")) << primera.salida;
    EXPECT_TRUE(contiene(primera.salida, "<sign>***</sign>")) << primera.salida;
    EXPECT_FALSE(contiene(primera.salida, "TOKEN-DE-PRUEBA"));
    EXPECT_FALSE(contiene(primera.salida, "SIGN-DE-PRUEBA"));
    // The whole ticket only in the per-user cache, readable by its owner alone.
    ASSERT_EQ(std::distance(fs::directory_iterator(carpetaCache()), fs::directory_iterator()), 2); // ticket, WSDL
    EXPECT_EQ(modo(carpetaCache()), 0700u);
    // Without this flag the loop would pass silently if no file name began with TA-.
    bool hallado = false;
    for (const auto& f : fs::directory_iterator(carpetaCache())) {
        if (f.path().filename().string().starts_with("TA-")) {
            hallado = true;
            EXPECT_EQ(modo(f.path()), 0600u);
            EXPECT_TRUE(contiene(testkit::readFile(f.path()), "<token>TOKEN-DE-PRUEBA</token>"));
        }
    }
    EXPECT_TRUE(hallado);
    EXPECT_FALSE(fs::exists(testkit::workDir() / "cache"));

    const auto segunda = correr("wsaa");
    EXPECT_EQ(segunda.estado, 0) << segunda.errores;
    EXPECT_EQ(e.afip.pedidos("loginCms").size(), 1u) << "the second run reads the cached ticket";
    EXPECT_EQ(segunda.salida, primera.salida);
}

TEST(DriverWsaa, DebugAnalizarYTtlCero)
{
    Entorno e;
    // A ticket without "source".
    std::string ticket = fakes::FakeAfip::ticket();
    // Cuts from the indentation of the source element up to the start of destination. The spaces
    // in the search text must match the ticket's own layout, or find gives npos and erase throws.
    ticket.erase(ticket.find("        <source>"), ticket.find("<destination>") - ticket.find("        <source>"));
    e.afip.responderTicket(ticket);
    // Empty key and service arguments and a TTL of 0 fall back to the defaults, as the SERVICE and
    // TTL line shows; an empty TTL, by contrast, is refused in ArgumentosMalosYFallas. Options may
    // stand before or after the positional arguments.
    const auto r = correr("wsaa", {"--debug", "tomsel.crt", "", "", "0", "--analizar"});
    ASSERT_EQ(r.estado, 0) << r.errores;
    EXPECT_TRUE(contiene(r.errores, " SERVICE=wsfe TTL=36000")) << r.errores;
    const auto l = lineas(r.salida);
    ASSERT_GE(l.size(), 12u) << r.salida;
    // The certificate's four lines, then the login's progress, the ticket and the five debug lines.
    EXPECT_TRUE(contiene(r.salida, "CN=prueba")) << r.salida;
    EXPECT_LT(r.salida.find("CN=prueba"), r.salida.find("Creando TRA..."));
    EXPECT_LT(r.salida.find("Grabando TA en "), r.salida.find("<loginTicketResponse"));
    // Counted from the end because the length of the ticket above is not fixed here; the size
    // check before it keeps end() - 5 inside the vector.
    const std::vector<std::string> ultimas(l.end() - 5, l.end());
    EXPECT_EQ(ultimas[0], "Source: None");
    EXPECT_TRUE(ultimas[1].starts_with("UniqueID Time: ")) << ultimas[1];
    EXPECT_TRUE(ultimas[2].starts_with("Generation Time: 20")) << ultimas[2];
    EXPECT_TRUE(ultimas[3].starts_with("Expiration Time: 20")) << ultimas[3];
    EXPECT_EQ(ultimas[4], "Expiro? False");
}

TEST(DriverWsaa, ElProxySeMuestraSinSuClave)
{
    Entorno e;
    // The login fails behind this proxy, which gives a run where the address is printed and an
    // error follows; the password must stay out of both streams.
    const auto r = correr("wsaa", {"tomsel.crt", "tomsel.key", "wsfe", "36000", e.afip.wsaaUrl(), "",
                                   "conf/afip_ca_info.crt", "--proxy", "cajero:secreta@127.0.0.1:9"});
    EXPECT_EQ(r.estado, 1);
    EXPECT_TRUE(contiene(r.errores, "Usando PROXY: cajero:***@127.0.0.1:9\n")) << r.errores;
    EXPECT_TRUE(contiene(r.errores, "Excepcion: ")) << r.errores;
    EXPECT_FALSE(contiene(r.errores + r.salida, "secreta"));
}

// One failing run: the program with its arguments, and the exit status and error text it must
// give. The name is more than a label, since the loop picks set-up and extra checks by it.
struct Mala
{
    const char* nombre;
    const char* programa;
    std::vector<std::string> argumentos;
    int estado;
    std::string errores; ///< a part of the standard error
};

TEST(Drivers, ArgumentosMalosYFallas)
{
    const Mala casos[] = {
        {"empty TTL", "wsaa", {"a", "b", "c", ""}, 1, "TTL inválido"},
        {"proxy without address", "wsaa", {"--proxy"}, 1, "falta el valor de --proxy"},
        {"login fault", "wsaa", {}, 1, "Excepcion: ns1:cms.cert.untrusted: Certificado no emitido por AC de confianza"},
        {"CAEA without its order", "wsfev1", {"--solicitar-caea", "202401"}, 1, "falta el valor de --solicitar-caea"},
        {"no key file", "wsfev1", {}, 1, "Imposible abrir tomsel.key"},
        {"no CA file", "wsfev1", {}, 1, "Error de configuracion CACERT ver DebugLog"},
        {"register",
         "wsaa",
         {"--register"},
         3,
         "COM no disponible (sólo Windows): WSAA {1C8ED532-CDBB-4762-BE06-B712C7C187BE}"},
        {"unregister", "wsaa", {"tomsel.crt", "--unregister"}, 3, "COM no disponible (sólo Windows): WSAA"},
        {"local server", "wsaa", {"/Automate"}, 3, "COM no disponible (sólo Windows): WSAA"},
    };
    for (const auto& c : casos) {
        Entorno e;
        // Prepared for each case, but it shows only in a run that gets as far as the login; the
        // others must stop with their own error first.
        e.afip.falla("loginCms", "ns1:cms.cert.untrusted", "Certificado no emitido por AC de confianza");
        // Wrapped in std::string so that the text is compared and not two pointers. Renaming a
        // case in the table means renaming it here.
        if (std::string(c.nombre) == "no key file")
            fs::remove(testkit::workDir() / "tomsel.key");
        if (std::string(c.nombre) == "no CA file")
            fs::remove(testkit::workDir() / "conf" / "afip_ca_info.crt");
        const auto r = correr(c.programa, c.argumentos);
        EXPECT_EQ(r.estado, c.estado) << c.nombre << "\n" << r.errores;
        EXPECT_TRUE(contiene(r.errores, c.errores)) << c.nombre << "\n" << r.errores;
        EXPECT_FALSE(contiene(r.salida, "loginTicketResponse")) << c.nombre;
        if (std::string(c.programa) == "wsaa") {
            // The encoding line comes first in every run, also in one that then fails; a failed
            // login prints nothing after it.
            EXPECT_TRUE(r.salida.starts_with("Encodign in ")) << c.nombre << "\n" << r.salida;
            if (std::string(c.nombre) == "login fault") {
                EXPECT_EQ(lineas(r.salida).size(), 1u) << r.salida;
            }
        }
        if (c.estado == 3 || std::string(c.nombre) == "empty TTL") {
            EXPECT_FALSE(contiene(r.errores, "Usando CRT")) << c.nombre << ": nothing else runs";
            EXPECT_TRUE(e.afip.pedidos().empty()) << c.nombre;
        }
        // Two arguments pick out the CAEA case; the other wsfev1 cases have none.
        if (std::string(c.programa) == "wsfev1" && c.argumentos.size() == 2) {
            EXPECT_TRUE(e.afip.pedidos().empty()) << c.nombre << ": nothing is asked of the services";
        }
    }
}

} // namespace
