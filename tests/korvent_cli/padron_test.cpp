// The registry driver against the loopback registry: download and processing, the local lookup,
// the parameter tables, the CSV batch, the online lookups and the certificate, and how it fails.
#include "corridas.h"

#include "fakes/fakeupdate.h"
#include "korvent/padron/padron.h"
#include "korvent/utils/texto.h"
#include "testkit/workdir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

using namespace corridas;
using fakes::Contribuyente;
using fakes::FakePadron;

// Its Ñ follows the encodings: escribirPadron writes it in the registry's single-byte form, the
// console lookup must give back "PEÑA", and the CSV batch must give "PENA". The unset monotributo
// activity is expected back as "00".
const Contribuyente kFerreteria = {.nro_doc = "20111111112",
                                   .denominacion = "FERRETERIA PEÑA",
                                   .imp_ganancias = "AC",
                                   .imp_iva = "AC",
                                   .monotributo = "NI",
                                   .integrante_soc = "N",
                                   .empleador = "S"};
// Only the "B" in monotributo is set, and with no category stored for it the local lookup must
// answer "Categoria IVA: 6". The batch test leaves this taxpayer out of its registry on purpose,
// to get a miss.
const Contribuyente kKiosco = {.nro_doc = "27222222223", .denominacion = "KIOSCO LUNA", .monotributo = "B"};

/// The registry file "padron.txt" in the working folder (Windows-1252, as the authority's).
void escribirPadron(const std::vector<Contribuyente>& filas)
{
    std::string texto;
    // The conversion's result is dereferenced at once, so a row may hold only characters that
    // Latin-1 has.
    for (const auto& f : filas)
        texto += *korvent::utf8ALatin1(fakes::lineaPadron(f)) + "\r\n";
    testkit::writeFile(testkit::workDir() / "padron.txt", texto);
}

/// The local registry built from @p filas by the driver.
void construir(const std::vector<Contribuyente>& filas)
{
    // Needs a live EntornoPadron, which keeps "padron.db" in the working folder, and a database
    // without tables: this run passes no --borrar, and building over existing tables fails.
    escribirPadron(filas);
    const auto r = correr("padron", {"--procesar"});
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_EQ(r.estado, 0) << r.errores;
}

// The lines of a run from the first one equal to @p primera (the whole line, not a part) to the
// end; empty when no line matches. It lets a test skip output of varying length before a known
// point.
std::vector<std::string> lineasDesde(const std::string& salida, const std::string& primera)
{
    const auto l = lineas(salida);
    const auto it = std::find(l.begin(), l.end(), primera);
    return {it, l.end()};
}

TEST(DriverPadron, DescargaYProcesamiento)
{
    EntornoPadron e;
    std::vector<Contribuyente> filas;
    // The bound is inclusive: 10001 rows, numbered 20000000000 to 20000010000. The last index is
    // 10000, which the progress line "10000" expected below needs; one row fewer would end at
    // 9999.
    for (int i = 0; i <= 10000; ++i)
        filas.push_back({.nro_doc = std::to_string(20000000000LL + i), .denominacion = "CONTRIBUYENTE"});
    std::string texto;
    for (const auto& f : filas)
        texto += fakes::lineaPadron(f) + "\r\n";
    // Dated an hour ago, so the publication is older than both runs and the second one can be told
    // that nothing changed.
    e.padron.publicarPadron(fakes::makeZip({{.name = "padron.txt", .data = texto}}), std::time(nullptr) - 3600);

    // Downloads, builds, then still looks up element 1, "--descargar": a miss, two empty lines.
    const auto r = correr("padron", {"--descargar", "--procesar"});
    ASSERT_EQ(r.estado, 0) << r.errores;
    const auto l = lineas(r.salida);
    // "Encodign" is how the driver spells its first line. That line opens every run, so the checks
    // in these tests count the useful lines from index 1.
    EXPECT_TRUE(l.front().starts_with("Encodign in ")) << r.salida;
    EXPECT_EQ(l[1], "Abriendo URL " + e.padron.archivoUrl() + " ...");
    EXPECT_TRUE(contiene(r.salida, "\ndescomprimiendo padron.txt\n")) << r.salida;
    EXPECT_EQ(lineasDesde(r.salida, "0"), (std::vector<std::string>{"0", "10000", "", ""}));
    EXPECT_EQ(testkit::readFile(testkit::workDir() / "padron.txt"), texto);

    // Unchanged since: 304, nothing written, the run goes on.
    e.padron.server().clearRequests();
    const auto otra = correr("padron", {"--descargar", "--trace"});
    ASSERT_EQ(otra.estado, 0) << otra.errores;
    EXPECT_TRUE(contiene(otra.salida, "\nNo modificado desde ")) << otra.salida;
    // The earlier requests were cleared, so the single one left is the second run's conditional
    // download. ASSERT, because the next line indexes it.
    ASSERT_EQ(e.padron.server().requests().size(), 1u);
    EXPECT_FALSE(e.padron.server().requests()[0].header("If-Modified-Since").empty());
    EXPECT_TRUE(lineas(otra.salida).back().starts_with("tiempo ")) << otra.salida;

    // The tables exist: building again without --borrar fails, and the registry stays.
    const auto de_nuevo = correr("padron", {"20000000007", "--procesar"});
    EXPECT_EQ(de_nuevo.estado, 1);
    EXPECT_TRUE(contiene(de_nuevo.errores, "ya está procesado: para reemplazarlo use --procesar --borrar"))
        << de_nuevo.errores;
    // A fresh process finds row 7 of the first build, which shows that the refused rebuild did not
    // empty the tables.
    EXPECT_EQ(lineas(correr("padron", {"20000000007"}).salida)[1], "Denominacion: CONTRIBUYENTE");
}

