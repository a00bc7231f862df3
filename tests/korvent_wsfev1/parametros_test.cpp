// The parameter tables and the exchange rate against the loopback invoice service.
#include "apoyo.h"

#include "korvent/wsfev1/condiciones.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using apoyo::contiene;
using korvent::wsfev1::WSFEv1;
using Lineas = std::vector<std::string>;
using Operacion = std::function<std::optional<Lineas>(WSFEv1&, const std::string&)>;

// Runs the client's parameter queries against a fake service that replays canned XML, and checks
// the text lines they return. The table of operations ties a service operation to the client
// method that calls it, one row of XML and the line expected from that row, so one loop can try
// them with several separators. The remaining tests cover a tab inside the data, missing result
// elements, the receiver condition table and the exchange rate. The client has to be connected
// before a query, and an answer loaded into the fake stays in force until the next one for the
// same operation.
struct Tabla
{
    // The fake uses this name to choose its answer and to file the requests it receives; it is
    // also the closing tag expected in the request.
    const char* operacion;
    // Holds a pointer to a member function, so the client is passed as the first argument. Default
    // arguments are lost through a pointer, which is why the separator has to be given in the
    // call.
    Operacion llamar;
    std::string fila;  ///< one row element as the service writes it
    std::string linea; ///< that row with the default separator
};

// The NULL in FchHasta is ordinary element text, and the expected lines carry it through
// unchanged.
const std::string kCuatro = "<Id>1</Id><Desc>Factura A</Desc><FchDesde>20100917</FchDesde><FchHasta>NULL</FchHasta>";

// The row layouts differ. Points of sale put the field name before each value except the number,
// countries have two columns, and activities place Orden before the description.
std::vector<Tabla> tablas()
{
    return {
        {"FEParamGetTiposCbte", &WSFEv1::ParamGetTiposCbte, "<CbteTipo>" + kCuatro + "</CbteTipo>",
         "1|Factura A|20100917|NULL"},
        {"FEParamGetTiposConcepto", &WSFEv1::ParamGetTiposConcepto, "<ConceptoTipo>" + kCuatro + "</ConceptoTipo>",
         "1|Factura A|20100917|NULL"},
        {"FEParamGetTiposDoc", &WSFEv1::ParamGetTiposDoc, "<DocTipo>" + kCuatro + "</DocTipo>",
         "1|Factura A|20100917|NULL"},
        {"FEParamGetTiposIva", &WSFEv1::ParamGetTiposIva,
         "<IvaTipo><Id>5</Id><Desc>21%</Desc><FchDesde>20090220</FchDesde><FchHasta>NULL</FchHasta></IvaTipo>",
         "5|21%|20090220|NULL"},
        {"FEParamGetTiposMonedas", &WSFEv1::ParamGetTiposMonedas,
         "<Moneda><Id>DOL</Id><Desc>Dólar ESTADOUNIDENSE</Desc><FchDesde>20090403</FchDesde><FchHasta>NULL</FchHasta>"
         "</Moneda>",
         "DOL|Dólar ESTADOUNIDENSE|20090403|NULL"},
        {"FEParamGetTiposOpcional", &WSFEv1::ParamGetTiposOpcional,
         "<OpcionalTipo><Id>2</Id><Desc>RG Empresas Promovidas</Desc><FchDesde>20100917</FchDesde><FchHasta>NULL"
         "</FchHasta></OpcionalTipo>",
         "2|RG Empresas Promovidas|20100917|NULL"},
        {"FEParamGetTiposTributos", &WSFEv1::ParamGetTiposTributos, "<TributoTipo>" + kCuatro + "</TributoTipo>",
         "1|Factura A|20100917|NULL"},
        {"FEParamGetTiposPaises", &WSFEv1::ParamGetTiposPaises,
         "<PaisTipo><Id>200</Id><Desc>ARGENTINA</Desc></PaisTipo>", "200|ARGENTINA"},
        {"FEParamGetPtosVenta", &WSFEv1::ParamGetPtosVenta,
         "<PtoVenta><Nro>4002</Nro><EmisionTipo>CAE - Ws</EmisionTipo><Bloqueado>N</Bloqueado><FchBaja>NULL</FchBaja>"
         "</PtoVenta>",
         "4002|EmisionTipo:CAE - Ws|Bloqueado:N|FchBaja:NULL"},
        {"FEParamGetActividades", &WSFEv1::ParamGetActividades,
         "<ActividadesTipo><Id>620100</Id><Orden>1</Orden><Desc>Servicios de consultores</Desc></ActividadesTipo>",
         "620100|1|Servicios de consultores"},
    };
}

