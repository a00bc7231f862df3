// The login driver's certificate request: the key and the request for a tax number, the company's
// name from the command line, the registry or the console, the text copy, and how it fails.
#include "corridas.h"

#include "korvent/utils/proceso.h"
#include "testkit/workdir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

using namespace corridas;
using fakes::FakePadron;

/// The files of the working folder whose names begin with @p prefijo.
std::vector<fs::path> archivos(const std::string& prefijo)
{
    std::vector<fs::path> out;
    for (const auto& f : fs::directory_iterator(testkit::workDir()))
        if (f.path().filename().string().starts_with(prefijo))
            out.push_back(f.path());
    // The directory iterator gives names in no set order, so the sort is what lets callers index
    // the result. A request "X.csr" comes before its copy "X.csr.txt", because the shorter name is
    // a prefix of the longer.
    std::sort(out.begin(), out.end());
    return out;
}

/// What openssl reads in a request: its signature checked, its subject, its key's length.
std::string leerPedido(const fs::path& csr)
{
    // Both output streams are returned joined, so a caller finds the signature verdict and the
    // decoded text whichever stream openssl put them on. A non-zero status is recorded without
    // stopping, and the caller still gets the text to print.
    const auto r = korvent::proceso::ejecutar("/usr/bin/openssl",
                                              {"req", "-in", csr.string(), "-noout", "-verify", "-subject", "-text"});
    EXPECT_EQ(r.estado, 0) << r.errores;
    return r.salida + r.errores;
}

