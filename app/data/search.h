#pragma once

#include "data/conexion.h"

#include <QPair>
#include <QString>
#include <QVariant>

#include <optional>

/// The read-only queries of the record pages, the dashboard and the lookups of other windows.
///
/// Every query runs on the Database of the object it serves, given as its first argument: a window
/// with its own `db` passes that; a dialog that keeps a Search object passes `search.db`. Queries
/// keep no state and follow the Database's error protocol: a failed statement prints
/// "Error al ejecutar la consulta: " and the message, and gives an empty list (0 for counts and
/// totals). Values are always bound; table and column names come only from the program's schema.
///
/// Row layouts (positions from 0):
/// - product list row (13 + id): 0 codigo, 1 producto, 2 unidad, 3 iva, 4 precio_compra,
///   5 precio_venta, 6 precio_may, 7 entradas, 8 salidas, 9 stock, 10 proveedor_id, 11 vencimiento,
///   12 categoria_id, 13 id;
/// - sale list row (8 + id): 0 fecha, 1 n_venta, 2 tipo, 3 subtotal, 4 descuento, 5 recargo, 6 total,
///   7 met_pago, 8 id;
/// - supplier list row (9 + id): 0 razon_social, 1 nombre, 2 cuit, 3 direccion, 4 localidad,
///   5 telefono, 6 email, 7 iva, 8 estado, 9 id;
/// - client list row (8 + id): 0 nombre, 1 direccion, 2 localidad, 3 telefono, 4 email, 5 iva,
///   6 provincia, 7 dni, 8 id;
/// - account movement row (6 + 2): 0 fecha, 1 haber, 2 pago, 3 saldo, 4 metodo_pago, 5 observaciones,
///   6 the movement's id, 7 venta_num (the sale of a charge; null for a payment);
/// - sale line row (4): 0 codigo_producto, 1 producto, 2 precio_venta, 3 cantidad;
/// - sale search row (6): 0 id, 1 codigo, 2 producto, 3 precio_venta, 4 stock, 5 precio_may;
/// - customer fields row (5): 0 dni, 1 direccion, 2 localidad, 3 provincia, 4 iva;
/// - debtor row (10 + id): the client list row's first 8 values, then 8 fecha (the earliest unpaid
///   charge, see get_most_debt_clients; may be null), 9 saldo_total, 10 the customer's id;
/// - top debtor row (2): 0 nombre, 1 saldo_total;
/// - best seller row (2): 0 producto, 1 total_vendido; out-of-stock row (2): 0 producto, 1 stock.
/// Pages without a stated order come in storage (id) order, so consecutive pages line up.
/// Text searches ignore letter case and accents in both directions (data/plegado.h); "%" and "_"
/// match themselves.
class Search
{
public:
    /// A Search holds a Database of its own (no owner window), for dialogs that have none.
    Search() = default;

    Database db;

    // ---- record pages and counts -------------------------------------------------------------

    /// @p limit product list rows after @p offset.
    static Rows get_all_products(Database& db, int limit, int offset);
    /// @p limit sale list rows after @p offset.
    static Rows get_all_sells(Database& db, int limit, int offset);
    /// @p limit supplier list rows after @p offset.
    static Rows get_all_suppliers(Database& db, int limit, int offset);
    /// @p limit client list rows after @p offset.
    static Rows get_all_clients(Database& db, int limit, int offset);
    /// The number of rows of @p type ("productos", "ventas", "proveedores" or "clientes"); 0 for an
    /// empty or unknown @p type (nothing is run).
    static qint64 get_total_cards(Database& db, const QString& type);

    // ---- lookups of other windows ------------------------------------------------------------

