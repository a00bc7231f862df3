#pragma once

#include "korvent/utils/basews.h"
#include "korvent/utils/com.h"
#include "korvent/utils/errores.h"
#include "korvent/utils/valor.h"

#include <cstdint>
#include <iostream>
#include <memory>
#include <optional>
#include <source_location>
#include <string>
#include <vector>

/// The client of the tax authority's electronic-invoice service (WSFEv1): the pending invoice
/// record, its authorisation (CAE), queries, batches, advance codes (CAEA) and parameter tables.
namespace korvent::wsfev1 {

// --- Module settings ------------------------------------------------------------------------------

/// Version of the invoice module (first part of WSFEv1::Version).
inline const std::string VERSION = "3.27c";
/// Test-environment mark: Conectar then always takes WSDL, and Version says "Homologación".
inline constexpr bool HOMO = false;
/// Whether the class declares its type library.
inline constexpr bool TYPELIB = false;
/// Class default of LanzarExcepciones; the base constructor turns the switch on for every client.
inline constexpr bool LANZAR_EXCEPCIONES = false;
/// Description address of the invoice service (test environment); its last five characters,
/// "?WSDL", are the suffix a bare address gets. Callers that want another address pass it.
inline std::string WSDL = "https://wswhomo.afip.gov.ar/wsfev1/service.asmx?WSDL";
/// The package's installation folder (get_install_dir()), computed once at start; WSFEv1::InstallDir.
extern const std::string INSTALL_DIR;

/// @brief A consistency check that failed: the service answered something else than was sent.
/// It carries no message text.
class AssertionError : public Error
{
public:
    explicit AssertionError(std::source_location where = std::source_location::current())
        : Error("AssertionError", "", where)
    {}
};

/// @brief The text form of a record value, as fields are read back and compared: "None" for no
/// value, a text unchanged, a whole number in decimal digits, a real in its shortest form that
/// reads back the same ("21.0", "0.5"), a decimal as written, lists and records in printed form.
std::string textoCampo(const Valor& valor);

/// @brief The drivers' diagnostic comparison: prints one line on @p out, the text form of @p a,
/// "==" when @p a equals @p b and "!=" otherwise, and the text form of @p b. Equal: two texts with
/// the same characters, two numbers of the same value (21 equals 21.0), or two absent values;
/// values of different kinds never are. It never ends a run.
void p_assert_eq(const Valor& a, const Valor& b, std::ostream& out = std::cout);

/// A pending invoice record. Records are shared, never copied: the batch list holds the pending
/// records themselves.
using Factura = std::shared_ptr<Registro>;

/// @brief The invoice client.
///
/// The operations that talk to the service run inside inicializar_y_capturar_excepciones(): the
/// result attributes are cleared before, failures recorded after and passed on while
/// LanzarExcepciones is on (else no value is returned). The operations on the pending record and
/// on the batch list are not wrapped: they reset nothing, and their failures reach the caller.
///
/// Road of an authorisation: set Cuit, SetTicketAcceso, Conectar, CompUltimoAutorizado,
/// CrearFactura and the builders, CAESolicitar; then read Resultado, CAE, Vencimiento,
/// Observaciones and ErrMsg.
class WSFEv1 : public BaseWS
{
public:
    WSFEv1();

    /// The automation identity of the class (kept for the drivers; no COM server exists on Linux).
    static const IdentidadCom com;

    /// Clears the base's attributes, then every result attribute of this client (not Errores,
    /// Observaciones, Eventos, ErrCode, ErrMsg, Obs, the pending record or the batch list, which
    /// the wrapper clears or which outlive every operation).
    void inicializar() override;

    // --- Server status, last number, records per request -----------------------------------------

    /// FEDummy (no access ticket needed): sets AppServerStatus, DbServerStatus and AuthServerStatus
    /// (no value for a state the answer lacks). Returns true.
    std::optional<bool> Dummy();
    /// @brief The number of the last voucher authorised for @p tipo_cbte at @p punto_vta, as decimal
    /// text ("0" when none was issued), also kept in CbteNro. An answer that carries errors leaves
    /// them in ErrMsg and gives "" (CbteNro without value), so a failure never reads as number 0.
    std::optional<std::string> CompUltimoAutorizado(const Valor& tipo_cbte, const Valor& punto_vta);
    /// The number of invoices the service takes in one request (RegXReq, as decoded).
    std::optional<Valor> CompTotXRequest();

