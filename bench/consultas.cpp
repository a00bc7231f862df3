// The queries of the record pages and the dashboard on a large shop: 100,000 products, 200,000 sales
// with 600,000 lines, 5,000 customers with 20,000 account movements. Targets on the development
// machine: a search and a page under 20 ms, the whole dashboard under 100 ms.
#include "data/conexion.h"
#include "data/search.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <QDateTime>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

constexpr int kProducts = 100000;
constexpr int kSales = 200000;
constexpr int kLinesPerSale = 3;
constexpr int kClients = 5000;
constexpr int kSuppliers = 500;
constexpr int kMovements = 20000;

const char* const kNames[] = {
    "ACEITE GIRASOL",  "ARROZ LARGO FINO",  "AZUCAR",         "YERBA MATE",     "FIDEOS MOSTACHOL",
    "Piña en almíbar", "GALLETITAS DULCES", "LECHE ENTERA",   "CAFÉ MOLIDO",    "ÑOQUIS",
    "HARINA 000",      "DULCE DE LECHE",    "JABÓN EN POLVO", "TÉ EN SAQUITOS", "ATÚN AL NATURAL"};

void run(SQLite::Statement& st)
{
    st.exec();
    st.reset();
}

/// The shop, in a temporary working folder that lives as long as the benchmark program.
class Shop
{
public:
    Shop()
    {
        QDir::setCurrent(mFolder.path());
        Database().verificar();
        SQLite::Database con(Database::ruta_archivo().toStdString(), SQLite::OPEN_READWRITE);
        SQLite::Transaction transaction(con);
        const QDateTime now = QDateTime::currentDateTime();
        SQLite::Statement product(con, "INSERT INTO productos (codigo, producto, precio_compra, precio_venta, "
                                       "entradas, salidas, stock, proveedor_id, vencimiento, categoria_id, "
                                       "fecha_creacion) VALUES (?, ?, 100, 150, 50, 10, ?, ?, ?, ?, ?)");
        for (int i = 0; i < kProducts; ++i) {
            product.bind(1, "P" + std::to_string(100000 + i));
            product.bind(2, std::string(kNames[i % std::size(kNames)]) + " " + std::to_string(i));
            product.bind(3, static_cast<double>(i % 40));
            product.bind(4, i % kSuppliers);
            product.bind(5, i % 3 == 0 ? std::string("No aplica") : "202" + std::to_string(i % 6) + "-06-15");
            product.bind(6, i % 20);
            product.bind(7, now.addSecs(-3600LL * (i % 2000)).toString(u"yyyy-MM-dd HH:mm:ss"_s).toStdString());
            run(product);
        }
        SQLite::Statement sale(con, "INSERT INTO ventas (fecha, n_venta, tipo, subtotal, descuento, recargo, total, "
                                    "met_pago) VALUES (?, ?, 'Precio Minorista', 450, 0, 0, 450, 'Efectivo')");
        SQLite::Statement line(con, "INSERT INTO registros_ventas (fecha, venta_num, codigo_producto, producto, "
                                    "precio_venta, cantidad) VALUES (?, ?, ?, 'x', 150, ?)");
        for (int n = 1; n <= kSales; ++n) {
            // The sales of the last ~400 days, newest last.
            const std::string fecha =
                now.addSecs(-180LL * (kSales - n)).toString(u"yyyy-MM-dd HH:mm:ss"_s).toStdString();
            sale.bind(1, fecha);
            sale.bind(2, n);
            run(sale);
            for (int j = 0; j < kLinesPerSale; ++j) {
                line.bind(1, fecha);
                line.bind(2, n);
                line.bind(3, "P" + std::to_string(100000 + (n * 7 + j * 13) % kProducts));
                line.bind(4, 1.0 + j);
                run(line);
            }
        }
        SQLite::Statement client(con, "INSERT INTO clientes (fecha_creacion, nombre, localidad) VALUES (?, ?, ?)");
        for (int i = 0; i < kClients; ++i) {
            client.bind(1, now.addDays(-(i % 60)).toString(u"yyyy-MM-dd HH:mm:ss"_s).toStdString());
            client.bind(2, "CLIENTE " + std::to_string(i));
            client.bind(3, "LOCALIDAD " + std::to_string(i % 30));
            run(client);
        }
        SQLite::Statement supplier(con, "INSERT INTO proveedores (nombre, razon_social, estado) VALUES (?, ?, ?)");
        for (int i = 0; i < kSuppliers; ++i) {
            supplier.bind(1, "PROVEEDOR " + std::to_string(i));
            supplier.bind(2, "RAZON " + std::to_string(i));
            supplier.bind(3, i % 4 == 0 ? "inactivo" : "activo");
            run(supplier);
        }
        SQLite::Statement movement(con, "INSERT INTO cuenta_corriente (cliente_id, fecha, haber, pago, saldo) "
                                        "VALUES (?, ?, ?, ?, ?)");
        for (int i = 0; i < kMovements; ++i) {
            const bool payment = i % 3 == 2;
            movement.bind(1, 1 + i % kClients);
            movement.bind(2, now.addDays(-(i % 90)).toString(u"yyyy-MM-dd HH:mm:ss"_s).toStdString());
            movement.bind(3, payment ? 0.0 : 1000.0);
            movement.bind(4, payment ? 800.0 : 0.0);
            movement.bind(5, payment ? -800.0 : 1000.0);
            run(movement);
        }
        transaction.commit();
        con.exec("ANALYZE");
    }