    /// Sale search rows of the products whose name or code contains @p entrie (the empty text: every
    /// product), storage order: those after the product id @p despues, at most @p limite (-1: no
    /// limit), so that a window can show the first rows of a long list and ask for the next ones as
    /// they are needed. A text of three characters or more without "%" or "_" is answered from the
    /// product search's text index (the same rows, found without reading every product).
    static Rows get_products_for_sell(Database& db, const QString& entrie, qint64 despues = 0, int limite = -1);
    /// Sale search rows of the products whose code is exactly @p codigo, as given or in upper case
    /// (the program stores codes in upper case), storage order: a barcode scanner's lookup, answered
    /// from the code index.
    static Rows get_products_for_sell_by_code(Database& db, const QString& codigo);
    /// On @p tab "clientes": without @p nombre, the rows (0 nombre, 1 id) of every customer; with it
    /// and @p tag "cuentaCorriente", the id rows (0 id) of the customers of that exact name; with it
    /// and any other tag, their customer fields rows. An empty name is a given name.
    static Rows get_clients(Database& db, const QString& tab, const std::optional<QString>& nombre = std::nullopt,
                            const QString& tag = {});
    /// On @p tab "proveedores": without @p nombre, the rows (0 nombre, 1 id) of every supplier; with it,
    /// the telephone rows (0 telefono) of the suppliers of that exact name.
    static Rows get_proveedores(Database& db, const QString& tab, const std::optional<QString>& nombre = std::nullopt);
    /// Sale line rows of sale @p n_venta (a number or its text), storage order.
    static Rows get_sells_details(Database& db, const QVariant& n_venta);
    /// The same as get_sells_details.
    static Rows get_productos_de_venta(Database& db, const QVariant& venta_num);
    /// Account movement rows of the customer @p id, storage order.
    static Rows get_cuentaCorriente_cliente(Database& db, const QVariant& id);
    /// Sale-number rows (0 venta_num, null for a payment) of the movements stamped exactly @p fecha.
    static Rows venta_num_cuentaCorriente(Database& db, const QString& fecha);
    /// Locality rows (0 localidad) of every customer, one per customer, null and repeated included.
    static Rows get_cliente_localidad(Database& db);
    /// Client list rows of the customers whose `localidad` equals @p localidad exactly.
    static Rows get_localidad_filter(Database& db, const QString& localidad, int limit = 50, int offset = 0);
    /// Product list rows of the expired products: an expiry date ("yyyy-MM-dd") before today's local
    /// date. "No aplica", an empty or missing expiry and any text that is not a date never count.
    /// Paged when @p limit > 0, else every such product.
    static Rows vencimiento_filter(Database& db, int offset = 0, int limit = 50);
    /// Rows of 0 codigo, 1 producto, 2 precio_compra, 3 precio_venta, 4 entradas, 5 salidas, 6 stock
    /// of every product.
    static Rows refresh(Database& db);

    /// What the start-up notification checks count, each by one COUNT query (no row is read).
    struct ConteosDeInicio
    {
        qint64 sin_stock = 0; ///< products with stock exactly 0
        qint64 escasos = 0;   ///< products with 0 < stock < 5
        qint64 vencidos = 0;  ///< expired products, as vencimiento_filter counts them
        qint64 deudores = 0;  ///< customers whose movements add up to more than 0
        /// electronic invoices of the environment in use still waiting for the tax authority's answer
        qint64 facturas_pendientes = 0;
    };
    static ConteosDeInicio get_startup_counts(Database& db);

    // ---- dashboard ---------------------------------------------------------------------------

    /// Up to 5 best seller rows: quantity sold per product name (lines joined to the products by
    /// code; lines of codes no product has are left out), most sold first.
    static Rows get_most_sold_products(Database& db);
    /// Up to 5 out-of-stock rows (stock exactly 0).
    static Rows get_stock_products(Database& db);
    /// Customers whose movements add up to more than 0 (one per customer, even when two share a
    /// name), largest debt first. With @p limit 5: at most 5 top debtor rows. With any other value
    /// or none: every debtor as a debtor row, whose fecha is the date of the oldest charge not yet
    /// covered by the customer's payments (payments pay off the oldest charges first).
    static Rows get_most_debt_clients(Database& db, std::optional<int> limit = 5);
    /// Sum of precio_compra × @p type ("entradas" or "stock") over the products; 0 when there is
    /// nothing to add or @p type is not one of the two.
    static double get_total_purchase_price(Database& db, const QString& type);
    /// Sum of precio_venta × @p type ("entradas" or "stock"); as get_total_purchase_price.
    static double get_total_sale_price(Database& db, const QString& type);

    // Week windows (timestamps are local time, so the windows are too): this week is today and the
    // 6 days before it (and any later date); last week the 7 days before that.

    /// The SUM of the totals of every sale, or of the sales of the days from @p desde to @p hasta
    /// ("yyyy-MM-dd", 00:00:00 of the first to 23:59:59 of the last) when both are given; 0 when
    /// there is none. One query, whatever the number of sales.
    static double get_sells_total(Database& db, const QString& desde = {}, const QString& hasta = {});

    /// (last week's sales total, this week's sales total); a null QVariant for a week without sales.
    static QPair<QVariant, QVariant> get_profit_week(Database& db);
    /// (customers created this week, last week).
    static QPair<qint64, qint64> get_clients_week(Database& db);
    /// (sales this week, last week).
    static QPair<qint64, qint64> get_sells_week(Database& db);

    /// The currency symbol of the settings row; "$" when the row cannot be read.
    static QString get_currency(Database& db);
    /// The business name of the settings row; null before the first-run dialog stores one.
    static QVariant get_business_name(Database& db);

    // ---- connectivity ------------------------------------------------------------------------

    /// Whether a TCP connection to the connectivity test server opens within 1 second (closed again
    /// at once). The server is the environment value BRANTEL_CONEXION_HOST (default "8.8.8.8", a
    /// public DNS server) and port BRANTEL_CONEXION_PUERTO (default 53). Never throws.
    static bool check_internet_connection();
};
