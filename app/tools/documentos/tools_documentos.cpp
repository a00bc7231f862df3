// The quote and payment-voucher documents of Tools: one A4 form each, in the documents folder and
// in the working folder's "factura", opened in the PDF viewer once written.
#include "tools/tools.h"

#include "core/formato.h"
#include "data/search.h"
#include "korvent/pdf/documento.h"
#include "platform/desktop.h"
#include "platform/lienzos.h"
#include "tools/documentos/documentos.h"
#include "tools/module.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <cmath>

using namespace Qt::StringLiterals;
using documentos::ErrorDocumento;
using korvent::pdf::Documento;

namespace {

/// The settings columns of the business header, in this order.
enum Empresa { kEmpresa, kRazonSocial, kDireccion, kCorreo, kTelefono, kIva, kCuit, kInicio, kIibb };

/// Where the item rows may run: a row that would pass this line goes to the next page.
constexpr double kFinTabla = 230;
constexpr double kAltoFila = 7;

std::string u8(const QString& texto)
{
    return texto.toStdString();
}

/// One item row of a record, read and checked before anything is drawn.
struct Fila
{
    QString descripcion;
    QString cantidad;     ///< the quantity as shown ("2,5")
    double importe = 0;   ///< unit price × quantity
    double precioNum = 0; ///< the unit price as a number
};

QVariant campo(const QVariantMap& registro, const QString& clave)
{
    const auto it = registro.constFind(clave);
    if (it == registro.constEnd())
        throw ErrorDocumento(u"Al documento le falta el dato \""_s + clave + u"\"."_s);
    return *it;
}

/// The item rows of @p registro. A unit price given as text is refused when @p precioTexto is false.
QList<Fila> filasDe(const QVariantMap& registro, bool precioTexto)
{
    QList<Fila> filas;
    const QVariantList items = campo(registro, u"items"_s).toList();
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QVariantList item = items[i].toList();
        const QString fila = u"Fila "_s + QString::number(i + 1) + u": "_s;
        if (item.size() < 4)
            throw ErrorDocumento(fila + u"tiene menos de cuatro datos."_s);
        if (!precioTexto && item[2].typeId() == QMetaType::QString)
            throw ErrorDocumento(fila + u"el precio unitario debe ser un número. Valor recibido: "_s
                                 + item[2].toString());
        Fila f;
        f.descripcion = documentos::textoPlano(item[1]);
        f.precioNum = documentos::numero(item[2], fila + u"el precio unitario"_s);
        const double cantidad = documentos::numero(item[3], fila + u"la cantidad"_s);
        f.cantidad = formato::cantidad(cantidad);
        f.importe = f.precioNum * cantidad;
        filas.append(f);
    }
    return filas;
}

/// The nine business values of the header, each absent, empty or zero value as @p relleno.
QStringList datosEmpresa(Database& db, const QString& relleno)
{
    const Rows filas =
        db.search_all(u"SELECT empresa, razon_social, direccion, correo, telefono, iva, cuit, inicio_actividades, "
                      u"iibb FROM configuracion"_s);
    if (filas.isEmpty())
        throw ErrorDocumento(u"No se pudieron leer los datos de la empresa de la configuración."_s);
    QStringList valores;
    for (const QVariant& valor : filas.first()) {
        const QString texto = documentos::textoPlano(valor);
        const bool cero = valor.typeId() != QMetaType::QString && !valor.isNull() && valor.toDouble() == 0;
        valores << (texto.isEmpty() || cero ? relleno : texto);
    }
    return valores;
}

/// Every run of letters with its first letter in upper case and the rest in lower case.
QString titulo(const QString& texto)
{
    QString out;
    out.reserve(texto.size());
    bool enPalabra = false;
    for (const QChar c : texto) {
        out += c.isLetter() ? (enPalabra ? c.toLower() : c.toUpper()) : c;
        enPalabra = c.isLetter();
    }
    return out;
}

QString textoObligatorio(const QVariantMap& registro, const QString& clave)
{
    const QVariant valor = campo(registro, clave);
    if (valor.typeId() != QMetaType::QString)
        throw ErrorDocumento(u"El dato \""_s + clave + u"\" debe ser un texto."_s);
    return valor.toString();
}

