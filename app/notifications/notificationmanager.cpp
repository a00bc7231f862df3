/*
 * Keeps the notifications in one list of shared records and answers each query by scanning their
 * flags. Dismissing only flags a record, so the list grows until it is cleared whole.
 */
#include "notifications/notificationmanager.h"

#include <algorithm>

void NotificationManager::add_notification(const QString& title, const QString& message, const QString& type,
                                           const std::optional<QString>& filtro)
{
    auto record = std::make_shared<notification>();
    record->title = title;
    record->message = message;
    record->type = type;
    record->filter = filtro;
    record->timestamp = QDateTime::currentDateTime();
    _notifications.append(std::move(record));
}

void NotificationManager::mark_as_read(const Ptr& record)
{
    if (record)
        record->clicked = true;
}

void NotificationManager::mark_all_as_read()
{
    // Skipping dismissed records here would keep get_unread_count() above zero, since it counts
    // them too.
    for (const auto& record : _notifications)
        record->read = true;
}

QList<NotificationManager::Ptr> NotificationManager::get_all_notifications() const
{
    QList<Ptr> listed;
    std::copy_if(_notifications.cbegin(), _notifications.cend(), std::back_inserter(listed),
                 [](const Ptr& record) { return !record->clicked; });
    return listed;
}

int NotificationManager::get_unread_count() const
{
    // With three new records, one of them dismissed, this gives 3 while get_all_notifications()
    // lists 2.
    return static_cast<int>(
        std::count_if(_notifications.cbegin(), _notifications.cend(), [](const Ptr& record) { return !record->read; }));
}

void NotificationManager::clear_all()
{
    // Only the manager's share goes: a panel card's click handler holds its own pointer to its
    // record.
    _notifications.clear();
}
