#pragma once

#include "notifications/notification.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

/// The notifications of one program run, in memory only (every start begins empty), oldest first.
///
/// The start-up checks add them, the bell panel lists them (marking them all read) and dismisses the
/// one the user clicks. Records are shared, never copied: what get_all_notifications() returns are
/// the manager's own records, and a record stays valid for whoever still holds it after clear_all().
/// The read and clicked flags are independent and never return to false. GUI thread only; nothing
/// here reports an error.
class NotificationManager
{
public:
    using Ptr = std::shared_ptr<notification>;

    /// Appends a new record stamped now (local time), unread and not clicked.
    /// @param filtro fills the record's `filter`.
    void add_notification(const QString& title, const QString& message, const QString& type = QStringLiteral("info"),
                          const std::optional<QString>& filtro = std::nullopt);

    /// Dismisses @p record: sets its `clicked` (not its `read`). A null pointer is ignored.
    void mark_as_read(const Ptr& record);

    /// Sets `read` on every record held, dismissed ones included.
    void mark_all_as_read();

    /// A new list of the records not dismissed, in the order they were added.
    [[nodiscard]] QList<Ptr> get_all_notifications() const;

    /// How many records held are unread, dismissed or not.
    [[nodiscard]] int get_unread_count() const;

    /// Drops every record from the list.
    void clear_all();

private:
    QList<Ptr> _notifications;
};
