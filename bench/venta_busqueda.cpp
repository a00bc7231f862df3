// Every text search of the program on the busy shop (bench/comun/tienda.h: 100,000 products with
// EAN-13 codes, 2,000 customers, 200 suppliers): the sale window's search for texts a cashier types
// or scans, and the search bars of the products, customers and suppliers pages, each beside the same
// search run straight through the SQLite library on a connection kept open, and their ratio.
//
// The sale window: a scanned code (the scanner types the code and Enter) goes through the
// exact-code lookup, a typed text through the text search, which shows its first rows at once and
// the next ones as the list is scrolled. "filas" counts every match; "almacén" is the data store's
// answer alone (the rows shown at once), "ventana" the window's whole search with those rows drawn
// into its table; the pages likewise run the main window's search bar, table included. The
// reference runs the plain query for the same rows (LIKE, which folds neither accents nor ñ) on an
// open connection.
// Goals: an exact code in 0.1 ms or less and at most 4 times the bare query; every search, table
// included, under 20 ms.
#include "bench/comun/banco.h"
#include "bench/comun/lector.h"
#include "data/conexion.h"
#include "data/search.h"
#include "mainwindow/brantelapp.h"
#include "sales/sells.h"
#include "ui/tablaregistros.h"

#include "medir.h"

#include <QLineEdit>
#include <QTableWidget>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

const char* const kFilaProducto = "codigo, producto, unidad, iva, precio_compra, precio_venta, precio_may, entradas, "
                                  "salidas, stock, proveedor_id, vencimiento, categoria_id";

/// The reference: the plain queries run through the SQLite library on a connection kept open, every
/// value read.
class Referencia : public tienda::Lector
{
public:
    /// The first rows of the text search, as many as the window shows at once.
    int texto(const QString& texto)
    {
        return leer("SELECT id, codigo, producto, precio_venta, stock, precio_may FROM productos "
                    "WHERE producto LIKE ?1 OR codigo LIKE ?1 ORDER BY id LIMIT "
                        + std::to_string(sells::kFilasPorPagina),
                    u"%"_s + texto + u"%"_s);
    }

    int codigo(const QString& codigo)
    {
        return leer("SELECT id, codigo, producto, precio_venta, stock, precio_may FROM productos WHERE codigo = ? "
                    "ORDER BY id",
                    codigo);
    }

    int pagina(const QString& tabla, const QString& texto)
    {
        const QString patron = u"%"_s + texto + u"%"_s;
        if (tabla == u"productos"_s)
            return leer(std::string("SELECT ") + kFilaProducto
                            + " FROM productos WHERE producto LIKE ?1 OR codigo LIKE ?1 ORDER BY codigo LIMIT 50",
                        patron);
        if (tabla == u"clientes"_s)
            return leer("SELECT nombre, direccion, localidad, telefono, email, iva, provincia, dni FROM clientes "
                        "WHERE nombre LIKE ?1 ORDER BY nombre LIMIT 50",
                        patron);
        return leer("SELECT razon_social, nombre, cuit, direccion, localidad, telefono, email, iva, estado "
                    "FROM proveedores WHERE nombre LIKE ?1 OR razon_social LIKE ?1 ORDER BY nombre LIMIT 50",
                    patron);
    }
};

struct Texto
{
    QString texto;
    bool escaneado; ///< typed by a scanner: the code and Enter
};

struct Peores
{
    double codigo = 0.0;
    double codigoRazon = 0.0;
    double busqueda = 0.0;
};

