// The invoice-service driver: a test and maintenance program for the tax authority's
// electronic-invoice service. It connects, logs in with the test certificate ("tomsel.crt",
// "tomsel.key" in the working folder) and then does what its options ask, in this order:
//
//   --debug                 version and log lines, timings, xmlrequest.xml and xmlresponse.xml
//   --prod                  the production service (only with this option)
//   --dummy                 the servers' status, then the run ends (no login)
//   --prueba                authorises a test invoice; with --usados, --fce, --rg4109, --proyectos,
//                           --rg3668, --rg4004, --rg4540, --rg5259, --caea, --multiple variants,
//                           and --reprocesar, --consultar checks
//   --get                   queries the last voucher of type 2 at point of sale 4001
//   --parametros            the parameter tables, the receivers' VAT conditions among them
//                           (--rg5259: the activities too)
//   --cotizacion, --comptox, --ptosventa
//   --solicitar-caea <periodo> <orden>, --sinmovimiento-caea <punto_vta> <caea>
//
// An answer that holds nothing but the service's errors (a bad ticket, a disabled point of sale)
// ends the run with them, one "Error <code>: <msg>" line each on the standard error, status 1;
// errors that come beside a real answer are printed with it.
//
// Addresses: the module settings, replaced by the environment values KORVENT_WSFEV1_WSDL,
// KORVENT_WSFEV1_WSDL_PROD and KORVENT_WSAA_URL when set. The CA file that verifies both
// services is "conf/afip_ca_info.crt" (working folder, else the installation's "conf").
#include "korvent/wsfev1/wsfev1.h"
#include "korvent/soap/soapclient.h"
#include "korvent/utils/archivos.h"
#include "korvent/utils/driver.h"
#include "korvent/utils/numtext.h"
#include "korvent/wsaa/wsaa.h"
#include "korvent/wsfev1/condiciones.h"

#include <algorithm>
#include <chrono>
#include <iostream>

