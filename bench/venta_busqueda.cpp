// The sale window's product search on a busy shop's database (100,000 products with EAN-13 codes):
// for 20 texts a cashier types or scans, the time per search of the window's own path beside the
// same query run straight through the SQLite library on a connection of its own, and their ratio.
//
// A scanned code (the scanner types the code and Enter) goes through the exact-code lookup; a typed
// text through the text search. "ventana" adds filling the search table to the window's query.
// Targets: an exact code answered from the index in under 1 ms; any search under 20 ms.
#include "data/conexion.h"
#include "data/search.h"
#include "sales/sells.h"

#include "carpeta_programa.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <QApplication>
#include <QDir>
#include <QTableWidget>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr int kProducts = 100000;
constexpr int kRuns = 15;

const char* const kTipos[] = {
    "ACEITE GIRASOL",    "ARROZ LARGO FINO", "AZÚCAR",         "YERBA MATE",   "FIDEOS TIRABUZÓN", "PIÑA EN ALMÍBAR",
    "GALLETITAS",        "LECHE ENTERA",     "CAFÉ MOLIDO",    "ÑOQUIS",       "HARINA 000",       "DULCE DE LECHE",
    "JABÓN EN POLVO",    "TÉ EN SAQUITOS",   "ATÚN",           "GASEOSA COLA", "AGUA MINERAL",     "CERVEZA RUBIA",
    "VINO TINTO",        "QUESO CREMOSO",    "JAMÓN COCIDO",   "MANTECA",      "YOGUR FRUTILLA",   "PAN LACTAL",
    "MERMELADA DURAZNO", "SAL FINA",         "VINAGRE",        "MAYONESA",     "LAVANDINA",        "DETERGENTE",
    "SHAMPOO",           "PAPEL HIGIÉNICO",  "SERVILLETAS",    "CHOCOLATE",    "CARAMELOS",        "ALFAJOR TRIPLE",
    "LENTEJAS",          "POROTOS",          "PURÉ DE TOMATE", "ARVEJAS"};
const char* const kMarcas[] = {"LA SERENÍSIMA", "ARCOR",     "MOLINOS",         "LEDESMA", "TERRABUSI",     "CAÑUELAS",
                               "MAROLIO",       "QUILMES",   "NESTLÉ",          "DANONE",  "VERÓNICA",      "SANCOR",
                               "BAGLEY",        "GEORGALOS", "PEÑAFLOR",        "COCA",    "VILLAVICENCIO", "PATY",
                               "GODOY CRUZ",    "NATURA",    "MAROLIO PREMIUM", "ILOLAY",  "LUCCHETTI",     "MATARAZZO",
                               "DON VICENTE"};
const char* const kMedidas[] = {"1 KG", "500 G", "1 L", "1.5 L", "2 L", "250 G", "X 12", "X 6", "900 ML", "3 KG"};

/// An EAN-13 code of the Argentine prefix 779 for product @p i.
std::string ean(int i)
{
    std::string digits = "779" + std::to_string(100000000 + i * 7919 % 899999999);
    int sum = 0;
    for (std::size_t d = 0; d < 12; ++d)
        sum += (digits[d] - '0') * (d % 2 == 0 ? 1 : 3);
    return digits + std::to_string((10 - sum % 10) % 10);
}

std::string nombre(int i)
{
    return std::string(kTipos[i % std::size(kTipos)]) + " " + kMarcas[(i / 40) % std::size(kMarcas)] + " "
           + kMedidas[(i / 1000) % std::size(kMedidas)] + " " + std::to_string(i % 97);
}

void llenar()
{
    Database().verificar();
    SQLite::Database con(Database::ruta_archivo().toStdString(), SQLite::OPEN_READWRITE);
    SQLite::Transaction transaction(con);
    SQLite::Statement product(con, "INSERT INTO productos (codigo, producto, precio_compra, precio_venta, precio_may, "
                                   "entradas, stock) VALUES (?, ?, ?, ?, ?, 100, ?)");
    for (int i = 0; i < kProducts; ++i) {
        product.bind(1, ean(i));
        product.bind(2, nombre(i));
        product.bind(3, 100.0 + i % 500);
        product.bind(4, 150.0 + i % 500);
        product.bind(5, 130.0 + i % 500);
        product.bind(6, static_cast<double>(i % 60));
        product.exec();
        product.reset();
    }
    transaction.commit();
    con.exec("ANALYZE");
}

