// The dashboard, the debtors list and the pages of the main window on the busy shop
// (bench/comun/tienda.h: 100,000 products, 2,000 customers, 200,000 sales with 600,000 lines,
// 20,000 current-account movements), each beside the plain statements that give the same figures
// run straight through the SQLite library on a connection kept open, and their ratio.
//
// "panel" is the whole dashboard as the main window fills it (figures, count cards and its three
// tables); "deudores" the debtors list of the data store, and with the customers table filled as the
// pending-payments filter shows it. The reference runs the statements as the record queries first
// describe them: sums and groups over every movement, sale line and sale.
// Goals: the debtors list and the whole dashboard under 30 ms each.
#include "bench/comun/banco.h"
#include "bench/comun/lector.h"
#include "data/conexion.h"
#include "data/search.h"
#include "mainwindow/brantelapp.h"
#include "ui/tablaregistros.h"

#include "medir.h"

#include <QPushButton>
#include <QTableWidget>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

class Referencia : public tienda::Lector
{
public:
    int deudores()
    {
        return leer("SELECT c.nombre, c.direccion, c.localidad, c.telefono, c.email, c.iva, c.provincia, c.dni, "
                    "m.fecha, SUM(m.saldo) AS saldo_total FROM cuenta_corriente AS m JOIN clientes AS c "
                    "ON m.cliente_id = c.id GROUP BY c.nombre HAVING saldo_total > 0 ORDER BY saldo_total DESC");
    }

    void panel()
    {
        leer("SELECT nombre_negocio FROM configuracion");
        leer("SELECT moneda FROM configuracion");
        for (const char* tabla : {"productos", "ventas", "proveedores", "clientes"})
            leer((std::string("SELECT COUNT(*) FROM ") + tabla).c_str());
        leer("SELECT SUM(total) FROM ventas WHERE fecha >= DATE('now', '-7 days')");
        leer("SELECT SUM(total) FROM ventas WHERE fecha >= DATE('now', '-14 days') AND fecha < DATE('now', '-7 days')");
        leer("SELECT COUNT(id) FROM clientes WHERE fecha_creacion >= DATE('now', '-7 days')");
        leer("SELECT COUNT(id) FROM clientes WHERE fecha_creacion >= DATE('now', '-14 days') AND "
             "fecha_creacion < DATE('now', '-7 days')");
        leer("SELECT COUNT(id) FROM ventas WHERE fecha >= DATE('now', '-7 days')");
        leer("SELECT COUNT(id) FROM ventas WHERE fecha >= DATE('now', '-14 days') AND fecha < DATE('now', '-7 days')");
        leer("SELECT p.producto, SUM(r.cantidad) AS total_vendido FROM registros_ventas AS r JOIN productos AS p "
             "ON r.codigo_producto = p.codigo GROUP BY p.producto ORDER BY total_vendido DESC LIMIT 5");
        leer("SELECT producto, stock FROM productos WHERE stock = 0 LIMIT 5");
        leer("SELECT c.nombre, SUM(m.saldo) AS saldo_total FROM cuenta_corriente AS m JOIN clientes AS c "
             "ON m.cliente_id = c.id GROUP BY c.nombre HAVING saldo_total > 0 ORDER BY saldo_total DESC LIMIT 5");
    }
};

} // namespace

int main(int argc, char** argv)
{
    tienda::Banco banco(argc, argv);
    if (!banco.preparar("Llenando la tienda grande (100.000 productos, 200.000 ventas con 600.000 líneas, "
                        "20.000 movimientos de cuenta corriente)..."))
        return 1;

    BrantelApp app;
    Referencia ref;
    std::printf("\n%-44s %10s %10s %8s\n", "(ms, mediana)", "nuestro", "sqlite3", "razón");
    const double panel = medir::ms([&] { app.obtener_data_panel(); });
    medir::fila("panel de inicio entero", panel, medir::ms([&] { ref.panel(); }));
    const double refDeudores = medir::ms([&] { ref.deudores(); });
    const double deudores = medir::ms([&] { static_cast<void>(Search::get_most_debt_clients(app.db, std::nullopt)); });
    medir::fila("deudores (consulta)", deudores, refDeudores);
    const double conTabla = medir::ms([&] { app.filter_pagos(); });
    medir::fila("deudores (filtro de pagos, tabla incluida)", conTabla, refDeudores);
    std::printf("  %lld deudores, %d mostrados de entrada\n",
                static_cast<long long>(Search::get_most_debt_clients(app.db, std::nullopt).size()),
                app.ui.tableCli->rowCount());

    struct Pagina
    {
        const char* nombre;
        QPushButton* boton;
        const char* sql;
    };
    for (const Pagina& p :
         {Pagina{"página de productos", app.ui.productos,
                 "SELECT codigo, producto, unidad, iva, precio_compra, precio_venta, precio_may, entradas, salidas, "
                 "stock, proveedor_id, vencimiento, categoria_id FROM productos LIMIT 50"},
          Pagina{"página de ventas", app.ui.ventas,
                 "SELECT fecha, n_venta, tipo, subtotal, descuento, recargo, total, met_pago FROM ventas LIMIT 50"},
          Pagina{"página de clientes", app.ui.clientes,
                 "SELECT nombre, direccion, localidad, telefono, email, iva, provincia, dni FROM clientes LIMIT 50"},
          Pagina{"página de proveedores", app.ui.proveedores,
                 "SELECT razon_social, nombre, cuit, direccion, localidad, telefono, email, iva, estado "
                 "FROM proveedores LIMIT 50"}})
        medir::fila(p.nombre, medir::ms([&] { p.boton->click(); }), medir::ms([&] { ref.leer(p.sql); }));
    std::printf("\nObjetivo: deudores y panel entero < 30 ms: panel %.1f ms, deudores %.1f ms\n", panel,
                std::max(deudores, conTabla));
    return 0;
}
