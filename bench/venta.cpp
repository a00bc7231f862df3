// Registering a sale on a shop-sized database: a 10-line sale on 20,000 products and 100,000 sales.
// Besides the time per sale it counts the flushes to disk (fsync/fdatasync) per sale: a sale is one
// transaction, flushed once to the write-ahead log.
#include "data/conexion.h"

#include "volcados.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>

using namespace Qt::StringLiterals;

namespace {

constexpr int kProducts = 20000;
constexpr int kSales = 100000;
constexpr int kLinesPerSale = 10;

QString code(int i)
{
    return u"P%1"_s.arg(i, 6, 10, QChar(u'0'));
}

void fillShop()
{
    Database().verificar();
    SQLite::Database con(Database::ruta_archivo().toStdString(), SQLite::OPEN_READWRITE);
    SQLite::Transaction transaction(con);
    SQLite::Statement product(con, "INSERT INTO productos (codigo, producto, precio_compra, precio_venta, entradas, "
                                   "stock, fecha_creacion) VALUES (?, ?, 100, 150, 1000000, 1000000, "
                                   "'2024-01-01 10:00:00')");
    for (int i = 0; i < kProducts; ++i) {
        product.bind(1, code(i).toStdString());
        product.bind(2, "Producto " + std::to_string(i));
        product.exec();
        product.reset();
    }
    SQLite::Statement sale(con, "INSERT INTO ventas (fecha, n_venta, tipo, subtotal, descuento, recargo, total, "
                                "met_pago) VALUES ('2024-06-01 12:00:00', ?, 'Precio Minorista', 300, 0, 0, 300, "
                                "'Efectivo')");
    for (int i = 1; i <= kSales; ++i) {
        sale.bind(1, i);
        sale.exec();
        sale.reset();
    }
    transaction.commit();
}

void BM_RegistrarVenta10Lineas(benchmark::State& state)
{
    QTemporaryDir folder;
    const QString previous = QDir::currentPath();
    QDir::setCurrent(folder.path());
    fillShop();

    Database db;
    const QVariantMap header = {{u"tipo"_s, u"Precio Minorista"_s}, {u"metodo_pago"_s, u"Efectivo"_s},
                                {u"subtotal"_s, u"1500.0"_s},       {u"descuento"_s, u"0.0"_s},
                                {u"recargo"_s, u"0.0"_s},           {u"total"_s, u"1500.0"_s}};
    int next = 0;
    long syncs = 0;
    std::map<long, long> salesBySyncs; // flushes of one sale -> how many sales needed that many
    {
        volcados::QuietStdout quiet;
        for (auto _ : state) {
            QList<QStringList> lines;
            for (int i = 0; i < kLinesPerSale; ++i) {
                next = (next + 7919) % kProducts;
                lines.append({code(next), u"Producto"_s, u"150.0"_s, u"1"_s, u"$150.0"_s});
            }
            const long before = volcados::gSyncs.load();
            const VentaRegistrada sale = db.new_sell(header, lines);
            syncs += volcados::gSyncs.load() - before;
            ++salesBySyncs[volcados::gSyncs.load() - before];
            if (sale.error)
                state.SkipWithError("la venta no se registró");
        }
    }
    // The commit of a sale flushes the log: one (the connection's first also flushes the folder).
    // Now and then a sale also folds the grown log into the file (SQLite's automatic checkpoint),
    // which the average spreads over all sales.
    state.counters["fsyncs_por_venta"] =
        benchmark::Counter(static_cast<double>(syncs), benchmark::Counter::kAvgIterations);
    const auto typical = std::max_element(salesBySyncs.begin(), salesBySyncs.end(),
                                          [](const auto& a, const auto& b) { return a.second < b.second; });
    if (typical != salesBySyncs.end())
        state.counters["fsyncs_venta_tipica"] = static_cast<double>(typical->first);
    db.cerrar_conexion();
    QDir::setCurrent(previous);
}
BENCHMARK(BM_RegistrarVenta10Lineas)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