/// What a quote and a voucher draw alike: the page frame, the business header and the table frame.
class Formulario
{
public:
    struct Opciones
    {
        QString titulo;
        QString letra;
        QString numero; ///< empty for the quote; the voucher's "Nº: " line otherwise
        double topeTabla = 60;
        double primeraFila = 70;
        double fuenteTabla = 11;
    };

    Formulario(Documento& doc, QStringList empresa, QString fecha, Opciones opciones)
        : mDoc(doc), mEmpresa(std::move(empresa)), mFecha(std::move(fecha)), mOp(std::move(opciones))
    {}

    /// Starts a page with its frame; the next row goes to its first row line.
    void pagina(const std::function<void()>& bloqueCliente = {})
    {
        mDoc.add_page();
        cabecera();
        if (bloqueCliente)
            bloqueCliente();
        tabla();
        mY = mOp.primeraFila;
    }

    /// The top of the next item row, on a new page when the row would pass the table's end.
    double siguienteFila(const std::function<void()>& bloqueCliente)
    {
        if (mY + kAltoFila > kFinTabla)
            pagina(bloqueCliente);
        const double y = mY;
        mY += kAltoFila;
        return y;
    }

    void celda(double x, double y, double w, double h, const QString& texto, char alineacion = 'L')
    {
        mDoc.set_xy(x, y);
        mDoc.cell(w, h, u8(texto), 0, 0, alineacion);
    }

    void linea(double x1, double y1, double x2, double y2)
    {
        mDoc.set_line_width(0);
        mDoc.line(x1, y1, x2, y2);
    }

    void rectangulo(double x, double y, double w, double h)
    {
        mDoc.set_line_width(0);
        mDoc.rect(x, y, w, h);
    }

private:
    void cabecera()
    {
        mDoc.set_font("arial", "", 13);
        celda(105, 8, 75, 22, mOp.titulo, 'C');
        rectangulo(15, 15, 170, 245);
        rectangulo(95, 15, 10, 10);
        mDoc.set_font("arial", "B", 16);
        celda(95, 18, 10, 2, mOp.letra, 'C');
        if (!mOp.numero.isNull()) {
            mDoc.set_font("arial", "", 8);
            celda(105, 21, 75, 4, u"Original"_s, 'C');
        }
        mDoc.set_font("arial", "B", 7);
        celda(95, 21.5, 10, 4.5, u"COD.00"_s, 'C');
        linea(100, 25, 100, 57);
        if (!mOp.numero.isNull()) {
            mDoc.set_font("arial", "B", 14);
            celda(102, 25.5, 82, 5.5, u"Nº: "_s + mOp.numero + u" "_s, 'R');
        }
        mDoc.set_font("arial", "B", 12);
        celda(17, 23, 98, 5, mEmpresa[kEmpresa]);
        mDoc.set_font("arial", "", 11);
        celda(17, 28, 98, 5, u"Dirección: "_s + mEmpresa[kDireccion]);
        celda(17, 33, 98, 5, u"Teléfono: "_s + mEmpresa[kTelefono]);
        celda(17, 38, 98, 5, u"Correo: "_s + mEmpresa[kCorreo]);
        celda(17, 43, 98, 5, u"IVA: "_s + mEmpresa[kIva]);
        celda(102, 30.5, 81, 7, u"Fecha: "_s + formato::fechaGuardada(mFecha), 'R');
        celda(102, 35.5, 81, 7, u"CUIT: "_s + mEmpresa[kCuit], 'R');
        celda(102, 40.5, 81, 7, u"IIBB: "_s + mEmpresa[kIibb], 'R');
        celda(102, 45.5, 81, 7, u"Inicio de actividades: "_s + formato::fechaGuardada(mEmpresa[kInicio]), 'R');
        celda(102, 50.5, 81, 7, u"Razón Social: "_s + mEmpresa[kRazonSocial], 'R');
        linea(15, 57, 185, 57);
    }

