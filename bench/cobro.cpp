// Charging a 10-line sale through the sale window on the busy shop (bench/comun/tienda.h: 100,000
// products, 200,000 sales with 600,000 lines): time and flushes to disk (fsync/fdatasync) per sale of
// the window's registration, beside the same writes done straight through SQLite in one transaction
// on a connection kept open to the same file, and their ratio.
// Goals: 1.2 flushes or fewer per sale on average; at most 1.5 times the bare writes' time.
#include "bench/comun/banco.h"
#include "data/conexion.h"
#include "sales/sells.h"

#include "medir.h"
#include "volcados.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <QTableWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr int kLinesPerSale = 10;
constexpr int kRuns = 200;

struct Figura
{
    std::vector<double> ms;
    long syncs = 0;
    std::map<long, int> ventasPorSyncs; ///< flushes of one sale -> how many sales needed that many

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
void medirVenta(Figura& figura, Work&& work)
{
    const long before = volcados::gSyncs.load();
    const auto start = std::chrono::steady_clock::now();
    work();
    figura.ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    figura.syncs += volcados::gSyncs.load() - before;
    ++figura.ventasPorSyncs[volcados::gSyncs.load() - before];
}

/// Codes of products with stock enough for every sale of the run.
std::vector<std::string> codigosConStock()
{
    SQLite::Database con(Database::ruta_archivo().toStdString(), SQLite::OPEN_READONLY);
    SQLite::Statement st(con, "SELECT codigo FROM productos WHERE stock >= 100 ORDER BY id");
    std::vector<std::string> codigos;
    while (st.executeStep())
        codigos.push_back(st.getColumn(0).getString());
    return codigos;
}

/// The same writes straight through SQLite: number, header, and per line its row and stock move.
class Referencia
{
public:
    explicit Referencia(const std::vector<std::string>& codigos)
        : mCodigos(codigos), mCon(Database::ruta_archivo().toStdString(), SQLite::OPEN_READWRITE),
          mNumero(mCon, "SELECT n_venta FROM ventas ORDER BY n_venta DESC LIMIT 1"),
          mCabecera(mCon, "INSERT INTO ventas (fecha, n_venta, tipo, subtotal, descuento, recargo, total, met_pago) "
                          "VALUES (datetime('now', 'localtime'), ?, 'Precio Minorista', 1500, 0, 0, 1500, "
                          "'Efectivo')"),
          mLinea(mCon, "INSERT INTO registros_ventas (fecha, venta_num, codigo_producto, producto, precio_venta, "
                       "cantidad) VALUES (datetime('now', 'localtime'), ?, ?, 'PRODUCTO', 150, 1)"),
          mStock(mCon, "UPDATE productos SET stock = stock - 1, salidas = salidas + 1 WHERE codigo = ?")
    {
        mCon.setBusyTimeout(5000);
    }

    void venta(size_t& siguiente)
    {
        SQLite::Transaction transaction(mCon, SQLite::TransactionBehavior::IMMEDIATE);
        mNumero.executeStep();
        const int64_t n = mNumero.getColumn(0).getInt64() + 1;
        mNumero.reset();
        mCabecera.bind(1, n);
        mCabecera.exec();
        mCabecera.reset();
        for (int i = 0; i < kLinesPerSale; ++i) {
            const std::string& codigo = mCodigos[siguiente++ % mCodigos.size()];
            mLinea.bind(1, n);
            mLinea.bind(2, codigo);
            mLinea.exec();
            mLinea.reset();
            mStock.bind(1, codigo);
            mStock.exec();
            mStock.reset();
        }
        transaction.commit();
    }

private:
    const std::vector<std::string>& mCodigos;
    SQLite::Database mCon;
    SQLite::Statement mNumero;
    SQLite::Statement mCabecera;
    SQLite::Statement mLinea;
    SQLite::Statement mStock;
};

} // namespace

int main(int argc, char** argv)
{
    tienda::Banco banco(argc, argv);
    if (!banco.preparar("Llenando la tienda grande (100.000 productos, 200.000 ventas con 600.000 líneas)..."))
        return 1;
    const std::vector<std::string> codigos = codigosConStock();

    sells ventana;
    ventana.update_combos();
    Referencia referencia(codigos);
    Figura nuestra;
    Figura ref;
    size_t siguiente = 0;
    size_t siguienteRef = codigos.size() / 2;
    {
        volcados::QuietStdout quiet;
        for (int run = 0; run < kRuns; ++run) {
            for (int i = 0; i < kLinesPerSale; ++i) {
                const QString codigo = QString::fromStdString(codigos[siguiente++ % codigos.size()]);
                ventana.mostrar_en_tabla(Search::get_products_for_sell_by_code(ventana.db, codigo), u"buscador"_s);
                ventana.agregar_prod(0, 0);
                ventana.boton_agregar();
            }
            if (ventana.tableSubtotal()->rowCount() != kLinesPerSale)
                std::abort();
            medirVenta(nuestra, [&] {
                if (!ventana.registrar_venta(ventana.tableSubtotal()))
                    std::abort();
            });
            medirVenta(ref, [&] { referencia.venta(siguienteRef); });
        }
    }
    std::printf("\nVenta de %d líneas (mediana de %d):\n", kLinesPerSale, kRuns);
    // A sale's commit flushes the log; now and then a commit also folds the grown log into the file
    // (SQLite's automatic checkpoint), which the mean spreads over all sales.
    std::printf("  ventana (registrar_venta):  %8.3f ms, %ld fsyncs la venta típica, %.2f de media\n",
                medir::mediana(nuestra.ms), nuestra.syncsTipicos(), nuestra.syncsPorVenta());
    std::printf("  sqlite3, mismas escrituras: %8.3f ms, %ld fsyncs la venta típica, %.2f de media\n",
                medir::mediana(ref.ms), ref.syncsTipicos(), ref.syncsPorVenta());
    std::printf("  razón: %.2f (objetivo: <= 1,5 veces el tiempo y <= 1,2 fsyncs de media por venta)\n",
                medir::mediana(nuestra.ms) / medir::mediana(ref.ms));
    return 0;
}
