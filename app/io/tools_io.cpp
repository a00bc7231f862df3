// The CSV product import of Tools.
#include "io/importacion.h"
#include "tools/tools.h"

#include "core/formato.h"
#include "data/lote.h"
#include "io/csv.h"
#include "platform/prompts.h"
#include "tools/module.h"

#include <QCoreApplication>
#include <QFile>

#include <functional>
#include <iostream>

using namespace Qt::StringLiterals;

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("Tools", text);
}

/// Texts with a variable part are looked up whole, once composed.
QString trCompuesto(const QString& text)
{
    return QCoreApplication::translate("Tools", text.toUtf8().constData());
}

const QString kCancelada = u"Importación cancelada por el usuario"_s;

/// The progress shows the rows done every this many rows: often enough to move steadily, seldom
/// enough that drawing it costs nothing next to the rows.
constexpr qsizetype kFilasPorAvance = 256;

/// A cancelled import travels as a failure whose text holds kCancelada.
class Cancelada : public std::runtime_error
{
public:
    Cancelada() : std::runtime_error(kCancelada.toStdString()) {}
};

/// A file that cannot be read.
class ErrorArchivo : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

/// Appended to every report of a cancelled or failed import: the import is one transaction.
QString nadaGuardado()
{
    return tr("No se guardó ningún producto del archivo.");
}

/// The records of @p archivo; @p avance is called now and then while the text is read.
QList<csv::Registro> leerArchivo(const QString& archivo, const std::function<void()>& avance)
{
    QFile file(archivo);
    if (!file.open(QIODevice::ReadOnly))
        throw ErrorArchivo("No se pudo abrir el archivo " + archivo.toStdString() + ": "
                           + file.errorString().toStdString());
    // Read a piece at a time: a file of blank lines costs no more than an empty one.
    return csv::leer(file, avance);
}

/// The header line as the row records use it: each header text once, at its first place, with the
/// position of its last occurrence, whose value a row record takes.
struct Encabezados
{
    QStringList textos;
    QList<qsizetype> posiciones;
};

Encabezados encabezados(const QStringList& linea)
{
    Encabezados e;
    QHash<QString, qsizetype> lugar; // header text → its place in e.textos
    for (qsizetype i = 0; i < linea.size(); ++i) {
        const auto it = lugar.constFind(linea[i]);
        if (it != lugar.constEnd()) {
            e.posiciones[*it] = i;
        } else {
            lugar.insert(linea[i], e.textos.size());
            e.textos << linea[i];
            e.posiciones << i;
        }
    }
    return e;
}

/// A file whose columns are separated by semicolons, as a spreadsheet set for Argentina saves a CSV
/// by default, reads as one column: it is refused whole, saying how to save it with commas.
/// @throw ErrorArchivo when the header line has no "CODIGO" column and holds a semicolon.
void rechazar_punto_y_coma(const Encabezados& e)
{
    if (e.textos.contains(u"CODIGO"_s) || !e.textos.join(QString()).contains(u';'))
        return;
    throw ErrorArchivo(
        "El archivo está separado por punto y coma (;) y Brantel lee archivos CSV separados por comas (,). "
        "Guardalo de nuevo con la coma como separador: en LibreOffice Calc, «Guardar como», tipo «Texto CSV», "
        "marcá «Editar la configuración del filtro» y elegí la coma como delimitador de campos; en Excel, "
        "«Guardar como» «CSV (delimitado por comas)» con la coma como separador de listas en la configuración "
        "regional de Windows. Los decimales van con punto (12.50).");
}

/// The row record of @p valores under @p e; a value written for spreadsheets is read as its text.
RegistroProducto registro(const Encabezados& e, const QStringList& valores)
{
    RegistroProducto producto;
    producto.reserve(e.textos.size());
    for (qsizetype k = 0; k < e.textos.size(); ++k) {
        const qsizetype i = e.posiciones[k];
        producto.append(
            {e.textos[k], i < valores.size() ? std::optional<QString>(csv::sinResguardo(valores[i])) : std::nullopt});
    }
    return producto;
}

