#pragma once

#include <QDialog>
#include <QString>
#include <QUrl>

class QComboBox;
class QLineEdit;
class QPushButton;

/// Sends a payment link to a customer through a WhatsApp click-to-chat link opened in the web
/// browser (form "whatsapp_send.ui"): the cashier picks a country prefix, types the number and
/// presses send (as often as needed), then confirms that the payment was made, or cancels.
///
/// Contract with the owner (the sale window), which makes one per payment link and runs exec():
/// Accepted comes only from the confirm button, and then payment_confirmed() is true; cancel, the
/// close button and Escape give Rejected with payment_confirmed() false.
class WhatsappWindow : public QDialog
{
    Q_OBJECT

public:
    /// @param link the payment link to send.
    /// @throw FormError when the form or one of its widgets is missing.
    explicit WhatsappWindow(const QString& link);

    /// The click-to-chat address the links start with: the environment value BRANTEL_WHATSAPP_URL
    /// when set, else "https://wa.me/". It ends with "/".
    [[nodiscard]] static QString base_url();

    /// The click-to-chat link for @p prefijo and @p numero: the base address, the digits of the
    /// prefix and the number (the "+", blanks and dashes dropped, as the service wants), then
    /// "?text=" and the message "Hola! Aquí está tu link de pago: " + @p link percent-encoded over
    /// its UTF-8 bytes (everything but letters, digits, "-", ".", "_", "~" and "/").
    /// @return an empty URL when there are no digits in the number.
    [[nodiscard]] static QUrl enlace(const QString& prefijo, const QString& numero, const QString& link);

    /// Fills the country prefixes, "+54" first and selected.
    void combo_internacional();
    /// Opens the click-to-chat link with the desktop. Without a number (no digits typed) it warns
    /// "Debes ingresar un número de teléfono", and a text that is no telephone number (letters, too
    /// few or too many digits: checks::telefono_valido) "El teléfono no es válido"; then nothing is
    /// opened. The dialog stays open.
    void abrir_whatsapp();
    /// Records the payment as confirmed, accepts the dialog and empties the number.
    void confirmar_pago();
    /// Empties the number and rejects the dialog.
    void cerrar();
    /// Empties the number.
    void clear();

    [[nodiscard]] bool payment_confirmed() const noexcept { return mPaymentConfirmed; }
    [[nodiscard]] const QString& link() const noexcept { return mLink; }
    [[nodiscard]] QComboBox* combointernacional() const noexcept { return mCombointernacional; }
    [[nodiscard]] QLineEdit* telefono() const noexcept { return mTelefono; }
    [[nodiscard]] QPushButton* boton_enviar() const noexcept { return mBotonEnviar; }
    [[nodiscard]] QPushButton* boton_confirmar() const noexcept { return mBotonConfirmar; }
    [[nodiscard]] QPushButton* boton_cancelar() const noexcept { return mBotonCancelar; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QComboBox* mCombointernacional;
    QLineEdit* mTelefono;
    QPushButton* mBotonEnviar;
    QPushButton* mBotonConfirmar;
    QPushButton* mBotonCancelar;
    QString mLink;
    bool mPaymentConfirmed = false;
};
