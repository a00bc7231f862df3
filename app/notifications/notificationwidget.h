#pragma once

#include "notifications/notificationmanager.h"

#include <QWidget>

#include <memory>

class NotificationTarget;
class QFocusEvent;
class QPoint;
class QRect;
class QVBoxLayout;

/// Where the panel opens under the bell button: its right edge on the button's right edge and its
/// top on the button's bottom edge, moved left so it does not pass the right edge of @p available
/// (the screen without the task bar; right() is its last pixel column) and then right so it does
/// not start before its left edge; likewise moved up so its bottom does not pass the bottom of
/// @p available, and then down so it does not start above its top.
/// @param buttonBottomLeft the button's bottom-left corner, in screen coordinates.
[[nodiscard]] QPoint notification_panel_position(const QPoint& buttonBottomLeft, int buttonWidth, const QSize& panel,
                                                 const QRect& available);

/// The bell button's pop-up panel: a frameless pop-up 300 pixels wide, built in code, that lists
/// the notifications not yet dismissed (oldest first) as clickable cards, with "Limpiar todo" and a
/// close button. Clicking a card hides the panel, dismisses that notification and takes the main
/// window to the page and filter that the notification's `filter` names.
///
/// It has no parent widget (a top-level pop-up); it shows nothing by itself: the main window places
/// and shows it (BrantelApp::show_notifications). GUI thread only.
class NotificationWidget : public QWidget
{
    Q_OBJECT

public:
    /// Builds the panel, hidden.
    /// @param notification_manager the list shown (not owned; must outlive the panel).
    /// @param mainwindow the window that card clicks drive (owned by the panel; may be null, then a
    ///        click only dismisses).
    NotificationWidget(NotificationManager& notification_manager, std::unique_ptr<NotificationTarget> mainwindow);
    ~NotificationWidget() override;

    /// Rebuilds the list from the manager, fixes the height (165 when empty, else 80 + 90·n, or 80
    /// and what the cards' texts need when that is more, up to 450) and marks every notification
    /// read. Neither shows nor hides the panel.
    void show_notifications();

    /// Appends one card for @p record to the list.
    void add_notification_item(const NotificationManager::Ptr& record);

    /// A click on the card of @p record: hides the panel, dismisses the record, rebuilds the list,
    /// then navigates the main window by the record's filter. Errors of the navigation are shown as
    /// "Error inesperado: ", never thrown.
    void handle_notification_click(const NotificationManager::Ptr& record);

    /// "Limpiar todo": empties the manager and rebuilds the list; the panel stays as it is.
    void clear_notifications();

    /// The layout of the list: one card per notification, or the label "No hay notificaciones".
    [[nodiscard]] QVBoxLayout* notifications_layout() const noexcept { return mNotificationsLayout; }

protected:
    void focusOutEvent(QFocusEvent* event) override;

private:
    void setup_ui();
    void vaciar_lista();
    void navegar(const QString& filtro);
    /// The height the listed cards need, their texts whole, at the width the panel gives the list.
    [[nodiscard]] int altura_de_la_lista() const;

    NotificationManager& mManager;
    std::unique_ptr<NotificationTarget> mMainwindow;
    /// The widget of notifications_layout(), inside the scroll area.
    QWidget* mLista = nullptr;
    QVBoxLayout* mNotificationsLayout = nullptr;
};
