/*
 * Carries the groundwork of the invoice client: reset of the result attributes, authentication
 * block, SOAP call, reading of errors, events and observations, and three simple queries. Each
 * query runs inside inicializar_y_capturar_excepciones, sends its request through llamar and takes
 * the "...Result" element out of the answer. Dummy reads three server states and needs no
 * authentication; the other two send auth() and hand the element to analizar_errores. What is
 * learnt travels through the object's attributes, so a later operation overwrites it. A connected
 * client must exist before any of the three, and Cuit before the two that authenticate.
 */
#include "korvent/wsfev1/wsfev1.h"

#include "korvent/soap/soapclient.h"
#include "korvent/utils/capturar.h"
#include "korvent/utils/driver.h"
#include "korvent/utils/numtext.h"
#include "korvent/wsfev1/detalle.h"

namespace korvent::wsfev1 {

using detalle::codigoYMensaje;
using detalle::items;

// Filled during static initialisation, so a client built by a static object of another source file
// may run before it has its value.
const std::string INSTALL_DIR = get_install_dir();

std::string textoCampo(const Valor& valor)
{
    // Reals and decimals have their own cases because their form matters when fields are read
    // back: a real 21 gives "21.0", while a decimal keeps its digits as written. Everything else,
    // no value included, takes str().
    switch (valor.tipo()) {
    case Valor::Tipo::Real:
        return reprFloat(valor.to_double());
    case Valor::Tipo::Decimal:
        return valor.as_decimal().digits();
    default:
        return valor.str();
    }
}

void p_assert_eq(const Valor& a, const Valor& b, std::ostream& out)
{
    // The order of the branches matters. Absent values are settled first, so no text or number is
    // read from them; texts come next, so the text "21" against the number 21 is unequal without
    // any conversion. Two numbers are compared as doubles, which makes 21 equal 21.0.
    bool igual = false;
    if (a.is_null() || b.is_null())
        igual = a.is_null() && b.is_null();
    else if (a.is_text() || b.is_text())
        igual = a.is_text() && b.is_text() && a.as_text() == b.as_text();
    else if (a.is_number() && b.is_number())
        igual = a.to_double() == b.to_double();
    else
        igual = a == b;
    driver::imprimirEn(out, a, igual ? "==" : "!=", b);
}

// The method and attribute names are plain texts: the compiler does not tie them to the members,
// so a renamed member must be renamed here by hand. With TYPELIB off, typelib holds no value.
const IdentidadCom WSFEv1::com = {
    .progid = "WSFEv1",
    .clsid = "{BEA759BD-457E-47CB-B9F7-234562B0BFD5}",
    .class_spec = "korvent.wsfev1.WSFEv1",
    .public_methods = {"CrearFactura",
                       "AgregarIva",
                       "CAESolicitar",
                       "AgregarTributo",
                       "AgregarCmpAsoc",
                       "AgregarOpcional",
                       "AgregarComprador",
                       "AgregarPeriodoComprobantesAsociados",
                       "AgregarActividad",
                       "CompUltimoAutorizado",
                       "CompConsultar",
                       "CAEASolicitar",
                       "CAEAConsultar",
                       "CAEARegInformativo",
                       "CAEASinMovimientoInformar",
                       "CAESolicitarX",
                       "CompTotXRequest",
                       "IniciarFacturasX",
                       "AgregarFacturaX",
                       "LeerFacturaX",
                       "ParamGetTiposCbte",
                       "ParamGetTiposConcepto",
                       "ParamGetTiposDoc",
                       "ParamGetTiposIva",
                       "ParamGetTiposMonedas",
                       "ParamGetTiposOpcional",
                       "ParamGetTiposTributos",
                       "ParamGetTiposPaises",
                       "ParamGetCotizacion",
                       "ParamGetPtosVenta",
                       "ParamGetActividades",
                       "ParamGetCondicionIvaReceptor",
                       "AnalizarXml",
                       "ObtenerTagXml",
                       "LoadTestXML",
                       "SetParametros",
                       "SetTicketAcceso",
                       "GetParametro",
                       "EstablecerCampoFactura",
                       "ObtenerCampoFactura",
                       "Dummy",
                       "Conectar",
                       "DebugLog"},
    .public_attrs = {"Token",
                     "Sign",
                     "Cuit",
                     "AppServerStatus",
                     "DbServerStatus",
                     "AuthServerStatus",
                     "XmlRequest",
                     "XmlResponse",
                     "Version",
                     "Excepcion",
                     "LanzarExcepciones",
                     "Resultado",
                     "Obs",
                     "Observaciones",
                     "Traceback",
                     "InstallDir",
                     "CAE",
                     "Vencimiento",
                     "Eventos",
                     "Errores",
                     "ErrCode",
                     "ErrMsg",
                     "Reprocesar",
                     "Reproceso",
                     "EmisionTipo",
                     "CAEA",
                     "reintentos",
                     "CbteNro",
                     "CbtDesde",
                     "CbtHasta",
                     "FechaCbte",
                     "ImpTotal",
                     "ImpNeto",
                     "ImptoLiq",
                     "ImpIVA",
                     "ImpOpEx",
                     "ImpTrib"},
    .readonly_attrs = {},
    .typelib = TYPELIB
                   ? std::optional<BibliotecaTipos>(BibliotecaTipos{.archivo = "wsfev1.tlb",
                                                                    .guid = "{74AA6134-3C2F-4ED7-BD9B-87228E28DADA}",
                                                                    .version_mayor = 1,
                                                                    .version_menor = 26,
                                                                    .interfaces = {"IWSFEv1"}})
                   : std::nullopt,
};

WSFEv1::WSFEv1()
{
    // The qualifier is needed in these two lines: a bare HOMO or WSDL on the right would name the
    // member and assign it to itself.
    HOMO = wsfev1::HOMO;
    WSDL = wsfev1::WSDL;
    InstallDir = INSTALL_DIR;
    // With HOMO off the second part is empty but the separator stays: the text is "3.27c " with a
    // space at its end.
    Version = VERSION + " " + (HOMO ? "Homologación" : "");
    // The base constructor ran only the base's reset: this client's own fields start cleared too.
    inicializar();
}

void WSFEv1::inicializar()
{
    BaseWS::inicializar();
    // States, numbers and amounts return to no value, texts to "". The difference is used:
    // CompUltimoAutorizado tells a missing CbteNro from a voucher number 0.
    AppServerStatus = DbServerStatus = AuthServerStatus = Valor();
    Resultado = Motivo = Reproceso = "";
    LastID = LastCMP = CAE = CAEA = Vencimiento = "";
    CbteNro = CbtDesde = CbtHasta = PuntoVenta = Valor();
    ImpTotal = ImpIVA = ImpOpEx = ImpNeto = ImptoLiq = ImpTrib = Valor();
    EmisionTipo = Periodo = Orden = "";
    FechaCbte = FchVigDesde = FchVigHasta = FchTopeInf = FchProceso = "";
    // The base wrapper knows only the upper-case lists.
    errores.clear();
    observaciones.clear();
}

Registro WSFEv1::auth() const
{
    // Stops the operation while its arguments are still being built, so nothing is sent. Token and
    // Sign are not checked and go out as they stand.
    if (Cuit.is_null())
        throw RuntimeError("Falta el Cuit del emisor: asignarlo antes de llamar al servicio");
    return Registro{{"Token", Token}, {"Sign", Sign}, {"Cuit", Cuit}};
}

Valor WSFEv1::llamar(const std::string& operacion, const Registro& args)
{
    // The arguments are evaluated before this check, so an operation that calls auth() with
    // neither Cuit nor connection reports the missing Cuit first.
    if (!client)
        throw RuntimeError("El cliente no está conectado al servicio: llamar a Conectar");
    return client->call(operacion, args);
}

void WSFEv1::analizar_errores(const Valor& ret)
{
    // Errores is appended to, while ErrCode is replaced. Reading the same answer twice would
    // therefore repeat its messages in Errores and ErrMsg, so each path of a query must come here
    // once.
    if (ret.contains("Errors")) {
        const auto& errors = items(ret, "Errors");
        std::vector<std::string> codigos;
        for (const Valor& e : errors)
            Errores.push_back(codigoYMensaje(e.at("Err")));
        // Codes pass through textoCampo, so a numeric code joins as text: errors 600 and 602 give
        // ErrCode "600 602", and ErrMsg one line for each.
        for (const Valor& e : errors)
            codigos.push_back(textoCampo(e.at("Err").at("Code")));
        ErrCode = detalle::unir(codigos, " ");
        ErrMsg = detalle::unir(Errores, "\n");
    }
    // Events are read whether or not there are errors, and they replace the earlier list.
    if (ret.contains("Events")) {
        std::vector<std::string> eventos;
        for (const Valor& e : items(ret, "Events"))
            eventos.push_back(codigoYMensaje(e.at("Evt")));
        Eventos = std::move(eventos);
    }
}

bool WSFEv1::conErrores(const Valor& ret)
{
    // Relies on items() giving an empty list when the answer has no Errors member, which is the
    // normal case.
    return !items(ret, "Errors").empty();
}

void WSFEv1::descartarConsulta(const std::string& operacion)
{
    // The log must be written before the two resets below, which wipe the lists and the failure
    // text it reads.
    for (const auto& e : Errores)
        log(operacion + ": la consulta del comprobante informó " + e);
    for (const auto& o : Observaciones)
        log(operacion + ": observación de la consulta: " + o);
    if (!Excepcion.empty())
        log(operacion + ": la consulta del comprobante falló: " + Excepcion);
    // Both resets are needed: inicializar leaves Errores, Observaciones and the error texts alone.
    // The caller has to fill the attributes again from the rejected answer.
    detail::limpiarResultados(*this);
    inicializar();
}

void WSFEv1::leerObservaciones(const Valor* lista)
{
    // A null pointer and a null value both mean that there are no observations. Obs is still
    // rebuilt, from the whole list and not just from what was added here.
    if (lista != nullptr && !lista->is_null()) {
        for (const Valor& o : lista->as_list())
            Observaciones.push_back(codigoYMensaje(o.at("Obs")));
    }
    Obs = detalle::unir(Observaciones, "\n");
}

std::optional<bool> WSFEv1::Dummy()
{
    return inicializar_y_capturar_excepciones(*this, [&] {
        // No auth() here, so this works before Cuit is set. An answer without FEDummyResult makes
        // at() throw, which the wrapper handles as a failure.
        const Valor ret = llamar("FEDummy", {}).at("FEDummyResult");
        AppServerStatus = detalle::opcional(ret, "AppServer");
        DbServerStatus = detalle::opcional(ret, "DbServer");
        AuthServerStatus = detalle::opcional(ret, "AuthServer");
        return true;
    });
}

std::optional<std::string> WSFEv1::CompUltimoAutorizado(const Valor& tipo_cbte, const Valor& punto_vta)
{
    return inicializar_y_capturar_excepciones(*this, [&] {
        const Valor ret =
            llamar("FECompUltimoAutorizado", {{"Auth", auth()}, {"PtoVta", punto_vta}, {"CbteTipo", tipo_cbte}})
                .at("FECompUltimoAutorizadoResult");
        // With errors the service still sends a number (0): taking it would number the next
        // invoice 1, so an answer with errors gives no number at all.
        if (!items(ret, "Errors").empty()) {
            // CbteNro keeps the no value given by the reset, and the caller gets "" with the
            // reasons in ErrMsg.
            analizar_errores(ret);
            return std::string();
        }
        // Errors were ruled out above, so if CbteNro is missing, what gets recorded before the
        // failure goes on is the answer's events.
        analizandoSiFalla(ret, [&] { CbteNro = ret.at("CbteNro"); });
        analizar_errores(ret);
        // A first voucher still to be issued gives "0" and a last number 41 gives "41"; only a
        // null number gives "".
        return CbteNro.is_null() ? std::string() : textoCampo(CbteNro);
    });
}

std::optional<Valor> WSFEv1::CompTotXRequest()
{
    return inicializar_y_capturar_excepciones(*this, [&] {
        const Valor ret = llamar("FECompTotXRequest", {{"Auth", auth()}}).at("FECompTotXRequestResult");
        // Runs before RegXReq is read, so the reasons are already recorded if the read below
        // fails.
        analizar_errores(ret);
        // A missing RegXReq is excused only when the answer explains it with errors. Without them
        // at() throws, so a malformed answer counts as a failure and not as an empty result.
        if (!ret.contains("RegXReq") && conErrores(ret))
            return Valor();
        return ret.at("RegXReq");
    });
}

} // namespace korvent::wsfev1
