// The CSV export of Tools: products, sales, one customer's current account.
#include "tools/tools.h"

#include "korvent/utils/numtext.h"
#include "platform/prompts.h"
#include "tools/io/csv.h"
#include "tools/module.h"

#include <QSaveFile>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

/// What one export kind reads and writes.
struct Exportacion
{
    QString consulta;
    QVariantList parametros;
    QStringList encabezados;
    QString nombrePorDefecto;
    QString mensajeExito;
    /// Columns whose absent value is written as an empty field rather than "None".
    QList<int> vaciasSiFaltan;
};

/// The first letter in upper case, every other in lower case: KIOSCO EL SOL → Kiosco el sol.
QString capitalizar(const QString& texto)
{
    if (texto.isEmpty())
        return texto;
    return texto.left(1).toUpper() + texto.mid(1).toLower();
}

Exportacion productos()
{
    return {u"SELECT p.codigo, p.producto, p.unidad, p.iva, p.precio_compra, p.precio_venta, p.precio_may, "
            u"p.entradas, p.salidas, p.stock, pr.nombre, p.vencimiento, c.nombre FROM productos p "
            u"LEFT JOIN proveedores pr ON pr.id = p.proveedor_id LEFT JOIN categorias c ON c.id = p.categoria_id"_s,
            {},
            {u"CODIGO"_s, u"PRODUCTO"_s, u"UNIDAD"_s, u"IVA"_s, u"PRECIO COMPRA"_s, u"PRECIO MINORISTA"_s,
             u"PRECIO MAYORISTA"_s, u"ENTRADAS"_s, u"SALIDAS"_s, u"STOCK"_s, u"PROVEEDOR"_s, u"VENCIMIENTO"_s,
             u"CATEGORIA"_s},
            ruta_predeterminada() + u"/productos.csv"_s,
            u"Los productos se exportaron con éxito"_s,
            {10, 12}};
}

/// @p nombre without the dots it ends with ("Pérez S.A." → "Pérez S.A"): a file name must not end
/// in "..csv".
QString sinPuntoFinal(QString nombre)
{
    while (nombre.endsWith(u'.'))
        nombre.chop(1);
    return nombre;
}

Exportacion cuentaCorriente(const QString& client_name, const QVariant& client_id)
{
    if (client_name.isEmpty() || client_id.isNull())
        throw std::invalid_argument("no se indicó el cliente de la cuenta corriente");
    return {u"SELECT fecha, haber, pago, saldo, metodo_pago, observaciones FROM cuenta_corriente "
            u"WHERE cliente_id = ?"_s,
            {client_id},
            {u"FECHA"_s, u"HABER"_s, u"PAGO"_s, u"SALDO"_s, u"MÉTODO DE PAGO"_s, u"OBSERVACIONES"_s},
            ruta_predeterminada() + u"/cuenta corriente_"_s + sinPuntoFinal(client_name) + u".csv"_s,
            u"Los registros de la cuenta corriente de '"_s + capitalizar(client_name) + u"' se exportaron con éxito"_s,
            {}};
}

Exportacion ventas(const QString& Flag)
{
    return {u"SELECT fecha, n_venta, tipo, subtotal, descuento, recargo, total, met_pago FROM ventas"_s,
            {},
            {u"FECHA"_s, u"N° VENTAS"_s, u"TIPO"_s, u"SUBTOTAL"_s, u"DESCUENTO"_s, u"RECARGO"_s, u"TOTAL"_s,
             u"MÉTODO DE PAGO"_s},
            ruta_predeterminada() + u"/"_s + Flag + u".csv"_s,
            u"Los registros de ventas se exportaron con éxito"_s,
            {}};
}

/// A stored value as its cell text: a real number with two decimals and a decimal point (never the
/// process locale's separator, which a comma-separated file could not hold), an integer as it is,
/// anything else as its text unless a spreadsheet would run that as a formula (csv::resguardar),
/// an absent value as "None".
QString celda(const QVariant& valor)
{
    if (valor.isNull())
        return u"None"_s;
    switch (valor.typeId()) {
    case QMetaType::Double:
        return QString::fromStdString(korvent::fixed(valor.toDouble(), 2));
    case QMetaType::LongLong:
        return valor.toString();
    default:
        return csv::resguardar(valor.toString());
    }
}

void escribirArchivo(const QString& ruta, const Exportacion& e, const Rows& filas)
{
    // The file is replaced only once it is written whole: a failed export never leaves a cut file
    // in place of an earlier one.
    QSaveFile file(ruta);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error(file.errorString().toStdString());
    QByteArray contenido = csv::linea(e.encabezados).toUtf8();
    for (const Row& fila : filas) {
        QStringList celdas;
        for (qsizetype i = 0; i < fila.size(); ++i)
            celdas << (fila[i].isNull() && e.vaciasSiFaltan.contains(static_cast<int>(i)) ? QString() : celda(fila[i]));
        contenido += csv::linea(celdas).toUtf8();
    }
    if (file.write(contenido) != contenido.size() || !file.commit())
        throw std::runtime_error(file.errorString().toStdString());
}

} // namespace

void Tools::exportar(const QString& Flag, const QString& client_name, const QVariant& client_id)
{
    try {
        const Exportacion e = Flag == u"productos"_s          ? productos()
                              : Flag == u"cuenta corriente"_s ? cuentaCorriente(client_name, client_id)
                                                              : ventas(Flag);
        QString ruta = prompts::current().saveFileName(mainwindow(), u"Guardar archivo CSV"_s, e.nombrePorDefecto,
                                                       u"Archivos CSV (*.csv)"_s);
        if (ruta.isEmpty())
            return;
        // Every export is a ".csv" file, the kind the import's file dialog lists.
        if (!ruta.endsWith(u".csv"_s, Qt::CaseInsensitive))
            ruta += u".csv"_s;
        // A failing query is an error, never an empty file over an earlier one.
        const Rows filas = mDb.consultar(e.consulta, e.parametros);
        escribirArchivo(ruta, e, filas);
        prompts::information(mainwindow(), u"Exportar"_s, e.mensajeExito);
    } catch (const std::exception& error) {
        prompts::critical(mainwindow(), u"Error"_s, u"Error al exportar: "_s + QString::fromUtf8(error.what()));
    }
}
