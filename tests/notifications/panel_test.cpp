/*
 * Tests the notification panel on its own, with a recorder in place of the main window.
 * Notifications go into a manager, show_notifications() rebuilds the cards from it and marks all
 * as read, and a click on a card dismisses its record, hides the panel and sends the navigation
 * calls that the recorder writes down in order. The remaining tests cover sizes, whole texts,
 * closing, a failing navigation and the arithmetic that places the panel under its button.
 */
#include "notifications/notificationtarget.h"
#include "notifications/notificationwidget.h"
#include "testkit_qt/pantallas.h"
#include "testkit_qt/scripted.h"

#include <QApplication>
#include <QFocusEvent>
#include <QLabel>
#include <QPoint>
#include <QPushButton>
#include <QRect>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

/// Records what the panel asks of the main window.
class Recorder : public NotificationTarget
{
public:
    // Keeps a reference to the caller's list, which therefore has to outlive the recorder.
    explicit Recorder(QStringList& calls) : mCalls(calls) {}
    void set_current_page(int index) override { mCalls << u"page %1"_s.arg(index); }
    void filter_producto(const QString& filtro) override { mCalls << u"filter_producto "_s + filtro; }
    void filter_pagos() override
    {
        // The call is recorded before the failure, so a test can see that the navigation was
        // attempted even when it throws.
        mCalls << u"filter_pagos"_s;
        if (fail)
            throw std::runtime_error("sin base");
    }
    void filter_facturas_pendientes() override { mCalls << u"filter_facturas_pendientes"_s; }
    void connect_scroll_event(const QString& Flag) override { mCalls << u"scroll "_s + Flag; }
    bool fail = false;

private:
    QStringList& mCalls;
};

// Holds one panel with its manager and the list of recorded calls. The widget owns the recorder;
// target is a plain pointer into it, usable only while the widget lives.
struct Panel
{
    Panel()
    {
        auto recorder = std::make_unique<Recorder>(calls);
        // The raw pointer has to be taken before the move on the next line leaves the unique_ptr
        // empty.
        target = recorder.get();
        widget = std::make_unique<NotificationWidget>(manager, std::move(recorder));
    }
    ~Panel()
    {
        // The widget goes first, while the manager and the call list it works with still exist.
        widget.reset();
        // Cards retired by a rebuild are deleted from the event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Counts layout items, not notifications: an empty list still has one item, the notice label.
    [[nodiscard]] int items() const { return widget->notifications_layout()->count(); }
    [[nodiscard]] QWidget* item(int i) const { return widget->notifications_layout()->itemAt(i)->widget(); }
    /// The texts of a card's labels: title, time, message (the icon label has none).
    [[nodiscard]] QStringList texts(int i) const
    {
        // Follows the order in which findChildren returns the labels, which the tests compare as
        // title, time, message.
        QStringList out;
        for (auto* label : item(i)->findChildren<QLabel*>())
            if (!label->text().isEmpty())
                out << label->text();
        return out;
    }
    // The icon is the first label of a card; the notice label of an empty list has no children, so
    // this is for cards only.
    [[nodiscard]] QLabel* icon(int i) const { return item(i)->findChildren<QLabel*>().front(); }

    NotificationManager manager;
    QStringList calls;
    Recorder* target = nullptr;
    std::unique_ptr<NotificationWidget> widget;
};

TEST(NotificationWidget, IsAFramelessPopupThreeHundredWide)
{
    Panel panel;
    EXPECT_TRUE(panel.widget->windowFlags().testFlag(Qt::Popup));
    EXPECT_TRUE(panel.widget->windowFlags().testFlag(Qt::FramelessWindowHint));
    // Width, minimum and maximum are all 300, so neither the layout nor the user can change it.
    EXPECT_EQ(panel.widget->width(), 300);
    EXPECT_EQ(panel.widget->minimumWidth(), 300);
    EXPECT_EQ(panel.widget->maximumWidth(), 300);
    EXPECT_FALSE(panel.widget->isVisible());
    EXPECT_EQ(panel.widget->parentWidget(), nullptr);
}

TEST(NotificationWidget, HeightFollowsTheNumberOfListedNotifications)
{
    // From one card on, the height is 80 + 90 for each card: 1 gives 170 and 4 gives 440. Five
    // would need 530 and stop at the limit of 450, as do eight. The empty notice has a height of
    // its own, 165.
    const std::pair<int, int> cases[] = {{0, 165}, {1, 170}, {2, 260}, {3, 350}, {4, 440}, {5, 450}, {8, 450}};
    for (const auto& [n, height] : cases) {
        Panel panel;
        for (int i = 0; i < n; ++i)
            panel.manager.add_notification(u"T%1"_s.arg(i), u"m"_s);
        panel.widget->show_notifications();
        EXPECT_EQ(panel.widget->height(), height) << n << " notifications";
        EXPECT_EQ(panel.widget->minimumHeight(), height) << n << " notifications";
        EXPECT_EQ(panel.widget->maximumHeight(), height) << n << " notifications";
        // With no notifications the notice takes the single place, hence at least one item.
        EXPECT_EQ(panel.items(), std::max(n, 1));
        EXPECT_EQ(panel.manager.get_unread_count(), 0) << "showing the list marks everything read";
    }
}

TEST(NotificationWidget, EmptyListShowsOnlyTheNoticeLabel)
{
    Panel panel;
    panel.widget->show_notifications();
    ASSERT_EQ(panel.items(), 1);
    auto* label = qobject_cast<QLabel*>(panel.item(0));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), u"No hay notificaciones"_s);
    EXPECT_TRUE(label->alignment().testFlag(Qt::AlignHCenter));
}