    // --- The pending invoice record (not wrapped) ---------------------------------------------------

    /// @brief Starts a new pending record (factura) from the invoice header. fecha_serv_desde,
    /// fecha_serv_hasta and caea are kept only when they are neither no value, "" nor zero. The six
    /// lists start empty. Values are kept as given: nothing is converted or checked.
    ///
    /// @p condicion_iva_receptor_id, the receiver's VAT condition (an id of CONDICIONES_IVA_RECEPTOR),
    /// is kept under that key only when given: the service refuses an invoice without it, and a
    /// record without the key sends no CondicionIVAReceptorId.
    bool CrearFactura(Valor concepto = 1, Valor tipo_doc = 80, Valor nro_doc = "", Valor tipo_cbte = 1,
                      Valor punto_vta = 0, Valor cbt_desde = 0, Valor cbt_hasta = 0, Valor imp_total = 0.0,
                      Valor imp_tot_conc = 0.0, Valor imp_neto = 0.0, Valor imp_iva = 0.0, Valor imp_trib = 0.0,
                      Valor imp_op_ex = 0.0, Valor fecha_cbte = "", Valor fecha_venc_pago = {},
                      Valor fecha_serv_desde = {}, Valor fecha_serv_hasta = {}, Valor moneda_id = "PES",
                      Valor moneda_ctz = "1.0000", Valor caea = {}, Valor fecha_hs_gen = {},
                      Valor condicion_iva_receptor_id = {});
    /// The same from named values (missing ones take their defaults; names it does not take are ignored).
    bool CrearFactura(const Registro& valores);

    /// Each builder appends one entry to its list of the pending record and returns true.
    /// @throw RuntimeError without a pending record; TypeError when the list was replaced by another kind.
    /// cuit and fecha are kept only when given (an empty text is given).
    bool AgregarCmpAsoc(Valor tipo = 1, Valor pto_vta = 0, Valor nro = 0, Valor cuit = {}, Valor fecha = {});
    bool AgregarCmpAsoc(const Registro& valores);
    bool AgregarTributo(Valor tributo_id = 0, Valor desc = "", Valor base_imp = 0.0, Valor alic = 0,
                        Valor importe = 0.0);
    bool AgregarTributo(const Registro& valores);
    bool AgregarIva(Valor iva_id = 0, Valor base_imp = 0.0, Valor importe = 0.0);
    bool AgregarIva(const Registro& valores);
    bool AgregarOpcional(Valor opcional_id = 0, Valor valor = "");
    bool AgregarOpcional(const Registro& valores);
    bool AgregarComprador(Valor doc_tipo = 80, Valor doc_nro = 0, Valor porcentaje = 100.0);
    bool AgregarComprador(const Registro& valores);
    bool AgregarActividad(Valor actividad_id = 0);
    bool AgregarActividad(const Registro& valores);
    /// Sets the record's periodo_cbtes_asoc (one record, replacing an earlier one).
    bool AgregarPeriodoComprobantesAsociados(Valor fecha_desde = {}, Valor fecha_hasta = {});
    bool AgregarPeriodoComprobantesAsociados(const Registro& valores);

    /// @brief Sets @p campo of the pending record when it is already a key of it or one of
    /// fecha_serv_desde, fecha_serv_hasta, caea, fch_venc_cae, fecha_hs_gen and
    /// condicion_iva_receptor_id; false otherwise.
    /// @throw RuntimeError without a pending record.
    bool EstablecerCampoFactura(const std::string& campo, Valor valor);
    /// @brief The text form (textoCampo) of the value reached by walking @p campos (texts: keys of a
    /// record; whole numbers: list positions from 0, negative from the end) through the pending
    /// record; "None" when a key is missing. A step that does not fit the value reached gives
    /// "None" and sets Excepcion to "El campo <step> solicitado no existe". Never throws.
    std::string ObtenerCampoFactura(const std::vector<Valor>& campos = {});
    template <class... Pasos>
    std::string ObtenerCampoFactura(const Pasos&... campos)
    {
        return ObtenerCampoFactura(std::vector<Valor>{Valor(campos)...});
    }

    // --- Authorisation and query --------------------------------------------------------------------

