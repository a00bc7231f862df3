#pragma once

// A shop's database of a chosen size, for benchmarks: the program's own schema (made by the program)
// filled with products, suppliers, categories, customers, two years of sales with their lines and
// current-account movements. The same volumes always give the same rows (a fixed-seed generator);
// only the dates follow today, so the week windows always hold the last days' sales.

#include <QString>

namespace tienda {

/// How much the shop holds.
struct Volumen
{
    int productos = 100000;
    int proveedores = 200;
    int categorias = 20;
    int clientes = 2000;
    int ventas = 200000;
    /// The sales' lines cycle through 1 to 5 lines, 3 on average: ventas * 3 lines in all when
    /// ventas is a multiple of 5.
    int movimientos = 20000;
    /// The sales and movements spread over the days up to today.
    int dias = 730;

    /// A busy shop: 100,000 products, 2,000 customers, 200,000 sales over two years with 600,000
    /// lines and 20,000 current-account movements.
    static Volumen grande() { return {}; }
    /// The same database with no record: only the settings row, with the business name.
    static Volumen vacia() { return {0, 0, 0, 0, 0, 0, 730}; }
};

/// The code of product @p i (0-based): "779" and ten digits, as a barcode reads.
QString codigo(int i);

/// The name of product @p i: a kind (with accents and ñ among them), a brand, a size and its number.
QString nombre(int i);

/// Creates the program's database in the folder @p carpeta (its data/db/data.db, as the program
/// finds it when started there) and fills it with @p volumen. An existing database there is replaced.
/// The business name is set, so the program starts straight on its main window. The figures the
/// program keeps (such as the quantities sold per product) are built from the rows at the end, as
/// the program builds them for a database that lacks them.
/// @throw std::runtime_error (a database error) when the file cannot be written.
void crear(const QString& carpeta, const Volumen& volumen = Volumen::grande());

} // namespace tienda