TEST(NotificationWidget, CardsListTitleTimeAndMessageOldestFirstWithTheirIcons)
{
    Panel panel;
    panel.manager.add_notification(u"Sin stock"_s, u"Hay 3 productos sin stock"_s, u"warning"_s, u"sin_stock"_s);
    panel.manager.add_notification(u"Dato"_s, u"Un mensaje"_s);
    panel.manager.add_notification(u"Otro"_s, u"De otro tipo"_s, u"error"_s);
    const auto records = panel.manager.get_all_notifications();
    // A rebuild replaces the cards; reopening must not pile them up.
    panel.widget->show_notifications();
    // The second call must leave three items, not six.
    panel.widget->show_notifications();
    ASSERT_EQ(panel.items(), 3);

    const QString time = records[0]->timestamp.toString(u"dd/MM/yyyy HH:mm"_s);
    EXPECT_EQ(panel.texts(0), (QStringList{u"Sin stock"_s, time, u"Hay 3 productos sin stock"_s}));
    EXPECT_EQ(panel.texts(1).front(), u"Dato"_s);
    EXPECT_EQ(panel.texts(2).back(), u"De otro tipo"_s);

    // Only "warning" gets the warning look; every other type is information.
    EXPECT_TRUE(panel.icon(0)->styleSheet().contains(u"#fff3cd"_s));
    EXPECT_TRUE(panel.icon(1)->styleSheet().contains(u"#cfe2ff"_s));
    EXPECT_TRUE(panel.icon(2)->styleSheet().contains(u"#cfe2ff"_s));
    const QPixmap warning = panel.icon(0)->pixmap();
    const QPixmap info = panel.icon(1)->pixmap();
    // Fatal, because two missing pictures would make the comparisons that follow meaningless.
    ASSERT_FALSE(warning.isNull());
    EXPECT_EQ(warning.size(), QSize(20, 20));
    EXPECT_NE(warning.toImage(), info.toImage());
}

