#pragma once

#include "data/rows.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace korvent::pdf {
class Documento;
}

/// One item of the sale receipt record.
struct ItemRecibo
{
    QString codigo;
    QString descripcion;
    double cantidad = 0.0;
    double precio = 0.0;       ///< unit price
    double bonificacion = 0.0; ///< the sale's discount shared equally among the items
    int tasa_iva = 21;
};

/// The receipt record `invoice_data` of a registered sale: what the non-fiscal sale receipt prints
/// (customer, items, discount, surcharge, total) and the tax-authority codes it carries. Customer
/// values are the stored customer's.
struct InvoiceData
{
    qint64 n_venta = 0; ///< the sale's number (names the receipt's file)
    int tipo_cbte = 6;
    int punto_vta = 4000;
    QString fecha_cbte; ///< the window's date, "dd/MM/yyyy"
    int tipo_doc = 80;  ///< 96 (DNI) for an 8-character document number, else 80 (CUIT)
    QString nro_doc;
    QString nombre_cliente;
    QString domicilio_cliente;
    QString localidad_cliente;
    QString provincia;
    QString iva;
    QString periodo_desde = QStringLiteral("20190101");
    QString periodo_hasta = QStringLiteral("20190131");
    QList<ItemRecibo> items;
    double imp_total = 0.0; ///< the amount charged
    int imp_tot_conc = 0;
    double imp_neto = 0.0; ///< the subtotal
    double imp_iva = 0.0;  ///< the surcharge (the field's name is the tax authority's)
    int imp_trib = 0;
    int imp_op_ex = 0;
    QString moneda_id = QStringLiteral("PES");
    int moneda_ctz = 1;
    double descuento = 0.0;
    double recargo = 0.0;
    QDateTime momento;                     ///< when the sale was stored
    QString metodo_pago;                   ///< the payment method as chosen in the window
    std::optional<double> entregado;       ///< the cash handed over (cash sales only); the change follows
    bool con_cliente = true;               ///< false for the walk-in customer: one line "Consumidor final"
    QString simbolo = QStringLiteral("$"); ///< the shop's currency symbol
};

/// The layout of the non-fiscal sale receipt ("Comprobante de venta") on an A4 page: title with the
/// sale's number and its date and time, the business's box (with its logo when there is one), the
/// customer's box (or "Consumidor final"), the items table flowing onto further pages, discount,
/// surcharge, total, payment method (for cash the amount handed over and the change) and the
/// closing note; "DOCUMENTO NO VÁLIDO COMO FACTURA" atop every page, and the start of activities as
/// dd/mm/aaaa.
namespace reciboventa {

/// @brief Draws the receipt of @p data into @p doc (one page added; the table breaks pages itself).
/// @param negocio the settings row of the business (Database::get_config's first row); an absent or
///        empty value prints "-".
/// @param logo the logo file, drawn when not empty.
/// @throw korvent errors from the page layer (a logo it cannot read).
void dibujar(korvent::pdf::Documento& doc, const InvoiceData& data, const Row& negocio, const QString& logo);

/// The receipt's file name without its ".pdf": "comprobante_venta_" + the sale number + "_" +
/// @p momento as yyyyMMdd-HHmmss. A receipt is no invoice, and its name says so.
QString nombre_archivo(qint64 n_venta, const QDateTime& momento);

} // namespace reciboventa