TEST(DriverPadron, ConsultaLocalYReconstruccion)
{
    EntornoPadron e;
    construir({kFerreteria, kKiosco});
    {
        // Points this process's registry object at the folder where the driver keeps its database,
        // so what Guardar stores is what the driver reads. The enclosing block destroys the object
        // before the driver starts.
        korvent::padron::PadronAFIP::InstallDir = testkit::workDir().string();
        korvent::padron::PadronAFIP registro;
        // The file has no address or category to offer, so they are stored here: the 1 must come
        // back as "Categoria IVA: 1" and the street as the last line before the elapsed time.
        ASSERT_TRUE(registro.Guardar(80, "20111111112", "FERRETERIA PEÑA", 1, "Av. Siempreviva 742", ""));
    }
    const auto r = correr("padron", {"20111111112", "--trace"});
    ASSERT_EQ(r.estado, 0) << r.errores;
    const auto l = lineas(r.salida);
    // Eleven lines: the opening one, nine of data and the elapsed time. The size is asserted first
    // because the comparison below cuts off both ends, whose text varies.
    ASSERT_EQ(l.size(), 11u) << r.salida;
    EXPECT_EQ(std::vector<std::string>(l.begin() + 1, l.end() - 1),
              (std::vector<std::string>{"Denominacion: FERRETERIA PEÑA", "IVA: AC", "Ganancias: AC", "Monotributo: NI",
                                        "Integrante Soc.: N", "Empleador S", "Actividad Monotributo: 00",
                                        "Categoria IVA: 1", "Av. Siempreviva 742"}));
    // The prefix includes "0.", so a run that reports 1 or more fails here.
    EXPECT_TRUE(l.back().starts_with("tiempo 0.")) << "the elapsed time closes the output";

    const auto monotributo = lineas(correr("padron", {"27222222223"}).salida);
    EXPECT_EQ(monotributo[1], "Denominacion: KIOSCO LUNA");
    EXPECT_EQ(monotributo[8], "Categoria IVA: 6");
    // The opening line and eight of data; a stored address would have added a tenth.
    EXPECT_EQ(monotributo.size(), 9u) << "no address stored";

    // A rebuild with --borrar replaces the registry, and the same run's lookup reads the new one.
    escribirPadron({{.nro_doc = "20111111112", .denominacion = "FERRETERIA NUEVA"}});
    const auto nueva = correr("padron", {"20111111112", "--procesar", "--borrar"});
    ASSERT_EQ(nueva.estado, 0) << nueva.errores;
    EXPECT_TRUE(contiene(nueva.salida, "\nDenominacion: FERRETERIA NUEVA\n")) << nueva.salida;
    const auto ya_no = correr("padron", {"27222222223"});
    // The opening line is compared with itself, so what is really checked is that exactly two
    // empty lines follow it: the kiosk was not in the new file and is gone.
    EXPECT_EQ(lineas(ya_no.salida), (std::vector<std::string>{lineas(ya_no.salida)[0], "", ""}));
}

