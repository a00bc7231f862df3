// The invoice-PDF driver: its configuration file and printing options, the sample invoice saved
// and rendered, where the PDF goes, the interchange files, the chain from an authorised invoice
// to its PDF and QR image, and how it fails.
#include "corridas.h"

#include "korvent/formatos/formato_json.h"
#include "korvent/formatos/formato_txt.h"
#include "korvent/utils/proceso.h"
#include "testkit/pdftools.h"
#include "testkit/workdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>

namespace fs = std::filesystem;

namespace {

using namespace corridas;
using korvent::Registro;
using korvent::Valor;

// The empty [FACTURA] header has to be there, since the driver refuses a file without that
// section. The [PDF] entries reach the document: CUIT shows up in its Author property and EMPRESA
// in its text.
const std::string kIni = "[FACTURA]\n[PDF]\nCUIT = 20267565393\nEMPRESA = Kiosco La Esquina\n";
// Where the sample lands when nothing overrides the naming: a folder named after the invoice date,
// then the point of sale and number.
const fs::path kPdfDePrueba = fs::path("20210805") / "04000-12345678.pdf";

void escribirIni(const std::string& texto, const std::string& nombre = "rece.ini")
{
    testkit::writeFile(testkit::workDir() / nombre, texto);
}

// The text of a PDF with every blank and line end removed; with @p crudo in the order it is
// drawn (the slanted watermark then comes out whole, one letter a line).
std::string textoCorrido(const fs::path& pdf, bool crudo = false)
{
    // The "-raw" option keeps the order of the drawing commands instead of rebuilding the page
    // layout, and "-" sends the text to standard output, where it is captured.
    std::string t = crudo ? korvent::proceso::ejecutar("/usr/bin/pdftotext", {"-raw", pdf.string(), "-"}).salida
                          : testkit::pdfText(pdf);
    // The unsigned char parameter matters: isspace is undefined for negative values, which the
    // bytes of accented letters can be where char is signed. Expected strings must be written
    // without blanks too, as in "KioscoLaEsquina".
    t.erase(std::remove_if(t.begin(), t.end(), [](unsigned char c) { return std::isspace(c) != 0; }), t.end());
    return t;
}

// The sample invoice as saved in JSON, changed by @p cambiar, written as the interchange file @p nombre.
void entradaJson(const std::string& nombre, const std::function<void(Registro&)>& cambiar)
{
    testkit::writeFile(testkit::workDir() / "muestra.json", fixture("quillmar/prueba.json"));
    // The fixture is copied to disk first because the reader takes a path. The change is made in
    // place on the first record, then the whole list is written out, so fields the callback leaves
    // alone keep the sample's values.
    auto regs = korvent::formatos::formato_json::leer((testkit::workDir() / "muestra.json").string());
    cambiar(regs.at(0));
    korvent::formatos::formato_json::escribir(regs, (testkit::workDir() / nombre).string());
}

TEST(DriverQuillmar, LaFacturaDePruebaSeGrabaYSeImprime)
{
    escribirIni(kIni);
    // One run both saves the sample and renders it. With --json the saved file keeps its default
    // name, entrada.txt, although it holds JSON.
    const auto r = correr("quillmar", {"--prueba", "--fecha_prueba", "--grabar", "--json"});
    ASSERT_EQ(r.estado, 0) << r.errores;
    const auto l = lineas(r.salida);
    ASSERT_EQ(l.size(), 2u) << r.salida;
    EXPECT_TRUE(l[0].starts_with("Encodign in ")) << r.salida;
    EXPECT_EQ(l[1], "Prueba!");
    // Saved before the [PDF] entries become template data, as the configured "entrada" (JSON).
    EXPECT_EQ(testkit::readFile(testkit::workDir() / "entrada.txt"), fixture("quillmar/prueba.json"));

    const fs::path pdf = testkit::workDir() / kPdfDePrueba;
    ASSERT_TRUE(fs::exists(pdf));
    const std::string texto = textoCorrido(pdf);
    // With blanks removed, the CAE 61123022925855 and the date 20/03/2011 run together, so this
    // one search checks both values and that they are adjacent.
    EXPECT_TRUE(contiene(texto, "6112302292585520/03/2011")) << "the CAE and its expiry\n" << texto;
    // The raw order is needed here because the slanted letters are scattered among other text in
    // the normal extraction.
    EXPECT_TRUE(contiene(textoCorrido(pdf, true), "HOMOLOGACIÓN")) << textoCorrido(pdf, true);
    EXPECT_TRUE(contiene(texto, "KioscoLaEsquina")) << texto;
    EXPECT_EQ(testkit::pdfInfo(pdf, "Author"), "CUIT 20267565393");
    EXPECT_EQ(testkit::pdfInfo(pdf, "Subject"), "CAE 61123022925855");
}

TEST(DriverQuillmar, DondeQuedaElPdf)
{
    struct Caso
    {
        const char* nombre;
        std::string factura; ///< the [FACTURA] entries
        std::string pdfDelRegistro;
        fs::path esperado;
    };
    // Parts of "archivo" are joined in order, and a part that is not a known name is used
    // literally: "numero,.x" gives "04000-12345678" + ".x" + ".pdf". An empty "subdirectorio"
    // drops the date folder. For the target, "salida" comes before the record's "pdf", which comes
    // before the naming rule; an empty record "pdf" falls through to that rule.
    const Caso casos[] = {
        {"naming rule", "", "", kPdfDePrueba},
        {"name parts", "archivo = tipo,-,letra,numero\n", "",
         fs::path("20210805") / "Factura_de_Cr_dito_electr_nica_MiPyMEs_(FCE)-A04000-12345678.pdf"},
        {"literal part, no subfolder", "archivo = numero,.x\nsubdirectorio =\ndirectorio = salidas/pdf\n", "",
         fs::path("salidas") / "pdf" / "04000-12345678.x.pdf"},
        // The configuration file is Latin-1 text.
        {"month and year", "archivo = a\xF1o,mes, ,nombre_cliente\nsubdirectorio = forma_pago\n", "",
         fs::path("30 dias") / "202108 Juan Perez.pdf"},
        {"record pdf", "", "del_registro.pdf", "del_registro.pdf"},
        {"salida wins", "salida = fija.pdf\n", "del_registro.pdf", "fija.pdf"},
    };
    for (const auto& c : casos) {
        // The case's entries go between the two headers so that they belong to [FACTURA]; each
        // must end in a line end or it would swallow the [PDF] header.
        escribirIni("[FACTURA]\n" + c.factura + "[PDF]\nCUIT = 20267565393\n");
        entradaJson("entrada.json", [&c](Registro& r) { r.set("pdf", c.pdfDelRegistro); });
        const auto r = correr("quillmar", {"--cargar", "--json", "--entrada", "entrada.json"});
        ASSERT_EQ(r.estado, 0) << c.nombre << "\n" << r.errores;
        EXPECT_TRUE(fs::exists(testkit::workDir() / c.esperado)) << c.nombre << ": " << c.esperado;
        // Finding the CAE shows that the file at the expected path is the rendered invoice and not
        // just something with the right name.
        EXPECT_TRUE(contiene(textoCorrido(testkit::workDir() / c.esperado), "61123022925855")) << c.nombre;
        // Removes the PDF but not its folder, so the second case also runs with 20210805 already
        // in place.
        fs::remove(testkit::workDir() / c.esperado);
    }
}

TEST(DriverQuillmar, AyudaLicenciaYFormatos)
{
    escribirIni(kIni);
    // Help wins over the other two options: the output must equal the help text exactly, so
    // neither the licence nor the layout may be printed with it.
    const auto ayuda = correr("quillmar", {"--licencia", "--ayuda", "--formato"});
    ASSERT_EQ(ayuda.estado, 0) << ayuda.errores;
    // Skips the first line, the encoding notice, before comparing. If there were no line end, npos
    // + 1 would wrap to 0 and the whole output would be compared.
    EXPECT_EQ(ayuda.salida.substr(ayuda.salida.find('\n') + 1), fixture("quillmar/ayuda.txt"));

    const auto licencia = correr("quillmar", {"--licencia"});
    EXPECT_TRUE(contiene(licencia.salida, "software libre")) << licencia.salida;

    // Another configuration file as first argument; "--debug" names it.
    fs::rename(testkit::workDir() / "rece.ini", testkit::workDir() / "otro.ini");
    // After the rename there is no rece.ini to fall back on, so success depends on the first
    // argument being taken as the configuration file.
    const auto depurando = correr("quillmar", {"otro.ini", "--debug", "--ayuda"});
    ASSERT_EQ(depurando.estado, 0) << depurando.errores;
    EXPECT_EQ(lineas(depurando.salida).at(1), "CONFIG_FILE: otro.ini");

    // The --json and --cargar options beside --formato must not change the outcome: the text
    // layout is still what gets printed.
    const auto txt = correr("quillmar", {"otro.ini", "--formato", "--json", "--cargar"});
    const auto dbf = correr("quillmar", {"otro.ini", "--formato", "--dbf"});
    ASSERT_EQ(txt.estado, 0) << txt.errores;
    ASSERT_EQ(dbf.estado, 0) << dbf.errores;
    EXPECT_TRUE(contiene(txt.salida, "Formato:\n== Encabezado ==\n")) << txt.salida;
    EXPECT_TRUE(contiene(dbf.salida, "=== Formato DBF: ===\n==== Encabezado (encabeza.dbf) ====\n")) << dbf.salida;
    EXPECT_FALSE(contiene(txt.salida, "Formato DBF"));
}

TEST(DriverQuillmar, TextoYTablasDeIntercambio)
{
    // Saved as text, then loaded back: the loaded template data come first, the sample's follow.
    escribirIni(kIni + "[DBF]\nencabezado = cab.dbf\n");
    // Without --json or --dbf the sample is saved in the text format, which is why formato_txt can
    // read the file back below.
    ASSERT_EQ(correr("quillmar", {"--prueba", "--fecha_prueba", "--grabar"}).estado, 0);
    const auto txt = korvent::formatos::formato_txt::leer((testkit::workDir() / "entrada.txt").string());
    ASSERT_EQ(txt.size(), 1u);
    EXPECT_EQ(txt[0].at("cae"), Valor("61123022925855"));
    EXPECT_EQ(txt[0].at("err_code"), Valor("OK"));
    EXPECT_EQ(txt[0].at("datos").size(), 4u);

    // "--dbf" wins over "--json": the tables named in [DBF] (or by default) are written, then read.
    const auto dbf = correr("quillmar", {"--prueba", "--fecha_prueba", "--grabar", "--dbf", "--json"});
    ASSERT_EQ(dbf.estado, 0) << dbf.errores;
    EXPECT_TRUE(contiene(dbf.salida, "Creando DBF...")) << dbf.salida;
    EXPECT_TRUE(fs::exists(testkit::workDir() / "cab.dbf"));
    EXPECT_TRUE(fs::exists(testkit::workDir() / "Detalle.dbf"));
    // The earlier runs already left a PDF in this folder. Deleting it ensures that the text
    // checked below was rendered from the tables.
    fs::remove_all(testkit::workDir() / "20210805");
    const auto deTablas = correr("quillmar", {"--cargar", "--dbf"});
    ASSERT_EQ(deTablas.estado, 0) << deTablas.errores;
    EXPECT_TRUE(contiene(deTablas.salida, "Leyendo DBF...")) << deTablas.salida;
    const std::string texto = textoCorrido(testkit::workDir() / kPdfDePrueba);
    EXPECT_TRUE(contiene(texto, "JuanPerez")) << texto;
    EXPECT_TRUE(contiene(texto, "61123022925855")) << texto;
}

TEST(DriverQuillmar, MostrarEImprimir)
{
    escribirIni(kIni);
    Abridor abridor;
    ASSERT_EQ(correr("quillmar", {"--prueba", "--fecha_prueba", "--imprimir"}).estado, 0);
    // Must be checked before the next runs, since the same Abridor collects the calls of all
    // three.
    EXPECT_TRUE(abridor.llamadas().empty()) << "--imprimir alone does nothing";
    ASSERT_EQ(correr("quillmar", {"--prueba", "--fecha_prueba", "--mostrar"}).estado, 0);
    ASSERT_EQ(correr("quillmar", {"--prueba", "--fecha_prueba", "--mostrar", "--imprimir"}).estado, 0);
    const std::string ruta = (testkit::workDir() / kPdfDePrueba).string();
    // Three runs leave two calls: --mostrar alone opens the viewer, and adding --imprimir sends
    // the file to the printer instead of also opening it. The "--" ends lp's options, so a path is
    // not taken for one.
    EXPECT_EQ(abridor.llamadas(), (std::vector<std::string>{"xdg-open " + ruta, "lp -- " + ruta}));
}

TEST(DriverQuillmar, UnaPlantillaQueNoSeCompletaDejaSuHojaDeErrorYFalla)
{
    // The configured value is placed between "%" and "f", so "x" becomes the invalid format "%xf",
    // which the error message must quote.
    escribirIni("[FACTURA]\nfmt_cantidad = x\n[PDF]\nCUIT = 20267565393\n");
    Abridor abridor;
    const auto r = correr("quillmar", {"--prueba", "--fecha_prueba", "--mostrar"});
    EXPECT_EQ(r.estado, 1);
    EXPECT_TRUE(contiene(r.errores, "Error al completar la factura")) << r.errores;
    EXPECT_TRUE(contiene(r.errores, "%xf")) << r.errores;
    // A failed run still leaves a PDF at the usual path, so callers have to rely on the exit
    // status and not on the file's presence. The viewer is not started for it.
    ASSERT_TRUE(fs::exists(testkit::workDir() / kPdfDePrueba));
    EXPECT_TRUE(abridor.llamadas().empty());
}

// The invoice the service authorises, in an interchange file of three, rendered and drawn as QR.
std::string respuestaCae(const std::string& cae)
{
    // The qualification is required: the local variable hides the function of the same name, even
    // inside its own initialiser.
    const std::string hoy = corridas::hoy();
    // Adjacent literals are joined before any "+" applies, so the date lands between the tags.
    // FchProceso is the day plus "103000", for example 20210805103000.
    return "<FeCabResp><Cuit>20267565393</Cuit><PtoVta>3</PtoVta><CbteTipo>3</CbteTipo><FchProceso>" + hoy
           + "103000</FchProceso><CantReg>1</CantReg><Resultado>A</Resultado><Reproceso>N</Reproceso></FeCabResp>"
             "<FeDetResp><FECAEDetResponse><Concepto>3</Concepto><DocTipo>80</DocTipo><DocNro>30500010912</DocNro>"
             "<CbteDesde>1</CbteDesde><CbteHasta>1</CbteHasta><CbteFch>"
           + hoy + "</CbteFch><Resultado>A</Resultado><CAE>" + cae
           + "</CAE><CAEFchVto>20991231</CAEFchVto></FECAEDetResponse></FeDetResp>";
}

TEST(DriverQuillmar, DelCaeAutorizadoAlPdfYAlQr)
{
    Entorno e;
    e.afip.responder("FECAESolicitar", respuestaCae("71234567890123"));
    const auto autorizada = correr("wsfev1", {"--prueba"});
    ASSERT_EQ(autorizada.estado, 0) << autorizada.errores;
    // Starts empty, so output without a "CAE " line fails the check below. That check stops the
    // test, because the file, the PDF and the QR code are all built from this value.
    std::string cae;
    for (const auto& l : lineas(autorizada.salida))
        if (l.starts_with("CAE "))
            cae = l.substr(4);
    ASSERT_EQ(cae, "71234567890123") << autorizada.salida;

    std::vector<Registro> facturas;
    for (int i = 0; i < 3; ++i) {
        const std::string fecha = corridas::hoy();
        // The first record alone carries the authorised CAE, and the numbered customer names tell
        // the three apart in the PDF. The LL suffix marks the document number as 64-bit, as it
        // exceeds the 32-bit limit of 2147483647.
        facturas.push_back(Registro{
            {"tipo_cbte", 3},
            {"punto_vta", 3},
            {"cbte_nro", 1 + i},
            {"fecha_cbte", fecha},
            {"tipo_doc", 80},
            {"nro_doc", 30500010912LL},
            {"nombre_cliente", "Cliente " + std::to_string(i)},
            {"imp_total", 222.0},
            {"moneda_id", "PES"},
            {"moneda_ctz", 1.0},
            {"cae", i == 0 ? cae : "70000000000000"},
            {"fecha_vto", "20991231"},
            {"resultado", "A"},
            {"id", i + 1},
            {"detalles", Valor::lista({Registro{{"codigo", "P1"},
                                                {"ds", "Producto"},
                                                {"qty", 2.0},
                                                {"precio", 100.0},
                                                {"importe", 200.0},
                                                {"iva_id", 5}}})},
        });
    }
    korvent::formatos::formato_txt::escribir(facturas, (testkit::workDir() / "facturas.txt").string());
    escribirIni("[FACTURA]\nentrada = facturas.txt\nsalida = autorizada.pdf\n[PDF]\nCUIT = 20267565393\n");
    const auto pdf = correr("quillmar", {"--cargar"});
    ASSERT_EQ(pdf.estado, 0) << pdf.errores;
    const std::string texto = textoCorrido(testkit::workDir() / "autorizada.pdf");
    // The expiry goes in as 20991231 and is printed as 31/12/2099, directly after the CAE once
    // blanks are removed.
    EXPECT_TRUE(contiene(texto, cae + "31/12/2099")) << "the CAE and its expiry\n" << texto;
    EXPECT_TRUE(contiene(texto, "Cliente0")) << texto;
    EXPECT_FALSE(contiene(texto, "Cliente1")) << "only the first invoice is rendered";

    // The values repeat those of the first invoice by position, with the date in dashed form and
    // the CAE last.
    const auto qr = correr("vantrel", {"--archivo", "autorizada.png", "--datos", "1", corridas::hoy("%Y-%m-%d"),
                                       "20267565393", "3", "3", "1", "222", "PES", "1", "80", "30500010912", "E", cae});
    ASSERT_EQ(qr.estado, 0) << qr.errores;
    const std::string url = entre(qr.salida, "url generada: ", "\n");
    // The image is decoded by an independent program. With --raw it prints the content without the
    // code type in front, followed by a line end, hence the "\n" in the comparison.
    const auto leido = korvent::proceso::ejecutar(
        "/usr/bin/zbarimg", {"--quiet", "--raw", (testkit::workDir() / "autorizada.png").string()});
    EXPECT_EQ(leido.salida, url + "\n");
    // The 3 skips "?p=" itself; what remains is the base64 text that is decoded through standard
    // input below.
    const std::string payload = url.substr(url.find("?p=") + 3);
    const auto json = korvent::proceso::ejecutar("/usr/bin/base64", {"-d"}, payload);
    // The closing brace in the search pins the CAE as the last field, and the lack of quotes shows
    // that it is written as a number.
    EXPECT_TRUE(contiene(json.salida, "\"codAut\": " + cae + "}")) << json.salida;
}

TEST(DriverQuillmar, FallasYRutasRechazadas)
{
    struct Caso
    {
        const char* nombre;
        std::string ini; ///< "" for no configuration file
        std::string pdf; ///< the loaded record's "pdf" ("-" to load nothing)
        std::vector<std::string> argumentos;
        int estado;
        std::string errores;
    };
    const std::string ini = "[FACTURA]\n[PDF]\n";
    // Status 1 marks a failure in the configuration, the options or the rendering, and status 3 a
    // request for COM registration or the local server. The status 3 cases have no configuration
    // file, so they also show that the answer does not depend on one.
    const Caso casos[] = {
        {"no rece.ini", "", "-", {"--ayuda"}, 1, "rece.ini"},
        {"lone percent", "[FACTURA]\n[PDF]\nIVA = 21%\n", "-", {"--ayuda"}, 1, "Error en el archivo de configuración"},
        {"no FACTURA", "[PDF]\n", "-", {"--ayuda"}, 1, "No section: 'FACTURA'"},
        {"entrada without value", ini, "-", {"--cargar", "--entrada"}, 1, "falta el valor de --entrada"},
        {"dbf without section", ini, "-", {"--prueba", "--grabar", "--dbf"}, 1, "no tiene la sección [DBF]"},
        {"record pdf leaves", ini, "../fuera.pdf", {}, 1, "Ruta rechazada"},
        {"record pdf absolute", ini, (testkit::testRoot() / "fuera.pdf").string(), {}, 1, "Ruta rechazada"},
        {"name part leaves",
         "[FACTURA]\narchivo = nombre_cliente\nsubdirectorio =\n[PDF]\n",
         "",
         {},
         1,
         "Ruta rechazada"},
        {"empty copies", "[FACTURA]\ncopias =\n[PDF]\n", "-", {"--prueba"}, 1, "ValueError"},
        {"register",
         "",
         "-",
         {"--prueba", "--register"},
         3,
         "COM no disponible (sólo Windows): Quillmar {54ADA5E9-D71A-4141-A417-288307D7E4FA}"},
        {"local server", "", "-", {"/Automate"}, 3, "COM no disponible (sólo Windows): Quillmar"},
    };
    for (const auto& c : casos) {
        // The folder is shared by all the cases, so the previous configuration has to go first;
        // otherwise a case meant to run without one would find it.
        fs::remove(testkit::workDir() / "rece.ini");
        if (!c.ini.empty())
            escribirIni(c.ini);
        std::vector<std::string> argumentos = c.argumentos;
        // An empty "pdf" is not the same as "-": the record is still loaded, but its target comes
        // from the naming rule. That is how the customer name "../../fuera" reaches the path in
        // the "name part leaves" case.
        if (c.pdf != "-") {
            entradaJson("entrada.json", [&c](Registro& r) {
                r.set("pdf", c.pdf);
                r.set("nombre_cliente", "../../fuera");
            });
            argumentos.insert(argumentos.end(), {"--cargar", "--json", "--entrada", "entrada.json"});
        }
        const auto r = correr("quillmar", argumentos);
        EXPECT_EQ(r.estado, c.estado) << c.nombre << "\n" << r.errores;
        EXPECT_TRUE(contiene(r.errores, c.errores)) << c.nombre << "\n" << r.errores;
        // With status 3 not even the encoding notice is printed, while the other failures come
        // after it.
        if (c.estado == 3) {
            EXPECT_EQ(r.salida, "") << c.nombre << ": nothing else runs";
        } else {
            EXPECT_TRUE(r.salida.starts_with("Encodign in ")) << c.nombre;
        }
        // Checking the message is not enough: a refused path must also leave no file outside the
        // working folder, nor one at the default place.
        EXPECT_FALSE(fs::exists(testkit::testRoot() / "fuera.pdf")) << c.nombre;
        EXPECT_FALSE(fs::exists(testkit::workDir() / kPdfDePrueba)) << c.nombre;
    }
}

TEST(DriverQuillmar, UnTipoDeComprobanteDesconocidoSeUsaComoTexto)
{
    escribirIni("[FACTURA]\narchivo = tipo,_,letra,numero\nsubdirectorio =\n[PDF]\nCUIT = 20267565393\n");
    // No type has the number 999, so "tipo" yields the number as text and "letra" adds nothing:
    // "999" + "_" + "" + "04000-12345678". A known type would put its letter before the number, as
    // in "A04000-12345678".
    entradaJson("entrada.json", [](Registro& r) { r.set("tipo_cbte", 999); });
    const auto r = correr("quillmar", {"--cargar", "--json", "--entrada", "entrada.json"});
    ASSERT_EQ(r.estado, 0) << r.errores;
    EXPECT_TRUE(fs::exists(testkit::workDir() / "999_04000-12345678.pdf"));
}

} // namespace
