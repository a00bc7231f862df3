#pragma once

#include "korvent/utils/valor.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace korvent::wsfev1 {
class WSFEv1;
}
namespace korvent::quillmar {
class FEPDF;
}

/// The tax authority answered the request and refused it: nothing was authorised, so the invoice
/// may be asked for again. The text is the service's (its errors, or its result and observations).
class FacturaRechazada : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

/// The invoice service refused the access ticket (error 600: its token or sign is not valid, or has
/// expired): nothing was authorised, and a new login may settle it. The text is the service's.
class TicketRechazado : public FacturaRechazada
{
public:
    using FacturaRechazada::FacturaRechazada;
};

/// @brief One electronic invoice while it is put together: its header `encabezado`, its item lines
/// `items`, its VAT subtotals `ivas` and its associated vouchers `cmp_asocs`, each entry a set of
/// named values as the invoice client and the PDF renderer take them.
///
/// Amounts: the shop's prices include VAT. Every amount is kept in whole cents; per VAT rate the
/// gross amount of its lines is split once into net (gross / (1 + rate), to the cent) and VAT
/// (gross − net), so the header's total is exactly the sum of its parts. Letters A and M (the types
/// that show VAT apart) print every line without VAT: net unit price, net discount and the line's
/// share of its rate's net, so their lines add up to the net (the subtotal) and the VAT shows per
/// rate; the other letters print gross prices and amounts, which add up to the total. Letter C
/// carries no VAT at all: its net is the gross amount and it sends no VAT line.
///
/// Used by one invoice run, on the thread that runs it; not reused.
class Comprobante
{
public:
    /// A header with the default values, then @p valores written over it (keys it lacks are added).
    /// A service period (fecha_serv_desde or fecha_serv_hasta not empty) makes `concepto` 3.
    explicit Comprobante(const korvent::Registro& valores = {});

    /// @brief Adds one item line. @p precio is the unit price with VAT included, @p bonif the
    /// discount of the whole line (negative for a surcharge), @p tasa_iva the VAT rate in percent:
    /// a rate of the VAT table (0, 2.5, 5, 10.5, 21, 27) goes to that rate's subtotal; another
    /// rate makes the line exempt (imp_op_ex); no rate leaves it outside VAT (imp_tot_conc).
    /// The line's gross amount is @p importe − bonif in cents, @p importe being what the sale charged
    /// for the line (its quantity × price as the sale rounded it; none: round(precio × qty)); letters
    /// A and M print its net share (`imp_iva` then empty), the others the gross amount with its own
    /// VAT in `imp_iva`.
    void agregar_item(const std::string& ds = "Descripcion del producto P0001", double qty = 1, double precio = 0,
                      std::optional<double> tasa_iva = 21.0, int umed = 7, const korvent::Valor& codigo = "P0001",
                      double bonif = 0.0, std::optional<double> importe = std::nullopt);

    /// @brief Adds @p bruto cents of lines at @p tasa (VAT id @p iva_id) to that rate's subtotal and
    /// works out its net and VAT again. `agregar_item` is its only caller.
    void agergar_iva(int iva_id, double tasa, std::int64_t bruto);

    /// @brief Numbers the invoice when it has no number (the last one authorised + 1), asks its CAE
    /// and keeps the answer in the header (`resultado`, `cae`, `fch_venc_cae`).
    /// @return true: the invoice is authorised.
    /// @throw FacturaRechazada when the service refused it (its errors, or a result other than "A",
    ///        with its observations), TicketRechazado when it refused the access ticket;
    ///        std::runtime_error with a text for an answer without CAE or expiry, or without a last
    ///        number; the client's errors when the exchange failed.
    bool autorizar(korvent::wsfev1::WSFEv1& wsfev1);

