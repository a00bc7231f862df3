// CAESolicitar: the authorisation of the pending invoice, with the re-query of a voucher that the
// service says it already holds (error 10016).
#include "korvent/soap/soapclient.h"
#include "korvent/utils/capturar.h"
#include "korvent/wsfev1/detalle.h"
#include "korvent/wsfev1/wsfev1.h"

namespace korvent::wsfev1 {

using detalle::items;
using detalle::opcional;

namespace {

// The codes that may ask for a re-query: those of the errors, then those of the observations.
std::vector<std::string> codigosDeRechazo(const Valor& ret, const Valor& det)
{
    std::vector<std::string> codigos;
    for (const Valor& e : items(ret, "Errors"))
        codigos.push_back(textoCampo(e.at("Err").at("Code")));
    for (const Valor& o : items(det, "Observaciones"))
        codigos.push_back(textoCampo(o.at("Obs").at("Code")));
    return codigos;
}

Valor conDefecto(const Valor& registro, std::string_view clave, Valor defecto)
{
    const Valor* v = registro.find(clave);
    return v == nullptr ? defecto : *v;
}

} // namespace

std::optional<std::string> WSFEv1::CAESolicitar()
{
    return inicializar_y_capturar_excepciones(*this, [&]() -> std::string {
        const Factura f = facturaPendiente();
        const Registro pedido = detalle::pedido({f}, f->at("punto_vta"), f->at("tipo_cbte"), detalle::Forma::Unica);
        const Valor ret = llamar("FECAESolicitar", {{"Auth", auth()}, {"FeCAEReq", pedido}}).at("FECAESolicitarResult");
        if (!ret.contains("FeCabResp") || (items(ret, "FeDetResp").empty() && conErrores(ret))) {
            // Errors only: the service refused the request as a whole.
            analizar_errores(ret);
            return textoCampo(CAE);
        }
        std::optional<std::string> registrado;
        analizandoSiFalla(ret, [&] {
            const Valor& cab = ret.at("FeCabResp");
            const Valor& det = ret.at("FeDetResp").at(0).at("FECAEDetResponse");
            const bool rechazado = opcional(det, "Resultado") == Valor("R");
            if (Reprocesar && (ret.contains("Errors") || det.contains("Observaciones"))) {
                for (const auto& codigo : codigosDeRechazo(ret, det)) {
                    if (!rechazado || codigo != "10016")
                        continue;
                    // The query replaces the client's last exchange: keep the authorisation's.
                    const std::string pedidoEnviado = client->xml_request;
                    const std::string respuesta = client->xml_response;
                    const auto cae = CompConsultar(f->at("tipo_cbte"), f->at("punto_vta"), f->at("cbt_desde"), true);
                    if (cae && !cae->empty() && EmisionTipo == Valor("CAE")) {
                        Reproceso = "S";
                        registrado = *cae;
                        return;
                    }
                    // Not settled: the rejection is what is reported, not the query's findings.
                    descartarConsulta("CAESolicitar");
                    Reproceso = "N";
                    client->xml_request = pedidoEnviado;
                    client->xml_response = respuesta;
                }
            }
            Resultado = cab.at("Resultado");
            leerObservaciones(det.find("Observaciones"));
            const Valor& cae = det.at("CAE");
            CAE = cae.is_null() ? std::string() : textoCampo(cae);
            EmisionTipo = "CAE";
            Vencimiento = det.at("CAEFchVto");
            FechaCbte = conDefecto(det, "CbteFch", "");
            CbteNro = conDefecto(det, "CbteHasta", 0);
            PuntoVenta = conDefecto(cab, "PtoVta", 0);
            CbtDesde = conDefecto(det, "CbteDesde", 0);
            CbtHasta = conDefecto(det, "CbteHasta", 0);
        });
        if (registrado)
            return *registrado;
        analizar_errores(ret);
        return textoCampo(CAE);
    });
}

} // namespace korvent::wsfev1