    Database db;

private:
    QTemporaryDir mFolder;
};

Shop& shop()
{
    static const auto instance = std::make_unique<Shop>();
    return *instance;
}

void BM_BuscarProducto(benchmark::State& state, const QString& typed)
{
    Database& db = shop().db;
    for (auto _ : state)
        benchmark::DoNotOptimize(db.search_data(u"productos"_s, typed));
}
BENCHMARK_CAPTURE(BM_BuscarProducto, comun, u"ACEITE"_s)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BuscarProducto, acentos, u"PIÑA"_s)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BuscarProducto, unCodigo, u"P199999"_s)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BuscarProducto, nada, u"INEXISTENTE"_s)->Unit(benchmark::kMillisecond);

void BM_BuscarProductoVenta(benchmark::State& state)
{
    Database& db = shop().db;
    for (auto _ : state)
        benchmark::DoNotOptimize(Search::get_products_for_sell(db, u"ÑOQUIS 9999"_s));
}
BENCHMARK(BM_BuscarProductoVenta)->Unit(benchmark::kMillisecond);

void BM_SiguientePagina(benchmark::State& state, Rows (*query)(Database&, int, int))
{
    Database& db = shop().db;
    for (auto _ : state)
        benchmark::DoNotOptimize(query(db, 50, 50));
}
BENCHMARK_CAPTURE(BM_SiguientePagina, productos, &Search::get_all_products)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SiguientePagina, ventas, &Search::get_all_sells)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SiguientePagina, proveedores, &Search::get_all_suppliers)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SiguientePagina, clientes, &Search::get_all_clients)->Unit(benchmark::kMillisecond);

void BM_SiguientePaginaFiltro(benchmark::State& state, Database::Filtro filtro, const QVariant& valor)
{
    Database& db = shop().db;
    for (auto _ : state)
        benchmark::DoNotOptimize(db.filter(filtro, valor, 50, 50));
}
BENCHMARK_CAPTURE(BM_SiguientePaginaFiltro, escasos, Database::Filtro::Escasos, QVariant())
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SiguientePaginaFiltro, sinStock, Database::Filtro::SinStock, QVariant())
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SiguientePaginaFiltro, nuevos, Database::Filtro::Nuevos, QVariant())
    ->Unit(benchmark::kMillisecond);

void BM_Vencidos(benchmark::State& state)
{
    Database& db = shop().db;
    for (auto _ : state)
        benchmark::DoNotOptimize(Search::vencimiento_filter(db, 50, 50));
}
BENCHMARK(BM_Vencidos)->Unit(benchmark::kMillisecond);

void BM_Dashboard(benchmark::State& state)
{
    Database& db = shop().db;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Search::get_business_name(db));
        benchmark::DoNotOptimize(Search::get_currency(db));
        benchmark::DoNotOptimize(Search::get_profit_week(db));
        benchmark::DoNotOptimize(Search::get_clients_week(db));
        benchmark::DoNotOptimize(Search::get_sells_week(db));
        benchmark::DoNotOptimize(Search::get_most_sold_products(db));
        benchmark::DoNotOptimize(Search::get_stock_products(db));
        benchmark::DoNotOptimize(Search::get_most_debt_clients(db));
    }
}
BENCHMARK(BM_Dashboard)->Unit(benchmark::kMillisecond);

void BM_Deudores(benchmark::State& state)
{
    Database& db = shop().db;
    for (auto _ : state)
        benchmark::DoNotOptimize(Search::get_most_debt_clients(db, std::nullopt));
}
BENCHMARK(BM_Deudores)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
