/*
 * Builds a chat link that carries a payment link and hands it to the desktop, then reports whether
 * the cashier confirmed the payment. Sending can be repeated and never ends the dialog. Confirming
 * sets the flag and accepts, while cancelling or closing the window rejects.
 */
#include "tools/dialogs/whatsappwindow.h"

#include "platform/desktop.h"
#include "platform/prompts.h"
#include "tools/checks/inputchecks.h"
#include "ui/formloader.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace {

// Compares with '0' to '9' because QChar::isDigit() would also let through digits of other
// scripts. "+54" gives "54", and "11 2345-6789" gives "1123456789".
QString soloDigitos(const QString& text)
{
    QString digitos;
    for (const QChar c : text)
        if (c >= u'0' && c <= u'9')
            digitos += c;
    return digitos;
}

} // namespace

WhatsappWindow::WhatsappWindow(const QString& link) : mLink(link)
{
    forms::loadInto(this, u"whatsapp_send.ui"_s);
    mCombointernacional = forms::find<QComboBox>(this, u"comboInternacional"_s);
    mTelefono = forms::find<QLineEdit>(this, u"telefono"_s);
    mBotonEnviar = forms::find<QPushButton>(this, u"enviar_btn"_s);
    mBotonConfirmar = forms::find<QPushButton>(this, u"confirmar_btn"_s);
    mBotonCancelar = forms::find<QPushButton>(this, u"cancelar_btn"_s);
    combo_internacional();

    connect(mBotonEnviar, &QPushButton::clicked, this, &WhatsappWindow::abrir_whatsapp);
    connect(mBotonConfirmar, &QPushButton::clicked, this, &WhatsappWindow::confirmar_pago);
    connect(mBotonCancelar, &QPushButton::clicked, this, &WhatsappWindow::cerrar);
}

QString WhatsappWindow::base_url()
{
    const QString url = qEnvironmentVariable("BRANTEL_WHATSAPP_URL");
    return url.isEmpty() ? u"https://wa.me/"_s : url;
}

QUrl WhatsappWindow::enlace(const QString& prefijo, const QString& numero, const QString& link)
{
    // Only the number is tested: a prefix is always selected, so its digits alone must not pass
    // for a destination.
    const QString digitos = soloDigitos(numero);
    if (digitos.isEmpty())
        return {};
    // Escapes "&", "=", "?" and "#" inside the payment link, which would otherwise end or split
    // the text parameter: "?a=1&b=2" becomes "%3Fa%3D1%26b%3D2".
    const QByteArray mensaje = QUrl::toPercentEncoding(u"¡Hola! Acá está tu link de pago: "_s + link, "/");
    QUrl url(base_url() + soloDigitos(prefijo) + digitos);
    // The message is already encoded, so strict mode takes it as written instead of trying to
    // repair it.
    url.setQuery(u"text="_s + QString::fromLatin1(mensaje), QUrl::StrictMode);
    return url;
}

void WhatsappWindow::combo_internacional()
{
    mCombointernacional->clear();
    mCombointernacional->addItems({u"+54"_s,  u"+56"_s,  u"+57"_s,  u"+52"_s,  u"+34"_s,  u"+33"_s,  u"+31"_s,
                                   u"+44"_s,  u"+91"_s,  u"+62"_s,  u"+92"_s,  u"+93"_s,  u"+39"_s,  u"+49"_s,
                                   u"+41"_s,  u"+46"_s,  u"+351"_s, u"+352"_s, u"+353"_s, u"+354"_s, u"+355"_s,
                                   u"+356"_s, u"+357"_s, u"+358"_s, u"+359"_s});
}

void WhatsappWindow::abrir_whatsapp()
{
    const QUrl url = enlace(mCombointernacional->currentText(), mTelefono->text(), mLink);
    // Tested before validity, so an empty field asks for a number instead of calling it invalid.
    if (url.isEmpty()) {
        prompts::warning(this, u"Error"_s, u"Ingresá un número de teléfono"_s);
        return;
    }
    if (!checks::telefono_valido(mTelefono->text())) {
        prompts::warning(this, u"Error"_s, u"El teléfono no es válido"_s);
        return;
    }
    // A browser that does not open shows nothing: the cashier can press send again.
    desktop::openUrl(url);
}

void WhatsappWindow::confirmar_pago()
{
    // Set before accept(), whose signals may run handlers that read payment_confirmed().
    mPaymentConfirmed = true;
    accept();
    clear();
}

void WhatsappWindow::cerrar()
{
    clear();
    reject();
}

void WhatsappWindow::clear()
{
    mTelefono->clear();
}

void WhatsappWindow::closeEvent(QCloseEvent* event)
{
    // Sends the window's close button down the cancel path, so the number is emptied too.
    cerrar();
    event->accept();
}