TEST(DriverPedidoCert, ElNombreSaleDelPadronYLaCopiaSeAbre)
{
    EntornoPadron e;
    Abridor abridor;
    // The registry answer is filed under the bare digits while the command line passes
    // "20-12345678-9", so getting the name back also shows that the dashes were dropped before the
    // lookup.
    e.padron.persona("20123456789", FakePadron::exito(R"({"idPersona":20123456789,"tipoPersona":"JURIDICA",)"
                                                      R"("tipoClave":"CUIT","nombre":"FERRETERIA SUR SA"})"));
    // Empty name and company: the defaults; "x" bits: 2048.
    const auto r = correr("wsaa", {"--crear_pedido_cert", "20-12345678-9", "", "", "x"});
    ASSERT_EQ(r.estado, 0) << r.errores;
    const auto l = lineas(r.salida);
    // Stops the test here on a wrong line count, because l[1] to l[5] are indexed below without a
    // bounds check.
    ASSERT_EQ(l.size(), 6u) << r.salida;
    EXPECT_EQ(l[1], "Denominación según AFIP: FERRETERIA SUR SA");
    EXPECT_EQ(l[2], "Longitud clave 2048 (bits)");
    EXPECT_EQ(l[3], "Se crearon los archivos:");
    const std::regex clave(R"(clave_privada_20123456789_(\d{14})\.key)");
    const std::regex pedido(R"(pedido_cert_20123456789_(\d{14})\.csr)");
    // The matches hold iterators into l[4] and l[5], so l must stay alive and unchanged while a
    // and b are in use.
    std::smatch a, b;
    ASSERT_TRUE(std::regex_match(l[4], a, clave)) << l[4];
    ASSERT_TRUE(std::regex_match(l[5], b, pedido)) << l[5];
    EXPECT_EQ(a[1].str(), b[1].str()) << "one time stamp";
    EXPECT_EQ(a[1].str().substr(0, 8), hoy());
    EXPECT_FALSE(contiene(r.salida, "PRIVATE KEY"));

    const fs::path csr = testkit::workDir() / l[5];
    struct stat st
    {};
    ASSERT_EQ(::stat((testkit::workDir() / l[4]).c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions: 0600 lets the owner read and
    // write the key, and gives group and others nothing.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const std::string leido = leerPedido(csr);
    EXPECT_TRUE(contiene(leido, "verify OK")) << leido;
    EXPECT_TRUE(contiene(leido, "subject=C = AR, O = FERRETERIA SUR SA, CN = Korvent, serialNumber = CUIT 20123456789"))
        << leido;
    EXPECT_TRUE(contiene(leido, "Public-Key: (2048 bit)")) << leido;

    const fs::path copia = csr.string() + ".txt";
    EXPECT_EQ(testkit::readFile(copia), testkit::readFile(csr));
    // Comparing the whole list shows that one program was started, on the ".txt" copy and not on
    // the ".csr" itself.
    EXPECT_EQ(abridor.llamadas(), (std::vector<std::string>{"xdg-open " + copia.string()}));
}

TEST(DriverPedidoCert, PreguntaLoQueFalta)
{
    EntornoPadron e;
    Abridor abridor;
    // A refusal from the registry leaves the company's name unknown, which is what makes the
    // driver go on to ask for it.
    e.padron.persona("20123456789", FakePadron::rechazo("No existe persona con ese Id"));
    const auto r = correr("wsaa", {"--crear_pedido_cert"}, "20.123.456.789\nMi Kiosco\n");
    ASSERT_EQ(r.estado, 0) << r.errores;
    // Piped input is not echoed, so no line end follows a prompt and the next message continues on
    // the same line.
    EXPECT_TRUE(contiene(r.salida, "\nIngrese un CUIT: CUIT 20123456789 no encontrado: No existe persona con ese "
                                   "Id...\nEmpresa: Longitud clave 2048 (bits)\n"))
        << r.salida;
    const auto pedidos = archivos("pedido_cert_20123456789_");
    ASSERT_EQ(pedidos.size(), 2u); // the request and its copy
    EXPECT_TRUE(contiene(leerPedido(pedidos[0]), "O = Mi Kiosco, CN = Korvent, serialNumber = CUIT 20123456789"));

    // Number, name and company given: nothing asked, the registry not consulted.
    e.padron.server().clearRequests();
    // Removed for the same reason: if the file exists after the next run, that run created it.
    fs::remove(testkit::workDir() / "padron.db");
    const auto dada = correr("wsaa", {"--crear_pedido_cert", "27222222223", "Caja 1", "Kiosco Sur", "1024"});
    ASSERT_EQ(dada.estado, 0) << dada.errores;
    EXPECT_FALSE(contiene(dada.salida, "Ingrese") || contiene(dada.salida, "Empresa:")) << dada.salida;
    EXPECT_TRUE(e.padron.server().requests().empty());
    EXPECT_FALSE(fs::exists(testkit::workDir() / "padron.db"));
    // The second number differs from the first, so this prefix cannot pick up the earlier request.
    // With no match, at(0) throws and the test fails instead of reading past the end.
    const std::string leido = leerPedido(archivos("pedido_cert_27222222223_").at(0));
    EXPECT_TRUE(contiene(leido, "O = Kiosco Sur, CN = Caja 1, serialNumber = CUIT 27222222223")) << leido;
    EXPECT_TRUE(contiene(leido, "Public-Key: (1024 bit)")) << leido;
}

TEST(DriverPedidoCert, Fallas)
{
    const struct
    {
        const char* nombre;
        std::vector<std::string> argumentos;
        std::string errores;
    } casos[] = {
        {"short key", {"--crear_pedido_cert", "20123456789", "N", "E", "512"}, "al menos 1024 bits"},
        {"input closed", {"--crear_pedido_cert"}, "EOFError: fin de la entrada"},
    };
    // Fixtures are built anew for each case, and the checks cover side effects as well as the
    // message: a refused run must leave no key, no request and nothing opened.
    for (const auto& c : casos) {
        EntornoPadron e;
        Abridor abridor;
        const auto r = correr("wsaa", c.argumentos);
        EXPECT_EQ(r.estado, 1) << c.nombre;
        EXPECT_TRUE(contiene(r.errores, c.errores)) << c.nombre << "\n" << r.errores;
        EXPECT_TRUE(archivos("clave_privada_").empty()) << c.nombre;
        EXPECT_TRUE(archivos("pedido_cert_").empty()) << c.nombre;
        EXPECT_TRUE(abridor.llamadas().empty()) << c.nombre;
    }
}

} // namespace