/// The value under @p encabezado: the empty text when the header line lacks it.
/// @throw FilaIncompleta when the row is too short to have it.
QString valorObligatorio(const RegistroProducto& producto, const QString& encabezado)
{
    for (const Campo& campo : producto) {
        if (campo.encabezado != encabezado)
            continue;
        if (!campo.valor)
            throw FilaIncompleta("La fila tiene menos valores que el encabezado: falta el valor de \""
                                 + encabezado.toStdString() + "\".");
        return *campo.valor;
    }
    return {};
}

/// The row record written out for a message: {'HEADER': 'value', ...}.
QString textoDelRegistro(const RegistroProducto& producto)
{
    const auto citado = [](QString text) {
        text.replace(u"\\"_s, u"\\\\"_s).replace(u"'"_s, u"\\'"_s).replace(u"\n"_s, u"\\n"_s);
        return u"'"_s + text + u"'"_s;
    };
    QStringList pares;
    for (const Campo& campo : producto)
        pares << citado(campo.encabezado) + u": "_s + (campo.valor ? citado(*campo.valor) : u"(sin valor)"_s);
    return u"{"_s + pares.join(u", "_s) + u"}"_s;
}

/// The summary line of a completed import: rows inserted, updated, refused and failed, with the
/// file lines of the last two.
QString textoResumen(const ResumenImportacion& r)
{
    const auto lineas = [](const QList<int>& l) {
        if (l.isEmpty())
            return QString();
        QStringList numeros;
        for (qsizetype i = 0; i < l.size() && i < 20; ++i)
            numeros << QString::number(l[i]);
        return u" ("_s + (l.size() == 1 ? tr("línea") : tr("líneas")) + u" "_s + numeros.join(u", "_s)
               + (l.size() > 20 ? u"…"_s : QString()) + u")"_s;
    };
    // The counts with their thousands grouped; line numbers, which name a line, stay as they are.
    return tr("Nuevos: %1. Actualizados: %2. Rechazados: %3%4. Con error: %5%6.")
        .arg(formato::entero(r.insertados), formato::entero(r.actualizados), formato::entero(r.rechazados.size()),
             lineas(r.rechazados), formato::entero(r.fallidos.size()), lineas(r.fallidos));
}

} // namespace

/// The state of a running import on its Tools object: the transaction the row writers use and the
/// line of the row they write. Reset when the import ends, however it ends.
class ImportacionEnCurso
{
public:
    ImportacionEnCurso(Tools& tools, Lote& lote, ResumenImportacion& resumen) : mTools(tools)
    {
        mTools.mLote = &lote;
        mTools.mResumen = &resumen;
    }
    ~ImportacionEnCurso()
    {
        mTools.mLote = nullptr;
        mTools.mResumen = nullptr;
        mTools.mLinea = 0;
    }
    ImportacionEnCurso(const ImportacionEnCurso&) = delete;
    ImportacionEnCurso& operator=(const ImportacionEnCurso&) = delete;

    void fila(int linea) { mTools.mLinea = linea; }

private:
    Tools& mTools;
};

bool Tools::importar(const QString& Flag)
{
    if (Flag != u"productos"_s)
        return false;
    if (mTraducir.traducir(u"si_no"_s, u"Crear respaldo"_s, u"¿Querés crear un respaldo?"_s).exec() == 0)
        mDb.realizar_backup(mainwindow());
    const QString archivo =
        // The documents folder, where the exports are offered: a list exported, edited and imported
        // again is found where it was left.
        prompts::current().openFileName(mainwindow(), tr("Importar desde CSV"), ruta_predeterminada(),
                                        tr("Archivos CSV (*.csv)"));
    if (archivo.isEmpty()) {
        prompts::information(mainwindow(), tr("Importar desde CSV"), tr("No se seleccionó ningún archivo CSV."));
        return false;
    }
    try {
        ResumenImportacion resumen;
        if (!importar_productos_csv(archivo, resumen))
            throw Cancelada();
        prompts::information(mainwindow(), tr("Importar desde CSV"),
                             tr("Se completó la importación de los productos") + u"\n"_s + textoResumen(resumen));
        return true;
    } catch (const std::exception& e) {
        const QString texto = QString::fromUtf8(e.what());
        if (texto.contains(kCancelada)) {
            prompts::information(mainwindow(), tr("Importar desde CSV"),
                                 tr("Importación cancelada por el usuario.") + u"\n"_s + nadaGuardado());
        } else {
            const QString mensaje = trCompuesto(u"Error al importar productos: "_s + texto);
            std::cerr << mensaje.toStdString() << '\n';
            prompts::critical(mainwindow(), tr("Error"), mensaje + u"\n"_s + nadaGuardado());
        }
        return false;
    }
}

