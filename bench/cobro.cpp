// Charging a 10-line sale through the sale window on a busy shop's database (100,000 products,
// 200,000 sales with 600,000 lines): time and flushes to disk (fsync/fdatasync) per sale of the
// window's registration, beside the same writes done straight through SQLite in one transaction on
// the same file, and their ratio. Target: 2 flushes or fewer per sale.
#include "data/conexion.h"
#include "platform/prompts.h"
#include "sales/sells.h"

#include "carpeta_programa.h"
#include "volcados.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <QApplication>
#include <QDir>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr int kProducts = 100000;
constexpr int kSales = 200000;
constexpr int kLinesPerSale = 10;
constexpr int kRuns = 200;

std::string code(int i)
{
    char text[16];
    std::snprintf(text, sizeof text, "P%06d", i);
    return text;
}

void fillShop()
{
    Database().verificar();
    SQLite::Database con(Database::ruta_archivo().toStdString(), SQLite::OPEN_READWRITE);
    SQLite::Transaction transaction(con);
    SQLite::Statement product(con, "INSERT INTO productos (codigo, producto, precio_venta, entradas, stock) "
                                   "VALUES (?, ?, 150, 1000000, 1000000)");
    for (int i = 0; i < kProducts; ++i) {
        product.bind(1, code(i));
        product.bind(2, "PRODUCTO " + std::to_string(i));
        product.exec();
        product.reset();
    }
    SQLite::Statement sale(con, "INSERT INTO ventas (fecha, n_venta, tipo, subtotal, descuento, recargo, total, "
                                "met_pago) VALUES ('2024-06-01 12:00:00', ?, 'Precio Minorista', 450, 0, 0, 450, "
                                "'Efectivo')");
    SQLite::Statement line(con, "INSERT INTO registros_ventas (fecha, venta_num, codigo_producto, producto, "
                                "precio_venta, cantidad) VALUES ('2024-06-01 12:00:00', ?, ?, 'x', 150, 1)");
    for (int n = 1; n <= kSales; ++n) {
        sale.bind(1, n);
        sale.exec();
        sale.reset();
        for (int j = 0; j < 3; ++j) {
            line.bind(1, n);
            line.bind(2, code((n * 7 + j * 13) % kProducts));
            line.exec();
            line.reset();
        }
    }
    transaction.commit();
    con.exec("ANALYZE");
}

/// Answers every box at once, as a cashier who presses OK: the registration's boxes must not wait.
class Silent final : public prompts::Prompter
{
public:
    void message(QWidget*, prompts::Kind, const QString&, const QString&) override {}
    int choose(QWidget*, prompts::Kind, const QString&, const QString&, const QStringList&, int, int) override
    {
        return 1;
    }
    QString openFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString saveFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString existingDirectory(QWidget*, const QString&, const QString&) override { return {}; }
    std::unique_ptr<prompts::Progress> progress(QWidget*, const QString&, const QString&, const QString&, int,
                                                int) override
    {
        return nullptr;
    }
};

struct Figura
{
    std::vector<double> ms;
    long syncs = 0;
    std::map<long, int> ventasPorSyncs; ///< flushes of one sale -> how many sales needed that many

    [[nodiscard]] double mediana() const
    {
        std::vector<double> sorted = ms;
        std::sort(sorted.begin(), sorted.end());
        return sorted[sorted.size() / 2];
    }
    [[nodiscard]] double syncsPorVenta() const { return static_cast<double>(syncs) / static_cast<double>(ms.size()); }
    /// The flushes most sales needed.
    [[nodiscard]] long syncsTipicos() const
    {
        return std::max_element(ventasPorSyncs.begin(), ventasPorSyncs.end(),
                                [](const auto& a, const auto& b) { return a.second < b.second; })
            ->first;
    }
};

