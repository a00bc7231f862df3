// The notifications in the real main window: the bell button, its icon, and where each card leads.
#include "data/conexion.h"
#include "mainwindow/brantelapp.h"
#include "notifications/notificationmanager.h"
#include "notifications/notificationwidget.h"
#include "platform/utils.h"
#include "startup/provision.h"
#include "ui/tablaregistros.h"

#include <QComboBox>
#include <QDate>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// QIcon has no equality operator, so icons are compared as pictures drawn at one fixed size.
QImage imagen(const QIcon& icon)
{
    return icon.pixmap(22, 22).toImage();
}

// The expected picture goes through the same drawing as the button's icon, so the same file gives
// equal images.
QImage campana(const QString& archivo)
{
    return imagen(QIcon(executable_dir_path(u"assets/resources/"_s + archivo)));
}

// Seeds one row for each of four checks: CERO is out of stock, TRES is low, VIEJO expired
// yesterday and DEUDOR owes 100. LLENO and AL DIA must trigger nothing, so a filter that lets too
// much through shows up as an extra row. The tests count on exactly four notifications in that
// order.
class BellInTheMainWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The window reads the per-user protected files that the install step puts in place.
        provision::provisionar();
        // This object is gone before a test opens its window; the rows stay and are read through
        // other connections.
        Database db;
        db.verificar();
        const QString ayer = QDate::currentDate().addDays(-1).toString(u"yyyy-MM-dd"_s);
        for (const auto& [codigo, stock, vence] :
             {std::tuple{u"CERO"_s, 0.0, u"No aplica"_s}, std::tuple{u"TRES"_s, 3.0, u"No aplica"_s},
              std::tuple{u"VIEJO"_s, 10.0, ayer}, std::tuple{u"LLENO"_s, 10.0, u"No aplica"_s}})
            ASSERT_FALSE(db.add_new(
                u"productos"_s,
                {{u"codigo"_s, codigo}, {u"producto"_s, codigo}, {u"stock"_s, stock}, {u"vencimiento"_s, vence}}));
        for (const auto& nombre : {u"DEUDOR"_s, u"AL DIA"_s})
            ASSERT_FALSE(db.add_new(u"clientes"_s, {{u"nombre"_s, nombre}}));
        // Customer 1 is DEUDOR, the first one inserted, so the order of the names above matters.
        ASSERT_FALSE(db.add_new(
            u"cuenta_corriente"_s,
            {{u"cliente_id"_s, 1}, {u"fecha"_s, u"2024-01-02 10:00:00"_s}, {u"haber"_s, 100.0}, {u"saldo"_s, 100.0}}));
    }

    /// The window's notifications as the start leaves them, whether or not its version step has
    /// already run the checks.
    static void comprobar(BrantelApp& app)
    {
        // Without clearing first, checks already run by the window would be listed twice, giving
        // eight notifications instead of four.
        app.notification_manager->clear_all();
        app.check_notifications();
    }

    /// Opens the panel with the bell and clicks the message of its first card.
    static void pulsar_primera(BrantelApp& app)
    {
        app.notification_btn->click();
        ASSERT_TRUE(app.notification_widget->isVisible());
        // Item 0 is the oldest notification not yet dismissed, so repeated calls work through the
        // list from the front.
        QWidget* card = app.notification_widget->notifications_layout()->itemAt(0)->widget();
        // The message is the last label of the card. Clicking it rather than the card also proves
        // that the press reaches the card.
        QTest::mouseClick(card->findChildren<QLabel*>().back(), Qt::LeftButton);
        EXPECT_FALSE(app.notification_widget->isVisible());
    }
};

