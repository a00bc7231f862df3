// The invoice-service driver against the loopback tax authority: status check, test invoices and
// their variants as sent, batches, advance codes, reprocessing and queries, tables, and the CAEA
// options.
#include "corridas.h"

#include "korvent/soap/soapclient.h"
#include "testkit/workdir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

using namespace corridas;

// Shared by the authorisation answer and the registered copy, so that the comparison of
// observation codes after a query has the same 10017 on both sides.
const std::string kObs10017 = "<Obs><Code>10017</Code><Msg>Factura individual, DocTipo: 80, DocNro 30500010912 no se "
                              "encuentra registrado en los padrones de AFIP.</Msg></Obs>";

// One FECAEDetResponse of the test invoice (type 3 note: concept 3, document 80) number @p nro.
std::string detalle(long nro, const std::string& resultado, const std::string& cae, const std::string& obs)
{
    // The conditional parts are in parentheses because + binds tighter than ?:, which would
    // otherwise take the whole text so far as its condition.
    return "<FECAEDetResponse><Concepto>3</Concepto><DocTipo>80</DocTipo><DocNro>30500010912</DocNro><CbteDesde>"
           + std::to_string(nro) + "</CbteDesde><CbteHasta>" + std::to_string(nro) + "</CbteHasta><CbteFch>" + hoy()
           + "</CbteFch><Resultado>" + resultado + "</Resultado>"
           + (obs.empty() ? "" : "<Observaciones>" + obs + "</Observaciones>")
           + (cae.empty() ? "<CAE /><CAEFchVto />" : "<CAE>" + cae + "</CAE><CAEFchVto>20991231</CAEFchVto>")
           + "</FECAEDetResponse>";
}

// The record count comes from the list, while resultado sets the header's result alone: a batch
// can carry A there and still hold a rejected detail, as VariasFacturasEnUnPedido does.
std::string respuestaCae(const std::vector<std::string>& detalles, const std::string& resultado = "A")
{
    std::string out = "<FeCabResp><Cuit>20267565393</Cuit><PtoVta>3</PtoVta><CbteTipo>3</CbteTipo><FchProceso>" + hoy()
                      + "103000</FchProceso><CantReg>" + std::to_string(detalles.size()) + "</CantReg><Resultado>"
                      + resultado + "</Resultado><Reproceso>N</Reproceso></FeCabResp><FeDetResp>";
    for (const auto& d : detalles)
        out += d;
    return out + "</FeDetResp>";
}

// The service's copy of the test invoice number 1, registered under @p cae.
std::string registrada(const std::string& cae, const std::string& impTotal = "222")
{
    const std::string f = hoy();
    return "<ResultGet><Concepto>3</Concepto><DocTipo>80</DocTipo><DocNro>30500010912</DocNro><CbteDesde>1</CbteDesde>"
           "<CbteHasta>1</CbteHasta><CbteFch>"
           + f + "</CbteFch><ImpTotal>" + impTotal
           + "</ImpTotal><ImpTotConc>0</ImpTotConc><ImpNeto>200</ImpNeto><ImpOpEx>0</ImpOpEx><ImpTrib>1</ImpTrib>"
             "<ImpIVA>21</ImpIVA><FchServDesde>"
           + f + "</FchServDesde><FchServHasta>" + f + "</FchServHasta><FchVtoPago>" + f
           + "</FchVtoPago><MonId>PES</MonId><MonCotiz>1</MonCotiz><CondicionIVAReceptorId>1</CondicionIVAReceptorId>"
             "<CbtesAsoc><CbteAsoc><Tipo>3</Tipo><PtoVta>3"
             "</PtoVta><Nro>1</Nro><Cuit>20267565393</Cuit><CbteFch>"
           + f
           + "</CbteFch></CbteAsoc></CbtesAsoc><Tributos><Tributo><Id>99</Id><Desc>Impuesto Municipal Matanza</Desc>"
             "<BaseImp>0</BaseImp><Alic>0</Alic><Importe>1</Importe></Tributo></Tributos><Iva><AlicIva><Id>3</Id>"
             "<BaseImp>100</BaseImp><Importe>0</Importe></AlicIva><AlicIva><Id>5</Id><BaseImp>100</BaseImp><Importe>21"
             "</Importe></AlicIva></Iva><Resultado>A</Resultado><CodAutorizacion>"
           + cae + "</CodAutorizacion><EmisionTipo>CAE</EmisionTipo><FchVto>20991231</FchVto><FchProceso>" + f
           + "103000</FchProceso><Observaciones>" + kObs10017
           + "</Observaciones><PtoVta>3</PtoVta><CbteTipo>3</CbteTipo></ResultGet>";
}

// The lines of @p salida from the first one equal to @p desde on.
std::vector<std::string> desde(const std::string& salida, const std::string& primera)
{
    const auto l = lineas(salida);
    // A whole line must match, and the first match counts, which matters where the driver prints
    // the same line again later. With no match the result is empty, so callers check the size
    // before using an index.
    const auto it = std::find(l.begin(), l.end(), primera);
    return {it, l.end()};
}