TEST(DriverPadron, TablasDeParametros)
{
    EntornoPadron e;
    construir({kFerreteria});
    // 32 is sent before 30 and expected after it, so the driver has to sort the rows.
    e.padron.parametros("impuestos", FakePadron::exito(R"([{"idImpuesto":32,"descImpuesto":"IVA EXENTO"},)"
                                                       R"({"idImpuesto":30,"descImpuesto":"IVA"}])"));
    // One refused table must not stop the rest: its heading is followed by an empty line, the next
    // table is printed and the run still ends with 0.
    e.padron.parametros("categoriasMonotributo", FakePadron::rechazo("Servicio no disponible"));
    // Each description is the table's own name, so a table printed under another's heading would
    // show. The keys "idX" and "descX" differ from "idImpuesto" and "descImpuesto" above: the
    // driver may not depend on how they end.
    for (const char* tabla : {"conceptos", "actividades", "caracterizaciones", "categoriasAutonomo"})
        e.padron.parametros(tabla, FakePadron::exito(R"([{"idX":1,"descX":")" + std::string(tabla) + R"("}])"));
    const auto r = correr("padron", {"--parametros"});
    ASSERT_EQ(r.estado, 0) << r.errores;
    const auto l = lineas(r.salida);
    // The last two empty lines are not part of the tables: they are the missed lookup of the word
    // "--parametros" itself.
    EXPECT_EQ(std::vector<std::string>(l.begin() + 1, l.end()),
              (std::vector<std::string>{
                  "=== Impuestos ===", "||30||IVA||", "||32||IVA EXENTO||", "=== Conceptos ===", "||1||conceptos||",
                  "=== Actividades ===", "||1||actividades||", "=== Caracterizaciones ===", "||1||caracterizaciones||",
                  "=== Categorias Monotributo ===", "", "=== Categorias Autonomos ===", "||1||categoriasAutonomo||", "",
                  ""}));
}

// Shaped for the output checks: the comma in the name and the two taxes force quoted CSV cells,
// the missing postal code must print as "None", and province 1 must print as "BUENOS AIRES". From
// taxes 30 and 301 the tests expect IVA "S", monotributo "N" and empleador "S".
const std::string kPersona = R"({"idPersona":20111111112,"tipoPersona":"FISICA","tipoClave":"CUIT",)"
                             R"("numeroDocumento":"11111111","estadoClave":"ACTIVO","nombre":"PEÑA, JOSÉ",)"
                             R"("domicilioFiscal":{"direccion":"CALLE 1","localidad":"LANUS","idProvincia":1},)"
                             R"("impuestos":[30,301],"actividades":[475300]})";

TEST(DriverPadron, LoteCsv)
{
    EntornoPadron e;
    construir({kFerreteria});
    const std::string cabecera = "cuit,denominacion,estado,direccion,localidad,provincia,cod_postal,impuestos,"
                                 "actividades,imp_iva,monotributo,actividad_monotributo,empleador,imp_ganancias,"
                                 "integrante_soc\r\n";
    // Dashes dropped; a blank line, an empty first field, a blank or a dot in the number: skipped.
    testkit::writeFile(testkit::workDir() / "entrada.csv",
                       "CUIT,Nombre\n20-11111111-2,x\n\n,20111111112\n2011111 1112\n2011.1111112\n\"27222222223\",y\n");
    // Of the lines after the heading only two give a number. The second is not in the registry,
    // yet the run ends with 0: a local miss is no failure, unlike the failed online query below.
    const auto local = correr("padron", {"--csv"});
    ASSERT_EQ(local.estado, 0) << local.errores;
    const auto enLocal = lineas(local.salida);
    EXPECT_EQ(std::vector<std::string>(enLocal.begin() + 1, enLocal.end()),
              (std::vector<std::string>{"Consultando AFIP local... 20111111112 ok ",
                                        "Consultando AFIP local... 27222222223 error "}));
    // The missed number still gets a row, with cuit 0 and empty lists, so nothing of the taxpayer
    // before it is carried over.
    EXPECT_EQ(testkit::readFile(testkit::workDir() / "salida.csv"),
              cabecera + "20111111112,FERRETERIA PENA,,,,,,[],[],AC,NI,00,S,AC,N\r\n0,,,,,,,[],[],,,,,,\r\n");

    // Online: the list cell quoted, an absent value "None"; a transport failure keeps its reset row.
    e.padron.persona("20111111112", FakePadron::exito(kPersona));
    e.padron.persona("27222222223", testkit::Reply{.reset = true});
    // --csv wins over the other options: the output may hold only the opening line and one line
    // per number, with nothing from --reconex or --constancia.
    const auto online = correr("padron", {"--csv", "--online", "--reconex", "--constancia"});
    EXPECT_EQ(online.estado, 1);
    EXPECT_TRUE(contiene(online.errores, "1 consulta falló")) << online.errores;
    const auto l = lineas(online.salida);
    ASSERT_EQ(l.size(), 3u) << online.salida;
    EXPECT_EQ(l[1], "Consultando AFIP online... 20111111112 ok ");
    EXPECT_TRUE(l[2].starts_with("Consultando AFIP online... 27222222223 error ")) << l[2];
    // Only asks for some text after "error ", since the wording of a transport failure is not
    // fixed here.
    EXPECT_GT(l[2].size(), std::string("Consultando AFIP online... 27222222223 error ").size());
    // "[30, 301]" is quoted for its comma, while "[475300]" has none and stays bare. The row that
    // worked is kept although the run ends with 1.
    EXPECT_EQ(testkit::readFile(testkit::workDir() / "salida.csv"),
              cabecera
                  + "20111111112,\"PENA, JOSE\",ACTIVO,CALLE 1,LANUS,BUENOS AIRES,None,\"[30, 301]\",[475300],S,N,,S,,"
                    "\r\n0,,,,,,,[],[],,,,,,\r\n");
}