TEST_F(BellInTheMainWindow, BellShowsTheUnreadMarkUntilThePanelOpens)
{
    BrantelApp app;
    // The window has not been shown yet, so plain isVisible() would be false whatever the button's
    // own state.
    EXPECT_TRUE(app.notification_btn->isVisibleTo(&app));
    EXPECT_EQ(app.notification_btn, app.ui.notificacionesbtn);
    // Without a parent the panel is a window of its own and is not clipped to the main one.
    EXPECT_EQ(app.notification_widget->parentWidget(), nullptr);

    comprobar(app);
    EXPECT_EQ(app.notification_manager->get_unread_count(), 4);
    EXPECT_EQ(imagen(app.notification_btn->icon()), campana(u"notificacion-de-campana-en-redes-sociales.png"_s));

    app.show();
    app.notification_btn->click();
    EXPECT_TRUE(app.notification_widget->isVisible());
    // Four cards of 90 on a base of 80 make 440.
    EXPECT_EQ(app.notification_widget->height(), 80 + 90 * 4);
    EXPECT_EQ(app.notification_manager->get_unread_count(), 0);
    EXPECT_EQ(imagen(app.notification_btn->icon()), campana(u"campana.png"_s));

    app.notification_btn->click(); // the open panel closes
    EXPECT_FALSE(app.notification_widget->isVisible());
    EXPECT_EQ(imagen(app.notification_btn->icon()), campana(u"campana.png"_s));
}

TEST_F(BellInTheMainWindow, EmptyShopShowsThePlainBell)
{
    // The customers stay, but without movements they owe nothing.
    Database().ejecutar_cons(u"DELETE FROM productos"_s);
    Database().ejecutar_cons(u"DELETE FROM cuenta_corriente"_s);
    BrantelApp app;
    comprobar(app);
    EXPECT_TRUE(app.notification_manager->get_all_notifications().isEmpty());
    EXPECT_EQ(imagen(app.notification_btn->icon()), campana(u"campana.png"_s));
}

TEST_F(BellInTheMainWindow, EachCardTakesTheWindowToItsPageAndFilter)
{
    BrantelApp app;
    comprobar(app);
    app.show();
    // Reads the codes in column 1 afresh at each call, since every product card filters the table
    // again.
    const auto codigos = [&app] {
        QStringList out;
        for (int r = 0; r < app.ui.tableProd->rowCount(); ++r)
            out << app.ui.tableProd->texto(r, 1);
        return out;
    };

    // The cards stand in the order of the checks; each click dismisses the first one.
    pulsar_primera(app); // "Sin stock"
    EXPECT_EQ(app.viewstable->currentIndex(), 2);
    EXPECT_TRUE(app.current_filter.active);
    EXPECT_EQ(app.current_filter.type, u"sin_stock"_s);
    EXPECT_EQ(app.filtroproductos->currentIndex(), 1);
    EXPECT_EQ(codigos(), QStringList{u"CERO"_s});
    EXPECT_TRUE(app.productos->isChecked()); // the sidebar marks the page the card opened

    pulsar_primera(app); // "Stock escaso"
    // The window has its own names for some filters: the card's "stock_bajo" becomes "escasos"
    // here, and "productos_vencidos" becomes "vencidos", while "sin_stock" stays as it is.
    EXPECT_EQ(app.current_filter.type, u"escasos"_s);
    EXPECT_EQ(app.filtroproductos->currentIndex(), 2);
    EXPECT_EQ(codigos(), QStringList{u"TRES"_s});

    pulsar_primera(app); // "Vencidos"
    EXPECT_EQ(app.current_filter.type, u"vencidos"_s);
    EXPECT_EQ(app.filtroproductos->currentIndex(), 3);
    EXPECT_EQ(codigos(), QStringList{u"VIEJO"_s});

    pulsar_primera(app); // "Por pagar"
    EXPECT_EQ(app.viewstable->currentIndex(), 4);
    // Fatal, because the next line reads row 0.
    ASSERT_EQ(app.ui.tableCli->rowCount(), 1);
    EXPECT_EQ(app.ui.tableCli->texto(0, 1), u"DEUDOR"_s);

    EXPECT_TRUE(app.clientes->isChecked());
    EXPECT_FALSE(app.dashboard->isChecked());

    app.notification_btn->click();
    // All four cards have been dismissed, so the first item is now the notice label instead of a
    // card.
    auto* vacio = qobject_cast<QLabel*>(app.notification_widget->notifications_layout()->itemAt(0)->widget());
    ASSERT_NE(vacio, nullptr);
    EXPECT_EQ(vacio->text(), u"No hay notificaciones"_s);
}

} // namespace
