// Advance authorisation codes (CAEA): request, query, the report of an invoice issued under a code
// and the report of a point of sale without invoices.
#include "korvent/soap/soapclient.h"
#include "korvent/utils/capturar.h"
#include "korvent/wsfev1/detalle.h"
#include "korvent/wsfev1/wsfev1.h"

namespace korvent::wsfev1 {

using detalle::items;
using detalle::opcional;

namespace {

// The text of a code as the operations return it: "" for no value, "" or zero.
std::string textoCodigo(const Valor& codigo)
{
    // Only a numeric zero is emptied here: 0 and 0.0 give "", while a code held as text goes to
    // textoCampo whatever its digits.
    if (codigo.is_null() || (codigo.is_number() && codigo.to_double() == 0.0))
        return {};
    return textoCampo(codigo);
}

} // namespace

// Shared by CAEASolicitar and CAEAConsultar, which differ in the operation and in whether
// observations are read. The operation also names the answer's wrapper, so "FECAEASolicitar" is
// read back from "FECAEASolicitarResult". It catches nothing itself and relies on its callers to
// run it inside inicializar_y_capturar_excepciones.
std::string WSFEv1::codigoCaea(const std::string& operacion, const Valor& periodo, const Valor& orden,
                               bool conObservaciones)
{
    const Valor ret =
        llamar(operacion, {{"Auth", auth()}, {"Periodo", periodo}, {"Orden", orden}}).at(operacion + "Result");
    // Done before ResultGet is looked at, so an answer that carries errors and no result still has
    // them analysed.
    analizar_errores(ret);
    const Valor* rg = ret.find("ResultGet");
    // Without ResultGet, or without CAEA inside it, none of these members is written, and the
    // return value comes from whatever CAEA holds at that point.
    if (rg != nullptr && rg->contains("CAEA")) {
        CAEA = rg->at("CAEA");
        Periodo = rg->at("Periodo");
        Orden = rg->at("Orden");
        FchVigDesde = rg->at("FchVigDesde");
        FchVigHasta = rg->at("FchVigHasta");
        FchTopeInf = rg->at("FchTopeInf");
        FchProceso = rg->at("FchProceso");
        if (conObservaciones)
            leerObservaciones(rg->find("Observaciones"));
    }
    return textoCodigo(CAEA);
}

std::optional<std::string> WSFEv1::CAEASolicitar(const Valor& periodo, const Valor& orden)
{
    return inicializar_y_capturar_excepciones(*this,
                                              [&] { return codigoCaea("FECAEASolicitar", periodo, orden, true); });
}

std::optional<std::string> WSFEv1::CAEAConsultar(const Valor& periodo, const Valor& orden)
{
    return inicializar_y_capturar_excepciones(*this,
                                              [&] { return codigoCaea("FECAEAConsultar", periodo, orden, false); });
}

std::optional<std::string> WSFEv1::CAEASinMovimientoInformar(const Valor& punto_vta, const Valor& caea)
{
    // Unlike the other operations here, this one returns the text of Resultado, not the code. Each
    // answer field is copied only if present.
    return inicializar_y_capturar_excepciones(*this, [&] {
        const Valor ret =
            llamar("FECAEASinMovimientoInformar", {{"Auth", auth()}, {"PtoVta", punto_vta}, {"CAEA", caea}})
                .at("FECAEASinMovimientoInformarResult");
        analizar_errores(ret);
        if (const Valor* v = ret.find("CAEA"))
            CAEA = *v;
        if (const Valor* v = ret.find("FchProceso"))
            FchProceso = *v;
        // PtoVta is read only together with Resultado, so an answer without a result leaves
        // PuntoVenta as it was.
        if (const Valor* v = ret.find("Resultado")) {
            Resultado = *v;
            PuntoVenta = ret.at("PtoVta");
        }
        return textoCodigo(Resultado);
    });
}

std::optional<std::string> WSFEv1::CAEARegInformativo()
{
    // Reports the pending invoice. A refused report may turn out to be a voucher already
    // registered; CompConsultar then decides, and its code is returned in place of the one in this
    // answer.
    return inicializar_y_capturar_excepciones(*this, [&]() -> std::string {
        const Factura f = facturaPendiente();
        const Registro pedido = detalle::pedido({f}, f->at("punto_vta"), f->at("tipo_cbte"), detalle::Forma::Caea);
        const Valor ret = llamar("FECAEARegInformativo", {{"Auth", auth()}, {"FeCAEARegInfReq", pedido}})
                              .at("FECAEARegInformativoResult");
        // Also covers a header that comes with errors but no detail, because the code below reads
        // the first entry of FeDetResp.
        if (!ret.contains("FeCabResp") || (items(ret, "FeDetResp").empty() && conErrores(ret))) {
            // Without a header the report was refused as a whole: its reasons still reach the caller.
            analizar_errores(ret);
            return textoCodigo(CAEA);
        }
        std::optional<std::string> registrado;
        analizandoSiFalla(ret, [&] {
            const Valor& cab = ret.at("FeCabResp");
            const Valor& det = ret.at("FeDetResp").at(0).at("FECAEADetResponse");
            const bool rechazado = opcional(det, "Resultado") == Valor("R");
            for (const Valor& e : items(ret, "Errors")) {
                // The lookup needs all three: Reprocesar switched on, a detail result of "R" and
                // an error whose code reads "703". Other errors are passed over here and left to
                // analizar_errores below.
                if (!Reprocesar || !rechazado || textoCampo(e.at("Err").at("Code")) != "703")
                    continue;
                // With true as last argument the registered voucher is compared with the pending
                // record and factura is not replaced. The call also overwrites members such as
                // EmisionTipo and Resultado, so the EmisionTipo tested next is that of the
                // registered voucher.
                const auto codigo = CompConsultar(f->at("tipo_cbte"), f->at("punto_vta"), f->at("cbt_desde"), true);
                // A voucher reported earlier under this same advance code is the one being reported.
                const bool mismoCaea = EmisionTipo == Valor("CAEA") && codigo && *codigo == textoCampo(f->at("caea"));
                // An empty code means the voucher differs. For example, "123" with EmisionTipo
                // "CAEA" is accepted only if the record's caea also reads "123"; with "CAE" no
                // such match is asked for.
                if (codigo && !codigo->empty() && (EmisionTipo == Valor("CAE") || mismoCaea)) {
                    Reproceso = "S";
                    registrado = *codigo;
                    // Leaves only the lambda, so the members keep what CompConsultar stored;
                    // registrado carries the code out.
                    return;
                }
                descartarConsulta("CAEARegInformativo");
                Reproceso = "N";
            }
            Resultado = cab.at("Resultado");
            leerObservaciones(det.find("Observaciones"));
            CAEA = textoCodigo(det.at("CAEA"));
            EmisionTipo = "CAEA";
            FechaCbte = det.at("CbteFch");
            CbteNro = det.at("CbteHasta");
            PuntoVenta = cab.at("PtoVta");
            CbtDesde = det.at("CbteDesde");
            CbtHasta = det.at("CbteHasta");
        });
        // Returns before analizar_errores, so the errors of the refused report are not analysed
        // when the voucher was found registered.
        if (registrado)
            return *registrado;
        analizar_errores(ret);
        return textoCodigo(CAEA);
    });
}

} // namespace korvent::wsfev1