    /// @brief Asks the CAE of the pending record (one invoice per request) and fills the result
    /// attributes from the answer. A rejection with code 10016 is followed, while Reprocesar is on,
    /// by a query of the same voucher (CompConsultar in reprocess mode): a registered, identical
    /// voucher gives Reproceso "S" and its code; otherwise Reproceso is "N" and the authorisation
    /// exchange is put back into the SOAP client.
    /// @return the CAE ("" when none was given).
    std::optional<std::string> CAESolicitar();
    /// @brief Reads one registered voucher. Plain mode (@p reproceso false) replaces the pending
    /// record by one rebuilt from the service's copy; reprocess mode compares the pending record
    /// with it (printing "Diferencias: [...]" when they differ). Both fill the result attributes.
    /// @return the authorisation code (CAE, else CAEA); "" when the voucher is not registered or
    /// the comparison found differences.
    std::optional<std::string> CompConsultar(const Valor& tipo_cbte, const Valor& punto_vta, const Valor& cbte_nro,
                                             bool reproceso = false);

    // --- Batch authorisation -------------------------------------------------------------------------

    /// Starts a new, empty batch list (the records of an earlier list are left alone). Returns true.
    bool IniciarFacturasX();
    /// Appends the pending record itself (not a copy) to the batch list. Returns true.
    /// @throw RuntimeError when no list was started.
    bool AgregarFacturaX();
    /// @brief Sends every listed record in one request (same point of sale and voucher type, no
    /// buyers) and stores each answer in its own record (resultado, cae, emision_tipo,
    /// fch_venc_cae, obs), checking that the answer describes what was sent.
    /// @return the number of records the service processed (CantReg); no value when the answer has
    /// no header. Fails with "Llamar a IniciarFacturasX y AgregarFacturaX!", "Los comprobantes
    /// deben ser del mismo pto_vta!" or "Los comprobantes deben tener el mismo tipo!" before
    /// sending anything, and with an AssertionError when the answer does not match the list.
    std::optional<Valor> CAESolicitarX();
    /// @brief Makes listed record @p i (negative: from the end) the pending record and copies its
    /// answer into the result attributes. False, without recording anything, when there is no such
    /// record or it holds no answer (what was set before the failing step stays).
    bool LeerFacturaX(std::int64_t i);

    // --- Advance authorisation codes (CAEA) ---------------------------------------------------------

    /// The code granted for @p periodo (yyyymm) and @p orden (1 or 2), with its dates and
    /// observations; "" when none was granted.
    std::optional<std::string> CAEASolicitar(const Valor& periodo, const Valor& orden);
    /// The code already granted for @p periodo and @p orden, with its dates; "" when there is none.
    std::optional<std::string> CAEAConsultar(const Valor& periodo, const Valor& orden);
    /// @brief Reports the pending record, issued under its caea, to the service. A rejection with
    /// code 703 is followed, while Reprocesar is on, by a query of the voucher: registered with a
    /// CAE, or with this same CAEA, it gives Reproceso "S" and that code; otherwise "N".
    /// @return the code the service echoes ("" when none).
    std::optional<std::string> CAEARegInformativo();
    /// Reports that @p punto_vta issued nothing under @p caea; returns the service's Resultado ("" for none).
    std::optional<std::string> CAEASinMovimientoInformar(const Valor& punto_vta, const Valor& caea);

    // --- Parameter tables ---------------------------------------------------------------------------

    /// Each table operation returns one line per row, its fields joined by @p sep (a TAB inside a
    /// field becomes @p sep as well).
    std::optional<std::vector<std::string>> ParamGetTiposCbte(const std::string& sep = "|");
    std::optional<std::vector<std::string>> ParamGetTiposConcepto(const std::string& sep = "|");
    std::optional<std::vector<std::string>> ParamGetTiposDoc(const std::string& sep = "|");
    std::optional<std::vector<std::string>> ParamGetTiposIva(const std::string& sep = "|");
    std::optional<std::vector<std::string>> ParamGetTiposMonedas(const std::string& sep = "|");
    std::optional<std::vector<std::string>> ParamGetTiposOpcional(const std::string& sep = "|");
    std::optional<std::vector<std::string>> ParamGetTiposTributos(const std::string& sep = "|");
    std::optional<std::vector<std::string>> ParamGetTiposPaises(const std::string& sep = "|");
    std::optional<std::vector<std::string>> ParamGetPtosVenta(const std::string& sep = "|");
    std::optional<std::vector<std::string>> ParamGetActividades(const std::string& sep = "|");
    /// The receiver VAT conditions, "Id|Desc|Cmp_Clase"; with @p clase_cmp ("A", "B", "C", "M") only
    /// those the service allows for that voucher class.
    std::optional<std::vector<std::string>> ParamGetCondicionIvaReceptor(const std::string& clase_cmp = "",
                                                                         const std::string& sep = "|");
    /// The exchange rate of @p moneda_id in its shortest text ("1.0"); "" when the service gives none.
    std::optional<std::string> ParamGetCotizacion(const Valor& moneda_id);