TEST(DriverPadron, ConsultaEnLinea)
{
    EntornoPadron e;
    e.padron.persona("20111111112", FakePadron::exito(kPersona));
    const auto r = correr("padron", {"20-11111111-2", "--online"});
    ASSERT_EQ(r.estado, 0) << r.errores;
    const auto l = lineas(r.salida);
    // The console keeps the accents that the CSV drops. Trailing spaces, as in "ok " and "MT N ",
    // are part of the comparison.
    EXPECT_EQ(
        std::vector<std::string>(l.begin() + 1, l.end()),
        (std::vector<std::string>{"Consultando AFIP online... ok ", "Denominacion: PEÑA, JOSÉ", "CUIT: 20111111112",
                                  "Tipo: FISICA 80 11111111", "Estado: ACTIVO", "Direccion: CALLE 1",
                                  "Localidad: LANUS", "Provincia: BUENOS AIRES", "Codigo Postal: None",
                                  "Impuestos: [30, 301]", "Actividades: [475300]", "IVA S", "MT N ", "Empleador S"}));

    // The service's refusal is an error, not "ok".
    e.padron.persona("27222222223", FakePadron::rechazo("No existe persona con ese Id"));
    const auto rechazo = correr("padron", {"27222222223", "--online", "--constancia"});
    EXPECT_EQ(rechazo.estado, 1);
    EXPECT_EQ(lineas(rechazo.salida)[1], "Consultando AFIP online... error No existe persona con ese Id");
    EXPECT_TRUE(contiene(rechazo.errores, "No existe persona con ese Id")) << rechazo.errores;
    // The certificate was asked for too, but a refused lookup must end the run before that
    // request.
    EXPECT_EQ(e.padron.server().count("/sr-padron/v1/constancia/27222222223"), 0u);
}

TEST(DriverPadron, Constancia)
{
    EntornoPadron e;
    // Must exist before the driver runs, so that its scripts are found on PATH instead of the
    // desktop's real opener and printer.
    Abridor abridor;
    const std::string pdf = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n1 0 obj\n<<>>\nendobj\n%%EOF\n";
    e.padron.constancia("20111111112", testkit::Reply{.status = 200, .body = pdf, .contentType = "application/pdf"});
    const auto r = correr("padron", {"20111111112", "constancia.pdf", "--constancia", "--mostrar", "--imprimir"});
    ASSERT_EQ(r.estado, 0) << r.errores;
    EXPECT_EQ(lineas(r.salida)[1], "Descargando constancia AFIP online... 20111111112 constancia.pdf");
    EXPECT_EQ(lineas(r.salida)[2], "ok ");
    EXPECT_EQ(testkit::readFile(testkit::workDir() / "constancia.pdf"), pdf);
    // With both --mostrar and --imprimir only the printer is called, once, and with the absolute
    // path although the argument was relative.
    EXPECT_EQ(abridor.llamadas(),
              (std::vector<std::string>{"lp -- " + (testkit::workDir() / "constancia.pdf").string()}));

    // A refused download opens nothing, not even the file an earlier run left.
    e.padron.constancia("27222222223", FakePadron::rechazo("La clave no registra constancia"));
    const auto rechazo = correr("padron", {"27222222223", "constancia.pdf", "--constancia", "--mostrar"});
    EXPECT_EQ(rechazo.estado, 1);
    EXPECT_EQ(lineas(rechazo.salida)[2], "error La clave no registra constancia");
    EXPECT_TRUE(contiene(rechazo.errores, "La clave no registra constancia")) << rechazo.errores;
    // Still the one call of the first run.
    EXPECT_EQ(abridor.llamadas().size(), 1u);
    EXPECT_EQ(testkit::readFile(testkit::workDir() / "constancia.pdf"), pdf);
}

