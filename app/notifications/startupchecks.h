#pragma once

class Database;
class NotificationManager;

/// @brief The start-up notification checks: looks at the shop's data once and adds to @p manager,
/// in this order and each only when its count n is at least 1, a "warning" notification for
/// - products with stock 0: "Sin stock", "Hay n producto(s) sin stock", filter "sin_stock";
/// - products with 0 < stock < 5: "Stock escaso", "Hay n producto escaso" / "productos escasos",
///   filter "stock_bajo";
/// - products whose expiry date is before today ("No aplica" never is): "Vencidos",
///   "Hay n producto(s) vencido(s)", filter "productos_vencidos";
/// - customers whose current-account balance adds up to more than 0: "Por pagar",
///   "Hay n cliente(s) con pagos pendientes", filter "pagos_pendientes" (the message is also written
///   as one line to standard output);
/// - electronic invoices of the environment in use left pending (the program ended before the tax
///   authority's answer was stored): "Facturas pendientes", "Hay n factura(s) electrónica(s)
///   pendiente(s) de confirmar en AFIP", filter "facturas_pendientes".
/// Every check runs whatever the others found. A query that fails counts as no rows (the data layer
/// has already printed its error), so this never reports a failure of its own; a database file that
/// cannot be opened at all throws DatabaseError, which the start treats as fatal.
///
/// The main window's version step does not call this directly: it calls
/// BrantelApp::check_notifications(), which runs these checks on the window's `db` and
/// `notification_manager` and then sets the bell icon. This free function is the part that needs no
/// window (and what a caller without one, such as a test, uses).
void startup_notification_checks(Database& db, NotificationManager& manager);
