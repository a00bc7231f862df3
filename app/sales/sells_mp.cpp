// The sale window's MercadoPago payment step: the order, the link box, WhatsApp, the QR image and
// the cashier's confirmation.
#include "sales/sells.h"

#include "platform/desktop.h"
#include "platform/prompts.h"
#include "sales/mercadopagoapi.h"
#include "tools/dialogs/traducir.h"
#include "tools/dialogs/whatsappwindow.h"
#include "ui/segundoplano.h"

#include <zint.h>

#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLCDNumber>
#include <QTableWidget>
#include <QUrl>

#include <cstring>
#include <memory>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

struct LiberarSimbolo
{
    void operator()(zint_symbol* simbolo) const noexcept { ZBarcode_Delete(simbolo); }
};

} // namespace

bool sells::procesar_pago_mp_link()
{
    return pago_mp(false);
}

bool sells::procesar_pago_mp_qr()
{
    return pago_mp(true);
}

bool sells::pago_mp(bool qr)
{
    try {
        MercadoPagoAPI api(mAtMP);
        const double amount = mLcd->value();
        const QString description =
            mTableSubtotal->rowCount() > 1 ? u"Productos Variados"_s : mTableSubtotal->item(0, 1)->text();
        const QString referencia = referencia_externa();
        // The service may take its time: the window stays alive while it answers.
        const std::optional<QString> link = segundoplano::ejecutar(
            this, u"Mercado Pago"_s, u"Creando el pago en Mercado Pago…"_s, MercadoPagoAPI::plazo_segundos(),
            [&] { return api.create_order(amount, description, referencia); });
        if (!link || link->isEmpty()) {
            prompts::warning(this, u"¡Error!"_s,
                             qr ? u"Error al generar el código QR"_s : u"Error al crear el link de pago"_s);
            return false;
        }
        bool pagado = false;
        if (qr) {
            generate_qr_code(*link);
            pagado = pago_confirmado();
        } else {
            pagado = show_message_box(*link);
        }
        // A payment the cashier did not see made ends the sale: nothing is stored.
        if (!pagado)
            limpiar(u"cobro"_s);
        return pagado;
    } catch (const std::exception& e) {
        prompts::warning(this, u"¡Error!"_s, u"Error al procesar pago: "_s + QString::fromUtf8(e.what()));
        return false;
    }
}

QString sells::referencia_externa()
{
    // The number the sale is about to get and the moment: unique per charge, so a payment received
    // can be matched to its sale.
    return u"venta-%1-%2"_s.arg(db.proxima_venta()).arg(QDateTime::currentDateTime().toString(u"yyyyMMddHHmmsszzz"_s));
}

bool sells::pago_confirmado()
{
    return mTraducir->traducir(u"si_no"_s, u"Confirmar pago"_s, u"¿El pago fue completado exitosamente?"_s).exec() == 0;
}

bool sells::show_message_box(const QString& payment_link)
{
    const int boton = prompts::current().choose(nullptr, prompts::Kind::Information, u"Link de pago generado"_s,
                                                u"Link de pago generado: "_s + payment_link,
                                                {u"Abrir WhatsApp"_s, u"Copiar link"_s}, 0, -1);
    if (boton == 0)
        return open_whatsapp(payment_link);
    if (boton == 1)
        copy_to_clipboard(payment_link);
    return pago_confirmado();
}

bool sells::open_whatsapp(const QString& link)
{
    mWhatsappWindow = std::make_unique<WhatsappWindow>(link);
    const int resultado = mWhatsappWindow->exec();
    if (resultado == QDialog::Accepted && mWhatsappWindow->payment_confirmed())
        return true;
    if (resultado == QDialog::Rejected)
        return pago_confirmado();
    return false;
}

void sells::copy_to_clipboard(const QString& text)
{
    QGuiApplication::clipboard()->setText(text);
}

void sells::generate_qr_code(const QString& init_point)
{
    const std::unique_ptr<zint_symbol, LiberarSimbolo> simbolo(ZBarcode_Create());
    if (!simbolo)
        throw std::runtime_error("no se pudo crear el código QR");
    simbolo->symbology = BARCODE_QRCODE;
    simbolo->input_mode = DATA_MODE;
    simbolo->option_1 = 1; // error correction level L; option_2 = 0: the smallest version that fits
    // A module is ten pixels (zint draws two pixels a module at scale 1); four modules of quiet zone.
    simbolo->scale = 5;
    simbolo->whitespace_width = 4;
    simbolo->whitespace_height = 4;
    const QString ruta = QDir::current().absoluteFilePath(u"qr_code.png"_s);
    const QByteArray archivo = QFile::encodeName(ruta);
    if (archivo.size() >= static_cast<qsizetype>(sizeof(simbolo->outfile)))
        throw std::runtime_error("la carpeta de trabajo tiene una ruta demasiado larga para la imagen del QR");
    std::memcpy(simbolo->outfile, archivo.constData(), static_cast<size_t>(archivo.size()) + 1);
    const QByteArray datos = init_point.toUtf8();
    if (ZBarcode_Encode_and_Print(simbolo.get(), reinterpret_cast<const unsigned char*>(datos.constData()),
                                  static_cast<int>(datos.size()), 0)
        >= ZINT_ERROR)
        throw std::runtime_error(std::string("no se pudo generar el código QR: ") + simbolo->errtxt);
    if (!desktop::openUrl(QUrl::fromLocalFile(ruta)))
        throw std::runtime_error("no se pudo abrir la imagen del código QR");
}
