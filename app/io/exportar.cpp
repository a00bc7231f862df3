// The CSV export of Tools: products, sales, one customer's current account.
#include "tools/tools.h"

#include "io/csv.h"
#include "korvent/utils/numtext.h"
#include "platform/prompts.h"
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
    // SALDO is the account's balance after each movement, oldest to newest, to the cent, as the
    // ledger shows it; the stored per-movement values stay as they are.
    return {u"SELECT fecha, haber, pago, SUM(CAST(round(COALESCE(haber, 0) * 100) AS INTEGER) - "
            u"CAST(round(COALESCE(pago, 0) * 100) AS INTEGER)) OVER (ORDER BY id ROWS UNBOUNDED PRECEDING) / 100.0, "
            u"metodo_pago, observaciones FROM cuenta_corriente WHERE cliente_id = ? ORDER BY id"_s,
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

/// Appends the cell text of column @p i of @p fila to @p linea: a real number with two decimals
/// and a decimal point (never the process locale's separator, which a comma-separated file could not
/// hold), an integer as it is, a text unless a spreadsheet would run it as a formula
/// (csv::resguardar), an absent value as "None" (or nothing, for the columns @p vacia names);
/// enclosed in double quotes when it holds a comma, a quote or a line break.
void agregarCelda(QByteArray& linea, const FilaLeida& fila, int i, bool vacia)
{
    switch (fila.tipo(i)) {
    case FilaLeida::Tipo::Nulo:
        if (!vacia)
            linea += "None";
        return;
    case FilaLeida::Tipo::Real:
        linea += korvent::fixed(fila.real(i), 2);
        return;
    case FilaLeida::Tipo::Entero:
        linea += QByteArray::number(fila.entero(i));
        return;
    case FilaLeida::Tipo::Texto:
        break;
    }
    QByteArrayView texto = fila.texto(i);
    QByteArray resguardado;
    if (!texto.isEmpty() && QByteArrayView("'=+-@\t\r").contains(texto.front())) {
        resguardado = csv::resguardar(QString::fromUtf8(texto)).toUtf8();
        texto = resguardado;
    }
    bool comillas = false;
    for (const char c : texto)
        if (c == ',' || c == '"' || c == '\r' || c == '\n') {
            comillas = true;
            break;
        }
    if (!comillas) {
        linea += texto;
        return;
    }
    linea += '"';
    for (const char c : texto) {
        if (c == '"')
            linea += '"';
        linea += c;
    }
    linea += '"';
}

/// Writes the header and every row of the query, as the statement gives them, to @p ruta.
void escribirArchivo(Database& db, const QString& ruta, const Exportacion& e)
{
    // The file is replaced only once it is written whole: a failed export never leaves a cut file
    // in place of an earlier one.
    QSaveFile file(ruta);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error(file.errorString().toStdString());
    QByteArray bloque = csv::linea(e.encabezados).toUtf8();
    constexpr qsizetype kBloque = 1 << 20;
    const auto volcar = [&] {
        if (file.write(bloque) != bloque.size())
            throw std::runtime_error(file.errorString().toStdString());
        bloque.clear();
    };
    // Rows go from the statement to the file a block at a time: the table is never held whole.
    db.recorrer(e.consulta, e.parametros, [&](const FilaLeida& fila) {
        for (int i = 0; i < fila.columnas(); ++i) {
            if (i > 0)
                bloque += ',';
            agregarCelda(bloque, fila, i, e.vaciasSiFaltan.contains(i));
        }
        bloque += "\r\n";
        if (bloque.size() >= kBloque)
            volcar();
    });
    volcar();
    if (!file.commit())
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
        escribirArchivo(mDb, ruta, e);
        prompts::information(mainwindow(), u"Exportar"_s, e.mensajeExito);
    } catch (const std::exception& error) {
        prompts::critical(mainwindow(), u"Error"_s, u"Error al exportar: "_s + QString::fromUtf8(error.what()));
    }
}
