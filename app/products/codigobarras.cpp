#include "products/codigobarras.h"

#include "platform/utils.h"

#include <zint.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QHash>
#include <QImage>
#include <QImageWriter>
#include <QList>
#include <QPainter>
#include <QRandomGenerator>
#include <QSaveFile>

#include <algorithm>

#include <memory>

using namespace Qt::StringLiterals;

namespace codigobarras {

namespace {

// The picture's measures, in pixels: a module (the narrowest bar) is two pixels wide, so a scanner
// or a printer at any usual resolution reads it; ten modules of white on each side are the quiet
// zone that Code 128 asks for.
constexpr int kModulo = 2;
constexpr int kZonaQuieta = 10 * kModulo;
constexpr int kAltoBarras = 80;
constexpr int kMargen = 8;
constexpr int kAltoTexto = 16;

struct ZintDeleter
{
    void operator()(zint_symbol* symbol) const { ZBarcode_Delete(symbol); }
};

/// One bar: its first module and its width in modules.
struct Barra
{
    int inicio;
    int ancho;
};

[[noreturn]] void fallar(const QString& mensaje)
{
    throw BarcodeError(mensaje.toStdString());
}

/// Refuses a code that cannot be a plain file name inside the folder of the pictures.
void comprobarNombre(const QString& codigo)
{
    static const QString prohibidos = u"/\\<>:\"|?*"_s;
    const bool control =
        std::any_of(codigo.cbegin(), codigo.cend(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
    const bool separador = std::any_of(codigo.cbegin(), codigo.cend(), [](QChar c) { return prohibidos.contains(c); });
    if (control || separador || codigo.contains(u".."_s))
        fallar(u"el código «%1» no puede ser el nombre de un archivo: no puede tener los caracteres "
               u"/ \\ < > : \" | ? *, dos puntos seguidos ni caracteres de control"_s.arg(codigo));
}

/// Refuses a code with characters outside printable ASCII, the set that Code 128 encodes.
void comprobarCode128(const QString& codigo)
{
    for (const QChar c : codigo)
        if (c.unicode() < 0x20 || c.unicode() > 0x7e)
            fallar(
                u"el código «%1» tiene el carácter «%2», que un código de barras Code 128 no admite"_s.arg(codigo, c));
}

/// The bars of the Code 128 symbol of @p datos (printable ASCII), and its width in modules.
QList<Barra> barras(const QByteArray& datos, int& modulos)
{
    const std::unique_ptr<zint_symbol, ZintDeleter> symbol(ZBarcode_Create());
    if (!symbol)
        fallar(u"no hay memoria para el código de barras"_s);
    symbol->symbology = BARCODE_CODE128;
    symbol->input_mode = DATA_MODE;
    symbol->show_hrt = 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(datos.constData());
    if (ZBarcode_Encode(symbol.get(), bytes, static_cast<int>(datos.size())) >= ZINT_ERROR
        || ZBarcode_Buffer_Vector(symbol.get(), 0) >= ZINT_ERROR || symbol->vector == nullptr || symbol->width <= 0)
        fallar(u"no se pudo generar el código de barras: "_s + QString::fromLatin1(symbol->errtxt));
    modulos = symbol->width;
    // The vector output measures in its own units; a module is its width over the symbol's modules.
    const float unidad = symbol->vector->width / static_cast<float>(symbol->width);
    QList<Barra> lista;
    for (const zint_vector_rect* rect = symbol->vector->rectangles; rect != nullptr; rect = rect->next)
        lista.append({qRound(rect->x / unidad), qRound(rect->width / unidad)});
    return lista;
}

/// The family name of the TrueType font file @p ruta, registered with the application once.
QString familia(const QString& ruta)
{
    QFile file(ruta);
    if (!QFileInfo(ruta).isFile() || !file.open(QIODevice::ReadOnly))
        fallar(u"no se puede leer la fuente del texto del código de barras: "_s + ruta);
    static QHash<QString, QString> registradas;
    if (const auto found = registradas.constFind(ruta); found != registradas.cend())
        return *found;
    const int id = QFontDatabase::addApplicationFontFromData(file.readAll());
    const QStringList familias = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
    if (familias.isEmpty())
        fallar(u"el archivo no es una fuente TrueType válida: "_s + ruta);
    registradas.insert(ruta, familias.first());
    return familias.first();
}

QImage dibujar(const QString& codigo, const QList<Barra>& lista, int modulos, const QString& fuente)
{
    QFont font(familia(fuente));
    font.setPixelSize(kAltoTexto);
    const QFontMetrics metrics(font);
    const int anchoBarras = modulos * kModulo;
    const int ancho = std::max(anchoBarras, metrics.horizontalAdvance(codigo)) + 2 * kZonaQuieta;
    const int alto = kMargen + kAltoBarras + kMargen / 2 + metrics.height() + kMargen;

    QImage image(ancho, alto, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    const int x0 = (ancho - anchoBarras) / 2;
    for (const Barra& barra : lista)
        painter.fillRect(x0 + barra.inicio * kModulo, kMargen, barra.ancho * kModulo, kAltoBarras, Qt::black);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QRect(0, kMargen + kAltoBarras + kMargen / 2, ancho, metrics.height()), Qt::AlignCenter, codigo);
    painter.end();
    return image;
}

} // namespace

QString carpeta()
{
    return executable_dir_path(u"data/barcodes"_s);
}

QString fuente()
{
    return executable_dir_path(u"assets/fonts/DejaVuSans.ttf"_s);
}

QString generar()
{
    static const QString alfabeto = u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"_s;
    QString codigo;
    for (int i = 0; i < 15; ++i)
        codigo.append(alfabeto.at(static_cast<int>(QRandomGenerator::global()->bounded(alfabeto.size()))));
    return codigo.toUpper();
}

QImage imagen(const QString& codigo, const QString& fuenteTexto)
{
    comprobarCode128(codigo);
    int modulos = 0;
    const QList<Barra> lista = barras(codigo.toLatin1(), modulos);
    return dibujar(codigo, lista, modulos, fuenteTexto);
}

QString escribir(const QString& codigo, const QString& carpetaDestino, const QString& fuenteTexto)
{
    comprobarNombre(codigo);
    comprobarCode128(codigo);
    if (!QDir().mkpath(carpetaDestino))
        fallar(u"no se pudo crear la carpeta de los códigos de barras: "_s + carpetaDestino);
    const QImage image = imagen(codigo, fuenteTexto);

    const QString ruta = QDir(carpetaDestino).filePath(codigo + u".png"_s);
    // The name was checked above; this keeps the promise even if that check is ever loosened.
    if (QFileInfo(ruta).absoluteDir() != QDir(QFileInfo(carpetaDestino).absoluteFilePath()))
        fallar(u"el código «%1» no puede ser el nombre de un archivo"_s.arg(codigo));
    QSaveFile file(ruta);
    if (!file.open(QIODevice::WriteOnly))
        fallar(u"no se pudo escribir %1: %2"_s.arg(ruta, file.errorString()));
    QImageWriter writer(&file, "png");
    if (!writer.write(image))
        fallar(u"no se pudo escribir %1: %2"_s.arg(ruta, writer.errorString()));
    if (!file.commit())
        fallar(u"no se pudo escribir %1: %2"_s.arg(ruta, file.errorString()));
    return ruta;
}

} // namespace codigobarras