// A card's time is never cut, however long its title: the title wraps instead.
TEST(NotificationWidget, TheTimeOfACardIsWholeBesideALongTitle)
{
    Panel panel;
    panel.manager.add_notification(u"Productos con stock bajo en varias categorías del negocio"_s,
                                   u"Hay 12 productos con stock bajo"_s, u"warning"_s, u"stock_bajo"_s);
    panel.manager.add_notification(u"Pagos pendientes"_s, u"Hay 3 clientes con saldo"_s);
    panel.widget->show_notifications();
    panel.widget->show();
    // The widths measured next are settled only once the window has been laid out and exposed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.widget.get()));
    for (int i = 0; i < panel.items(); ++i) {
        // The time label is looked up by its object name, so renaming it breaks this test.
        const auto* hora = panel.item(i)->findChild<QLabel*>(u"horaNotificacion"_s);
        ASSERT_NE(hora, nullptr) << i;
        // The room inside the label must be at least the width its text takes on one line in its
        // own font.
        EXPECT_GE(hora->contentsRect().width(), hora->fontMetrics().horizontalAdvance(hora->text())) << i;
    }
}

// On a 1366×768 screen every card shows its title, time and message whole, the card as tall as
// its texts need: no line is clipped at the top or the bottom, no word cut at the side.
TEST(NotificationWidget, EveryCardShowsItsTextsWhole)
{
    Panel panel;
    const std::pair<QString, QString> avisos[] = {
        {u"Sin stock"_s, u"Hay 3 productos sin stock"_s},
        {u"Stock escaso"_s, u"Hay 12 productos escasos"_s},
        {u"Por pagar"_s, u"Hay 3 clientes con pagos pendientes"_s},
        {u"Facturas pendientes"_s, u"Hay 1 factura electrónica pendiente de confirmar en AFIP"_s},
    };
    for (const auto& [titulo, mensaje] : avisos)
        panel.manager.add_notification(titulo, mensaje, u"warning"_s);
    panel.widget->show_notifications();
    // The screen is looked up by name and has to be among those the test platform provides.
    QScreen* pantalla = testkit::pantalla(u"1366x768"_s);
    ASSERT_NE(pantalla, nullptr);
    panel.widget->setScreen(pantalla);
    // Starting 1000 from the left, the panel of 300 ends at 1300, inside the 1366 of the screen.
    panel.widget->move(pantalla->availableGeometry().topLeft() + QPoint(1000, 60));
    panel.widget->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.widget.get()));
    ASSERT_EQ(panel.items(), 4);
    for (int i = 0; i < panel.items(); ++i) {
        QWidget* card = panel.item(i);
        // Wrapped text makes the needed height depend on the width, so the card is asked what it
        // needs at the width it really has.
        EXPECT_GE(card->height(), card->heightForWidth(card->width())) << i;
        for (const QLabel* label : card->findChildren<QLabel*>()) {
            if (label->text().isEmpty())
                continue;
            SCOPED_TRACE(label->text().toStdString());
            const QRect caja = label->contentsRect();
            // A label that wraps is measured with wrapping, the others as one line, just as they
            // are drawn.
            const int flags = label->wordWrap() ? Qt::TextWordWrap : Qt::TextSingleLine;
            // Measures the text at the label's real width, in a box so tall that height cannot
            // limit it. The result is the space the text needs, to be compared with the space it
            // got.
            const QRect texto =
                label->fontMetrics().boundingRect(QRect(0, 0, caja.width(), 10000), flags, label->text());
            EXPECT_LE(texto.height(), caja.height());
            EXPECT_LE(texto.width(), caja.width());
            // The label's corner is translated into the card's coordinates, since a label may be
            // big enough for its text and still stick out of the card.
            EXPECT_TRUE(card->rect().contains(QRect(label->mapTo(card, QPoint()), label->size())));
        }
    }
    EXPECT_LE(panel.widget->height(), 450);
}