void ventanaDeVenta(Peores& peores)
{
    const std::vector<Texto> textos{
        {tienda::codigo(12345), true},
        {tienda::codigo(99999), true},
        {tienda::codigo(0), true},
        {tienda::codigo(54321), true},
        {tienda::codigo(77777), true},
        {u"7790000000000"_s, true}, // a code no product has
        {u"779100"_s, false},       // the start of a code, typed: every product has it
        {u"a"_s, false},
        {u"le"_s, false},
        {u"YERBA MATE"_s, false},
        {u"leche"_s, false},
        {u"galletitas bagley"_s, false},
        {u"AZÚCAR LEDESMA"_s, false},
        {u"piña"_s, false},
        {u"café molido"_s, false},
        {u"ñoquis"_s, false},
        {u"dulce de leche ilolay 1 kg"_s, false},
        {u"ALFAJOR"_s, false},
        {u"zzzz"_s, false},
        {u"televisor"_s, false},
        {u"xq9"_s, false},
        {u"cola x 6"_s, false},
    };
    Database db;
    Referencia referencia;
    sells ventana;
    std::printf("\nVentana de venta\n%-28s %-8s %7s %11s %10s %10s %7s\n", "texto", "tipo", "filas", "almacén ms",
                "ventana ms", "sqlite3 ms", "razón");
    for (const Texto& t : textos) {
        int filas = 0;
        double almacen = 0.0;
        double conTabla = 0.0;
        double ref = 0.0;
        if (t.escaneado) {
            almacen = medir::ms(
                [&] { filas = static_cast<int>(Search::get_products_for_sell_by_code(db, t.texto).size()); }, 200);
            conTabla = medir::ms(
                [&] { ventana.mostrar_en_tabla(Search::get_products_for_sell_by_code(db, t.texto), u"buscador"_s); },
                200);
            ref = medir::ms([&] { referencia.codigo(t.texto); }, 200);
            peores.codigo = std::max(peores.codigo, almacen);
            peores.codigoRazon = std::max(peores.codigoRazon, almacen / ref);
        } else {
            filas = static_cast<int>(Search::get_products_for_sell(db, t.texto).size());
            almacen = medir::ms([&] { Search::get_products_for_sell(db, t.texto, 0, sells::kFilasPorPagina); });
            ref = medir::ms([&] { referencia.texto(t.texto); });
            // The window's own path: what the cashier waits for, the rows drawn included.
            conTabla = medir::ms([&] { ventana.buscar_prod(t.texto); });
        }
        peores.busqueda = std::max(peores.busqueda, conTabla);
        std::printf("%-28s %-8s %7d %11.3f %10.3f %10.3f %7.2f\n", t.texto.toUtf8().constData(),
                    t.escaneado ? "escaneo" : "texto", filas, almacen, conTabla, ref, conTabla / ref);
    }
}

void paginas(Peores& peores)
{
    BrantelApp app;
    Referencia referencia;
    struct Pagina
    {
        const char* nombre;
        QString tabla;
        void (BrantelApp::*buscar)(const QString&);
        TablaRegistros* widget;
        QStringList textos;
    };
    const std::vector<Pagina> lista{
        {"productos",
         u"productos"_s,
         &BrantelApp::search_bar_prod,
         app.ui.tableProd,
         {u"a"_s, u"le"_s, u"779100"_s, u"yerba mate"_s, u"leche"_s, u"piña"_s, u"ñoquis"_s, u"café molido"_s,
          u"azúcar ledesma"_s, u"7791000123"_s, u"zzzz"_s, u"xq9"_s}},
        {"clientes",
         u"clientes"_s,
         &BrantelApp::search_bar_cli,
         app.ui.tableCli,
         {u"a"_s, u"ma"_s, u"maria"_s, u"gonzalez"_s, u"MARÍA GÓMEZ"_s, u"nestor"_s, u"muñoz 1"_s, u"zzzz"_s}},
        {"proveedores",
         u"proveedores"_s,
         &BrantelApp::search_bar_prov,
         app.ui.tableSupp,
         {u"a"_s, u"arcor"_s, u"distribuidora"_s, u"serenisima"_s, u"taragüí"_s, u"s.a."_s, u"zzzz"_s}},
    };
    for (const Pagina& p : lista) {
        std::printf("\nPágina de %s (barra de búsqueda, tabla incluida)\n%-28s %7s %10s %10s %7s\n", p.nombre, "texto",
                    "filas", "ventana ms", "sqlite3 ms", "razón");
        for (const QString& texto : p.textos) {
            const double nuestra = medir::ms([&] { (app.*p.buscar)(texto); });
            const int filas = p.widget->rowCount();
            const double ref = medir::ms([&] { referencia.pagina(p.tabla, texto.toUpper()); });
            peores.busqueda = std::max(peores.busqueda, nuestra);
            std::printf("%-28s %7d %10.3f %10.3f %7.2f\n", texto.toUtf8().constData(), filas, nuestra, ref,
                        nuestra / ref);
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    tienda::Banco banco(argc, argv);
    if (!banco.preparar("Llenando la tienda grande (100.000 productos, 2.000 clientes, 200 proveedores)..."))
        return 1;

    Peores peores;
    ventanaDeVenta(peores);
    paginas(peores);
    std::printf("\nPeor código escaneado: %.3f ms, %.2f veces la consulta sola (objetivo: <= 0,1 ms y <= 4 veces)\n",
                peores.codigo, peores.codigoRazon);
    std::printf("Peor búsqueda con su tabla: %.3f ms (objetivo: < 20 ms)\n", peores.busqueda);
    return 0;
}