/// The import after the file choice. Returns false when the user cancelled; throws on failure.
bool Tools::importar_productos_csv(const QString& archivo, ResumenImportacion& resumen)
{
    const MapeoColumnas mapeo = mapeo_columnas();
    const bool actualizar_nombres =
        mTraducir
            .traducir(u"si_no"_s, u"Nombre"_s,
                      u"¿Actualizar el nombre de los productos que ya existen con el del archivo?"_s)
            .exec()
        == 0;
    // Enter answers "No": pressed by habit on a re-import, it must not add the file's entries again.
    const bool sumar_entradas = mTraducir
                                    .traducir(u"si_no"_s, u"Sumar entradas"_s,
                                              u"¿Sumar entradas al stock existente para los productos ya existentes?"_s)
                                    .no_por_defecto()
                                    .exec()
                                == 0;
    const std::unique_ptr<prompts::Progress> progreso = prompts::current().progress(
        mainwindow(), tr("Importación en progreso"), tr("Importando productos..."), tr("Cancelar"), 0, 100);

    // The whole file is read and checked before anything is written; "Cancelar" works while it is
    // read, inside a long line too.
    QList<csv::Registro> registros = leerArchivo(archivo, [&progreso] {
        QCoreApplication::processEvents();
        if (progreso->wasCanceled())
            throw Cancelada();
    });
    const Encabezados cabecera = encabezados(registros.isEmpty() ? QStringList() : registros.takeFirst().valores);
    rechazar_punto_y_coma(cabecera);
    registros.removeIf([](const csv::Registro& r) { return r.valores.isEmpty(); });
    const qsizetype total = registros.size();
    progreso->setMaximum(static_cast<int>(total));
    // The rows done of the total, shown every so many rows; a press of "Cancelar" is taken there and
    // rolls the whole import back.
    const auto seguir = [&](qsizetype hechas) {
        progreso->setLabelText(tr("Importando productos... %1 de %2").arg(hechas).arg(total));
        progreso->setValue(static_cast<int>(hechas));
        QCoreApplication::processEvents();
        return !progreso->wasCanceled();
    };

    // The search index and the quantities sold are brought up to date once, at the commit.
    Lote lote(Lote::Indices::AlConfirmar);
    for (const Row& fila : lote.search_all(u"SELECT DISTINCT codigo FROM productos WHERE codigo IS NOT NULL"_s)) {
        const QString codigo = fila.value(0).toString();
        resumen.codigos[codigo.toUpper()] << codigo;
    }
    ImportacionEnCurso enCurso(*this, lote, resumen);
    for (qsizetype i = 0; i < total; ++i) {
        if (i % kFilasPorAvance == 0 && !seguir(i))
            return false;
        enCurso.fila(registros[i].linea);
        try {
            importar_fila(registro(cabecera, registros[i].valores), actualizar_nombres, sumar_entradas, mapeo);
        } catch (const FilaIncompleta& e) {
            throw FilaIncompleta(con_linea(QString::fromUtf8(e.what())).toStdString());
        }
    }
    if (!seguir(total))
        return false;
    lote.commit();
    return true;
}

void Tools::importar_fila(const RegistroProducto& producto, bool actualizar_nombres, bool sumar_entradas,
                          const MapeoColumnas& mapeo)
{
    const QString codigo = valorObligatorio(producto, u"CODIGO"_s).toUpper();
    const QString nombre = valorObligatorio(producto, u"PRODUCTO"_s).toUpper();
    if (codigo.isEmpty() || nombre.isEmpty())
        throw std::runtime_error(
            con_linea(trCompuesto(u"Código y nombre son obligatorios. Falta información para el producto: "_s
                                  + textoDelRegistro(producto)))
                .toStdString());
    // A stored product matches whatever the letter case of its code.
    if (!codigosGuardados(codigo).isEmpty())
        actualizar_producto_existente(producto, codigo, nombre, actualizar_nombres, sumar_entradas, mapeo);
    else
        insertar_nuevo_producto(producto, codigo, nombre, mapeo);
}
