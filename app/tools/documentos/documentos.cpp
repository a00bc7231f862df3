/*
 * Covers what the PDF documents share, from file name to printed table. rutaEn() builds a path
 * only for a name that passes nombreValido(), rutaLibre() builds on rutaEn(), and escribir() saves
 * the finished document. textoPlano() and numero() turn stored values into texts and numbers. For
 * a sale document, cabecera() opens the page and draws lineasEmpresa(), and tablaVenta() then
 * prints the lines below and returns their sum. Failures detected here are thrown as
 * ErrorDocumento with a Spanish text.
 */
#include "tools/documentos/documentos.h"

#include "core/formato.h"

#include "korvent/pdf/documento.h"
#include "korvent/utils/errores.h"
#include "korvent/utils/numtext.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <cmath>

using namespace Qt::StringLiterals;

namespace documentos {

bool nombreValido(const QString& nombre)
{
    if (nombre.isEmpty() || nombre == u"."_s || nombre == u".."_s)
        return false;
    static const QString reservados = u"<>:\"/\\|?*"_s;
    for (const QChar c : nombre) {
        if (c.category() == QChar::Other_Control || reservados.contains(c))
            return false;
    }
    return true;
}

QString rutaEn(const QString& carpeta, const QString& nombre)
{
    if (!nombreValido(nombre))
        throw ErrorDocumento(u"El nombre de archivo \""_s + nombre
                             + u"\" no es válido: no puede tener separadores de carpeta, \"..\", caracteres de "
                               u"control ni <>:\"|?*."_s);
    // Made absolute and cleaned because the check below compares folders as text: a trailing slash
    // would otherwise make equal folders look different.
    const QString dentro = QDir::cleanPath(QDir(carpeta).absolutePath());
    const QString ruta = QDir::cleanPath(dentro + u"/"_s + nombre);
    // The last component is dropped and the rest must be the folder itself: /a/b plus x.pdf gives
    // /a/b/x.pdf, whose parent /a/b matches.
    if (QFileInfo(ruta).absolutePath() != dentro)
        throw ErrorDocumento(u"El archivo \""_s + nombre + u"\" quedaría fuera de la carpeta "_s + carpeta);
    return ruta;
}

QString rutaLibre(const QString& carpeta, const QString& base, const QString& extension)
{
    QString ruta = rutaEn(carpeta, base + extension);
    // With acta.pdf and acta_2.pdf present, n reaches 3 and acta_3.pdf is returned. Each candidate
    // goes through rutaEn() again; nothing is created here.
    for (int n = 2; QFileInfo::exists(ruta); ++n)
        ruta = rutaEn(carpeta, base + u"_"_s + QString::number(n) + extension);
    return ruta;
}

void crearCarpeta(const QString& carpeta)
{
    if (!QDir().mkpath(carpeta))
        throw ErrorDocumento(u"No se pudo crear la carpeta "_s + carpeta);
}

void escribir(korvent::pdf::Documento& doc, const QString& ruta)
{
    try {
        // The writer takes a byte string, so the path is encoded as Qt does for file names. Only
        // OSError is translated; other exceptions pass through unchanged.
        doc.output(QFile::encodeName(ruta).toStdString());
    } catch (const korvent::OSError& e) {
        throw ErrorDocumento(u"No se pudo escribir el archivo "_s + ruta + u": "_s
                             + QString::fromLocal8Bit(std::strerror(e.errnum())));
    }
}

QString textoPlano(const QVariant& valor)
{
    switch (valor.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return QString::fromStdString(korvent::reprFloat(valor.toDouble()));
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return QString::number(valor.toLongLong());
    default:
        return valor.isNull() ? QString() : valor.toString();
    }
}

double numero(const QVariant& valor, const QString& que)
{
    switch (valor.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return valor.toDouble();
    case QMetaType::QString: {
        // Accepts 3, 3., .5 and 1e3, but not 2,5 or an empty text; words such as nan and inf are
        // kept out as well.
        static const QRegularExpression forma(u"^[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?$"_s);
        const QString texto = valor.toString().trimmed();
        if (forma.match(texto).hasMatch()) {
            const double n = QStringView(texto).toDouble();
            // 1e999 fits the pattern yet overflows to infinity, so it falls through to the error.
            if (std::isfinite(n))
                return n;
        }
        break;
    }
    default:
        break;
    }
    throw ErrorDocumento(que + u" debe ser un número. Valor recibido: "_s + textoPlano(valor));
}

QString ajuste(const Rows& filas, int posicion)
{
    const QString texto = filas.isEmpty() ? QString() : textoPlano(filas.first().value(posicion));
    return texto.isEmpty() ? u"-"_s : texto;
}

void lineasEmpresa(korvent::pdf::Documento& doc, double x, const DatosEmpresa& e)
{
    doc.set_font("Arial", "B", 10);
    doc.set_xy(x, 22);
    doc.cell(0, 5, e.empresa.toStdString(), 0, 1);
    doc.set_font("Arial", "", 8);
    doc.set_xy(x, 28);
    // Wrapped at the page's right margin, not at the box.
    doc.multi_cell(0, 5, (u"Dirección: "_s + e.direccion).toStdString());
    for (const QString& texto :
         {u"CUIT: "_s + e.cuit, u"IVA: "_s + e.iva,
          u"Inicio de actividades: "_s + formato::fechaGuardada(e.inicioActividades), u"IIBB: "_s + e.iibb}) {
        // Starting from the current height lets a wrapped address push these lines down instead of
        // being overprinted.
        doc.set_xy(x, doc.get_y() + 2);
        doc.cell(0, 5, texto.toStdString(), 0, 1);
    }
}

void marcarNoFiscal(korvent::pdf::Documento& doc)
{
    doc.set_header([](korvent::pdf::Documento& d) {
        // The cursor moves up 5 mm for the legend and then returns to where the page had put it,
        // so the body starts at the same place as without a legend.
        const double x = d.get_x();
        const double y = d.get_y();
        d.set_font("Arial", "B", 9);
        d.set_xy(x, y - 5);
        d.cell(0, 5, kNoValidoComoFactura, 0, 0, 'C');
        d.set_xy(x, y);
    });
}

void cabecera(korvent::pdf::Documento& doc, const char* titulo, double ancho, double alto, const QString& logo,
              const DatosEmpresa& empresa)
{
    doc.add_page();
    doc.set_font("Arial", "B", 14);
    doc.cell(0, 10, titulo, 0, 1, 'C');
    doc.rect(10, 20, ancho, alto);
    if (!logo.isEmpty())
        doc.image(logo.toStdString(), 12, 22, 20, 20);
    // The logo spans x 12 to 32, so the text starts at 32.5 beside it.
    lineasEmpresa(doc, logo.isEmpty() ? 12 : 32.5, empresa);
}

double tablaVenta(korvent::pdf::Documento& doc, const QList<LineaVenta>& lineas, const QString& simbolo)
{
    doc.set_xy(10, 75);
    doc.set_font("Arial", "B", 9);
    doc.cell(20, 7, "Cant.", 1);
    doc.cell(100, 7, "Descripción", 1);
    doc.cell(35, 7, "Precio Unit.", 1);
    doc.cell(35, 7, "Subtotal", 1);
    doc.ln();
    doc.set_font("Arial", "", 8);
    // Adds the unrounded products, not the formatted cells: 3 units at 0.333 add 0.999 whatever
    // the cell shows.
    double suma = 0;
    for (const LineaVenta& linea : lineas) {
        const double importe = linea.cantidad * linea.precio;
        suma += importe;
        doc.cell(20, 6, formato::cantidad(linea.cantidad).toStdString(), 1);
        doc.cell(100, 6, linea.descripcion.toStdString(), 1);
        doc.cell(35, 6, formato::dinero(linea.precio, simbolo).toStdString(), 1);
        doc.cell(35, 6, formato::dinero(importe, simbolo).toStdString(), 1);
        doc.ln();
    }
    return suma;
}

} // namespace documentos
