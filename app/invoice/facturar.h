#pragma once

#include "data/conexion.h"
#include "korvent/utils/valor.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class Comprobante;

/// One invoice a run authorised and wrote.
struct FacturaEmitida
{
    qint64 venta_num = 0;
    qint64 tipo_cbte = 0;
    qint64 punto_vta = 0;
    qint64 cbte_nro = 0;
    QString cae;
    QString fch_venc_cae; ///< "yyyyMMdd"
    QString ruta_pdf;     ///< where its PDF was written
};
namespace korvent::wsfev1 {
class WSFEv1;
}
namespace korvent::wsaa {
class WSAA;
}
namespace korvent::quillmar {
class FEPDF;
}

/// @brief The electronic invoices of one run: log in at the tax authority, then for each sale's
/// record number the invoice, ask its CAE, store it and write its PDF.
///
/// Settings (read by the constructor):
/// - the environment `afip_entorno` of the settings row picks the addresses of both services
///   (login and invoices) and the test marks of the PDF; the environment values
///   BRANTEL_AFIP_WSAA, BRANTEL_AFIP_WSFEV1 (service description addresses, https:// only) and
///   BRANTEL_AFIP_CACERT (a CA file to trust instead of the system's) override them for tests; each
///   override in force is said on the standard error;
/// - the issuer's tax number is the settings row's `cuit`, which must be a valid CUIT;
/// - the point of sale is `afip_punto_venta`; without it nothing is sent;
/// - the certificate and private key are the user's own (credenciales.h), put there by the
///   settings dialog; the key must not be readable by other users;
/// - the access ticket and the service description are cached per user and environment.
///
/// Never twice: each sale has at most one invoice per environment. A row "pendiente" is stored before
/// the CAE is asked for, with the request's lines and per-rate amounts; the number and CAE are stored
/// together once authorised; a refusal removes the row. A pending row left by a lost answer is
/// settled first (see facturar()), asked again as it was stored, whatever the record says now.
///
/// A ticket that the invoice service refuses (error 600) while the cache still holds it is dropped;
/// the run logs in once more and asks again once; a second refusal is the run's failure.
///
/// No token, sign, key or request text is written to any output. Every exchange has the time limit
/// plazo_segundos(). The run blocks the thread it runs on: the voucher dialog runs it on a thread of
/// its own, where the object is made (its Database is then that thread's).
class Facturar
{
public:
    /// @throw std::runtime_error with the reason in Spanish (no settings row, a bad or missing CUIT,
    ///        no point of sale, an address override that is not https://); DatabaseError when the
    ///        database cannot be read.
    Facturar();

    /// @brief Issues the records in order. Each record (a sale's `invoice_data`) holds `n_venta`,
    /// `tipo_cbte`, `tipo_doc`, `nro_doc`, `nombre_cliente`, `domicilio_cliente`,
    /// `localidad_cliente`, `provincia` and `items` (each with `codigo`, `descripcion`, `cantidad`,
    /// `precio`, `bonificacion`, `tasa_iva`, and optionally `umed` and `importe`, the line's amount as
    /// the sale charged it), and optionally `punto_vta`, `periodo_desde`,
    /// `periodo_hasta`, `fecha_venc_pago`, `descuento`, `forma_pago`, `id_impositivo` and
    /// `condicion_iva_receptor_id` (the receiver's VAT condition, which the service requires).
    ///
    /// Per record: a sale already invoiced in this environment is refused; a pending invoice of the
    /// sale is looked up at the service (FECompConsultar of its number): when the service holds it
    /// authorised with the same data its CAE is adopted; otherwise, when the last authorised number
    /// shows that its number was not used, it is asked again (with the next free number); otherwise
    /// the run stops and says so. A new invoice takes the last authorised number + 1.
    ///
    /// Every invoice asked for is dated the day it is asked for (fechaDeEmision()), whatever the
    /// sale's date: a new one, and a pending one asked again. One the service holds keeps its date.
    /// @return true when every record was authorised and its PDF written; emitidas() then says what.
    /// @throw on the first failure (std::exception with a text in Spanish, or the clients' errors);
    ///        invoices authorised before stay authorised and stored.
    bool facturar(const std::vector<korvent::Registro>& registros);