    void tabla()
    {
        const double tope = mOp.topeTabla;
        const bool presupuesto = mOp.numero.isNull();
        // The quote's column lines start at the header line; the voucher's below its heading line.
        const double inicioColumnas = presupuesto ? 57 : tope + 5;
        mDoc.set_font("arial", "", mOp.fuenteTabla);
        if (!presupuesto)
            linea(15, tope + 5, 185, tope + 5);
        mDoc.set_xy(17, tope);
        mDoc.cell(15, 5, "Cant.", 0, 0, 'L');
        linea(35, inicioColumnas, 35, kFinTabla);
        mDoc.cell(110, 5, "Detalle", 0, 0, 'C');
        linea(135, inicioColumnas, 135, kFinTabla);
        mDoc.cell(10, 5, "P.Unit", 0, 0, 'C');
        linea(159, inicioColumnas, 159, kFinTabla);
        mDoc.cell(40, 5, "Importe", 0, 0, 'C');
        if (presupuesto)
            linea(15, 67, 185, 67);
    }

    Documento& mDoc;
    QStringList mEmpresa;
    QString mFecha;
    Opciones mOp;
    double mY = 0;
};

/// Writes @p doc to @p ruta whole and asks the desktop to open it; whether a viewer starts is not checked.
void escribirYAbrir(Documento& doc, const QString& ruta)
{
    documentos::escribir(doc, ruta);
    desktop::openUrl(QUrl::fromLocalFile(QFileInfo(ruta).absoluteFilePath()));
}

} // namespace

void Tools::presupuesto(const QVariantMap& invoice)
{
    const QStringList empresa = datosEmpresa(mDb, u" "_s);
    const QString moneda = Search::get_currency(mDb);
    const QList<Fila> filas = filasDe(invoice, true);
    const QString fecha = documentos::textoPlano(campo(invoice, u"fecha"_s));
    const QString carpeta = ruta_predeterminada() + u"/Brantel/presupuesto"_s;
    const QString ruta = documentos::rutaEn(carpeta, u"presupuesto_"_s + fecha + u".pdf"_s);

    Documento doc(lienzos::nuevo());
    doc.set_auto_page_break(false);
    Formulario formulario(doc, empresa, fecha, {.titulo = u"Presupuesto"_s, .letra = u"X"_s});
    documentos::marcarNoFiscal(doc);
    formulario.pagina();
    double total = 0;
    for (const Fila& fila : filas) {
        const double y = formulario.siguienteFila({});
        formulario.celda(15, y, 10, 7, fila.cantidad);
        formulario.celda(35, y, 100, 7, fila.descripcion);
        formulario.celda(135, y, 30, 7, formato::dinero(fila.precioNum, moneda));
        formulario.celda(159, y, 30, 7, formato::dinero(fila.importe, moneda));
        total += fila.importe;
    }
    formulario.linea(15, 230, 185, 230);
    doc.set_font("arial", "", 12);
    formulario.celda(105, 234, 45, 9, u"NETO GRAVADO:"_s, 'R');
    doc.set_font("arial", "B", 12);
    formulario.celda(146, 234, 33, 9, formato::dinero(total, moneda), 'R');
    doc.set_font("arial", "", 12);
    formulario.celda(115, 251, 35, 9, u"Total:"_s, 'R');
    doc.set_font("arial", "B", 12);
    formulario.celda(146, 251, 33, 9, formato::dinero(total, moneda), 'R');
    formulario.rectangulo(151, 252, 30, 7);

    documentos::crearCarpeta(carpeta);
    escribirYAbrir(doc, ruta);
}

