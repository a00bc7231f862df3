// The drivers' frame: their command line, their ending, their printing and their COM modes.
#include "korvent/utils/driver.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using korvent::Valor;
using korvent::driver::Opciones;
using korvent::driver::Salida;

TEST(DriverOpciones, PalabrasExactasValoresYPosicionales)
{
    // Words that begin with two dashes are options. The program name, the empty word and the
    // single-dash "-x" are positional.
    const Opciones o({"/bin/wsaa", "--proxy", "--debug", "a.crt", "", "--proxy", "otro", "-x", "--Debug"});
    EXPECT_TRUE(o.tiene("--debug"));
    EXPECT_FALSE(o.tiene("--analizar"));
    EXPECT_FALSE(o.tiene("-debug"));
    // The value follows the first occurrence, whatever it looks like.
    EXPECT_EQ(o.valor("--proxy"), "--debug");
    // The second argument is the distance from the option: "--proxy" is word 1, so distance 2
    // gives word 3, "a.crt".
    EXPECT_EQ(o.valor("--proxy", 2), "a.crt");
    EXPECT_EQ(o.opciones(), (std::vector<std::string>{"--proxy", "--debug", "--proxy", "--Debug"}));
    // Reading a value does not take it out of the list: "otro" follows the second "--proxy" and
    // still counts as positional 3.
    EXPECT_EQ(o.posicionales(), (std::vector<std::string>{"/bin/wsaa", "a.crt", "", "otro", "-x"}));
    EXPECT_EQ(o.posicional(1), "a.crt");
    EXPECT_EQ(o.posicional(2), std::nullopt) << "an empty word takes the default";
    EXPECT_EQ(o.posicional(9), std::nullopt);

    for (const auto& [argumentos, opcion] :
         {std::pair<std::vector<std::string>, std::string>{{"p", "--solicitar-caea", "202401"}, "--solicitar-caea"},
          {{"p", "--proxy"}, "--proxy"},
          {{"p"}, "--proxy"}}) {
        try {
            // The comparison counts as 1 or 0, so "--proxy" asks for distance 1 and
            // "--solicitar-caea" for distance 2. With "202401" as its only value, the second one
            // lies past the end. An option that is absent altogether fails with the same message.
            static_cast<void>(Opciones(argumentos).valor(opcion, 2 - (opcion == "--proxy")));
            ADD_FAILURE() << opcion;
        } catch (const Salida& s) {
            EXPECT_EQ(s.estado(), 1);
            EXPECT_EQ(s.message(), "falta el valor de " + opcion);
        }
    }
}

TEST(DriverEjecutar, ElEstadoYUnaLineaPorError)
{
    // A writable array, because argv holds char* and a string literal cannot be bound to it. The
    // list ends in a null pointer as main's does, and the count passed below is 1.
    char programa[] = "driver";
    char* argv[] = {programa, nullptr};
    // Salida sets its own exit status and prints its message without a type name. Other exceptions
    // give 1 and print their type first. The text that already ends in a line break must not get a
    // second one.
    const struct
    {
        std::function<int(const Opciones&)> cuerpo;
        int estado;
        std::string errores;
    } casos[] = {
        {[](const Opciones&) { return 0; }, 0, ""},
        {[](const Opciones&) -> int { throw korvent::RuntimeError("Imposible abrir tomsel.key\n"); }, 1,
         "RuntimeError: Imposible abrir tomsel.key\n"},
        {[](const Opciones&) -> int { throw Salida(3, "COM no disponible"); }, 3, "COM no disponible\n"},
        {[](const Opciones&) -> int { throw std::out_of_range("fuera"); }, 1, "std::out_of_range: fuera\n"},
    };
    for (const auto& c : casos) {
        // Each case has its own capture, so the text compared is exactly what that one run wrote.
        testing::internal::CaptureStderr();
        EXPECT_EQ(korvent::driver::ejecutar(1, argv, c.cuerpo), c.estado);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.errores);
    }
}

TEST(DriverImpreso, FormasDeTexto)
{
    // Printed forms follow Python's: a float keeps its ".0", a decimal keeps its trailing zeros,
    // and text is quoted only inside a list.
    EXPECT_EQ(korvent::driver::impreso(Valor()), "None");
    EXPECT_EQ(korvent::driver::impreso(Valor(222.0)), "222.0");
    EXPECT_EQ(korvent::driver::impreso(Valor(korvent::Decimal("1.000"))), "1.000");
    EXPECT_EQ(korvent::driver::impreso(Valor(true)), "True");
    EXPECT_EQ(korvent::driver::impreso(Valor::lista({"a", 1})), "['a', 1]");
    std::ostringstream out;
    // One space goes between the items, so a label that already ends in a space is followed by
    // two. An empty optional prints as None.
    korvent::driver::imprimirEn(out, "FechaCbte = ", Valor("20261217"), 7, std::optional<std::string>());
    EXPECT_EQ(out.str(), "FechaCbte =  20261217 7 None\n");
}