    /// @brief Writes again the PDF of a sale already invoiced in this environment, from the stored
    /// invoice alone: its receiver, totals, lines and per-rate amounts as they were authorised (no
    /// exchange with the tax authority). An invoice stored before its lines were kept takes the
    /// record's items.
    /// @return the path written. @throw std::runtime_error when the sale has no authorised invoice.
    std::string rehacer_pdf(const korvent::Registro& registro);

    /// The PDF of an invoice: "facturacion/plantillas/factura_<type>_<point of sale>_<number>.pdf"
    /// under the program folder; homologation invoices go to the folder "homologacion" below it.
    /// "La venta N ya tiene la factura electrónica 00003-00000124 (CAE …)": the authorised invoice @p f.
    [[nodiscard]] static QString ya_facturada(const FacturaElectronica& f);

    [[nodiscard]] std::string ruta_pdf(std::int64_t tipo_cbte, std::int64_t punto_vta, std::int64_t cbte_nro) const;

    /// The invoices the last facturar() authorised and wrote, in order.
    [[nodiscard]] const std::vector<FacturaEmitida>& emitidas() const noexcept { return mEmitidas; }

    /// The time limit of each exchange with the tax authority, in seconds (30; tests may set another
    /// with the environment value BRANTEL_AFIP_PLAZO).
    [[nodiscard]] static int plazo_segundos();

    /// The environment ("homologacion" or "produccion").
    std::string ENTORNO;
    std::string URL_WSAA;
    std::string URL_WSFEv1;
    /// The CA the connections trust: no value for the system's trust store.
    korvent::Valor CACERT;
    std::int64_t CUIT = 0;
    std::int64_t PUNTO_VENTA = 0;
    std::string CERT;
    std::string PRIVATEKEY;
    std::string CACHE;
    /// The page data every invoice prints (layout element → value): the business's name, legal name,
    /// address, tax number, gross-income number, VAT condition and start of activities (dd/mm/aaaa).
    std::vector<std::pair<std::string, korvent::Valor>> CONF_PDF;

private:
    [[nodiscard]] bool homologacion() const { return ENTORNO == "homologacion"; }
    /// The certificate and key are there, and the key is the user's alone.
    void comprobarCredenciales() const;
    /// Logs in (the cached ticket while valid) and gives the ticket to @p wsfev1.
    void iniciarSesion(korvent::wsaa::WSAA& wsaa, korvent::wsfev1::WSFEv1& wsfev1) const;
    /// The renderer with the layout, number formats, issuer and page data (and the test marks).
    void prepararPdf(korvent::quillmar::FEPDF& fepdf) const;
    /// @brief The date ("yyyyMMdd") of an invoice of @p tipo_cbte at @p punto_vta asked for now: today,
    /// or the latest date already stored for that type and point of sale when the clock reads
    /// earlier, since the service refuses a date before the last one it authorised.
    [[nodiscard]] QString fechaDeEmision(const korvent::Valor& tipo_cbte, const korvent::Valor& punto_vta);
    /// The invoice of @p registro; with @p guardada, its header is the stored one's.
    Comprobante comprobante(const korvent::Registro& registro, const FacturaElectronica* guardada);
    /// The row to store for @p comp of sale @p venta_num.
    FacturaElectronica fila(const Comprobante& comp, std::int64_t venta_num) const;
    void emitir(const korvent::Registro& registro, korvent::wsfev1::WSFEv1& wsfev1, korvent::quillmar::FEPDF& fepdf);
    /// Settles the pending invoice @p pendiente of @p comp; afterwards @p comp is authorised.
    void resolverPendiente(Comprobante& comp, const FacturaElectronica& pendiente, korvent::wsfev1::WSFEv1& wsfev1);
    /// Asks the CAE of @p comp (numbered, stored as pending under @p id) and stores the answer.
    void solicitar(Comprobante& comp, qint64 id, korvent::wsfev1::WSFEv1& wsfev1);
    /// Writes the PDF of the authorised @p comp (with the test remark in homologation) and returns its path.
    std::string escribirPdf(Comprobante& comp, korvent::quillmar::FEPDF& fepdf) const;

    Database mDb;
    std::vector<FacturaEmitida> mEmitidas;
};
