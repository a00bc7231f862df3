// Every file a driver writes is a new file put in place by a rename: a symbolic link planted at its
// name is replaced by the file, and the file the link points to stays as it was.
#include "corridas.h"

#include "testkit/workdir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace fs = std::filesystem;

namespace {

using namespace corridas;

const std::string kObjetivo = "lo que el enlace señala, que ningún programa debe tocar\n";

struct Caso
{
    const char* nombre;
    std::vector<std::string> salidas; ///< the files the run writes, relative to the working folder
    std::function<Corrida()> correr;
};

/// Plants a link at each output of @p c, each to a file of its own, runs it, and checks that every
/// output is a file of its own now while the linked files are unchanged.
void conEnlacesPlantados(const Caso& c)
{
    SCOPED_TRACE(c.nombre);
    const fs::path dir = testkit::workDir();
    std::vector<fs::path> objetivos;
    for (std::size_t i = 0; i < c.salidas.size(); ++i) {
        const fs::path salida = dir / c.salidas[i];
        fs::remove(salida);
        fs::create_directories(salida.parent_path());
        objetivos.push_back(dir / ("objetivo-" + std::to_string(i)));
        testkit::writeFile(objetivos.back(), kObjetivo);
        fs::create_symlink(objetivos.back(), salida);
    }
    const Corrida r = c.correr();
    for (std::size_t i = 0; i < c.salidas.size(); ++i) {
        const fs::path salida = dir / c.salidas[i];
        EXPECT_FALSE(fs::is_symlink(salida)) << c.salidas[i] << "\n" << r.salida << r.errores;
        EXPECT_TRUE(fs::is_regular_file(salida)) << c.salidas[i];
        EXPECT_NE(testkit::readFile(salida), kObjetivo) << c.salidas[i];
        EXPECT_EQ(testkit::readFile(objetivos[i]), kObjetivo) << c.salidas[i];
    }
}

TEST(Enlaces, LasSalidasDelQrYDelPdfNoSiguenUnEnlace)
{
    ::setenv("TMPDIR", testkit::testRoot().c_str(), 1);
    testkit::writeFile(testkit::workDir() / "rece.ini",
                       "[FACTURA]\n[PDF]\nCUIT = 20267565393\nEMPRESA = Kiosco La Esquina\n[DBF]\n");
    const std::vector<std::string> prueba = {"--prueba", "--fecha_prueba", "--grabar"};
    const auto con = [&](std::vector<std::string> mas) {
        mas.insert(mas.begin(), prueba.begin(), prueba.end());
        return mas;
    };
    const std::string pdf = "20210805/04000-12345678.pdf";
    const Caso casos[] = {
        {"QR PNG",
         {"qr.png"},
         [] {
             return correr("vantrel", {"--archivo", "qr.png"});
         }},
        {"QR JPEG",
         {"qr.jpg"},
         [] {
             return correr("vantrel", {"--archivo", "qr.jpg"});
         }},
        {"QR GIF",
         {"qr.gif"},
         [] {
             return correr("vantrel", {"--archivo", "qr.gif"});
         }},
        // The text interchange file is added to: a link at its name is replaced, its target never read.
        {"PDF and text interchange file", {pdf, "entrada.txt"}, [&] { return correr("quillmar", prueba); }},
        {"JSON interchange file", {pdf, "entrada.txt"}, [&] { return correr("quillmar", con({"--json"})); }},
        {"dBase interchange tables",
         {pdf, "Encabeza.dbf", "Detalle.dbf", "Iva.dbf"},
         [&] { return correr("quillmar", con({"--dbf"})); }},
    };
    for (const Caso& c : casos)
        conEnlacesPlantados(c);
    ::unsetenv("TMPDIR");
}

TEST(Enlaces, LasSalidasDelPadronNoSiguenUnEnlace)
{
    EntornoPadron e;
    const std::string pdf = "%PDF-1.4\n%%EOF\n";
    e.padron.constancia("20111111112", testkit::Reply{.status = 200, .body = pdf, .contentType = "application/pdf"});
    testkit::writeFile(testkit::workDir() / "entrada.csv", "CUIT\n20111111112\n");
    const Caso casos[] = {
        {"batch", {"salida.csv"}, [] { return correr("padron", {"--csv"}); }},
        {"certificate",
         {"constancia.pdf"},
         [] {
             return correr("padron", {"20111111112", "constancia.pdf", "--constancia"});
         }},
    };
    for (const Caso& c : casos)
        conEnlacesPlantados(c);
    EXPECT_TRUE(testkit::readFile(testkit::workDir() / "salida.csv").starts_with("cuit,denominacion,"));
    EXPECT_EQ(testkit::readFile(testkit::workDir() / "constancia.pdf"), pdf);
}

TEST(Enlaces, LosArchivosDeDepuracionNoSiguenUnEnlace)
{
    Entorno e;
    conEnlacesPlantados({"debug files", {"xmlrequest.xml", "xmlresponse.xml"}, [] {
                             return correr("wsfev1", {"--prueba", "--debug"});
                         }});
}

} // namespace
