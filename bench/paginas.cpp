// The record pages of the main window on the busy shop (bench/comun/tienda.h: 100,000 products,
// 200,000 sales over two years with 600,000 lines), each beside the same statements run straight
// through the SQLite library on a connection kept open, and their ratio. One line per figure,
// "name=value", so other page figures can be printed beside them.
//
// - filtro_ventas_un_anio_primera_pantalla_ms: the sales page shown, a date filter over the last
//   year applied until its first rows are drawn; the reference runs the filter's first page and its
//   total. Goal: under 50 ms.
// - filtro_ventas_un_anio_memoria_mb: the resident memory the first such filter adds. Goal: under
//   100 MB.
// - desplazar_ventas_20000_ms: the sales page scrolled from its top to row 20,000, page after page
//   as the user's scrolling asks for them (the scroll bar taken to its end, the page it fetches laid
//   out so the bar reaches its rows), then row 20,000 drawn; the reference runs the same page
//   statements one after the other. Goal: at most 3 times the reference.
// - desplazar_ventas_20000_pintando_ms: the same with the screen drawn again after every page, as
//   when each drag of the bar is drawn before the next; drawing one screen costs the same at any
//   depth, and more than reading a page.
// - exportar_productos_ms, exportar_ventas_ms: the CSV export of every product or sale to a file;
//   the reference steps the same statement and writes every value as text to a file, as the
//   sqlite3 shell's CSV mode does.
#include "bench/comun/banco.h"
#include "bench/paginas/respaldo_cuenta.h"
#include "data/conexion.h"
#include "data/listas.h"
#include "mainwindow/brantelapp.h"
#include "tools/tools.h"
#include "ui/tablaregistros.h"

#include "medir.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <QCoreApplication>
#include <QDate>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QScrollBar>

#include <cstdio>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int kFilasDesplazadas = 20000;

