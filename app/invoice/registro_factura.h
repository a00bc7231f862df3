#pragma once

#include "data/rows.h"
#include "korvent/utils/valor.h"

#include <QHash>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>

/// A sale as the voucher dialog hands it to the electronic invoice.
struct VentaAFacturar
{
    qint64 n_venta = 0;
    /// The sale's date, "yyyyMMdd". The invoice never carries it: the run dates the invoice on the
    /// day it asks for it.
    QString fecha;
    std::int64_t tipo_cbte = 0; ///< the voucher type chosen (1 A, 6 B, 11 C)
    double tasa_tipo = 0.0;     ///< that type's VAT rate (21 for A and B, 0 for C)
    QString nombre_cliente;
    QString domicilio_cliente;
    QString localidad_cliente;
    QString provincia;
    QString documento; ///< the customer's CUIT or DNI as typed
    /// The receiver's VAT condition chosen (an id of the service's table); none when none was chosen.
    std::optional<int> condicion_iva_receptor_id;
    /// The customer's VAT condition as stored with the customer when it names none of the service's
    /// ("IVA Responsable no Inscripto"): what to tell the user while no condition is chosen.
    QString condicion_cliente;
    Rows lineas; ///< sale line rows: codigo_producto, producto, precio_venta, cantidad
    /// The VAT rate stored with the sale's lines (`registros_ventas.iva`), by product code.
    QHash<QString, double> tasas;
    /// The unit stored with the sale's lines (`registros_ventas.unidad`), by product code.
    QHash<QString, QString> unidades;
    /// What the customer paid (the stored sale's total); without it, the lines less @c descuento.
    std::optional<double> total;
    /// The sum of the lines as the sale charged it (the stored sale's subtotal, rounded once for all
    /// of them); without it, @c total plus @c descuento stands for it.
    std::optional<double> subtotal;
    double descuento = 0.0;
    QString forma_pago; ///< the sale's payment method, printed as the payment terms
};

/// @brief RG 5700/2025: an invoice B or C of this total or more (in pesos) must identify its buyer
/// (DNI, CUIT or CUIL and the number); the service refuses one to nobody in particular. The tax
/// authority revises the figure.
inline constexpr double TOPE_SIN_IDENTIFICAR_RG5700 = 10'000'000.00;

/// The customer's document as the tax authority takes it.
struct DocumentoCliente
{
    std::int64_t tipo = 99; ///< 80 CUIT, 96 DNI, 99 none
    std::int64_t numero = 0;
};

/// @brief The document of @p texto: a valid CUIT → 80; 7 or 8 digits → 96 (DNI); empty → 99 and 0.
/// Separators people type ("-", ".", blanks) are ignored.
/// @throw std::runtime_error for anything else, and for an invoice A (@p tipo_cbte of letter A or M)
///        without a CUIT.
DocumentoCliente documento_cliente(QStringView texto, std::int64_t tipo_cbte);

/// The tax authority's unit of measure of a product's `unidad` ("Unidad" 7, "Kg" 1, "Gramos" 14,
/// "Litros" 5, "Metros" 2, "Docena" 9, "Paquete" 96, "Caja" 98, …), compared without regard to case,
/// accents or blanks at the ends. No unit is 7 (unidades); a unit the table lacks is 98 (otras unidades).
int unidad_de_medida(const QString& unidad);

/// @brief The electronic-invoice record (`invoice_data`) of @p venta: one item per sale line, in
/// order. Each line's VAT rate is the one stored with the sale line (letter C: always the type's) and
/// its unit of measure (`umed`) the tax authority's code of the line's unit. Each item's `importe` is
/// its amount before the discount, in pesos: its quantity × price to the cent, the lines adding up
/// to what the sale charged for them (montos::importesDeLineas), so that the sale's own rounding
/// never shows as a discount or a surcharge it did not have. The sale's discount is shared over the
/// lines in proportion to their amounts, to the cent, as each item's `bonificacion`; a surcharge
/// (what the customer paid over the lines less the discount) is shared the same way and invoiced as
/// one more item "Recargo" per VAT rate, so the invoice adds up to the sale's total. The record
/// carries the receiver's VAT condition (`condicion_iva_receptor_id`) and its name as the invoice
/// prints it (`id_impositivo`), and no date: the run dates the invoice when it asks for it.
///
/// Before anything is sent, the record is refused when the service would refuse the invoice: a
/// letter the receiver's condition may not receive (condicion_iva::letra_no_admitida), a customer
/// whose stored condition the service no longer has, or an invoice B or C of
/// TOPE_SIN_IDENTIFICAR_RG5700 or more without the buyer's document.
/// @throw std::runtime_error with the reason in Spanish (no lines, a line whose price or quantity
///        is no number, a line without a VAT rate or with one the tax authority has no id for, naming
///        its product, a bad document, no VAT condition, a letter or a total the receiver may not
///        have, a negative total); nothing is sent then.
korvent::Registro registro_factura(const VentaAFacturar& venta);