TEST(NotificationWidget, ClickOnACardDismissesItAndNavigatesByItsFilter)
{
    // Each filter leads to a page, a filter call and a scroll call, in that order. An unknown
    // filter, or none at all (the null QString), leads nowhere, but the card is still dismissed
    // and the panel still closes.
    const std::pair<QString, QStringList> cases[] = {
        {u"stock_bajo"_s, {u"page 2"_s, u"filter_producto stock_bajo"_s, u"scroll Productos"_s}},
        {u"sin_stock"_s, {u"page 2"_s, u"filter_producto sin_stock"_s, u"scroll Productos"_s}},
        {u"productos_vencidos"_s, {u"page 2"_s, u"filter_producto productos_vencidos"_s, u"scroll Productos"_s}},
        {u"pagos_pendientes"_s, {u"page 4"_s, u"filter_pagos"_s, u"scroll Clientes"_s}},
        {u"facturas_pendientes"_s, {u"page 1"_s, u"filter_facturas_pendientes"_s, u"scroll Ventas"_s}},
        {u"otra_cosa"_s, {}},
        {QString(), {}},
    };
    for (const auto& [filter, expected] : cases) {
        Panel panel;
        panel.manager.add_notification(u"Primera"_s, u"m"_s);
        // A null filter means that the argument is left out, which differs from passing an empty
        // one.
        if (filter.isNull())
            panel.manager.add_notification(u"Pulsada"_s, u"m"_s, u"warning"_s);
        else
            panel.manager.add_notification(u"Pulsada"_s, u"m"_s, u"warning"_s, filter);
        panel.widget->show_notifications();
        panel.widget->show();
        ASSERT_TRUE(panel.widget->isVisible());

        // A press on the card's message label counts as a press on the card.
        auto* message = panel.item(1)->findChildren<QLabel*>().back();
        QTest::mouseClick(message, Qt::LeftButton);

        EXPECT_EQ(panel.calls, expected) << filter.toStdString();
        EXPECT_FALSE(panel.widget->isVisible()) << filter.toStdString();
        // The click itself rebuilds the list: no show_notifications() call is needed before the
        // remaining card is counted. One card gives 80 + 90 = 170 again.
        ASSERT_EQ(panel.items(), 1) << "the dismissed card is gone from the rebuilt list";
        EXPECT_EQ(panel.texts(0).front(), u"Primera"_s);
        EXPECT_EQ(panel.widget->height(), 170);
    }
}

TEST(NotificationWidget, ClickingTheLastCardLeavesTheEmptyNotice)
{
    Panel panel;
    panel.manager.add_notification(u"Sola"_s, u"m"_s, u"warning"_s, u"sin_stock"_s);
    panel.widget->show_notifications();
    panel.widget->show();
    // This time the press lands on the card itself, not on one of its labels.
    QTest::mouseClick(panel.item(0), Qt::RightButton); // any button counts
    EXPECT_FALSE(panel.widget->isVisible());
    panel.widget->show_notifications();
    ASSERT_EQ(panel.items(), 1);
    EXPECT_EQ(qobject_cast<QLabel*>(panel.item(0))->text(), u"No hay notificaciones"_s);
    EXPECT_EQ(panel.widget->height(), 165);
}

TEST(NotificationWidget, NavigationFailureIsShownNotThrown)
{
    Panel panel;
    // Set before the click, so that filter_pagos() throws in the middle of the navigation.
    panel.target->fail = true;
    panel.manager.add_notification(u"Por pagar"_s, u"m"_s, u"warning"_s, u"pagos_pendientes"_s);
    panel.widget->show_notifications();
    // Calls the handler directly, without a mouse event. The exception has to be caught inside it,
    // or it would end this test.
    panel.widget->handle_notification_click(panel.manager.get_all_notifications().front());
    EXPECT_EQ(testkit::prompter().last().text, u"Error inesperado: sin base"_s);
    // The record is dismissed even though the navigation failed, so the card does not come back.
    EXPECT_TRUE(panel.manager.get_all_notifications().isEmpty());
}