namespace {

using namespace korvent;
using driver::imprimir;
using driver::Opciones;
using wsfev1::p_assert_eq;
using wsfev1::WSFEv1;

// --- Settings of the test data --------------------------------------------------------------------

const std::string kWsdlProduccion = "https://servicios1.afip.gov.ar/wsfev1/service.asmx?WSDL";
const std::string kCacert = "conf/afip_ca_info.crt";
/// The issuer: a person's tax number.
constexpr std::int64_t kCuitEmisor = 20267565393LL;
/// The receiver, also the first buyer and the document of optional datum 1801.
const std::string kNroDoc = "30500010912";
const std::string kSegundoComprador = "30999032083";
const std::string kNombrePersona = "Juan Perez";
const std::string kCuentaBancaria = "0140999803200012345678";

// --- Small helpers ----------------------------------------------------------------------------------

double segundosAhora()
{
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

bool unoDe(int valor, std::initializer_list<int> lista)
{
    return std::find(lista.begin(), lista.end(), valor) != lista.end();
}

Valor comoValor(const std::optional<std::string>& texto)
{
    return texto ? Valor(*texto) : Valor();
}

// A field's text as the number it writes ("21.0" → 21.0, "10017" → 10017); other texts unchanged.
Valor comoNumero(const std::string& texto)
{
    std::size_t usados = 0;
    try {
        if (const long long entero = std::stoll(texto, &usados); usados == texto.size())
            return Valor(static_cast<std::int64_t>(entero));
        if (const double real = std::stod(texto, &usados); usados == texto.size())
            return Valor(real);
    } catch (const std::exception&) { // NOLINT: no number, the text stays as it is
    }
    return Valor(texto);
}

// "None", the text form of a missing field, as the absent value.
Valor comoAusente(const std::string& texto)
{
    return texto == "None" ? Valor() : Valor(texto);
}

std::string unir(const std::vector<std::string>& lineas)
{
    std::string out;
    for (std::size_t i = 0; i < lineas.size(); ++i)
        out += (i ? "\n" : "") + lineas[i];
    return out;
}

void imprimirLista(const char* titulo, const std::vector<std::string>& lista)
{
    if (lista.empty())
        return;
    imprimir(titulo);
    for (const auto& linea : lista)
        imprimir(linea);
}

// The service's errors of the last answer, "Error <code>: <msg>" each.
std::vector<std::string> lineasDeError(const WSFEv1& ws)
{
    std::vector<std::string> lineas;
    for (const auto& e : ws.Errores)
        lineas.push_back("Error " + e);
    return lineas;
}

// An answer that brought nothing but the service's errors (a bad ticket, a disabled point of
// sale) ends the run with them: an empty table or a blank line would read as a success.
void exigirRespuesta(const WSFEv1& ws, bool vacia)
{
    if (vacia && !ws.Errores.empty())
        throw driver::Salida(1, unir(lineasDeError(ws)));
}

std::vector<std::string> filas(const WSFEv1& ws, std::optional<std::vector<std::string>> tabla)
{
    auto lineas = std::move(tabla).value();
    exigirRespuesta(ws, lineas.empty());
    return lineas;
}

void imprimirAyuda(const WSFEv1& ws, const std::string& operacion)
{
    const std::string ayuda = ws.client->help(operacion);
    std::cout << ayuda << (ayuda.ends_with('\n') ? "" : "\n");
}

// --- Start: connection, service check and login --------------------------------------------------

void conectar(const Opciones& o, bool debug, WSFEv1& ws, const std::string& cache)
{
    const std::string wsdl = o.tiene("--prod") ? driver::desdeEntorno("KORVENT_WSFEV1_WSDL_PROD", kWsdlProduccion)
                                               : driver::desdeEntorno("KORVENT_WSFEV1_WSDL", wsfev1::WSDL);
    if (!ws.Conectar(cache, wsdl, "", "", kCacert))
        throw RuntimeError(ws.Excepcion);
    if (debug)
        imprimir("LOG: ", soap::ocultarCredenciales(ws.DebugLog()));
}

void dummy(WSFEv1& ws)
{
    imprimirAyuda(ws, "FEDummy");
    ws.Dummy();
    imprimir("AppServerStatus", ws.AppServerStatus);
    imprimir("DbServerStatus", ws.DbServerStatus);
    imprimir("AuthServerStatus", ws.AuthServerStatus);
}

// The test login: the ticket of "wsfe" for the test certificate, over the connection's CA file.
void ingresar(WSFEv1& ws, const std::string& cache)
{
    wsaa::WSAA login;
    const std::string ta =
        login.Autenticar("wsfe", wsaa::CERT, wsaa::PRIVATEKEY, "", {}, "", kCacert, cache, /*debug=*/true);
    ws.SetTicketAcceso(ta);
    ws.Cuit = kCuitEmisor;
}

// --- The test invoice ----------------------------------------------------------------------------

struct Prueba
{
    int tipo_cbte = 3;
    int concepto = 3;
    int punto_vta = 3;
    std::int64_t cbt_desde = 1;
    std::string fecha;
    std::int64_t reg_x_req = 1;
    std::string imp_total = "222.00";
};

Prueba elegirComprobante(const Opciones& o, WSFEv1& ws)
{
    Prueba p;
    if (o.tiene("--usados")) {
        p.tipo_cbte = 49;
        p.concepto = 1;
    } else if (o.tiene("--fce")) {
        p.tipo_cbte = 203;
        p.concepto = 1;
    } else {
        p.concepto = o.tiene("--rg4109") ? 1 : 3;
    }
    const std::string ultimo = ws.CompUltimoAutorizado(p.tipo_cbte, p.punto_vta).value();
    p.cbt_desde = (ultimo.empty() ? 0 : std::stoll(ultimo)) + 1;
    p.fecha = driver::ahoraComo("%Y%m%d");
    return p;
}

// The receiver's VAT condition the service requires: a registered taxpayer (1) for the vouchers of
// letter A, a final consumer (5) for the others.
int condicionDelReceptor(int tipo_cbte)
{
    return unoDe(tipo_cbte, {1, 2, 3, 4, 5, 39, 60, 63, 201, 202, 203}) ? 1 : wsfev1::CONSUMIDOR_FINAL;
}

void crearFactura(const Opciones& o, WSFEv1& ws, const Prueba& p, std::int64_t i)
{
    const Valor fechas = p.concepto > 1 ? Valor(p.fecha) : Valor();
    ws.CrearFactura(p.concepto, o.tiene("--usados") ? 30 : 80, kNroDoc, p.tipo_cbte, p.punto_vta, p.cbt_desde + i,
                    p.cbt_desde + i, p.imp_total, "0.00", "200.00", "21.00", "1.00", "0.00", p.fecha, fechas, fechas,
                    fechas, "PES", "1.000", Valor(), Valor(), condicionDelReceptor(p.tipo_cbte));
    if (o.tiene("--caea")) {
        const std::string periodo = driver::ahoraComo("%Y%m");
        const int orden = std::stoi(driver::ahoraComo("%d")) < 15 ? 1 : 2;
        ws.EstablecerCampoFactura("caea", ws.CAEAConsultar(periodo, orden).value());
        ws.EstablecerCampoFactura("fecha_hs_gen", driver::ahoraComo("%Y%m%d%H%M%S"));
    }
    if (unoDe(p.tipo_cbte, {2, 3, 7, 8, 12, 13, 202, 203, 208, 213})) {
        const bool fce = unoDe(p.tipo_cbte, {202, 203, 208, 213});
        ws.AgregarCmpAsoc(fce ? 201 : 3, p.punto_vta, 1, std::to_string(kCuitEmisor),
                          fce || p.tipo_cbte == 3 ? Valor(p.fecha) : Valor());
    }
    ws.AgregarTributo(99, "Impuesto Municipal Matanza", Valor(), Valor(), 1);
    ws.AgregarIva(3, 100, 0);
    ws.AgregarIva(5, 100, 21);
}

void agregarVariantes(const Opciones& o, WSFEv1& ws, const Prueba& p)
{
    if (o.tiene("--proyectos"))
        ws.AgregarOpcional(2, "1234");
    if (o.tiene("--usados")) {
        ws.AgregarOpcional(91, kNombrePersona);
        ws.AgregarOpcional(92, "200");
        ws.AgregarOpcional(93, "Balcarce 50");
    }
    if (o.tiene("--rg3668")) {
        ws.AgregarOpcional(5, "02");
        ws.AgregarOpcional(61, "80");
        ws.AgregarOpcional(62, std::to_string(kCuitEmisor));
        ws.AgregarOpcional(7, "01");
    }
    if (o.tiene("--rg4004")) {
        ws.AgregarOpcional(17, "1");
        ws.AgregarOpcional(1801, kNroDoc);
        ws.AgregarOpcional(1802, "BNA");
    }
    if (o.tiene("--rg4109")) {
        ws.AgregarComprador(80, kNroDoc, 99.99);
        ws.AgregarComprador(80, kSegundoComprador, 0.01);
    }
    if (o.tiene("--fce")) {
        ws.AgregarOpcional(2101, kCuentaBancaria);
        ws.AgregarOpcional(2102, "korvent");
        if (unoDe(p.tipo_cbte, {203, 208, 213}))
            ws.AgregarOpcional(22, "S");
    }
    if (o.tiene("--rg4540"))
        ws.AgregarPeriodoComprobantesAsociados("20200101", "20200131");
    if (o.tiene("--rg5259"))
        ws.AgregarActividad(960990);
}

Prueba construirPrueba(const Opciones& o, WSFEv1& ws)
{
    imprimirAyuda(ws, "FECAESolicitar");
    Prueba p = elegirComprobante(o, ws);
    if (o.tiene("--multiple")) {
        ws.IniciarFacturasX();
        const auto regXReq = ws.CompTotXRequest().value();
        if (!regXReq.is_number())
            throw RuntimeError("El servicio no informó cuántos comprobantes acepta por pedido: " + ws.ErrMsg);
        p.reg_x_req = static_cast<std::int64_t>(regXReq.to_double());
    }
    for (std::int64_t i = 0; i < p.reg_x_req; ++i) {
        crearFactura(o, ws, p, i);
        agregarVariantes(o, ws, p);
        if (o.tiene("--multiple"))
            ws.AgregarFacturaX();
    }
    return p;
}

// --- Authorisation, checks, reprocessing and query ----------------------------------------------

void autorizar(const Opciones& o, WSFEv1& ws)
{
    if (o.tiene("--caea")) {
        ws.CAEARegInformativo();
        exigirRespuesta(ws, ws.CbtDesde.is_null());
    } else if (o.tiene("--multiple")) {
        const auto cant = ws.CAESolicitarX();
        exigirRespuesta(ws, !cant);
        imprimir("Cantidad de comprobantes procesados:", cant ? *cant : Valor());
    } else {
        ws.CAESolicitar();
        exigirRespuesta(ws, ws.CbtDesde.is_null());
    }
}

void imprimirResultados(const Opciones& o, WSFEv1& ws, const Prueba& p)
{
    for (std::int64_t i = 0; i < p.reg_x_req; ++i) {
        if (o.tiene("--multiple")) {
            imprimir("Analizando respuesta para factura indice: ", Valor(i));
            ws.LeerFacturaX(i);
        }
        imprimir("Nro. Cbte. desde-hasta", ws.CbtDesde, ws.CbtHasta);
        imprimir("Resultado", ws.Resultado);
        imprimir("Reproceso", ws.Reproceso);
        imprimir("CAE", ws.CAE);
        imprimir("Vencimiento", ws.Vencimiento);
        imprimir("Observaciones", ws.Obs);
    }
    for (const auto& linea : lineasDeError(ws))
        imprimir(linea);
}

// The exchange as files of the working folder: the request with its credentials hidden, readable
// by its owner only; the answer byte for byte.
void guardarIntercambio(const WSFEv1& ws)
{
    archivos::escribir("xmlrequest.xml", soap::ocultarCredenciales(ws.XmlRequest), {.modo = 0600});
    archivos::escribir("xmlresponse.xml", ws.XmlResponse, {.modo = 0644});
}

void comprobarXml(WSFEv1& ws)
{
    ws.AnalizarXml("XmlResponse");
    p_assert_eq(comoValor(ws.ObtenerTagXml("CAE")), wsfev1::textoCampo(ws.CAE));
    p_assert_eq(comoValor(ws.ObtenerTagXml("Concepto")), "2");
    p_assert_eq(comoValor(ws.ObtenerTagXml("Obs", 0, "Code")), "10017");
    imprimir(ws.ObtenerTagXml("Obs", 0, "Msg"));
}

// The same invoice again: the service refuses the repeated number and the client must recover
// the first authorisation by querying the voucher.
void reprocesar(WSFEv1& ws)
{
    imprimir("reprocesando....");
    const std::string cae = wsfev1::textoCampo(ws.CAE);
    ws.CAESolicitar();
    const std::string segundo = wsfev1::textoCampo(ws.CAE);
    if (cae != segundo)
        throw driver::Salida(1, "Falló el reproceso: el CAE del segundo pedido (" + segundo + ") no es el del primero ("
                                    + cae + ")");
    if (ws.Reproceso != Valor("S"))
        throw driver::Salida(1, "Falló el reproceso: Reproceso es " + driver::impreso(ws.Reproceso) + " y debía ser S");
}

// The test invoice read back. Fields come back as text: numbers are compared as numbers and the
// text "None" of a missing field as the absent value.
void consultar(const Opciones& o, WSFEv1& ws, const Prueba& p)
{
    const std::string cae = wsfev1::textoCampo(ws.CAE);
    const std::string cae2 = ws.CompConsultar(p.tipo_cbte, p.punto_vta, p.cbt_desde).value();
    p_assert_eq(cae, cae2);
    p_assert_eq(ws.ObtenerCampoFactura("cae"), wsfev1::textoCampo(ws.CAE));
    p_assert_eq(comoNumero(ws.ObtenerCampoFactura("nro_doc")), Valor(static_cast<std::int64_t>(std::stoll(kNroDoc))));
    p_assert_eq(comoNumero(ws.ObtenerCampoFactura("imp_total")), Valor(std::stod(p.imp_total)));
    // The amount of the first VAT line sent (rate 3, 0), which a right answer repeats.
    p_assert_eq(comoNumero(ws.ObtenerCampoFactura("iva", 0, "importe")), 0);
    p_assert_eq(comoNumero(ws.ObtenerCampoFactura("tributos", 0, "importe")), 1);
    if (o.tiene("--rg3668"))
        p_assert_eq(ws.ObtenerCampoFactura("opcionales", 0, "valor"), "02");
    p_assert_eq(comoNumero(ws.ObtenerCampoFactura("obs", 0, "code")), 10017);
    p_assert_eq(comoAusente(ws.ObtenerCampoFactura("obs", 1, "code")), Valor());
    p_assert_eq(ws.Excepcion, "El campo 1 solicitado no existe");
}

void prueba(const Opciones& o, bool debug, WSFEv1& ws)
{
    const Prueba p = construirPrueba(o, ws);
    const double t0 = segundosAhora();
    autorizar(o, ws);
    const double t1 = segundosAhora();
    imprimirResultados(o, ws, p);
    if (debug) {
        imprimir("t0", t0);
        imprimir("t1", t1);
        imprimir("lapso", t1 - t0);
        guardarIntercambio(ws);
    }
    if (!o.tiene("--multiple"))
        comprobarXml(ws);
    if (o.tiene("--reprocesar"))
        reprocesar(ws);
    if (o.tiene("--consultar"))
        consultar(o, ws, p);
}

void get(WSFEv1& ws)
{
    const std::string cbte_nro = ws.CompUltimoAutorizado(2, 4001).value();
    exigirRespuesta(ws, cbte_nro.empty());
    ws.CompConsultar(2, 4001, cbte_nro);
    imprimir("FechaCbte = ", ws.FechaCbte);
    imprimir("CbteNro = ", ws.CbteNro);
    imprimir("PuntoVenta = ", ws.PuntoVenta);
    imprimir("ImpTotal =", ws.ImpTotal);
    imprimir("CAE = ", ws.CAE);
    imprimir("Vencimiento = ", ws.Vencimiento);
    imprimir("EmisionTipo = ", ws.EmisionTipo);
    ws.AnalizarXml("XmlResponse");
    p_assert_eq(comoValor(ws.ObtenerTagXml("CodAutorizacion")), wsfev1::textoCampo(ws.CAE));
    p_assert_eq(comoValor(ws.ObtenerTagXml("CbteFch")), ws.FechaCbte);
    p_assert_eq(comoValor(ws.ObtenerTagXml("MonId")), "PES");
    p_assert_eq(comoValor(ws.ObtenerTagXml("MonCotiz")), "1");
    p_assert_eq(comoValor(ws.ObtenerTagXml("DocTipo")), "80");
    p_assert_eq(comoValor(ws.ObtenerTagXml("DocNro")), kNroDoc);
}

// --- Parameter tables and queries ----------------------------------------------------------------

// The console needs no switch here: the output is UTF-8 bytes on every stream of this platform.
void parametros(const Opciones& o, WSFEv1& ws)
{
    imprimir(unir(filas(ws, ws.ParamGetTiposDoc())));
    const std::pair<const char*, std::optional<std::vector<std::string>> (WSFEv1::*)(const std::string&)> tablas[] = {
        {"=== Tipos de Comprobante ===", &WSFEv1::ParamGetTiposCbte},
        {"=== Tipos de Concepto ===", &WSFEv1::ParamGetTiposConcepto},
        {"=== Tipos de Documento ===", &WSFEv1::ParamGetTiposDoc},
        {"=== Alicuotas de IVA ===", &WSFEv1::ParamGetTiposIva},
        {"=== Monedas ===", &WSFEv1::ParamGetTiposMonedas},
        {"=== Tipos de datos opcionales ===", &WSFEv1::ParamGetTiposOpcional},
        {"=== Tipos de Tributo ===", &WSFEv1::ParamGetTiposTributos},
        {"=== Puntos de Venta ===", &WSFEv1::ParamGetPtosVenta},
    };
    for (const auto& [titulo, tabla] : tablas) {
        imprimir(titulo);
        imprimir(unir(filas(ws, (ws.*tabla)("|"))));
    }
    imprimir("=== Condiciones de IVA del receptor ===");
    imprimir(unir(filas(ws, ws.ParamGetCondicionIvaReceptor())));
    if (o.tiene("--rg5259")) {
        imprimir("=== Actividades ===");
        imprimir(unir(filas(ws, ws.ParamGetActividades())));
    }
}

void cotizacion(WSFEv1& ws)
{
    const std::string dolar = ws.ParamGetCotizacion("DOL").value();
    exigirRespuesta(ws, dolar.empty());
    imprimir(dolar);
}

void comprobantesPorPedido(WSFEv1& ws)
{
    const Valor regXReq = ws.CompTotXRequest().value();
    exigirRespuesta(ws, regXReq.is_null());
    imprimir(regXReq);
}

void puntosDeVenta(WSFEv1& ws)
{
    const auto puntos = filas(ws, ws.ParamGetPtosVenta());
    Valor lista = Valor::lista();
    for (const auto& linea : puntos)
        lista.push_back(linea);
    imprimir(lista.repr());
}

// --- CAEA -------------------------------------------------------------------------------------------

void solicitarCaea(const Opciones& o, bool debug, WSFEv1& ws)
{
    const std::string periodo = o.valor("--solicitar-caea", 1);
    const std::string orden = o.valor("--solicitar-caea", 2);
    if (debug)
        imprimir("Solicitando CAEA para periodo", periodo, "orden", orden);
    std::string caea = ws.CAEASolicitar(periodo, orden).value();
    imprimir("CAEA:", caea);
    imprimirLista("Observaciones:", ws.Observaciones);
    imprimirLista("Errores:", ws.Errores);
    if (debug) {
        imprimir("periodo:", ws.Periodo);
        imprimir("orden:", ws.Orden);
        imprimir("fch_vig_desde:", ws.FchVigDesde);
        imprimir("fch_vig_hasta:", ws.FchVigHasta);
        imprimir("fch_tope_inf:", ws.FchTopeInf);
        imprimir("fch_proceso:", ws.FchProceso);
    }
    if (caea.empty()) {
        imprimir("Consultando CAEA");
        caea = ws.CAEAConsultar(periodo, orden).value();
        imprimir("CAEA:", caea);
        imprimirLista("Errores:", ws.Errores);
    }
}

void sinMovimientoCaea(const Opciones& o, bool debug, WSFEv1& ws)
{
    const std::string punto_vta = o.valor("--sinmovimiento-caea", 1);
    const std::string caea = o.valor("--sinmovimiento-caea", 2);
    if (debug)
        imprimir("Informando Punto Venta", punto_vta, "CAEA", caea, "SIN MOVIMIENTO");
    const std::string resultado = ws.CAEASinMovimientoInformar(punto_vta, caea).value();
    imprimir("Resultado:", resultado);
    imprimir("fch_proceso:", ws.FchProceso);
    imprimirLista("Errores:", ws.Errores);
}

// --- The run ----------------------------------------------------------------------------------------

int principal(const Opciones& o)
{
    // Values missing after an option end the run before anything is asked of the services.
    for (const char* opcion : {"--solicitar-caea", "--sinmovimiento-caea"}) {
        if (o.tiene(opcion))
            static_cast<void>(o.valor(opcion, 2));
    }
    wsaa::direccionDesdeEntorno();
    const bool debug = o.tiene("--debug");
    if (debug)
        imprimir("soap.SoapClient.version:", soap::SoapClient::version());
    WSFEv1 ws;
    ws.LanzarExcepciones = true;
    const std::string cache = driver::carpetaCache();
    conectar(o, debug, ws, cache);
    if (o.tiene("--dummy")) {
        dummy(ws);
        return 0;
    }
    ingresar(ws, cache);
    if (o.tiene("--prueba"))
        prueba(o, debug, ws);
    if (o.tiene("--get"))
        get(ws);
    if (o.tiene("--parametros"))
        parametros(o, ws);
    if (o.tiene("--cotizacion"))
        cotizacion(ws);
    if (o.tiene("--comptox"))
        comprobantesPorPedido(ws);
    if (o.tiene("--ptosventa"))
        puntosDeVenta(ws);
    if (o.tiene("--solicitar-caea"))
        solicitarCaea(o, debug, ws);
    if (o.tiene("--sinmovimiento-caea"))
        sinMovimientoCaea(o, debug, ws);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    return korvent::driver::ejecutar(argc, argv, principal);
}