    /// @brief Looks the numbered invoice up at the service (an earlier request whose answer was lost)
    /// and adopts its CAE when the service holds this same invoice, authorised.
    /// @return true when adopted (the header then holds the answer as after autorizar).
    /// @throw TicketRechazado when the service refused the access ticket; the client's errors when
    ///        the exchange failed.
    bool consultar(korvent::wsfev1::WSFEv1& wsfev1);

    /// @brief Renders the invoice through @p fepdf (layout loaded, page data added) as an A4 PDF of one
    /// copy, 24 lines a sheet, written whole to @p salida (its folder is created). An invoice B to a
    /// final consumer carries the fiscal transparency block (the VAT its total holds); an invoice A
    /// to a monotributista (condicion_iva::monotributista) the legend of Ley 27.618 on what its VAT
    /// may be credited against.
    /// @return @p salida.
    /// @throw std::runtime_error when the template cannot be filled (nothing is written), and what the
    ///        renderer raises.
    std::string generar_pdf(korvent::quillmar::FEPDF& fepdf, const std::string& salida = salida_predeterminada()) const;

    /// @brief The number of the last voucher of @p tipo_cbte authorised at @p punto_vta.
    /// @throw std::runtime_error (with the service's errors) when the answer holds no number,
    ///        TicketRechazado when the service refused the access ticket; the client's errors when
    ///        the exchange failed.
    static std::int64_t ultimo_autorizado(korvent::wsfev1::WSFEv1& wsfev1, const korvent::Valor& tipo_cbte,
                                          const korvent::Valor& punto_vta);

    /// "facturacion/plantillas/factura.pdf" under the program folder.
    static std::string salida_predeterminada();

    /// The VAT id of @p tasa in the table (3, 9, 8, 4, 5, 6 for 0, 2.5, 5, 10.5, 21, 27); none otherwise.
    static std::optional<int> iva_id(double tasa);
    /// Whether voucher type @p tipo_cbte shows VAT apart (letters A and M).
    static bool discrimina_iva(std::int64_t tipo_cbte);
    /// Whether voucher type @p tipo_cbte carries no VAT (letter C).
    static bool sin_iva(std::int64_t tipo_cbte);

    korvent::Registro encabezado;
    std::vector<korvent::Registro> cmp_asocs;
    std::vector<korvent::Registro> items;
    /// One entry per VAT id ({iva_id, base_imp, importe}), in the order of first use.
    std::vector<korvent::Registro> ivas;

private:
    struct Alicuota
    {
        int iva_id = 0;
        double tasa = 0.0;
        std::int64_t bruto = 0;
    };

    /// One line as added: its VAT id (0 for none) and its gross amount in cents.
    struct Linea
    {
        int iva_id = 0;
        std::int64_t bruto = 0;
    };

    [[nodiscard]] std::int64_t tipo() const;
    /// An invoice B to a final consumer, which shows the VAT its total holds.
    [[nodiscard]] bool aConsumidorFinal() const;
    /// An invoice A to a monotributista, which says what its VAT may be credited against.
    [[nodiscard]] bool aMonotributista() const;
    /// The receiver's condition the header names: its id, else (an invoice stored before the id was
    /// kept) the id of the name it prints; none when it names none of the service's.
    [[nodiscard]] std::optional<std::int64_t> condicionReceptor() const;
    /// Letters A and M: the amount of every line at @p iva_id, its rate's net shared out over them.
    void netearLineas(int iva_id);
    /// The header's number, turned into the range of a single voucher, and the client's pending
    /// invoice built from the header, the associated vouchers and the VAT lines.
    void preparar(korvent::wsfev1::WSFEv1& wsfev1);
    /// Writes the client's answer into the header.
    void tomarRespuesta(const korvent::wsfev1::WSFEv1& wsfev1);
    void actualizarTotales();

    std::vector<Alicuota> mAlicuotas;
    std::vector<Linea> mLineas;   ///< parallel to items
    std::int64_t mNetoSinIva = 0; ///< letter C: every line's gross amount
    std::int64_t mExento = 0;
    std::int64_t mNoGravado = 0;
};
