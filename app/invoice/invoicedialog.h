#pragma once

#include "data/conexion.h"
#include "invoice/condicion_iva.h"

#include <QDialog>
#include <QMap>
#include <QPair>
#include <QString>
#include <QVariant>

#include <optional>

struct VentaAFacturar;
class Facturar;
namespace korvent {
class Registro;
}
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

/// The voucher dialog (form "invoice.ui"), made once by the main window as `invoiceDialog` and
/// reused for every sale. The main window's invoice() fills it with a sale in voucher mode
/// ("comprobante"); the user types the customer's data; the accept button reaches the main window's
/// generateInvoice(), which writes the non-fiscal voucher PDF (factura_offline()) and closes it.
/// In its electronic-invoice mode ("factura") the types A, B and C can be chosen, the customer's VAT
/// condition is picked from the invoice service's list (`cliCondicion`), and the button
/// `facturarButton` runs factura_electronica_afip() instead. In both modes a sale's customer is
/// filled in when the sale has one. The dialog itself writes nothing to the database (the invoice
/// run stores its invoices). GUI thread only.
class invoiceDialog : public QDialog
{
    Q_OBJECT

public:
    /// Voucher type letter → (the tax authority's voucher type code, VAT rate in percent).
    using TiposFacturas = QMap<QString, QPair<int, int>>;

    /// Loads the form, keeps its widgets and fills the type and province lists (crearCombo()).
    /// The type list's activation runs comboTipo(). Connects nothing else: the owner connects aceptar().
    /// @throw FormError when the form or one of its widgets is missing.
    invoiceDialog();

    /// Fills the type list ("A", "B", "C") and the 24 jurisdictions (none chosen), and sets
    /// tipos_facturas().
    void crearCombo();

    /// @brief Takes a sale: its date @p fecha ("yyyyMMdd"), its lines @p lineas (sale line rows: code,
    /// description, unit price, quantity), its discount and its number (for the surcharge the voucher
    /// adds, and the stored sale the electronic invoice reads). With @p tag "comprobante" it first sets
    /// the voucher mode: title "Comprobante", group title "Comprobante de venta", type item 0 shown as
    /// "X", the type list, `cliIva` (showing "Consumidor final") and `factNum` disabled. With @p tag
    /// "factura" it sets the electronic-invoice mode: title "Factura electrónica", group title
    /// "Factura electrónica AFIP", the types the business's VAT condition may issue to choose from
    /// (A and B for a Responsable Inscripto, C for a Monotributo), the one for this receiver chosen
    /// first (A to a receiver that may receive it, else B; condicion_iva::letra_sugerida), `cliIva`
    /// showing the chosen type's VAT rate (disabled), `factNum` disabled (the tax authority numbers
    /// the invoice), and `facturarButton` in place of the accept button; the VAT rate `cliIva` gives
    /// way to the list of the receiver's VAT conditions `cliCondicion`. Any other tag only stores the
    /// values. A sale with a customer (Database::cliente_de_venta) fills the customer fields and the
    /// condition the customer's "IVA" names (none chosen when it names none of the service's; in the
    /// voucher mode `cliIva` shows that field, "Consumidor final" when empty); a sale without one is
    /// to a final consumer, and the fields keep what the user typed.
    void init_dialog(const QString& fecha, const Rows& lineas, double descuento, const QString& tag,
                     const QVariant& n_venta = {});

    /// Writes into `cliIva` the VAT rate of the type shown ("21" for A and B, "0" for C); a type
    /// without an entry (the voucher mode's "X") leaves it as it is.
    void comboTipo();

    /// Empties the input fields: type to its first item, number, name, address and locality
    /// cleared, no province, `cliIva` and `cliCuit` cleared, no VAT condition chosen. Enables
    /// nothing; keeps invData(), fecha() and descuento().
    void clearData();

    /// @brief Draws the non-fiscal voucher of the sale shown (business box, customer box as typed,
    /// the sale's number and date, lines, discount, surcharge when there is one, total, legend), asks
    /// for a folder and writes "comprobante_<n_venta>_<yyyyMMdd-hhmmss>.pdf" there whole ("_2", "_3",
    /// … when the name is taken), then says so in the box "Comprobante generado". After a written
    /// file or a cancelled folder choice the dialog is cleared and its lines emptied.
    /// @return true when the file was written or the choice cancelled: the dialog may close.
    /// @throw std::exception (a logo that cannot be read, a folder that cannot be written, a stored
    ///        number that is not one): nothing is written and the dialog keeps its data.
    bool factura_offline();

    /// @brief The sale shown as an electronic invoice of the type chosen: the record of the sale
    /// (registro_factura) goes to a new Facturar run, and the box "Facturación" says "Factura
    /// electrónica generada correctamente" with the invoice's type, point of sale and number, its
    /// CAE and the CAE's due date and where its PDF was written, offering to open it. A sale already
    /// invoiced in the environment is not asked again: the user may have its PDF written again.
    ///
    /// The run works on a thread of its own behind the modal progress box "Autorizando la factura en
    /// AFIP…" (segundoplano), so the windows keep repainting; a second press while it runs does
    /// nothing. Every failure shows the box "Error" with "Error al generar la factura: " and its text
    /// (a failed transfer in plain Spanish, the service's own errors as it gave them) and is written
    /// to the error log with its time, the sale's number and the technical detail; the dialog then
    /// stays open with everything typed in. After a success the dialog is emptied and closed.
    ///
    /// While the run works the other windows are disabled rather than blocked (segundoplano's
    /// Otras::inactivas), so a request to close the main window reaches it. Whatever the outcome,
    /// once the run has ended and its boxes are closed, facturaTerminada() tells of the sale.
    void factura_electronica_afip();