TEST(DriverPadron, Reconexion)
{
    EntornoPadron e;
    // The run below gets no number; this is the one the driver asks for by itself.
    e.padron.persona("20000000001", FakePadron::exito(kPersona));
    const auto r = correr("padron", {"--reconex"});
    ASSERT_EQ(r.estado, 0) << r.errores;
    const auto l = lineas(r.salida);
    // The opening line and one line for each of 10000 queries.
    ASSERT_EQ(l.size(), 10001u);
    for (std::size_t i = 1; i < l.size(); ++i) {
        const auto punto = l[i].find('.');
        // Four characters must follow the first point: in "0.0123" the point is at 1 and the size
        // is 6, and 6 - 1 is 5.
        ASSERT_TRUE(punto != std::string::npos && l[i].size() - punto == 5) << l[i];
    }
    // Every query has to reach the service; an answer reused from an earlier one would lower the
    // count.
    EXPECT_EQ(e.padron.server().count("/sr-padron/v2/persona/20000000001"), 10000u);
}

// One bad command line and how it must end: 1 for a run that fails, 3 for the COM options.
struct Mala
{
    const char* nombre;
    std::vector<std::string> argumentos;
    int estado;
    std::string errores; ///< a part of the standard error
};

TEST(DriverPadron, ArgumentosMalosYFallas)
{
    const Mala casos[] = {
        {"no entrada.csv", {"--csv"}, 1, "entrada.csv"},
        {"online without a number", {"--online"}, 1, "CUIT inválido"},
        {"letters online", {"20-1111111x-2", "--online"}, 1, "CUIT inválido"},
        {"certificate without its file", {"20111111112", "--constancia"}, 1, "falta el archivo"},
        {"unbuilt database", {}, 1, "no está procesado: descárguelo y procéselo con padron --descargar --procesar"},
        {"register", {"--register", "--descargar"}, 3, "COM no disponible (sólo Windows): PadronAFIP {FA58185A-"},
        {"unregister", {"--unregister"}, 3, "COM no disponible (sólo Windows): PadronAFIP"},
    };
    for (const auto& c : casos) {
        EntornoPadron e;
        fs::remove(testkit::workDir() / "padron.db");
        // A mark left by an "earlier run": a failing batch must not touch the previous output.
        testkit::writeFile(testkit::workDir() / "salida.csv", "anterior");
        const auto r = correr("padron", c.argumentos);
        EXPECT_EQ(r.estado, c.estado) << c.nombre << "\n" << r.errores;
        EXPECT_TRUE(contiene(r.errores, c.errores)) << c.nombre << "\n" << r.errores;
        EXPECT_TRUE(r.salida.starts_with("Encodign in ")) << c.nombre;
        EXPECT_TRUE(e.padron.server().requests().empty()) << c.nombre << ": nothing is asked of the registry";
        EXPECT_EQ(testkit::readFile(testkit::workDir() / "salida.csv"), "anterior") << c.nombre;
        // The COM options end the run right after its first line, before a database file is
        // created, and --register does so even with --descargar beside it.
        if (c.estado == 3) {
            EXPECT_EQ(lineas(r.salida).size(), 1u) << c.nombre;
            EXPECT_FALSE(fs::exists(testkit::workDir() / "padron.db")) << c.nombre;
        }
    }
    // "/Automate" selects nothing here: the run goes on, and looks that word up (no number, a miss).
    EntornoPadron e;
    const auto r = correr("padron", {"/Automate"});
    EXPECT_EQ(r.estado, 0) << r.errores;
    // The first line break ends the opening line; the other two are the empty lines of a miss.
    EXPECT_EQ(r.salida.substr(r.salida.find('\n')), "\n\n\n");
}

} // namespace