// The search resumes after the inserted text, so replacing "|" with "|" ends instead of finding
// its own output again. The searched text must not be empty, since an empty text matches at each
// position and the loop would not end. An empty replacement deletes the matches.
std::string reemplazar(std::string texto, const std::string& de, const std::string& a)
{
    for (auto pos = texto.find(de); pos != std::string::npos; pos = texto.find(de, pos + a.size()))
        texto.replace(pos, de.size(), a);
    return texto;
}

TEST(ParamGet, EveryTableWithEachSeparator)
{
    fakes::FakeAfip afip;
    WSFEv1 ws;
    apoyo::conectar(ws, afip);
    for (const auto& t : tablas()) {
        // The row is sent twice, so a reader that stopped at the first element would return one
        // line instead of two.
        afip.responder(t.operacion, "<ResultGet>" + t.fila + t.fila + "</ResultGet>");
        // No cell in the table contains a bar, so swapping bars in the expected line changes
        // separators only. With "" the line "200|ARGENTINA" becomes "200ARGENTINA".
        for (const std::string sep : {"|", "\t", "", " -> "}) {
            const auto lineas = t.llamar(ws, sep);
            const std::string linea = reemplazar(t.linea, "|", sep);
            EXPECT_EQ(lineas, (Lineas{linea, linea})) << t.operacion << " sep '" << sep << "'";
        }
        // The four calls above each left a request, and the first is enough here. The operation's
        // closing tag straight after Auth shows that these queries send no other parameter.
        const auto pedido = afip.pedidos(t.operacion).at(0).cuerpo;
        EXPECT_TRUE(contiene(pedido, "<Auth><Token>TOKEN-DE-PRUEBA</Token><Sign>SIGN-DE-PRUEBA</Sign><Cuit>"
                                     "20267565393</Cuit></Auth></"
                                         + std::string(t.operacion) + ">"))
            << pedido;
        // A result element that is present but empty gives an empty list, not a missing value.
        afip.responder(t.operacion, "<ResultGet />");
        EXPECT_EQ(t.llamar(ws, "|"), Lineas{}) << t.operacion;
    }
}

// The tab comes out as the separator, so this two-column row yields three parts. Code that splits
// a line cannot count on a fixed number of columns when the service's text holds tabs.
TEST(ParamGet, ATabInADescriptionBecomesASeparator)
{
    fakes::FakeAfip afip;
    afip.responder("FEParamGetTiposPaises", "<ResultGet><PaisTipo><Id>200</Id><Desc>ARGENTINA\tREP.</Desc></PaisTipo>"
                                            "</ResultGet>");
    WSFEv1 ws;
    apoyo::conectar(ws, afip);
    EXPECT_EQ(ws.ParamGetTiposPaises(), Lineas{"200|ARGENTINA|REP."});
}

// The operations do not agree on a missing table: voucher types fail with a KeyError, while
// optional data and points of sale return an empty list.
TEST(ParamGet, AMissingTableWithoutReasonIsAFailureOrAnEmptyOne)
{
    fakes::FakeAfip afip;
    // Neither a table nor errors (an answer with errors only is an empty table: soloerrores_test).
    afip.responder("FEParamGetTiposCbte", "");
    afip.responder("FEParamGetTiposOpcional", "");
    // An answer without the result element at all.
    afip.responderCrudo("FEParamGetPtosVenta",
                        reemplazar(fakes::FakeAfip::sobreWsfe("FEParamGetPtosVenta", ""),
                                   "<FEParamGetPtosVentaResult></FEParamGetPtosVentaResult>", ""));
    WSFEv1 ws;
    // Switched off so that a failed query returns nullopt and leaves its text in Excepcion, where
    // the test reads it.
    ws.LanzarExcepciones = false;
    apoyo::conectar(ws, afip);
    EXPECT_EQ(ws.ParamGetTiposCbte(), std::nullopt);
    EXPECT_TRUE(contiene(ws.Excepcion, "KeyError: 'ResultGet'")) << ws.Excepcion;

    EXPECT_EQ(ws.ParamGetTiposOpcional(), Lineas{});
    // The previous query left a KeyError here, so this also shows that a new call clears the old
    // error.
    EXPECT_EQ(ws.Excepcion, "");

    EXPECT_EQ(ws.ParamGetPtosVenta(), Lineas{});
    EXPECT_EQ(ws.ErrMsg, "");

    // A row without a field its line names fails the whole table.
    afip.responder("FEParamGetTiposPaises", "<ResultGet><PaisTipo><Id>200</Id><Desc>ARGENTINA</Desc></PaisTipo>"
                                            "<PaisTipo><Id>201</Id></PaisTipo></ResultGet>");
    EXPECT_EQ(ws.ParamGetTiposPaises(), std::nullopt);
    EXPECT_TRUE(contiene(ws.Excepcion, "KeyError: 'Desc'")) << ws.Excepcion;
}