TEST(DriverWsfev1, DummyNoIngresaYTerminaAhi)
{
    Entorno e;
    // The COM words select nothing in this driver.
    const auto r = correr("wsfev1", {"--register", "--dummy", "--prueba"});
    ASSERT_EQ(r.estado, 0) << r.errores;
    EXPECT_TRUE(r.salida.starts_with("FEDummy(")) << r.salida;
    const auto l = lineas(r.salida);
    // The status lines close the output; the checks after them show that --prueba, given on the
    // same command line, led to no login and no invoice.
    EXPECT_EQ(std::vector<std::string>(l.end() - 3, l.end()),
              (std::vector<std::string>{"AppServerStatus OK", "DbServerStatus OK", "AuthServerStatus OK"}));
    EXPECT_TRUE(e.afip.pedidos("loginCms").empty());
    EXPECT_TRUE(e.afip.pedidos("FECAESolicitar").empty());
}

TEST(DriverWsfev1, ProduccionSoloConProd)
{
    Entorno e;
    // A second service for production. Its AppServer answers PROD where the other says OK, so the
    // printed status tells which of them was asked.
    fakes::FakeAfip produccion;
    produccion.responder("FEDummy", "<AppServer>PROD</AppServer><DbServer>OK</DbServer><AuthServer>OK</AuthServer>");
    ::setenv("KORVENT_WSFEV1_WSDL_PROD", produccion.wsfeWsdl().c_str(), 1);
    // The production address is already in the environment here, yet without --prod the run must
    // go to the test service.
    const auto homologacion = correr("wsfev1", {"--dummy"});
    EXPECT_TRUE(contiene(homologacion.salida, "AppServerStatus OK\n")) << homologacion.salida;
    const auto r = correr("wsfev1", {"--dummy", "--prod"});
    ASSERT_EQ(r.estado, 0) << r.errores;
    EXPECT_TRUE(contiene(r.salida, "AppServerStatus PROD\n")) << r.salida;
    EXPECT_EQ(produccion.pedidos("FEDummy").size(), 1u);
    EXPECT_EQ(e.afip.pedidos("FEDummy").size(), 1u);
}

// One set of options and the invoice expected in the request. The checks differ in strictness: the
// associated voucher and the optional ids must match exactly, while fragmentos just have to occur
// somewhere in the detail.
struct Variante
{
    std::vector<std::string> opciones;
    std::string cbteTipo;
    std::string concepto;
    std::string docTipo;
    // Also tells when the dates must be absent: the test compares the flag with what it finds, so
    // false demands that none is sent. In the table it goes with concept 3.
    bool fechasDeServicio;
    std::string cbteAsoc; ///< inner XML of CbtesAsoc, "" for none
    std::vector<std::string> opcionales;
    std::vector<std::string> fragmentos; ///< further parts of the request
    std::string condicion = "1";         ///< the receiver's VAT condition: 1 for letter A, 5 otherwise
};