/// The process's resident memory in megabytes.
double residenteMb()
{
    QFile statm(u"/proc/self/statm"_s);
    if (!statm.open(QIODevice::ReadOnly))
        return 0.0;
    const QList<QByteArray> campos = statm.readAll().split(' ');
    const double paginas = campos.value(1).toDouble();
    return paginas * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

/// Runs @p sql with @p valores on the connection @p con and reads every column of every row as text.
int leer(SQLite::Database& con, const QString& sql, const QVariantList& valores, Row* ultima = nullptr)
{
    SQLite::Statement st(con, sql.toStdString());
    for (int i = 0; i < valores.size(); ++i) {
        const QVariant& v = valores.at(i);
        if (v.typeId() == QMetaType::QString)
            st.bind(i + 1, v.toString().toStdString());
        else if (v.typeId() == QMetaType::Double)
            st.bind(i + 1, v.toDouble());
        else
            st.bind(i + 1, static_cast<int64_t>(v.toLongLong()));
    }
    int filas = 0;
    while (st.executeStep()) {
        if (ultima != nullptr)
            ultima->clear();
        for (int c = 0; c < st.getColumnCount(); ++c) {
            const std::string texto = st.getColumn(c).getText();
            if (ultima != nullptr)
                *ultima << QString::fromStdString(texto);
        }
        ++filas;
    }
    return filas;
}

/// The sales page's date filter over the last year, until its first rows are drawn.
void filtroDeUnAnio(BrantelApp& app)
{
    const QString desde = QDate::currentDate().addDays(-364).toString(u"yyyy-MM-dd"_s);
    const QString hasta = QDate::currentDate().toString(u"yyyy-MM-dd"_s);
    app.ventas->click();
    QCoreApplication::processEvents();
    app.fechaInicio->setDate(QDate::fromString(desde, u"yyyy-MM-dd"_s));
    app.fechaFin->setDate(QDate::fromString(hasta, u"yyyy-MM-dd"_s));
    const auto filtrar = [&] {
        app.ui.filtrarVentas->click();
        app.ui.tableSells->viewport()->repaint();
    };

    const double antes = residenteMb();
    filtrar();
    const double despues = residenteMb();
    const double nuestro = medir::ms([&] {
        app.refresh(u"ventas"_s);
        QCoreApplication::processEvents();
        filtrar();
    });
    const double soloRecarga = medir::ms([&] {
        app.refresh(u"ventas"_s);
        QCoreApplication::processEvents();
    });

    SQLite::Database con(Database::ruta_archivo().toStdString(), SQLite::OPEN_READONLY);
    listas::Lista lista = listas::filtro(Database::Filtro::VentasPorFecha, QVariantList{desde, hasta});
    const QVariantList limites{desde + u" 00:00:00"_s, hasta + u" 23:59:59"_s};
    const double referencia = medir::ms([&] {
        leer(con, lista.sql(), lista.valores(app.limit));
        leer(con, u"SELECT SUM(total) FROM ventas WHERE fecha BETWEEN ? AND ?"_s, limites);
    });
    std::printf(
        "  %d filas mostradas de entrada de %lld del año\n", app.ui.tableSells->rowCount(),
        static_cast<long long>(app.db.search_all(u"SELECT COUNT(*) FROM ventas WHERE fecha BETWEEN ? AND ?"_s, limites)
                                   .value(0)
                                   .value(0)
                                   .toLongLong()));
    medir::linea("filtro_ventas_un_anio_primera_pantalla_ms", std::max(0.0, nuestro - soloRecarga), referencia);
    std::printf("filtro_ventas_un_anio_memoria_mb=%.1f\n", despues - antes);
}

/// The sales page from its top to row 20,000, as the user's scrolling asks for each page; with
/// @p pintarCadaPagina the screen is drawn after each page too. The table's rows at the end.
int bajarHasta20000(BrantelApp& app, bool pintarCadaPagina)
{
    TablaRegistros* tabla = app.ui.tableSells;
    QScrollBar* barra = tabla->verticalScrollBar();
    app.refresh(u"ventas"_s);
    QCoreApplication::processEvents(); // the first page drawn, before the user scrolls
    while (tabla->rowCount() < kFilasDesplazadas) {
        const int antes = tabla->rowCount();
        barra->setValue(barra->maximum()); // the window fetches the next page
        // What the event loop does before the next drag: lay the new rows out, so the bar's range
        // reaches them (and, when asked, draw the screen).
        if (pintarCadaPagina)
            QCoreApplication::processEvents();
        else
            tabla->doItemsLayout();
        if (tabla->rowCount() == antes)
            break;
    }
    tabla->scrollTo(tabla->model()->index(kFilasDesplazadas - 1, 1));
    QCoreApplication::processEvents();
    tabla->viewport()->repaint();
    return tabla->rowCount();
}

/// The sales page from its top to row 20,000, as the user's scrolling asks for each page.
void desplazar(BrantelApp& app)
{
    app.ventas->click();
    QCoreApplication::processEvents();
    TablaRegistros* tabla = app.ui.tableSells;
    int alFinal = 0;
    const double nuestro = medir::ms([&] { alFinal = bajarHasta20000(app, false); }, 5);
    // Every row fetched is there to show, and the bar reaches the last.
    const QRect ultimaFila = tabla->visualRect(tabla->model()->index(kFilasDesplazadas - 1, 1));
    std::printf("  %d filas al final, la %d %s: %s\n", alFinal, kFilasDesplazadas,
                tabla->viewport()->rect().intersects(ultimaFila) ? "a la vista" : "FUERA DE LA VISTA",
                qPrintable(tabla->texto(kFilasDesplazadas - 1, 2)));
    const double pintando = medir::ms([&] { bajarHasta20000(app, true); }, 5);

    SQLite::Database con(Database::ruta_archivo().toStdString(), SQLite::OPEN_READONLY);
    // The page statements one after the other, each after the last id read.
    const double refPaginas = medir::ms(
        [&] {
            const listas::Lista lista = listas::todos(u"ventas"_s);
            int filas = 0;
            QVariant ultimo;
            while (filas < kFilasDesplazadas) {
                const QString sql = ultimo.isNull() ? lista.sql()
                                                    : u"SELECT fecha, n_venta, tipo, subtotal, descuento, recargo, "
                                                      u"total, met_pago, id FROM ventas WHERE (id) > (?) ORDER BY id "
                                                      u"LIMIT ?"_s;
                const QVariantList valores =
                    ultimo.isNull() ? QVariantList{app.limit} : QVariantList{ultimo, app.limit};
                Row ultima;
                const int leidas = leer(con, sql, valores, &ultima);
                if (leidas == 0)
                    break;
                filas += leidas;
                ultimo = ultima.value(8).toLongLong();
            }
        },
        5);
    medir::linea("desplazar_ventas_20000_ms", nuestro, refPaginas);
    medir::linea("desplazar_ventas_20000_pintando_ms", pintando, refPaginas);
}

/// Answers the save dialog with one file; every other box as Callado does.
class GuardarEn : public tienda::Callado
{
public:
    explicit GuardarEn(QString ruta) : mRuta(std::move(ruta)) {}
    QString saveFileName(QWidget*, const QString&, const QString&, const QString&) override { return mRuta; }

private:
    QString mRuta;
};

/// The reference export: every value of every row as text, comma-separated, quoted when needed.
void volcarCsv(SQLite::Database& con, const std::string& sql, const QString& ruta)
{
    std::FILE* archivo = std::fopen(ruta.toLocal8Bit().constData(), "wb");
    if (archivo == nullptr)
        return;
    SQLite::Statement st(con, sql);
    while (st.executeStep()) {
        for (int c = 0; c < st.getColumnCount(); ++c) {
            if (c > 0)
                std::fputc(',', archivo);
            const std::string texto = st.getColumn(c).getString();
            if (texto.find_first_of(",\"\r\n") == std::string::npos) {
                std::fwrite(texto.data(), 1, texto.size(), archivo);
                continue;
            }
            std::fputc('"', archivo);
            for (const char ch : texto) {
                if (ch == '"')
                    std::fputc('"', archivo);
                std::fputc(ch, archivo);
            }
            std::fputc('"', archivo);
        }
        std::fputs("\r\n", archivo);
    }
    std::fclose(archivo);
}

void exportar(BrantelApp& app)
{
    const QString ruta = QDir::current().filePath(u"exportado.csv"_s);
    GuardarEn guardar(ruta);
    prompts::install(&guardar);
    SQLite::Database con(Database::ruta_archivo().toStdString(), SQLite::OPEN_READONLY);
    struct Exportacion
    {
        const char* nombre;
        QString flag;
        std::string sql;
    };
    const Exportacion exportaciones[] = {
        {"exportar_productos_ms", u"productos"_s,
         "SELECT p.codigo, p.producto, p.unidad, p.iva, p.precio_compra, p.precio_venta, p.precio_may, p.entradas, "
         "p.salidas, p.stock, pr.nombre, p.vencimiento, c.nombre FROM productos p LEFT JOIN proveedores pr ON pr.id "
         "= p.proveedor_id LEFT JOIN categorias c ON c.id = p.categoria_id"},
        {"exportar_ventas_ms", u"ventas"_s,
         "SELECT fecha, n_venta, tipo, subtotal, descuento, recargo, total, met_pago FROM ventas"},
    };
    for (const Exportacion& e : exportaciones) {
        const double nuestro = medir::ms([&] { app.tools->exportar(e.flag); }, 5);
        const double referencia = medir::ms([&] { volcarCsv(con, e.sql, ruta); }, 5);
        medir::linea(e.nombre, nuestro, referencia);
    }
    prompts::install(nullptr);
}

} // namespace

int main(int argc, char** argv)
{
    tienda::Banco banco(argc, argv);
    if (!banco.preparar("Llenando la tienda grande (100.000 productos, 200.000 ventas con 600.000 líneas)..."))
        return 1;
    BrantelApp app;
    app.resize(1366, 768);
    app.show();
    QCoreApplication::processEvents();
    filtroDeUnAnio(app);
    desplazar(app);
    exportar(app);
    return paginas::respaldoYCuenta() ? 0 : 1;
}
