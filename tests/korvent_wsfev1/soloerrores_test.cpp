// Answers that carry only errors, as the real service writes them (a rejected token: Errors, and
// none of the members whose value is null): every operation gives its empty value with the
// service's reasons, never a failure of its own.
#include "apoyo.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using korvent::Valor;
using korvent::wsfev1::WSFEv1;

// The answer and the expectations share this one text, because ErrMsg and Errores are compared
// whole, as "600: " followed by it.
const std::string kMensaje = "ValidacionDeToken: No validaron las credenciales";

struct Caso
{
    // It is the key for the prepared answer and for looking up the recorded request, so it must be
    // the name on the wire: ParamGetTiposCbte is listed as FEParamGetTiposCbte.
    const char* operacion; ///< the service's operation
    /// Calls the client's operation; true when it gave its empty value.
    std::function<bool(WSFEv1&)> vacio;
};

// Takes a pointer to member, so that the operations returning a list share a single check. The
// lambda copies the pointer, which is why the case can outlive this call.
template <class Tabla>
Caso tabla(const char* operacion, Tabla metodo)
{
    return {operacion, [metodo](WSFEv1& ws) { return (ws.*metodo)("|") == std::vector<std::string>{}; }};
}

// A service operation may appear twice: FECAESolicitar is reached both by the single request and
// by the batch, and each has its own empty value.
std::vector<Caso> casos()
{
    return {
        tabla("FEParamGetTiposCbte", &WSFEv1::ParamGetTiposCbte),
        tabla("FEParamGetTiposConcepto", &WSFEv1::ParamGetTiposConcepto),
        tabla("FEParamGetTiposDoc", &WSFEv1::ParamGetTiposDoc),
        tabla("FEParamGetTiposIva", &WSFEv1::ParamGetTiposIva),
        tabla("FEParamGetTiposMonedas", &WSFEv1::ParamGetTiposMonedas),
        tabla("FEParamGetTiposOpcional", &WSFEv1::ParamGetTiposOpcional),
        tabla("FEParamGetTiposTributos", &WSFEv1::ParamGetTiposTributos),
        tabla("FEParamGetTiposPaises", &WSFEv1::ParamGetTiposPaises),
        tabla("FEParamGetPtosVenta", &WSFEv1::ParamGetPtosVenta),
        tabla("FEParamGetActividades", &WSFEv1::ParamGetActividades),
        {"FEParamGetCotizacion", [](WSFEv1& ws) { return ws.ParamGetCotizacion("DOL") == ""; }},
        {"FECompUltimoAutorizado",
         [](WSFEv1& ws) { return ws.CompUltimoAutorizado(1, 4002) == "" && ws.CbteNro.is_null(); }},
        {"FECompTotXRequest", [](WSFEv1& ws) { return ws.CompTotXRequest() == Valor(); }},
        {"FECAESolicitar",
         [](WSFEv1& ws) {
             // The request needs an invoice in force. Resultado and Reproceso are compared with an
             // empty string, whereas CbteNro above has to be null.
             apoyo::crearFactura(ws);
             return ws.CAESolicitar() == "" && ws.Resultado == Valor("") && ws.Reproceso == Valor("");
         }},
        {"FECompConsultar",
         [](WSFEv1& ws) {
             apoyo::crearFactura(ws);
             // A copy taken before the call: comparing it afterwards shows that an answer without
             // an invoice leaves the one in force untouched.
             const auto pendiente = ws.factura;
             return ws.CompConsultar(1, 4002, 42) == "" && ws.factura == pendiente;
         }},
        {"FECAESolicitar",
         [](WSFEv1& ws) {
             // The batch: no number of records processed.
             ws.IniciarFacturasX();
             // The order matters: the batch is started first, then an invoice is built, and
             // AgregarFacturaX adds that one to the batch before it is sent.
             apoyo::crearFactura(ws);
             ws.AgregarFacturaX();
             return ws.CAESolicitarX() == std::nullopt;
         }},
        {"FECAEARegInformativo",
         [](WSFEv1& ws) {
             ws.CrearFactura(1, 80, "30500010912", 1, 4002, 42, 42, 121.0, 0.0, 100.0, 21.0, 0.0, 0.0, apoyo::hoy(), {},
                             {}, {}, "PES", "1.0000", "31234567890123", "20261217103000");
             // The VAT line repeats the amounts of the invoice above: 100.0 plus 21.0 gives its
             // total of 121.0.
             ws.AgregarIva(5, 100.0, 21.0);
             return ws.CAEARegInformativo() == "" && ws.Reproceso == Valor("");
         }},
        {"FECAEASolicitar", [](WSFEv1& ws) { return ws.CAEASolicitar(202612, 1) == ""; }},
        {"FECAEAConsultar", [](WSFEv1& ws) { return ws.CAEAConsultar(202612, 1) == ""; }},
        {"FECAEASinMovimientoInformar",
         [](WSFEv1& ws) { return ws.CAEASinMovimientoInformar(4002, "31234567890123") == ""; }},
    };
}

// One client and one fake service go through all the cases in turn, so this also checks that
// nothing piles up: Errores must hold exactly one entry after each operation, not one per case run
// so far.
TEST(SoloErrores, EveryOperationGivesItsEmptyValueWithTheServicesReasons)
{
    fakes::FakeAfip afip;
    WSFEv1 ws;
    apoyo::conectar(ws, afip);
    for (const auto& c : casos()) {
        afip.responderErrores(c.operacion, {{600, kMensaje}});
        bool vacio = false;
        // A throw ends the whole test here, with the operation and the client's own message
        // printed. The checks after it are EXPECT, so a wrong value in one operation still lets
        // the next ones run.
        ASSERT_NO_THROW(vacio = c.vacio(ws)) << c.operacion << ": " << ws.Excepcion;
        EXPECT_TRUE(vacio) << c.operacion;
        EXPECT_EQ(ws.ErrCode, "600") << c.operacion;
        EXPECT_EQ(ws.ErrMsg, "600: " + kMensaje) << c.operacion;
        EXPECT_EQ(ws.Errores, std::vector<std::string>{"600: " + kMensaje}) << c.operacion;
        EXPECT_EQ(ws.Excepcion, "") << c.operacion;
        EXPECT_TRUE(korvent::wsfev1::textoCampo(ws.CAE).empty()) << c.operacion;
        // An empty value could also come from an operation that never called the service; a
        // recorded request rules that out.
        EXPECT_FALSE(afip.pedidos(c.operacion).empty()) << c.operacion;
    }
}

TEST(SoloErrores, EventsBesideTheErrorsAreHeardToo)
{
    fakes::FakeAfip afip;
    // The events are appended after the errors as a sibling element, so reading must go on once
    // the errors have been found.
    afip.responder("FEParamGetTiposCbte", fakes::FakeAfip::soloErrores({{600, kMensaje}, {602, "Sin datos"}})
                                              + "<Events><Evt><Code>36</Code><Msg>Aviso</Msg></Evt></Events>");
    WSFEv1 ws;
    apoyo::conectar(ws, afip);
    EXPECT_EQ(ws.ParamGetTiposCbte(), std::vector<std::string>{});
    // Codes are joined by a space in the order of the answer.
    EXPECT_EQ(ws.ErrCode, "600 602");
    EXPECT_EQ(ws.Eventos, std::vector<std::string>{"36: Aviso"});
}

} // namespace