TEST(DriverWsfev1, LaFacturaDePruebaYSusVariantesComoSeEnvian)
{
    const std::string f = hoy();
    const std::string asoc3 = "<CbteAsoc><Tipo>3</Tipo><PtoVta>3</PtoVta><Nro>1</Nro><Cuit>20267565393</Cuit><CbteFch>"
                              + f + "</CbteFch></CbteAsoc>";
    // The two shares add up to 100: 99.99 + 0.01.
    const std::string compradores =
        "<Compradores><Comprador><DocTipo>80</DocTipo><DocNro>30500010912</DocNro>"
        "<Porcentaje>99.99</Porcentaje></Comprador><Comprador><DocTipo>80</DocTipo>"
        "<DocNro>30999032083</DocNro><Porcentaje>0.01</Porcentaje></Comprador></Compradores>";
    // --usados turns the invoice into type 49 for document type 30 with VAT condition 5 and no
    // associated voucher. With --fce it keeps type 49 and adds 2101 and 2102 but not 22; alone
    // with --prueba, --fce gives type 203 tied to a 201. Options stand before and after --prueba
    // to show that their place does not matter.
    const Variante variantes[] = {
        {{"--prueba"},
         "3",
         "3",
         "80",
         true,
         asoc3,
         {},
         {"<ImpTotal>222.00</ImpTotal><ImpTotConc>0.00</ImpTotConc><ImpNeto>200.00</ImpNeto><ImpOpEx>0.00</ImpOpEx>"
          "<ImpTrib>1.00</ImpTrib><ImpIVA>21.00</ImpIVA>",
          "<MonId>PES</MonId><MonCotiz>1.000</MonCotiz>",
          "<Tributos><Tributo><Id>99</Id><Desc>Impuesto Municipal Matanza</Desc><Importe>1</Importe></Tributo>"
          "</Tributos><Iva><AlicIva><Id>3</Id><BaseImp>100</BaseImp><Importe>0</Importe></AlicIva><AlicIva><Id>5</Id>"
          "<BaseImp>100</BaseImp><Importe>21</Importe></AlicIva></Iva>"}},
        {{"--prueba", "--usados", "--fce"}, "49", "1", "30", false, "", {"91", "92", "93", "2101", "2102"}, {}, "5"},
        {{"--fce", "--prueba"},
         "203",
         "1",
         "80",
         false,
         "<CbteAsoc><Tipo>201</Tipo><PtoVta>3</PtoVta><Nro>1</Nro><Cuit>20267565393</Cuit><CbteFch>" + f
             + "</CbteFch></CbteAsoc>",
         {"2101", "2102", "22"},
         {}},
        {{"--prueba", "--rg4109"}, "3", "1", "80", false, asoc3, {}, {compradores}},
        {{"--rg4109", "--usados", "--prueba"}, "49", "1", "30", false, "", {"91", "92", "93"}, {compradores}, "5"},
        {{"--prueba", "--rg5259", "--rg4540", "--rg4004", "--rg3668", "--proyectos"},
         "3",
         "3",
         "80",
         true,
         asoc3,
         {"2", "5", "61", "62", "7", "17", "1801", "1802"},
         {"<PeriodoAsoc><FchDesde>20200101</FchDesde><FchHasta>20200131</FchHasta></PeriodoAsoc>",
          "<Actividades><Actividad><Id>960990</Id></Actividad></Actividades>"}},
    };
    for (const auto& v : variantes) {
        // A new service for each variant, so the request count below starts from nothing and the
        // invoice number is 1 again.
        Entorno e;
        const std::string nombre = v.opciones[0] + " " + (v.opciones.size() > 1 ? v.opciones[1] : "");
        const auto r = correr("wsfev1", v.opciones);
        ASSERT_EQ(r.estado, 0) << nombre << "\n" << r.errores;
        EXPECT_TRUE(contiene(r.salida, "FECAESolicitar(")) << nombre << ": the operation's description";
        const auto pedidos = e.afip.pedidos("FECAESolicitar");
        ASSERT_EQ(pedidos.size(), 1u) << nombre;
        const std::string& p = pedidos[0].cuerpo;
        // Equality on the text between the tags fixes the number, order and content of the
        // header's elements.
        EXPECT_EQ(entre(p, "<FeCabReq>", "</FeCabReq>"),
                  "<CantReg>1</CantReg><PtoVta>3</PtoVta><CbteTipo>" + v.cbteTipo + "</CbteTipo>")
            << nombre;
        const std::string det = entre(p, "<FECAEDetRequest>", "</FECAEDetRequest>");
        // The order of the elements counts as much as their values, which is why one long prefix
        // is compared.
        EXPECT_TRUE(det.starts_with("<Concepto>" + v.concepto + "</Concepto><DocTipo>" + v.docTipo
                                    + "</DocTipo><DocNro>30500010912</DocNro><CbteDesde>1</CbteDesde><CbteHasta>1"
                                      "</CbteHasta><CbteFch>"
                                    + f + "</CbteFch>"))
            << nombre << "\n"
            << det;
        // Both sides are booleans, so the line covers presence and absence. The shorter search
        // after it catches a case where the block is there in another shape, which this comparison
        // alone would take for absent.
        EXPECT_EQ(contiene(det, "<FchServDesde>" + f + "</FchServDesde><FchServHasta>" + f + "</FchServHasta>"
                                    + "<FchVtoPago>" + f + "</FchVtoPago>"),
                  v.fechasDeServicio)
            << nombre;
        EXPECT_EQ(contiene(det, "FchServDesde"), v.fechasDeServicio) << nombre;
        EXPECT_EQ(entre(det, "<CbtesAsoc>", "</CbtesAsoc>"), v.cbteAsoc) << nombre;
        // Restricted to the optional data first, because taxes, VAT rates and activities have Id
        // elements of their own.
        EXPECT_EQ(todos(entre(det, "<Opcionales>", "</Opcionales>"), "Id"), v.opcionales) << nombre;
        for (const auto& parte : v.fragmentos)
            EXPECT_TRUE(contiene(det, parte)) << nombre << "\n" << parte << "\n" << det;
        EXPECT_TRUE(contiene(det, "<MonCotiz>1.000</MonCotiz><CondicionIVAReceptorId>" + v.condicion
                                      + "</CondicionIVAReceptorId>"))
            << nombre << "\n"
            << det;
        EXPECT_FALSE(contiene(det, "<CAEA>")) << nombre;
    }
}

TEST(DriverWsfev1, ElNumeroEsElUltimoMasUno)
{
    // The service's answer about the last number, and the number the next invoice must carry as
    // both first and last: 41 gives 42, 0 gives 1, and an answer with errors alone is taken like 0
    // and gives 1 too.
    struct Caso
    {
        const char* nombre;
        std::string ultimo; ///< FECompUltimoAutorizadoResult
        std::string desde;
    } casos[] = {
        {"last 41", "<PtoVta>3</PtoVta><CbteTipo>3</CbteTipo><CbteNro>41</CbteNro>", "42"},
        {"none yet", "<PtoVta>3</PtoVta><CbteTipo>3</CbteTipo><CbteNro>0</CbteNro>", "1"},
        {"no number (errors only)", fakes::FakeAfip::soloErrores({{602, "Sin resultados"}}), "1"},
    };
    for (const auto& c : casos) {
        Entorno e;
        e.afip.responder("FECompUltimoAutorizado", c.ultimo);
        const auto r = correr("wsfev1", {"--prueba"});
        ASSERT_EQ(r.estado, 0) << c.nombre << "\n" << r.errores;
        const auto ultimo = e.afip.pedidos("FECompUltimoAutorizado").at(0).cuerpo;
        EXPECT_TRUE(contiene(ultimo, "<PtoVta>3</PtoVta><CbteTipo>3</CbteTipo>")) << ultimo;
        const auto p = e.afip.pedidos("FECAESolicitar").at(0).cuerpo;
        EXPECT_TRUE(contiene(p, "<CbteDesde>" + c.desde + "</CbteDesde><CbteHasta>" + c.desde + "</CbteHasta>"))
            << c.nombre;
    }
}