TEST(ParamGetCondicionIvaReceptor, TheServicesTableIsTheOneTheProgramKeeps)
{
    fakes::FakeAfip afip;
    WSFEv1 ws;
    apoyo::conectar(ws, afip);

    // The service's own table (the fake serves it as published) against the program's.
    Lineas propias;
    // The lists are compared as vectors, so the program's table has to match the service's in
    // order as well as in content.
    for (const auto& c : korvent::wsfev1::CONDICIONES_IVA_RECEPTOR)
        propias.push_back(std::to_string(c.id) + "|" + std::string(c.descripcion) + "|" + std::string(c.clases));
    EXPECT_EQ(ws.ParamGetCondicionIvaReceptor(), propias);
    const auto todas = afip.pedidos("FEParamGetCondicionIvaReceptor").at(0).cuerpo;
    EXPECT_FALSE(contiene(todas, "ClaseCmp")) << "no class: not sent at all";

    // One class: sent after Auth, and only the conditions the service allows for it.
    const auto claseA = ws.ParamGetCondicionIvaReceptor("A", ";");
    // The lines below dereference the optional, so the test has to stop here if it is empty.
    ASSERT_TRUE(claseA);
    EXPECT_EQ(claseA->size(), 4u);
    // The given separator goes between columns only; the slashes in the class list are part of the
    // data.
    EXPECT_EQ(claseA->front(), "1;IVA Responsable Inscripto;A/M/C");
    EXPECT_TRUE(contiene(afip.pedidos("FEParamGetCondicionIvaReceptor").at(1).cuerpo, "</Auth><ClaseCmp>A</ClaseCmp>"));

    // An answer with errors only (a bad ticket): an empty table and the service's reasons.
    afip.responderErrores("FEParamGetCondicionIvaReceptor", {{600, "ValidacionDeToken: No validaron las firmas"}});
    EXPECT_EQ(ws.ParamGetCondicionIvaReceptor(), Lineas{});
    EXPECT_EQ(ws.ErrMsg, "600: ValidacionDeToken: No validaron las firmas");
}

// The rate is returned as the text of a decimal number, so "1" becomes "1.0" and "1045.5" stays as
// it is. A result without MonCotiz, or an answer with errors only, gives an empty string.
TEST(ParamGetCotizacion, TheRateInItsShortestText)
{
    fakes::FakeAfip afip;
    WSFEv1 ws;
    apoyo::conectar(ws, afip);
    afip.responder("FEParamGetCotizacion",
                   "<ResultGet><MonId>DOL</MonId><MonCotiz>1</MonCotiz><FchCotiz>20261217</FchCotiz></ResultGet>");
    EXPECT_EQ(ws.ParamGetCotizacion("DOL"), "1.0");
    EXPECT_TRUE(contiene(afip.pedidos("FEParamGetCotizacion").at(0).cuerpo, "</Auth><MonId>DOL</MonId>"));
    afip.responder("FEParamGetCotizacion", "<ResultGet><MonId>DOL</MonId><MonCotiz>1045.5</MonCotiz></ResultGet>");
    EXPECT_EQ(ws.ParamGetCotizacion("DOL"), "1045.5");
    afip.responder("FEParamGetCotizacion", "<ResultGet><MonId>XXX</MonId></ResultGet>");
    EXPECT_EQ(ws.ParamGetCotizacion("XXX"), "");

    afip.responder("FEParamGetCotizacion", "<Errors>" + apoyo::err(1000, "Moneda inexistente") + "</Errors>");
    EXPECT_EQ(ws.ParamGetCotizacion("XXX"), "");
    EXPECT_EQ(ws.ErrMsg, "1000: Moneda inexistente");
    // With neither a result nor errors there is nothing to report, so the query throws instead of
    // returning an empty rate.
    afip.responder("FEParamGetCotizacion", "");
    EXPECT_THROW(ws.ParamGetCotizacion("XXX"), korvent::KeyError);
}

} // namespace