TEST(NotificationWidget, ClearAllEmptiesThePanelInPlace)
{
    Panel panel;
    for (int i = 0; i < 3; ++i)
        panel.manager.add_notification(u"T"_s, u"m"_s);
    panel.widget->show_notifications();
    panel.widget->show();
    // The button is found by its object name. Unlike a click on a card, clearing keeps the panel
    // open and only swaps the cards for the notice.
    panel.widget->findChild<QPushButton*>(u"limpiar_todo"_s)->click();
    EXPECT_TRUE(panel.widget->isVisible());
    EXPECT_EQ(panel.widget->height(), 165);
    ASSERT_EQ(panel.items(), 1);
    EXPECT_EQ(qobject_cast<QLabel*>(panel.item(0))->text(), u"No hay notificaciones"_s);
    EXPECT_TRUE(panel.manager.get_all_notifications().isEmpty());
    // Clearing is not navigation: the main window must hear nothing of it.
    EXPECT_TRUE(panel.calls.isEmpty());
}

TEST(NotificationWidget, CloseButtonAndFocusLossHideThePanel)
{
    Panel panel;
    panel.widget->show_notifications();
    panel.widget->show();
    auto* close = panel.widget->findChild<QPushButton*>(u"cerrar"_s);
    EXPECT_FALSE(close->icon().pixmap(16, 16).isNull()) << "the SVG icon engine renders close.svg";
    EXPECT_EQ(close->size(), QSize(30, 30));
    close->click();
    EXPECT_FALSE(panel.widget->isVisible());

    panel.widget->show();
    // The event is sent by hand, so the result does not depend on how the test platform handles
    // window focus.
    QFocusEvent focusOut(QEvent::FocusOut);
    QApplication::sendEvent(panel.widget.get(), &focusOut);
    EXPECT_FALSE(panel.widget->isVisible());
}

// The point given is the button's bottom left corner and the number after it the button's width.
// The wished x is the button's right edge less the panel's width; it is held below right() less
// that width, and the left edge wins if both limits clash. At x 1270 the wish is 1002 and the
// limit 1279 - 300 = 979. In the narrow area the wish is -118, and the left edge, 100, is used.
TEST(NotificationPanelPosition, RightAlignedUnderTheButtonAndKeptOnTheScreen)
{
    const QRect screen(0, 0, 1280, 1000); // right() is 1279
    // Room enough: right edges line up, top on the button's bottom.
    const QSize panel(300, 450);
    // 900 + 32 - 300 = 632, well inside the limit of 979, so nothing is moved.
    EXPECT_EQ(notification_panel_position({900, 40}, 32, panel, screen), QPoint(632, 40));
    // Too near the right edge: pulled back to right() - width.
    EXPECT_EQ(notification_panel_position({1270, 40}, 32, panel, screen), QPoint(979, 40));
    // Exactly at right() - width stays.
    EXPECT_EQ(notification_panel_position({1247, 40}, 32, panel, screen), QPoint(979, 40));
    // Narrower than the panel: the area's left edge.
    EXPECT_EQ(notification_panel_position({150, 40}, 32, panel, QRect(100, 0, 200, 500)), QPoint(100, 40));
    // Too near the bottom (a 1366×768 screen less its task bar): pulled up to stay on it.
    const QRect portatil(0, 0, 1366, 728);
    // Sideways there is room: 1300 + 32 - 300 = 1032, under 1365 - 300 = 1065. Downwards there is
    // not: bottom() is 727, so the top can be at most 727 - 450 = 277, and 400 is pulled up to it.
    // In the last case that limit falls above the area, 319 - 450 = -131, so the area's top, 20,
    // is used.
    EXPECT_EQ(notification_panel_position({1300, 400}, 32, panel, portatil), QPoint(1032, 277));
    // Taller than the area: its top edge.
    EXPECT_EQ(notification_panel_position({900, 5000}, 32, panel, QRect(0, 20, 1280, 300)).y(), 20);
}

} // namespace