double mediana(std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

/// The median time of @p work in milliseconds.
double medir(const std::function<void()>& work)
{
    work(); // warm the page cache and the statement paths
    std::vector<double> ms;
    for (int i = 0; i < kRuns; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    return mediana(ms);
}

/// The reference: the plain query of the search run through the SQLite library, every value read.
class Referencia
{
public:
    Referencia() : mCon(Database::ruta_archivo().toStdString(), SQLite::OPEN_READONLY) {}

    /// The text search as its plain query says: every name and code read.
    int texto(const QString& texto)
    {
        SQLite::Statement st(mCon, "SELECT id, codigo, producto, precio_venta, stock, precio_may FROM productos "
                                   "WHERE producto LIKE ?1 OR codigo LIKE ?1 ORDER BY id");
        st.bind(1, (u"%"_s + texto + u"%"_s).toStdString());
        return leer(st);
    }

    int codigo(const QString& codigo)
    {
        SQLite::Statement st(mCon, "SELECT id, codigo, producto, precio_venta, stock, precio_may FROM productos "
                                   "WHERE codigo = ? ORDER BY id");
        st.bind(1, codigo.toStdString());
        return leer(st);
    }

private:
    static int leer(SQLite::Statement& st)
    {
        int rows = 0;
        while (st.executeStep()) {
            for (int c = 0; c < 6; ++c)
                (void)st.getColumn(c).getText();
            ++rows;
        }
        return rows;
    }

    SQLite::Database mCon;
};

struct Texto
{
    QString texto;
    bool escaneado; ///< typed by a scanner: the code and Enter
};

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir carpeta;
    if (!prepararCarpetaPrograma(carpeta))
        return 1;
    std::printf("Llenando %d productos...\n", kProducts);
    llenar();

    const std::vector<Texto> textos{
        {QString::fromStdString(ean(12345)), true},
        {QString::fromStdString(ean(99999)), true},
        {QString::fromStdString(ean(0)), true},
        {QString::fromStdString(ean(54321)), true},
        {QString::fromStdString(ean(77777)), true},
        {u"7790000000000"_s, true}, // a code no product has
        {u"779100"_s, false},       // the start of a code, typed
        {u"YERBA MATE"_s, false},
        {u"leche"_s, false},
        {u"galletitas bagley"_s, false},
        {u"AZÚCAR LEDESMA"_s, false},
        {u"piña"_s, false},
        {u"café molido"_s, false},
        {u"ñoquis"_s, false},
        {u"dulce de leche sancor 1 kg"_s, false},
        {u"ALFAJOR"_s, false},
        {u"zzzz"_s, false},
        {u"televisor"_s, false},
        {u"xq9"_s, false},
        {u"coca 2 l"_s, false},
    };

    Database db;
    Referencia referencia;
    sells ventana;
    std::printf("\n%-28s %-8s %7s %10s %10s %10s %7s\n", "texto", "tipo", "filas", "nuestra ms", "ventana ms",
                "sqlite3 ms", "razón");
    double peorTexto = 0.0;
    double peorCodigo = 0.0;
    for (const Texto& t : textos) {
        int filas = 0;
        int filasRef = 0;
        double nuestra = 0.0;
        double conTabla = 0.0;
        double ref = 0.0;
        if (t.escaneado) {
            nuestra =
                medir([&] { filas = static_cast<int>(Search::get_products_for_sell_by_code(db, t.texto).size()); });
            conTabla = medir(
                [&] { ventana.mostrar_en_tabla(Search::get_products_for_sell_by_code(db, t.texto), u"buscador"_s); });
            ref = medir([&] { filasRef = referencia.codigo(t.texto); });
            peorCodigo = std::max(peorCodigo, nuestra);
        } else {
            nuestra = medir([&] { filas = static_cast<int>(Search::get_products_for_sell(db, t.texto).size()); });
            conTabla = medir([&] { ventana.buscar_prod(t.texto); });
            ref = medir([&] { filasRef = referencia.texto(t.texto); });
            peorTexto = std::max(peorTexto, nuestra);
        }
        std::printf("%-28s %-8s %7d %10.3f %10.3f %10.3f %7.2f%s\n", t.texto.toUtf8().constData(),
                    t.escaneado ? "escaneo" : "texto", filas, nuestra, conTabla, ref, nuestra / ref,
                    filas == filasRef ? "" : "  (el LIKE de la referencia no iguala Ñ con ñ ni É con é)");
    }
    std::printf("\nPeor código escaneado: %.3f ms (objetivo < 1 ms)\n", peorCodigo);
    std::printf("Peor búsqueda: %.3f ms (objetivo < 20 ms)\n", std::max(peorCodigo, peorTexto));
    return 0;
}
