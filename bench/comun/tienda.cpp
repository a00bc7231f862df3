/*
 * Builds a shop database of a requested size from a fixed seed, with dates counted back from the
 * current moment. The program's own schema check runs first, then its triggers are dropped and all
 * rows go in through one transaction on a separate connection, and the check runs again over the
 * result. Filling is a chain: sales draw on the products kept in memory, and account movements
 * draw on the sales marked as on account.
 */
#include "bench/comun/tienda.h"

#include "data/conexion.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

using namespace Qt::StringLiterals;

namespace tienda {

namespace {

/// splitmix64: the same numbers on every machine and library, unlike the standard distributions.
class Azar
{
public:
    explicit Azar(std::uint64_t semilla) : mEstado(semilla) {}

    // Adding an odd constant takes the state through all 2^64 values before one repeats; the
    // shifts and multiplications scramble only the copy z, never the state itself.
    std::uint64_t siguiente()
    {
        std::uint64_t z = (mEstado += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    /// 0 .. n-1 (n > 0).
    int hasta(int n) { return static_cast<int>(siguiente() % static_cast<std::uint64_t>(n)); }
    /// [0, 1).
    double real() { return static_cast<double>(siguiente() >> 11) / 9007199254740992.0; }

private:
    std::uint64_t mEstado;
};

const std::array kTipos = {
    "ACEITE GIRASOL",    "ARROZ LARGO FINO", "AZÚCAR",          "YERBA MATE",   "FIDEOS MOSTACHOL",  "Piña en almíbar",
    "GALLETITAS DULCES", "LECHE ENTERA",     "CAFÉ MOLIDO",     "ÑOQUIS",       "HARINA 000",        "DULCE DE LECHE",
    "JABÓN EN POLVO",    "TÉ EN SAQUITOS",   "ATÚN AL NATURAL", "GASEOSA COLA", "AGUA MINERAL",      "LAVANDINA",
    "PAPEL HIGIÉNICO",   "QUESO CREMOSO",    "JAMÓN COCIDO",    "PAN LACTAL",   "MERMELADA DURAZNO", "SAL FINA",
    "VINO TINTO",        "CERVEZA RUBIA",    "DETERGENTE",      "ESPONJA",      "LENTEJAS",          "POLENTA"};
const std::array kMarcas = {"LA SERENÍSIMA", "ARCOR",    "MAROLIO", "LEDESMA", "TARAGÜÍ",
                            "MOLTO",         "CAÑUELAS", "NATURA",  "GALLO",   "ALA",
                            "DON SATUR",     "BAGLEY",   "QUILMES", "ILOLAY",  "LA ESPAÑOLA"};
const std::array kTamanos = {"500 G", "1 KG", "1 L", "1,5 L", "250 G", "X 6", "2 KG", "750 ML", "200 G", "X 12"};
const std::array kLocalidades = {"San Martín", "Rosario",      "Córdoba",  "La Plata", "Mar del Plata",
                                 "Tandil",     "Bahía Blanca", "Neuquén",  "Salta",    "Posadas",
                                 "Río Cuarto", "Paraná",       "Santa Fe", "Mendoza",  "San Juan"};
const std::array kProvincias = {"Buenos Aires", "Santa Fe", "Córdoba", "Mendoza", "Salta", "Misiones", "Neuquén"};
const std::array kNombres = {"Juan",  "María", "José",   "Ana",  "Carlos", "Lucía", "Martín",  "Sofía",
                             "Jorge", "Paula", "Néstor", "Inés", "Ramón",  "Belén", "Agustín", "Noelia"};
const std::array kApellidos = {"González", "Rodríguez", "Gómez",   "Fernández", "López", "Díaz",
                               "Martínez", "Pérez",     "Sánchez", "Romero",    "Sosa",  "Álvarez",
                               "Torres",   "Ruiz",      "Ramírez", "Benítez",   "Acuña", "Muñoz"};
// Repeated entries act as weights: with seven equally likely slots, cash comes up in three draws
// out of seven.
const std::array kPagos = {"Efectivo", "Efectivo", "Efectivo", "Débito", "Crédito", "Transferencia", "Cheque"};

std::string texto(const QString& s)
{
    return s.toStdString();
}

// Year first and zero-padded, so the text sorts in time order. cuentasCorrientes parses it back
// with the same pattern, so the two must change together.
std::string fecha(const QDateTime& cuando)
{
    return texto(cuando.toString(u"yyyy-MM-dd HH:mm:ss"_s));
}

// The reset lets the statement be bound and run again. It keeps the old bindings, so a caller must
// bind every placeholder for each row or the previous row's value is written again.
void ejecutar(SQLite::Statement& st)
{
    st.exec();
    st.reset();
}

// What a sale line copies from its product, held in memory so that ventas need not query the table
// for each line.
struct Producto
{
    std::string codigo;
    std::string nombre;
    double precio;
};

// Writes through a connection it does not own and opens no transaction; the caller must keep the
// connection alive and commit.
class Llenado
{
public:
    Llenado(SQLite::Database& con, const Volumen& v) : mCon(con), mV(v) {}

    void todo()
    {
        // The steps below depend on their order: productos fills mProductos for ventas, which
        // fills mVentasACuenta for cuentasCorrientes.
        mCon.exec("UPDATE configuracion SET nombre_negocio = 'Almacén La Esquina' WHERE id = 1");
        proveedoresYCategorias();
        productos();
        clientes();
        ventas();
        cuentasCorrientes();
    }

private:
    void proveedoresYCategorias()
    {
        SQLite::Statement proveedor(mCon, "INSERT INTO proveedores (nombre, razon_social, telefono, localidad, estado) "
                                          "VALUES (?, ?, ?, ?, ?)");
        for (int i = 0; i < mV.proveedores; ++i) {
            proveedor.bind(1, std::string(kMarcas[static_cast<size_t>(i) % kMarcas.size()]) + " DISTRIBUIDORA "
                                  + std::to_string(i + 1));
            proveedor.bind(2, std::string(kMarcas[static_cast<size_t>(i) % kMarcas.size()]) + " S.A.");
            proveedor.bind(3, "011-4" + std::to_string(100000 + i * 37));
            proveedor.bind(4, kLocalidades[static_cast<size_t>(i) % kLocalidades.size()]);
            proveedor.bind(5, i % 5 == 4 ? "inactivo" : "activo");
            ejecutar(proveedor);
        }
        SQLite::Statement categoria(mCon, "INSERT INTO categorias (nombre) VALUES (?)");
        for (int i = 0; i < mV.categorias; ++i) {
            categoria.bind(1, "Categoría " + std::to_string(i + 1));
            ejecutar(categoria);
        }
    }

    void productos()
    {
        SQLite::Statement st(mCon, "INSERT INTO productos (codigo, producto, precio_compra, precio_venta, entradas, "
                                   "salidas, stock, fecha_modificacion, proveedor_id, unidad, iva, precio_may, "
                                   "vencimiento, categoria_id, fecha_creacion) "
                                   "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 'Unidad', 21, ?, ?, ?, ?)");
        mProductos.reserve(static_cast<size_t>(mV.productos));
        for (int i = 0; i < mV.productos; ++i) {
            // Whole prices from 50 to 5050, sold at 40% more: a cost of 1000 gives 1400 retail
            // and, further down, 1260 wholesale.
            const double compra = std::round(50.0 + mAzar.real() * 5000.0);
            const double venta = std::round(compra * 1.4);
            // Most products are in stock; a few are out of it or running low.
            const int tirada = mAzar.hasta(100);
            // Of 100 equally likely throws, 0 and 1 give no stock, 2 to 5 give 1 to 4 units, and
            // the rest give 5 to 204.
            const double stock = tirada < 2 ? 0.0 : tirada < 6 ? 1.0 + mAzar.hasta(4) : 5.0 + mAzar.hasta(200);
            const QDateTime alta = desde().addSecs(static_cast<qint64>(mAzar.real() * segundos()));
            Producto p{texto(codigo(i)), texto(nombre(i)), venta};
            st.bind(1, p.codigo);
            st.bind(2, p.nombre);
            st.bind(3, compra);
            st.bind(4, venta);
            // Entries exceed exits by exactly the stock: 30 units in stock are written as 80 in
            // and 50 out.
            st.bind(5, stock + 50.0);
            st.bind(6, 50.0);
            st.bind(7, stock);
            st.bind(8, fecha(alta));
            // Cycles through the numbers 1 to mV.proveedores: with 50 suppliers, product 49 gets
            // 50 and product 50 gets 1 again. The test avoids a remainder by zero when there are
            // none.
            st.bind(9, mV.proveedores > 0 ? 1 + i % mV.proveedores : 0);
            st.bind(10, std::round(venta * 0.9));
            // A third of the products expire: some dates are past, most are ahead.
            if (i % 3 == 0)
                st.bind(11, texto(mHoy.date().addDays(mAzar.hasta(900) - 150).toString(u"yyyy-MM-dd"_s)));
            else
                st.bind(11, "No aplica");
            st.bind(12, mV.categorias > 0 ? 1 + i % mV.categorias : 0);
            st.bind(13, fecha(alta));
            ejecutar(st);
            // Moved only after the row is written, since the bindings above read from p. Position
            // i in the vector stays product i.
            mProductos.push_back(std::move(p));
        }
    }

    void clientes()
    {
        SQLite::Statement st(mCon, "INSERT INTO clientes (fecha_creacion, nombre, direccion, telefono, email, "
                                   "localidad, iva, provincia, dni) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
        for (int i = 0; i < mV.clientes; ++i) {
            // The surname changes every seven customers while first names cycle one by one, which
            // varies the pairs; the number makes each name unique. For i = 20 the result is
            // "Carlos Gómez 21".
            const std::string nombre = std::string(kNombres[static_cast<size_t>(i) % kNombres.size()]) + " "
                                       + kApellidos[static_cast<size_t>(i / 7) % kApellidos.size()] + " "
                                       + std::to_string(i + 1);
            // Customers sign up all along: the newest ones in the last days.
            st.bind(1, fecha(desde().addSecs(static_cast<qint64>(segundos() * (i + 1) / (mV.clientes + 1)))));
            st.bind(2, nombre);
            st.bind(3, "Calle " + std::to_string(100 + i % 900) + " " + std::to_string(i % 3000));
            st.bind(4, "11-5" + std::to_string(1000000 + i * 13));
            st.bind(5, "cliente" + std::to_string(i + 1) + "@correo.com.ar");
            st.bind(6, kLocalidades[static_cast<size_t>(i) % kLocalidades.size()]);
            st.bind(7, i % 4 == 0 ? "Responsable Inscripto" : "Consumidor Final");
            st.bind(8, kProvincias[static_cast<size_t>(i) % kProvincias.size()]);
            st.bind(9, std::to_string(20000000 + i * 977));
            ejecutar(st);
        }
    }

    /// A product index, most often one of the shop's best sellers.
    int productoVendido()
    {
        // Cubing pulls the draw towards zero: u = 0.5 becomes 0.125, so half of the sale lines
        // fall on the first eighth of the products. The remainder keeps the index in range even if
        // rounding reached the count; it needs at least one product, which ventas checks.
        const double u = mAzar.real();
        return static_cast<int>(u * u * u * mV.productos) % mV.productos;
    }

    void ventas()
    {
        if (mV.productos == 0)
            return;
        SQLite::Statement venta(mCon, "INSERT INTO ventas (fecha, n_venta, tipo, subtotal, descuento, recargo, total, "
                                      "met_pago) VALUES (?, ?, ?, ?, 0, 0, ?, ?)");
        SQLite::Statement linea(mCon, "INSERT INTO registros_ventas (fecha, venta_num, codigo_producto, producto, "
                                      "precio_venta, cantidad) VALUES (?, ?, ?, ?, ?, ?)");
        // Gap between sales on account: 1000 sales and 100 movements give 1000 / 50 = 20, so 50
        // sales are charged. The inner maximum prevents a division by zero, and the outer one
        // keeps the gap at 1 or more for the remainder taken below.
        const int cadaCuantas = std::max(1, mV.ventas / std::max(1, mV.movimientos / 2));
        for (int n = 1; n <= mV.ventas; ++n) {
            // Evenly over the days, the last one a minute ago.
            const std::string cuando =
                fecha(mHoy.addSecs(-60 - static_cast<qint64>(segundos() * (mV.ventas - n) / std::max(mV.ventas, 1))));
            double total = 0.0;
            // Sales have 1, 2, 3, 4, 5 lines in turn and then 1 again, an average of three. The
            // lines go in before the header because the header needs their total.
            for (int j = 0; j < 1 + (n - 1) % 5; ++j) {
                const Producto& p = mProductos[static_cast<size_t>(productoVendido())];
                const double cantidad = 1.0 + mAzar.hasta(3);
                total += p.precio * cantidad;
                linea.bind(1, cuando);
                linea.bind(2, n);
                linea.bind(3, p.codigo);
                linea.bind(4, p.nombre);
                linea.bind(5, p.precio);
                linea.bind(6, cantidad);
                ejecutar(linea);
            }
            // Half the movements are the charges of sales on account, spread over the whole time.
            const bool aCuenta = n % cadaCuantas == 0;
            venta.bind(1, cuando);
            venta.bind(2, n);
            venta.bind(3, n % 7 == 0 ? "Precio Mayorista" : "Precio Minorista");
            venta.bind(4, total);
            venta.bind(5, total);
            // The random draw happens only for sales not on account, so changing which sales are
            // charged also shifts every later random number.
            venta.bind(6, aCuenta ? "Cta. Corriente" : kPagos[static_cast<size_t>(mAzar.hasta(kPagos.size()))]);
            ejecutar(venta);
            if (aCuenta)
                mVentasACuenta.push_back({n, cuando, total});
        }
    }

    /// Charges of the sales on account, and payments: a customer pays part of what was charged.
    void cuentasCorrientes()
    {
        if (mV.clientes == 0)
            return;
        SQLite::Statement st(mCon, "INSERT INTO cuenta_corriente (cliente_id, fecha, haber, pago, saldo, metodo_pago, "
                                   "observaciones, venta_num) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
        // A third of the customers buy on account.
        const int conCuenta = std::max(1, mV.clientes / 3);
        // Movements come in pairs sharing one charge index: i = 6 writes charge 3 and i = 7 its
        // payment. Once the charges run out, even positions become payments too, so the requested
        // number of rows is still reached.
        for (int i = 0; i < mV.movimientos; ++i) {
            const bool pago = i % 2 == 1 || static_cast<size_t>(i / 2) >= mVentasACuenta.size();
            const size_t cargo = static_cast<size_t>(i / 2);
            // Depends on the charge index alone, so a charge and its payment reach the same
            // customer. The multiplier scatters neighbouring charges: with 100 account customers,
            // charges 0, 1 and 2 go to customers 1, 20 and 39.
            const int cliente = 1 + static_cast<int>((cargo * 7919) % static_cast<size_t>(conCuenta));
            st.bind(1, cliente);
            if (!pago) {
                const VentaACuenta& v = mVentasACuenta[cargo];
                st.bind(2, v.fecha);
                st.bind(3, v.total);
                st.bind(4, 0.0);
                st.bind(5, v.total);
                st.bind(6, "Cta. Corriente");
                st.bind(7, "Venta a cuenta");
                st.bind(8, v.n);
            } else {
                // The payment follows its charge by a few days and pays most of it.
                const VentaACuenta* v = cargo < mVentasACuenta.size() ? &mVentasACuenta[cargo] : nullptr;
                // Between 50% and 90% of the charge: a total of 2000 with a draw of 0.5 gives
                // 1400. A payment without a charge is a flat 1000.
                const double importe = v != nullptr ? std::round(v->total * (0.5 + 0.4 * mAzar.real())) : 1000.0;
                // One to ten days after the sale, but capped at mHoy so that a recent sale is not
                // paid in the future.
                const QDateTime cuando = v != nullptr
                                             ? std::min(mHoy, QDateTime::fromString(QString::fromStdString(v->fecha),
                                                                                    u"yyyy-MM-dd HH:mm:ss"_s)
                                                                  .addDays(1 + mAzar.hasta(10)))
                                             : mHoy;
                st.bind(2, fecha(cuando));
                st.bind(3, 0.0);
                st.bind(4, importe);
                // Each row carries its own signed amount, not a running balance: a charge of 1000
                // and a payment of 700 add up to 300 owed.
                st.bind(5, -importe);
                st.bind(6, "Efectivo");
                st.bind(7, "Pago");
                // Binding without a value writes NULL. Leaving it out would keep the sale number
                // bound by the preceding charge.
                st.bind(8);
            }
            ejecutar(st);
        }
    }

    QDateTime desde() const { return mHoy.addDays(-mV.dias); }
    // A double, because callers multiply it by row counts, and that product would overflow an int
    // in a large shop.
    double segundos() const { return static_cast<double>(mV.dias) * 86400.0; }

    // Stored in order of sale; the position in mVentasACuenta is the charge index used by
    // cuentasCorrientes.
    struct VentaACuenta
    {
        int n;
        std::string fecha;
        double total;
    };

    SQLite::Database& mCon;
    const Volumen mV;
    // Read once, so that every date in the shop is measured from the same instant however long the
    // filling takes.
    const QDateTime mHoy = QDateTime::currentDateTime();
    // All random values come from this one generator, so adding, removing or reordering a draw
    // changes all the data after it.
    Azar mAzar{20240601};
    std::vector<Producto> mProductos;
    std::vector<VentaACuenta> mVentasACuenta;
};

/// Runs @p f with @p carpeta as the working folder, where the program finds its database.
template <typename F>
void enCarpeta(const QString& carpeta, F f)
{
    const QString antes = QDir::currentPath();
    QDir::setCurrent(carpeta);
    try {
        f();
    } catch (...) {
        // Closed on failure as well as on success, and before the previous working folder is
        // restored, so no connection to this shop outlives the call.
        Database().cerrar_conexion();
        QDir::setCurrent(antes);
        throw;
    }
    Database().cerrar_conexion();
    QDir::setCurrent(antes);
}

} // namespace

QString codigo(int i)
{
    // Thirteen digits, spaced by seven: product 3 gets 7791000000021. The long long arithmetic
    // keeps large indexes from overflowing.
    return u"779%1"_s.arg(1000000000LL + i * 7LL, 10, 10, QChar(u'0'));
}

QString nombre(int i)
{
    const auto n = static_cast<size_t>(i);
    // The divisors make type, brand and size change at different rates, and the index at the end
    // keeps names unique. Product 100 is "HARINA 000 LEDESMA 250 G 100".
    return QString::fromUtf8(kTipos[n % kTipos.size()]) + u" "_s
           + QString::fromUtf8(kMarcas[(n / kTipos.size()) % kMarcas.size()]) + u" "_s
           + QString::fromUtf8(kTamanos[(n / 7) % kTamanos.size()]) + u" "_s + QString::number(i);
}

void crear(const QString& carpeta, const Volumen& volumen)
{
    // The folder must exist before enCarpeta can make it the working one.
    QDir().mkpath(carpeta);
    enCarpeta(carpeta, [&] {
        const QString ruta = Database::ruta_archivo();
        // A log or journal left from an earlier database must not survive, as SQLite could try to
        // apply it to the new file.
        for (const QString& sufijo : {u""_s, u"-wal"_s, u"-shm"_s, u"-journal"_s})
            QFile::remove(ruta + sufijo);
        Database().verificar();
        Database().cerrar_conexion();
        {
            // Opened without the create flag, so this throws unless the check above has already
            // made the file.
            SQLite::Database con(texto(ruta), SQLite::OPEN_READWRITE);
            // One transaction spares a flush per row, and an exception before the commit rolls
            // back the rows and the dropped triggers together.
            SQLite::Transaction transaction(con);
            // The figures the program keeps in step row by row are made once at the end instead:
            // without its triggers the rows go in at full speed, and the next check of the schema
            // rebuilds what they keep from the rows.
            std::vector<std::string> disparadores;
            SQLite::Statement lista(con, "SELECT name FROM sqlite_master WHERE type = 'trigger'");
            while (lista.executeStep())
                disparadores.push_back(lista.getColumn(0).getString());
            // The names are collected first because dropping a trigger changes the very table that
            // the query is reading.
            for (const std::string& nombre : disparadores)
                con.exec("DROP TRIGGER \"" + nombre + "\"");
            Llenado(con, volumen).todo();
            transaction.commit();
        }
        // The block above has ended, so the filling connection is already closed when the
        // program's own one opens the file again.
        Database().verificar();
    });
}

} // namespace tienda