    /// When the sale shown has an invoice pending in the environment in use (the program ended
    /// before the tax authority's answer was stored), settles it now, as factura_electronica_afip()
    /// does: the service is asked for that invoice first, and it is asked again only when its number
    /// was never used. Otherwise nothing happens.
    void completar_pendiente();

    /// An electronic invoice is being asked for (or its PDF written again).
    [[nodiscard]] bool enCurso() const noexcept { return mEnCurso; }

    [[nodiscard]] QComboBox* factTipo() const noexcept { return mFactTipo; }
    [[nodiscard]] QLineEdit* factNum() const noexcept { return mFactNum; }
    [[nodiscard]] QLineEdit* cliNom() const noexcept { return mCliNom; }
    [[nodiscard]] QLineEdit* cliDomi() const noexcept { return mCliDomi; }
    [[nodiscard]] QLineEdit* cliLoc() const noexcept { return mCliLoc; }
    [[nodiscard]] QComboBox* cliPro() const noexcept { return mCliPro; }
    [[nodiscard]] QLineEdit* cliCuit() const noexcept { return mCliCuit; }
    [[nodiscard]] QLineEdit* cliIva() const noexcept { return mCliIva; }
    /// The receiver's VAT condition (electronic-invoice mode): the service's names, each item's data its id.
    [[nodiscard]] QComboBox* cliCondicion() const noexcept { return mCliCondicion; }
    [[nodiscard]] QGroupBox* groupBox_2() const noexcept { return mGroupBox2; }
    /// The accept button `aceptarButton`, wired by the main window to generateInvoice().
    [[nodiscard]] QPushButton* aceptar() const noexcept { return mAceptar; }
    /// The electronic-invoice button `facturarButton`, wired by the dialog to factura_electronica_afip().
    [[nodiscard]] QPushButton* facturar() const noexcept { return mFacturar; }

    [[nodiscard]] const TiposFacturas& tipos_facturas() const noexcept { return mTiposFacturas; }
    [[nodiscard]] const Rows& invData() const noexcept { return mInvData; }
    [[nodiscard]] const std::optional<QString>& fecha() const noexcept { return mFecha; }
    [[nodiscard]] const std::optional<double>& descuento() const noexcept { return mDescuento; }
    [[nodiscard]] const QVariant& n_venta() const noexcept { return mNVenta; }
    [[nodiscard]] Database& db() noexcept { return mDb; }

signals:
    /// factura_electronica_afip() of the sale numbered @p n_venta ended (authorised, refused, left
    /// pending or failed) and its boxes are closed.
    void facturaTerminada(qint64 n_venta);

protected:
    /// clearData(), then invData() emptied, then the toolkit's close handling. Refused while an
    /// electronic invoice is being asked for.
    void closeEvent(QCloseEvent* event) override;

private:
    /// The sale shown and the customer typed, as the electronic invoice takes them. An invoice
    /// already stored for the sale (@p guardada, pending or authorised) keeps its own type and
    /// document, so that its lines are figured as they were asked for.
    /// @throw std::runtime_error when the type shown is none of A, B and C or the sale has no number;
    ///        DatabaseError when the stored sale or its products cannot be read.
    [[nodiscard]] VentaAFacturar ventaAFacturar(const std::optional<FacturaElectronica>& guardada);
    /// Offers to write again the PDF of the sale's authorised invoice @p guardada; true when written.
    bool ofrecerPdf(const FacturaElectronica& guardada, const korvent::Registro& registro);
    /// Asks the invoice of @p registro and says what was authorised.
    void emitir(const korvent::Registro& registro);
    /// The customer of the sale shown into the fields, or the final consumer's condition; in the
    /// voucher mode (@p comprobante) `cliIva` shows the customer's own VAT condition.
    void cargarCliente(bool comprobante);
    /// Selects the type offered first for the issuer and the receiver's condition chosen
    /// (condicion_iva::letra_sugerida) and writes its rate.
    void sugerirTipo();
    /// Shows the condition row (electronic-invoice mode) or the VAT field row (voucher mode).
    void mostrarCondicion(bool condicion);
    void elegirCondicion(std::optional<int> id);
    /// Shows @p e and writes it to the error log (with the sale's number).
    void informarFalla(const std::exception& e);

    Database mDb;
    QComboBox* mFactTipo;
    QLineEdit* mFactNum;
    QLineEdit* mCliNom;
    QLineEdit* mCliDomi;
    QLineEdit* mCliLoc;
    QComboBox* mCliPro;
    QLineEdit* mCliCuit;
    QLineEdit* mCliIva;
    QComboBox* mCliCondicion;
    QLabel* mEtiquetaIva;
    QLabel* mEtiquetaCondicion;
    QGroupBox* mGroupBox2;
    QPushButton* mAceptar;
    QPushButton* mFacturar;
    TiposFacturas mTiposFacturas;
    Rows mInvData;
    std::optional<QString> mFecha;
    std::optional<double> mDescuento;
    QVariant mNVenta;
    /// The sale's customer's stored VAT condition when it names none of the service's.
    QString mCondicionCliente;
    bool mEnCurso = false; ///< an electronic invoice is being asked for
    /// The business's VAT condition, read when the electronic-invoice mode opens.
    condicion_iva::Emisor mEmisor = condicion_iva::Emisor::Desconocido;
};