TEST(DriverWsfev1, VariasFacturasEnUnPedido)
{
    Entorno e;
    e.afip.responder("FECompTotXRequest", "<RegXReq>3</RegXReq>");
    // Two approved vouchers and a rejected one under a header that says A, so the results printed
    // must come from the details and not from the header.
    e.afip.responder("FECAESolicitar",
                     respuestaCae({detalle(1, "A", "70000000000001", ""), detalle(2, "A", "70000000000002", ""),
                                   detalle(3, "R", "", kObs10017)}));
    const auto r = correr("wsfev1", {"--prueba", "--multiple"});
    ASSERT_EQ(r.estado, 0) << r.errores;
    const auto p = e.afip.pedidos("FECAESolicitar").at(0).cuerpo;
    EXPECT_TRUE(contiene(p, "<FeCabReq><CantReg>3</CantReg>")) << p;
    EXPECT_EQ(todos(p, "CbteDesde"), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(todos(p, "Tributo").size(), 3u) << "every invoice has the same child records";
    // Values the service left empty still print their label, as in 'CAE ' and 'Vencimiento ' of
    // the rejected invoice. Its observations line is left off the list because it holds the
    // service's long text, and a separate check covers its beginning.
    const std::vector<std::string> esperadas = {
        "Cantidad de comprobantes procesados: 3",
        "Analizando respuesta para factura indice:  0",
        "Nro. Cbte. desde-hasta 1 1",
        "Resultado A",
        "Reproceso ",
        "CAE 70000000000001",
        "Vencimiento 20991231",
        "Observaciones ",
        "Analizando respuesta para factura indice:  1",
        "Nro. Cbte. desde-hasta 2 2",
        "Resultado A",
        "Reproceso ",
        "CAE 70000000000002",
        "Vencimiento 20991231",
        "Observaciones ",
        "Analizando respuesta para factura indice:  2",
        "Nro. Cbte. desde-hasta 3 3",
        "Resultado R",
        "Reproceso ",
        "CAE ",
        "Vencimiento ",
    };
    auto obtenidas = desde(r.salida, esperadas[0]);
    ASSERT_GE(obtenidas.size(), esperadas.size()) << r.salida;
    // Cuts off what follows the expected part. The size check has to come first: resize would fill
    // a short list with empty strings and blur which lines were missing.
    obtenidas.resize(esperadas.size());
    EXPECT_EQ(obtenidas, esperadas) << r.salida;
    EXPECT_TRUE(contiene(r.salida, "Observaciones 10017: Factura individual")) << r.salida;
}

TEST(DriverWsfev1, CaeaDeLaQuincenaEnCurso)
{
    Entorno e;
    e.afip.responder("FECAEAConsultar", "<ResultGet><CAEA>31234567890123</CAEA><Periodo>" + hoy("%Y%m")
                                            + "</Periodo><Orden>1</Orden><FchVigDesde>20261201</FchVigDesde>"
                                              "<FchVigHasta>20261215</FchVigHasta><FchTopeInf>20261223</FchTopeInf>"
                                              "<FchProceso>20261127</FchProceso></ResultGet>");
    const auto r = correr("wsfev1", {"--prueba", "--caea"});
    ASSERT_EQ(r.estado, 0) << r.errores;
    // stoi reads base ten, so the days 08 and 09 come out as 8 and 9.
    const int orden = std::stoi(hoy("%d")) < 15 ? 1 : 2;
    const auto consulta = e.afip.pedidos("FECAEAConsultar").at(0).cuerpo;
    EXPECT_TRUE(
        contiene(consulta, "<Periodo>" + hoy("%Y%m") + "</Periodo><Orden>" + std::to_string(orden) + "</Orden>"))
        << consulta;
    EXPECT_TRUE(e.afip.pedidos("FECAESolicitar").empty()) << "reported, not authorised";
    const auto informe = e.afip.pedidos("FECAEARegInformativo").at(0).cuerpo;
    EXPECT_TRUE(contiene(informe, "<CAEA>31234567890123</CAEA>")) << informe;
    // Fourteen digits: eight for the date and six for the time. The time cannot be known here, so
    // the content is compared for the date alone.
    const std::string generada = entre(informe, "<CbteFchHsGen>", "</CbteFchHsGen>");
    EXPECT_EQ(generada.size(), 14u) << informe;
    EXPECT_TRUE(generada.starts_with(hoy())) << generada;
}

TEST(DriverWsfev1, ReprocesoConsultaYArchivosDeDepuracion)
{
    Entorno e;
    const std::string aprobada = respuestaCae({detalle(1, "A", "70000000000001", kObs10017)});
    // The first answer approves the invoice. The second refuses the same number with 10016, which
    // sends the client to FECompConsultar to see whether the registered copy is the invoice it
    // sent, and to take the CAE from there.
    e.afip.responderSecuencia(
        "FECAESolicitar",
        {aprobada, respuestaCae({detalle(1, "R", "",
                                         "<Obs><Code>10016</Code><Msg>El numero o fecha del comprobante no se "
                                         "corresponde con el proximo a autorizar.</Msg></Obs>")},
                                "R")});
    e.afip.responder("FECompConsultar", registrada("70000000000001"));
    const auto r = correr("wsfev1", {"--prueba", "--reprocesar", "--consultar", "--debug"});
    ASSERT_EQ(r.estado, 0) << r.errores;
    EXPECT_EQ(e.afip.pedidos("FECAESolicitar").size(), 2u);
    EXPECT_EQ(e.afip.pedidos("FECompConsultar").size(), 2u) << "the client's re-query, then --consultar";

    // The first authorisation's results, its timings and its XML checks.
    const auto resultados = desde(r.salida, "Nro. Cbte. desde-hasta 1 1");
    // The lines below are read by position, up to index 11: six result lines, then the timings,
    // then the comparisons.
    ASSERT_GE(resultados.size(), 13u) << r.salida;
    EXPECT_EQ(resultados[1], "Resultado A");
    EXPECT_EQ(resultados[3], "CAE 70000000000001");
    EXPECT_TRUE(resultados[6].starts_with("t0 ")) << resultados[6];
    EXPECT_TRUE(resultados[8].starts_with("lapso ")) << resultados[8];
    EXPECT_EQ(resultados[9], "70000000000001 == 70000000000001");
    EXPECT_EQ(resultados[10], "3 != 2") << "the check of the concept is the operator's";
    EXPECT_EQ(resultados[11], "10017 == 10017");

    // Reprocessed and read back: every check of the query holds.
    const auto consulta = desde(r.salida, "reprocesando....");
    ASSERT_EQ(consulta.size(), 10u) << r.salida;
    // Compared as text, so the form of the numbers matters: '0.0 == 0' has a floating-point amount
    // on the left and a whole number on the right, equal in value though not in writing.
    const std::vector<std::string> esperadas = {
        "reprocesando....",
        "70000000000001 == 70000000000001",
        "70000000000001 == 70000000000001",
        "30500010912 == 30500010912",
        "222.0 == 222.0",
        "0.0 == 0",
        "1.0 == 1",
        "10017 == 10017",
        "None == None",
        "El campo 1 solicitado no existe == El campo 1 solicitado no existe",
    };
    EXPECT_EQ(consulta, esperadas);

    // The exchange of the first authorisation: the request with its credentials hidden, owner
    // only; the answer byte for byte.
    const auto xmlRequest = testkit::workDir() / "xmlrequest.xml";
    // Two authorisation requests went out by now; comparing with number 0 shows that the
    // reprocessing left the file alone.
    EXPECT_EQ(testkit::readFile(xmlRequest),
              korvent::soap::ocultarCredenciales(e.afip.pedidos("FECAESolicitar").at(0).cuerpo));
    // The comparison above uses the program's own hiding function for its expected text, so this
    // one checks the result against fixed text.
    EXPECT_TRUE(contiene(testkit::readFile(xmlRequest), "<Token>***</Token><Sign>***</Sign>"));
    struct stat st
    {};
    ASSERT_EQ(::stat(xmlRequest.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The expected text is the approved answer put back in its envelope; the file must equal it
    // whole, without the hiding step used for the request.
    EXPECT_EQ(testkit::readFile(testkit::workDir() / "xmlresponse.xml"),
              fakes::FakeAfip::sobreWsfe("FECAESolicitar", aprobada));
    EXPECT_TRUE(contiene(r.salida, "LOG:  ")) << r.salida;
    EXPECT_FALSE(contiene(r.salida + r.errores, "TOKEN-DE-PRUEBA"));
}

TEST(DriverWsfev1, UnReprocesoQueNoRecuperaElCaeTerminaConError)
{
    Entorno e;
    // Approved once and then refused with 10016, as in the test before, but the registered copy
    // has a total of 100 against the 222 sent. The client therefore must not adopt its CAE.
    e.afip.responderSecuencia(
        "FECAESolicitar",
        {respuestaCae({detalle(1, "A", "70000000000001", "")}),
         respuestaCae({detalle(1, "R", "", "<Obs><Code>10016</Code><Msg>Ya informado</Msg></Obs>")}, "R")});
    e.afip.responder("FECompConsultar", registrada("70000000000001", "100"));
    const auto r = correr("wsfev1", {"--prueba", "--reprocesar", "--consultar", "--get"});
    EXPECT_EQ(r.estado, 1);
    EXPECT_TRUE(contiene(r.errores, "Falló el reproceso")) << r.errores;
    EXPECT_TRUE(contiene(r.salida, "reprocesando....\n")) << r.salida;
    EXPECT_TRUE(contiene(r.salida, "Diferencias: ['ImpTotal: 222.0!=100.0']")) << r.salida;
    // The one query is the client's own during the reprocessing; --consultar or --get would each
    // add another.
    EXPECT_EQ(e.afip.pedidos("FECompConsultar").size(), 1u) << "neither --consultar nor --get run";
}

TEST(DriverWsfev1, ConsultaDelUltimoComprobante)
{
    Entorno e;
    // Point of sale, type and number all differ from those of the test invoice, so a request built
    // from the invoice's values instead of this answer would be noticed.
    e.afip.responder("FECompUltimoAutorizado", "<PtoVta>4001</PtoVta><CbteTipo>2</CbteTipo><CbteNro>7</CbteNro>");
    std::string copia = registrada("70000000000007");
    // Turns the copy of voucher 1 into that of voucher 7. The search texts have to follow
    // registrada exactly: find gives npos otherwise and replace throws. The second runs to the end
    // of the record, and the point of sale in the associated voucher keeps its 3.
    for (const auto& [de, a] : {std::pair<std::string, std::string>{"<CbteDesde>1</CbteDesde><CbteHasta>1</CbteHasta>",
                                                                    "<CbteDesde>7</CbteDesde><CbteHasta>7</CbteHasta>"},
                                {"<PtoVta>3</PtoVta><CbteTipo>3</CbteTipo></ResultGet>",
                                 "<PtoVta>4001</PtoVta><CbteTipo>2</CbteTipo></ResultGet>"}})
        copia.replace(copia.find(de), de.size(), a);
    e.afip.responder("FECompConsultar", copia);
    const auto r = correr("wsfev1", {"--get"});
    ASSERT_EQ(r.estado, 0) << r.errores;
    EXPECT_TRUE(contiene(e.afip.pedidos("FECompConsultar").at(0).cuerpo,
                         "<FeCompConsReq><CbteTipo>2</CbteTipo><CbteNro>7</CbteNro><PtoVta>4001</PtoVta>"));
    const std::vector<std::string> esperadas = {
        "FechaCbte =  " + hoy(),
        "CbteNro =  7",
        "PuntoVenta =  4001",
        "ImpTotal = 222.0",
        "CAE =  70000000000007",
        "Vencimiento =  20991231",
        "EmisionTipo =  CAE",
        "70000000000007 == 70000000000007",
        hoy() + " == " + hoy(),
        "PES == PES",
        "1 == 1",
        "80 == 80",
        "30500010912 == 30500010912",
    };
    EXPECT_EQ(desde(r.salida, esperadas[0]), esperadas) << r.salida;
    EXPECT_TRUE(e.afip.pedidos("FECAESolicitar").empty());
}

TEST(DriverWsfev1, TablasCotizacionYPuntosDeVentaEnSuOrden)
{
    Entorno e;
    // Builds a row with the four columns that several tables share. The closing date is the word
    // NULL, which is plain text here and comes out as such in the printed row.
    const auto fila = [](const char* elemento, const char* id, const char* desc) {
        return std::string("<") + elemento + "><Id>" + id + "</Id><Desc>" + desc
               + "</Desc><FchDesde>20100917</FchDesde><FchHasta>NULL</FchHasta></" + elemento + ">";
    };
    e.afip.responder("FEParamGetTiposDoc", "<ResultGet>" + fila("DocTipo", "80", "CUIT") + "</ResultGet>");
    e.afip.responder("FEParamGetTiposCbte", "<ResultGet>" + fila("CbteTipo", "1", "Factura A") + "</ResultGet>");
    e.afip.responder("FEParamGetTiposConcepto", "<ResultGet>" + fila("ConceptoTipo", "1", "Producto") + "</ResultGet>");
    e.afip.responder("FEParamGetTiposIva", "<ResultGet>" + fila("IvaTipo", "5", "21%") + "</ResultGet>");
    // A table without rows: the expected output has one blank line under its heading.
    e.afip.responder("FEParamGetTiposMonedas", "<ResultGet />");
    e.afip.responder("FEParamGetTiposOpcional",
                     "<ResultGet>" + fila("OpcionalTipo", "2", "Promovidas") + "</ResultGet>");
    e.afip.responder("FEParamGetTiposTributos", "<ResultGet>" + fila("TributoTipo", "99", "Otro") + "</ResultGet>");
    // Points of sale have other columns, and their printed rows carry labels. The same row is
    // answered twice to show that duplicates are kept.
    const std::string pv = "<PtoVenta><Nro>4002</Nro><EmisionTipo>CAE - Ws</EmisionTipo><Bloqueado>N</Bloqueado>"
                           "<FchBaja>NULL</FchBaja></PtoVenta>";
    e.afip.responder("FEParamGetPtosVenta", "<ResultGet>" + pv + pv + "</ResultGet>");
    e.afip.responder("FEParamGetActividades", "<ResultGet><ActividadesTipo><Id>960990</Id><Orden>1</Orden><Desc>"
                                              "Servicios</Desc></ActividadesTipo></ResultGet>");
    e.afip.responder("FEParamGetCondicionIvaReceptor", "<ResultGet><CondicionIvaReceptor><Id>5</Id><Desc>Consumidor "
                                                       "Final</Desc><Cmp_Clase>B/C</Cmp_Clase></CondicionIvaReceptor>"
                                                       "</ResultGet>");
    e.afip.responder("FEParamGetCotizacion", "<ResultGet><MonId>DOL</MonId><MonCotiz>1045.5</MonCotiz></ResultGet>");
    e.afip.responder("FECompTotXRequest", "<RegXReq>250</RegXReq>");
    // The options are given in another order than the output: tables first, then the exchange
    // rate, the records per request and the points of sale.
    const auto r = correr("wsfev1", {"--ptosventa", "--comptox", "--rg5259", "--cotizacion", "--parametros"});
    ASSERT_EQ(r.estado, 0) << r.errores;
    const std::string pto = "4002|EmisionTipo:CAE - Ws|Bloqueado:N|FchBaja:NULL";
    // The document row opens the list by itself, before a heading, and comes again under its own;
    // desde stops at that first one. The last line shows the points of sale once more, as one
    // bracketed list.
    const std::vector<std::string> esperadas = {
        "80|CUIT|20100917|NULL",
        "=== Tipos de Comprobante ===",
        "1|Factura A|20100917|NULL",
        "=== Tipos de Concepto ===",
        "1|Producto|20100917|NULL",
        "=== Tipos de Documento ===",
        "80|CUIT|20100917|NULL",
        "=== Alicuotas de IVA ===",
        "5|21%|20100917|NULL",
        "=== Monedas ===",
        "",
        "=== Tipos de datos opcionales ===",
        "2|Promovidas|20100917|NULL",
        "=== Tipos de Tributo ===",
        "99|Otro|20100917|NULL",
        "=== Puntos de Venta ===",
        pto,
        pto,
        "=== Condiciones de IVA del receptor ===",
        "5|Consumidor Final|B/C",
        "=== Actividades ===",
        "960990|1|Servicios",
        "1045.5",
        "250",
        "['" + pto + "', '" + pto + "']",
    };
    EXPECT_EQ(desde(r.salida, esperadas[0]), esperadas) << r.salida;
    EXPECT_TRUE(contiene(e.afip.pedidos("FEParamGetCotizacion").at(0).cuerpo, "<MonId>DOL</MonId>"));
}

// What the operator sees when the service says no: an answer with nothing but errors ends the run
// with them (status 1); errors beside a real answer are printed with it.
TEST(DriverWsfev1, LosErroresDelServicioLlegan)
{
    const std::pair<int, std::string> token = {600, "ValidacionDeToken: No validaron las fechas del token"};
    const std::pair<int, std::string> puntoDeVenta = {
        11002, "El punto de venta no se encuentra habilitado a usar el presente WS. Ver metodo FEParamGetPtosVenta"};
    // One operation that answers with errors alone, and what may still happen around it. An empty
    // ultimaLinea or nunca switches off its check.
    struct Caso
    {
        const char* nombre;
        std::vector<std::string> opciones;
        std::string operacion; ///< the operation that answers with errors only
        std::pair<int, std::string> error;
        std::string ultimaLinea; ///< the last line printed before the run ended ("" for none)
        std::string nunca;       ///< an operation that must not be asked afterwards
    } casos[] = {
        {"first table", {"--parametros"}, "FEParamGetTiposDoc", token, "", "FEParamGetTiposCbte"},
        {"points of sale among the tables",
         {"--parametros", "--cotizacion"},
         "FEParamGetPtosVenta",
         token,
         "=== Puntos de Venta ===",
         "FEParamGetCotizacion"},
        {"activities", {"--rg5259", "--parametros"}, "FEParamGetActividades", token, "=== Actividades ===", ""},
        {"exchange rate", {"--cotizacion", "--comptox"}, "FEParamGetCotizacion", token, "", "FECompTotXRequest"},
        {"records per request", {"--comptox"}, "FECompTotXRequest", token, "", ""},
        {"points of sale", {"--ptosventa"}, "FEParamGetPtosVenta", token, "", ""},
        {"last voucher of --get", {"--get"}, "FECompUltimoAutorizado", puntoDeVenta, "", "FECompConsultar"},
        {"test invoice refused whole", {"--prueba", "--get"}, "FECAESolicitar", puntoDeVenta, "", "FECompConsultar"},
        {"test invoice reported under CAEA", {"--prueba", "--caea"}, "FECAEARegInformativo", puntoDeVenta, "", ""},
    };
    for (const auto& c : casos) {
        Entorno e;
        // Empty tables for the eight operations let a run get as far as the one under test. The
        // error answer has to be set afterwards so that it replaces the empty one where both name
        // the same operation.
        for (const char* tabla :
             {"FEParamGetTiposDoc", "FEParamGetTiposCbte", "FEParamGetTiposConcepto", "FEParamGetTiposIva",
              "FEParamGetTiposMonedas", "FEParamGetTiposOpcional", "FEParamGetTiposTributos", "FEParamGetPtosVenta"})
            e.afip.responder(tabla, "<ResultGet />");
        e.afip.responderErrores(c.operacion, {c.error});
        const auto r = correr("wsfev1", c.opciones);
        EXPECT_EQ(r.estado, 1) << c.nombre << "\n" << r.salida;
        EXPECT_EQ(r.errores, "Error " + std::to_string(c.error.first) + ": " + c.error.second + "\n") << c.nombre;
        const auto l = lineas(r.salida);
        // For a case inside the tables this is the heading, printed before the operation is asked;
        // the run stops right after it.
        if (!c.ultimaLinea.empty()) {
            ASSERT_FALSE(l.empty()) << c.nombre;
            EXPECT_EQ(l.back(), c.ultimaLinea) << c.nombre;
        }
        // Also holds for the two cases that send a test invoice: a refusal of the whole request
        // has no results to print.
        EXPECT_FALSE(contiene(r.salida, "Nro. Cbte. desde-hasta")) << c.nombre;
        if (!c.nunca.empty()) {
            EXPECT_TRUE(e.afip.pedidos(c.nunca).empty()) << c.nombre;
        }
    }

    // A rejected invoice whose answer also carries errors: its results, then the errors; the run
    // goes on and ends well.
    Entorno e;
    // The details come first and the errors are appended, so one answer carries both. Status 0 is
    // expected here, against 1 for errors without details above.
    e.afip.responder("FECAESolicitar",
                     respuestaCae({detalle(1, "R", "", "<Obs><Code>10015</Code><Msg>DocNro invalido</Msg></Obs>")}, "R")
                         + fakes::FakeAfip::soloErrores({{10004, "Punto de venta sin habilitar"}}));
    const auto r = correr("wsfev1", {"--prueba"});
    ASSERT_EQ(r.estado, 0) << r.errores;
    const std::vector<std::string> esperadas = {"Nro. Cbte. desde-hasta 1 1",
                                                "Resultado R",
                                                "Reproceso ",
                                                "CAE ",
                                                "Vencimiento ",
                                                "Observaciones 10015: DocNro invalido",
                                                "Error 10004: Punto de venta sin habilitar"};
    auto obtenidas = desde(r.salida, esperadas[0]);
    ASSERT_GE(obtenidas.size(), esperadas.size()) << r.salida;
    obtenidas.resize(esperadas.size());
    EXPECT_EQ(obtenidas, esperadas);
}

TEST(DriverWsfev1, CaeaSolicitadoConsultadoEInformadoSinMovimiento)
{
    Entorno e;
    // The request for a new CAEA is refused because one exists; the run then asks for the existing
    // one and goes on, so this error does not end it with status 1.
    e.afip.responderErrores("FECAEASolicitar", {{15006, "Ya existe un CAEA otorgado para el periodo y orden"}});
    e.afip.responder("FECAEAConsultar",
                     "<ResultGet><CAEA>31234567890123</CAEA><Periodo>202612</Periodo><Orden>1</Orden><FchVigDesde>"
                     "20261201</FchVigDesde><FchVigHasta>20261215</FchVigHasta><FchTopeInf>20261223</FchTopeInf>"
                     "<FchProceso>20261127</FchProceso></ResultGet>");
    e.afip.responder("FECAEASinMovimientoInformar", "<CAEA>31234567890123</CAEA><PtoVta>3</PtoVta><FchProceso>20261217"
                                                    "</FchProceso><Resultado>A</Resultado>");
    // The options come in the reverse of the order in which they are carried out: the request
    // first, then the report without movement. Each takes its two values from the arguments right
    // after it: point of sale and CAEA, period and order.
    const auto r =
        correr("wsfev1", {"--sinmovimiento-caea", "3", "31234567890123", "--debug", "--solicitar-caea", "202612", "1"});
    ASSERT_EQ(r.estado, 0) << r.errores;
    // After the refusal the fields of the CAEA are printed empty, then the query brings
    // 31234567890123. The number to report as without movement is also given on the command line,
    // and is the same here.
    const std::vector<std::string> esperadas = {
        "Solicitando CAEA para periodo 202612 orden 1",
        "CAEA: ",
        "Errores:",
        "15006: Ya existe un CAEA otorgado para el periodo y orden",
        "periodo: ",
        "orden: ",
        "fch_vig_desde: ",
        "fch_vig_hasta: ",
        "fch_tope_inf: ",
        "fch_proceso: ",
        "Consultando CAEA",
        "CAEA: 31234567890123",
        "Informando Punto Venta 3 CAEA 31234567890123 SIN MOVIMIENTO",
        "Resultado: A",
        "fch_proceso: 20261217",
    };
    EXPECT_EQ(desde(r.salida, esperadas[0]), esperadas) << r.salida;
    EXPECT_TRUE(contiene(e.afip.pedidos("FECAEASolicitar").at(0).cuerpo, "<Periodo>202612</Periodo><Orden>1</Orden>"));
    EXPECT_TRUE(contiene(e.afip.pedidos("FECAEASinMovimientoInformar").at(0).cuerpo,
                         "<PtoVta>3</PtoVta><CAEA>31234567890123</CAEA>"));
}

} // namespace