void Tools::facturas(const QVariantMap& invoice)
{
    const QStringList empresa = datosEmpresa(mDb, u"-"_s);
    const QString moneda = Search::get_currency(mDb);
    const QList<Fila> filas = filasDe(invoice, false);
    const QString tipo = documentos::textoPlano(campo(invoice, u"tipo"_s));
    const QString numero = documentos::textoPlano(campo(invoice, u"numero"_s));
    const QString fecha = documentos::textoPlano(campo(invoice, u"fecha"_s));
    const QString cliente = titulo(textoObligatorio(invoice, u"cliente"_s));
    const QString domicilio = titulo(textoObligatorio(invoice, u"domicilio"_s));
    const QString telefono = documentos::textoPlano(campo(invoice, u"telefono"_s));
    const QString localidad = titulo(textoObligatorio(invoice, u"localidad"_s));
    const QString iva = documentos::textoPlano(campo(invoice, u"iva"_s));
    const QString carpeta = QDir::current().filePath(u"factura"_s);
    const QString ruta = documentos::rutaEn(carpeta, u"factura_"_s + numero + u".pdf"_s);

    Documento doc(lienzos::nuevo());
    doc.set_auto_page_break(false);
    Formulario formulario(doc, empresa, fecha,
                          {.titulo = u"Comprobante de Pago"_s,
                           .letra = tipo,
                           .numero = numero.isNull() ? u""_s : numero,
                           .topeTabla = 90,
                           .primeraFila = 96,
                           .fuenteTabla = 10});
    // The customer block; the tax number stays empty: this voucher carries no authorised data.
    const auto bloqueCliente = [&] {
        doc.set_font("arial", "", 10);
        formulario.celda(17, 59, 13, 6, u"Sr.(s):"_s);
        formulario.celda(35, 59, 140, 6, cliente);
        formulario.celda(17, 64, 18, 6, u"Domicilio:"_s);
        formulario.celda(35, 64, 125, 6, domicilio);
        formulario.celda(17, 69, 18, 6, u"Teléfono:"_s);
        formulario.celda(35, 69, 80, 6, telefono);
        formulario.celda(115, 69, 18, 6, u"Localidad:"_s);
        formulario.celda(133, 69, 42, 6, localidad);
        formulario.linea(15, 77, 185, 77);
        formulario.celda(17, 80, 15, 5, u"IVA:"_s);
        formulario.celda(35, 80, 70, 5, iva);
        formulario.celda(115, 80, 20, 5, u"CUIT:"_s);
        formulario.linea(15, 88, 185, 88);
    };
    formulario.pagina(bloqueCliente);
    double neto = 0;
    for (const Fila& fila : filas) {
        const double y = formulario.siguienteFila(bloqueCliente);
        formulario.celda(15, y, 10, 7, fila.cantidad);
        formulario.celda(35, y, 100, 7, fila.descripcion);
        formulario.celda(135, y, 30, 7, formato::dinero(fila.precioNum, moneda));
        formulario.celda(159, y, 30, 7, formato::dinero(fila.importe, moneda));
        neto += fila.importe;
    }
    // Figures in cents, so that the net amount and the VAT printed add up to the total printed.
    const double netoCentavos = std::round(neto * 100);
    const double ivaCentavos = std::round(netoCentavos * 0.21);
    const auto pesos = [&](double centavos) { return formato::dinero(centavos / 100, moneda); };

    formulario.linea(15, 230, 185, 230);
    doc.set_font("arial", "", 10);
    formulario.celda(20, 233, 95, 5, u"CAE Nº"_s);
    doc.set_font("arial", "", 12);
    formulario.celda(105, 234, 45, 9, u"NETO GRAVADO:"_s, 'R');
    doc.set_font("arial", "B", 12);
    formulario.celda(145, 234, 33, 9, pesos(netoCentavos), 'R');
    doc.set_font("arial", "", 10);
    formulario.celda(20, 238, 95, 5, u"Fecha Vto. CAE:"_s);
    doc.set_font("arial", "", 12);
    formulario.celda(125, 241, 25, 9, u"IVA 21%:"_s, 'R');
    doc.set_font("arial", "B", 12);
    formulario.celda(145, 241, 33, 9, pesos(ivaCentavos), 'R');
    formulario.celda(105, 251, 73, 9, pesos(netoCentavos + ivaCentavos), 'R');
    doc.set_font("arial", "", 12);
    formulario.celda(125, 251, 25, 9, u"Total:"_s, 'R');
    formulario.rectangulo(155, 252, 25, 7);

    documentos::crearCarpeta(carpeta);
    escribirYAbrir(doc, ruta);
}