// Records what the drivers ask of the platform.
struct Registro : korvent::driver::ComHost
{
    void cargarBibliotecaTipos(const korvent::IdentidadCom&) override { pasos.push_back("cargar"); }
    void registrarBibliotecaTipos(const korvent::IdentidadCom&, const std::string& ruta) override
    {
        // The path is kept so that the cases can check how it is built from the installation
        // directory.
        pasos.push_back("tlb " + ruta);
    }
    void desregistrarBibliotecaTipos(const korvent::IdentidadCom& c) override
    {
        // The type library is dereferenced without a check, so this step needs a class that has
        // one. Just the case with conTlb comes here.
        pasos.push_back("sin tlb " + std::string(c.typelib->guid));
    }
    void registrarClase(const korvent::IdentidadCom& c, const std::vector<std::string>&) override
    {
        // The argument words are not recorded, so registering and unregistering a class leave the
        // same step.
        pasos.push_back("clase " + std::string(c.progid));
    }
    void servir(const korvent::IdentidadCom& c) override { pasos.push_back("servir " + std::string(c.clsid)); }
    // Steps in the order of the calls; comparing the whole vector checks both the order and that
    // nothing else was asked.
    std::vector<std::string> pasos;
};

TEST(DriverCom, ModosEnSuOrdenYLinuxSinCom)
{
    korvent::IdentidadCom conTlb{.progid = "WSAA", .clsid = "{1C8}"};
    conTlb.typelib = korvent::BibliotecaTipos{
        .archivo = "wsaa.tlb", .guid = "{E47}", .version_mayor = 2, .version_menor = 12, .interfaces = {"IWSAA"}};
    // Leaves typelib empty, for the cases where only the class itself is registered.
    const korvent::IdentidadCom sinTlb{.progid = "PadronAFIP", .clsid = "{FA5}"};
    const struct
    {
        std::vector<std::string> argumentos;
        // Points at the two identities above, which outlive the table.
        const korvent::IdentidadCom* clase;
        bool bibliotecaTipos;
        bool servidorLocal;
        // Whether a COM mode took the command line; false leaves the host untouched, as the last
        // two cases show.
        bool corrio;
        std::vector<std::string> pasos;
        std::string salida;
    } casos[] = {
        {{"p", "/Automate", "--register"},
         &conTlb,
         true,
         true,
         true,
         {"cargar", "tlb /inst/typelib/wsaa.tlb", "clase WSAA"},
         "Registering /inst/typelib/wsaa.tlb\n"},
        {{"p", "--unregister"},
         &conTlb,
         true,
         true,
         true,
         {"cargar", "sin tlb {E47}", "clase WSAA"},
         "Unregistered typelib\n"},
        {{"p", "--register"}, &sinTlb, false, false, true, {"clase PadronAFIP"}, ""},
        {{"p", "/Automate"}, &conTlb, true, true, true, {"servir {1C8}"}, ""},
        {{"p", "/Automate"}, &sinTlb, false, false, false, {}, ""},
        {{"p", "--registrar"}, &conTlb, true, true, false, {}, ""},
    };
    // "--register" wins over "/Automate" when both are given, and the type library is loaded
    // before it is registered or removed. "/Automate" does nothing for a class without a local
    // server, and "--registrar" is not taken for "--register".
    for (const auto& c : casos) {
        // A new host for each case, so no steps carry over.
        Registro host;
        testing::internal::CaptureStdout();
        // "/inst" is the root: with "typelib" and the identity's file name it gives
        // /inst/typelib/wsaa.tlb.
        const bool corrio = korvent::driver::ejecutarModoCom(
            Opciones(c.argumentos), {c.clase, c.bibliotecaTipos, c.servidorLocal, "/inst"}, host);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.salida) << c.argumentos[1];
        EXPECT_EQ(corrio, c.corrio) << c.argumentos[1];
        EXPECT_EQ(host.pasos, c.pasos) << c.argumentos[1];
    }

    try {
        // No host is passed, so the platform's own one answers. On Linux it ends with status 3 and
        // names the class by its progid and clsid.
        korvent::driver::ejecutarModoCom(Opciones({"p", "--register"}), {&sinTlb, false, false, "/inst"});
        ADD_FAILURE() << "Linux has no COM";
    } catch (const Salida& s) {
        EXPECT_EQ(s.estado(), 3);
        EXPECT_EQ(s.message(), "COM no disponible (sólo Windows): PadronAFIP {FA5}");
    }
}

} // namespace
