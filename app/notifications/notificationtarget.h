#pragma once

#include <QString>

/// What the notification panel drives of the main window when a card is clicked. The main window
/// hands the panel an adapter over itself; tests can hand a recorder.
class NotificationTarget
{
public:
    virtual ~NotificationTarget() = default;

    /// Makes page @p index of the window's page stack current (1 sales, 2 products, 4 customers) and changes
    /// nothing else, the sidebar buttons included.
    virtual void set_current_page(int index) = 0;
    /// The window's product filter: "stock_bajo", "sin_stock" or "productos_vencidos".
    virtual void filter_producto(const QString& filtro) = 0;
    /// The window's filter of the customers with a balance to pay.
    virtual void filter_pagos() = 0;
    /// The sales page lists the sales whose electronic invoice is pending.
    virtual void filter_facturas_pendientes() = 0;
    /// Connects the lazy paging of the table of record kind @p Flag: "Productos" (the products
    /// table), "Clientes" (the customers table) or "Ventas" (the sales table).
    virtual void connect_scroll_event(const QString& Flag) = 0;
};
