// The main window's side of the notifications: the bell button, the panel's hold on the window,
// and the start-up checks.
#include "mainwindow/brantelapp.h"

#include "notifications/notificationmanager.h"
#include "notifications/notificationtarget.h"
#include "notifications/notificationwidget.h"
#include "notifications/startupchecks.h"
#include "platform/utils.h"
#include "ui/tablaregistros.h"

#include <QGuiApplication>
#include <QIcon>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>

using namespace Qt::StringLiterals;

namespace {

/// The panel drives the window through this: the page stack, the product, payment and pending-invoice
/// filters and the tables' paging.
class Destino : public NotificationTarget
{
public:
    explicit Destino(BrantelApp& window) : mWindow(window) {}
    void set_current_page(int index) override { mWindow.viewstable->setCurrentIndex(index); }
    // A name other than stock_bajo, sin_stock or productos_vencidos makes the window go by the
    // text its product combo currently shows.
    void filter_producto(const QString& filtro) override { mWindow.filter_producto(filtro); }
    void filter_pagos() override { mWindow.filter_pagos(); }
    void filter_facturas_pendientes() override { mWindow.filter_facturas_pendientes(); }
    void connect_scroll_event(const QString& Flag) override
    {
        // Products is the fallback for a Flag that is neither Clientes nor Ventas. Repeated calls
        // are harmless, because the window remembers which scroll bars it has already connected.
        TablaRegistros* tabla = mWindow.ui.tableProd;
        if (Flag == u"Clientes"_s)
            tabla = mWindow.ui.tableCli;
        else if (Flag == u"Ventas"_s)
            tabla = mWindow.ui.tableSells;
        mWindow.connect_scroll_event(tabla, Flag);
    }

private:
    // Held by reference and not owned: the window must outlive this object, which the window's own
    // notification panel receives.
    BrantelApp& mWindow;
};

} // namespace

void BrantelApp::crear_notificaciones()
{
    // The manager comes first because the panel is built on a reference to it. The other
    // notification methods here dereference these members without a test, so this must run before
    // them.
    notification_manager = std::make_unique<NotificationManager>();
    notification_widget = std::make_unique<NotificationWidget>(*notification_manager, std::make_unique<Destino>(*this));
    notification_btn = ui.notificacionesbtn;
    notification_btn->setVisible(true);
    conectar(notification_btn, &QPushButton::clicked, [this] { show_notifications(); });
}

void BrantelApp::show_notifications()
{
    // The bell works as a toggle: a click while the panel is open only hides it and leaves the
    // list and the icon as they were.
    if (notification_widget->isVisible()) {
        notification_widget->hide();
        return;
    }
    notification_widget->setFixedWidth(300);
    // The list first: it sets the panel's height, which the position must keep on the screen.
    notification_widget->show_notifications();
    // Only the size of this rectangle is used, since its position is relative to the button's
    // parent. The anchor is the button's lower left corner in global coordinates: for a button 40
    // pixels high, the point (0, 40) inside it, mapped to the screen.
    const QRect boton = notification_btn->geometry();
    const QPoint esquina = notification_btn->mapToGlobal(QPoint(0, boton.height()));
    QRect pantalla;
    const QScreen* suya = notification_btn->screen();
    // The button's own screen is preferred, then the primary one. With neither, the rectangle
    // stays empty and is passed on like that.
    if (const QScreen* donde = suya ? suya : QGuiApplication::primaryScreen())
        pantalla = donde->availableGeometry();
    notification_widget->move(
        notification_panel_position(esquina, boton.width(), notification_widget->size(), pantalla));
    notification_widget->show();
    // The icon is chosen again from the unread count as it stands after the list was built.
    update_notification_icon();
}

void BrantelApp::update_notification_icon()
{
    const QString archivo = notification_manager->get_unread_count() > 0
                                ? u"assets/resources/notificacion-de-campana-en-redes-sociales.png"_s
                                : u"assets/resources/campana.png"_s;
    notification_btn->setIcon(QIcon(executable_dir_path(archivo)));
}

void BrantelApp::check_notifications()
{
    // The checks run before the icon is chosen, so a notification they add already counts as
    // unread.
    startup_notification_checks(db, *notification_manager);
    update_notification_icon();
}