    // --- Settings and state -------------------------------------------------------------------------

    /// When on, a rejection 10016 (CAESolicitar) or 703 (CAEARegInformativo) re-queries the voucher.
    bool Reprocesar = true;
    /// The pending invoice record; no value until the first CrearFactura.
    Factura factura;
    /// The batch list; no value until the first IniciarFacturasX.
    std::optional<std::vector<Factura>> facturas;

    // --- Result attributes (reset by inicializar; kept as the service's answer gives them) -----------

    Valor AppServerStatus;
    Valor DbServerStatus;
    Valor AuthServerStatus;
    Valor Resultado;
    Valor Motivo;
    Valor Reproceso;
    Valor LastID;
    Valor LastCMP;
    Valor CAE;
    Valor CAEA;
    Valor Vencimiento;
    Valor CbteNro;
    Valor CbtDesde;
    Valor CbtHasta;
    Valor PuntoVenta;
    Valor ImpTotal;
    Valor ImpIVA;
    Valor ImpOpEx;
    Valor ImpNeto;
    Valor ImptoLiq;
    Valor ImpTrib;
    Valor EmisionTipo;
    Valor Periodo;
    Valor Orden;
    Valor FechaCbte;
    Valor FchVigDesde;
    Valor FchVigHasta;
    Valor FchTopeInf;
    Valor FchProceso;
    /// Kept for callers of the automation surface; no operation uses them.
    std::vector<std::string> errores;
    std::vector<std::string> observaciones;

private:
    /// The authentication block (Token, Sign, Cuit). @throw RuntimeError while Cuit is unset.
    [[nodiscard]] Registro auth() const;
    /// Calls @p operacion on the connected SOAP client. @throw RuntimeError when not connected.
    Valor llamar(const std::string& operacion, const Registro& args);
    /// Errors and events of a result element into Errores, ErrCode, ErrMsg and Eventos.
    void analizar_errores(const Valor& ret);
    /// @brief True when the result element carries errors of the service. The service (.NET) leaves
    /// out the members whose value is null: an answer that carries only errors (600, an invalid
    /// token) has Errors and none of ResultGet, FeCabResp, FeDetResp or the number asked for. Such
    /// an answer gives the operation's empty value, with the errors in ErrCode and ErrMsg.
    static bool conErrores(const Valor& ret);
    /// @brief After a re-query that did not settle a rejected request: what the query recorded
    /// (its errors, observations, failure) goes to the debug log under @p operacion, and every
    /// result attribute returns to its reset value, so the rejected request's own answer is the one
    /// reported, not the query's ("602: No existen datos..." in ErrMsg, its EmisionTipo).
    void descartarConsulta(const std::string& operacion);
    /// Runs @p pasos; when they fail (a missing part of the answer), the answer's errors are
    /// analysed before the failure goes on, so a rejection is never reported without its reasons.
    template <class Pasos>
    auto analizandoSiFalla(const Valor& ret, Pasos&& pasos);
    /// Appends "Code: Msg" of each Obs of @p lista to Observaciones and sets Obs.
    void leerObservaciones(const Valor* lista);
    /// The pending record. @throw RuntimeError when there is none.
    Registro& pendiente();
    [[nodiscard]] Factura facturaPendiente() const;
    Valor& lista(const char* clave);
    /// CAEASolicitar and CAEAConsultar (only the first reads the observations).
    std::string codigoCaea(const std::string& operacion, const Valor& periodo, const Valor& orden,
                           bool conObservaciones);
    /// One parameter table (see the table operations).
    struct Tabla;
    std::optional<std::vector<std::string>> tabla(const Tabla& t, const std::string& sep, const Registro& extra = {});
};

template <class Pasos>
auto WSFEv1::analizandoSiFalla(const Valor& ret, Pasos&& pasos)
{
    try {
        return pasos();
    } catch (const std::exception&) {
        try {
            analizar_errores(ret);
        } catch (const std::exception& e) {
            // The failure being handled is the one to report; this one only goes to the debug log.
            log(std::string("No se pudieron analizar los errores de la respuesta: ") + e.what());
        }
        throw;
    }
}

} // namespace korvent::wsfev1