template <class Work>
void medir(Figura& figura, Work&& work)
{
    const long before = volcados::gSyncs.load();
    const auto start = std::chrono::steady_clock::now();
    work();
    figura.ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    figura.syncs += volcados::gSyncs.load() - before;
    ++figura.ventasPorSyncs[volcados::gSyncs.load() - before];
}

/// The same writes straight through SQLite: number, header, and per line its row and stock move.
void referencia(SQLite::Database& con, int& next)
{
    SQLite::Transaction transaction(con, SQLite::TransactionBehavior::IMMEDIATE);
    SQLite::Statement numero(con, "SELECT n_venta FROM ventas ORDER BY n_venta DESC LIMIT 1");
    numero.executeStep();
    const int64_t n = numero.getColumn(0).getInt64() + 1;
    SQLite::Statement header(con, "INSERT INTO ventas (fecha, n_venta, tipo, subtotal, descuento, recargo, total, "
                                  "met_pago) VALUES (datetime('now'), ?, 'Precio Minorista', 1500, 0, 0, 1500, "
                                  "'Efectivo')");
    header.bind(1, n);
    header.exec();
    SQLite::Statement line(con, "INSERT INTO registros_ventas (fecha, venta_num, codigo_producto, producto, "
                                "precio_venta, cantidad) VALUES (datetime('now'), ?, ?, 'PRODUCTO', 150, 1)");
    SQLite::Statement stock(con, "UPDATE productos SET stock = stock - 1, salidas = salidas + 1 WHERE codigo = ?");
    for (int i = 0; i < kLinesPerSale; ++i) {
        next = (next + 7919) % kProducts;
        line.bind(1, n);
        line.bind(2, code(next));
        line.exec();
        line.reset();
        stock.bind(1, code(next));
        stock.exec();
        stock.reset();
    }
    transaction.commit();
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir carpeta;
    if (!prepararCarpetaPrograma(carpeta))
        return 1;
    std::printf("Llenando %d productos y %d ventas...\n", kProducts, kSales);
    fillShop();

    Silent silent;
    prompts::install(&silent);
    sells ventana;
    ventana.update_combos();
    Figura nuestra;
    Figura ref;
    int next = 0;
    {
        volcados::QuietStdout quiet;
        SQLite::Database con(Database::ruta_archivo().toStdString(), SQLite::OPEN_READWRITE);
        con.setBusyTimeout(5000);
        for (int run = 0; run < kRuns; ++run) {
            for (int i = 0; i < kLinesPerSale; ++i) {
                next = (next + 7919) % kProducts;
                ventana.mostrar_en_tabla(
                    Search::get_products_for_sell_by_code(ventana.db, QString::fromStdString(code(next))),
                    u"buscador"_s);
                ventana.agregar_prod(0, 0);
                ventana.boton_agregar();
            }
            medir(nuestra, [&] {
                if (!ventana.registrar_venta(ventana.tableSubtotal()))
                    std::abort();
            });
            medir(ref, [&] { referencia(con, next); });
        }
    }
    Database().cerrar_conexion();
    std::printf("\nVenta de %d líneas (mediana de %d):\n", kLinesPerSale, kRuns);
    // A sale's commit flushes the log and, once per connection, its folder; now and then a commit also
    // folds the grown log into the file (SQLite's automatic checkpoint), which the mean spreads over
    // all sales.
    std::printf("  ventana (registrar_venta):  %8.3f ms, %ld fsyncs la venta típica, %.2f de media\n",
                nuestra.mediana(), nuestra.syncsTipicos(), nuestra.syncsPorVenta());
    std::printf("  sqlite3, mismas escrituras: %8.3f ms, %ld fsyncs la venta típica, %.2f de media\n", ref.mediana(),
                ref.syncsTipicos(), ref.syncsPorVenta());
    std::printf("  razón: %.2f (objetivo: 2 fsyncs o menos por venta)\n", nuestra.mediana() / ref.mediana());
    prompts::install(nullptr);
    return 0;
}
