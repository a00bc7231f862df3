/*
 * Exercises the notification list without any window: adding, dismissing, reading and clearing.
 * Records are handed out as shared pointers, so a test can keep one and watch its flags change
 * after the manager has stopped listing it. Two flags carry the state: clicked takes a record off
 * the list, read takes it out of the unread count, and neither implies the other.
 */
#include "notifications/notificationmanager.h"

#include <QDateTime>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

QStringList titles(const QList<NotificationManager::Ptr>& records)
{
    QStringList out;
    for (const auto& record : records)
        out << record->title;
    return out;
}

TEST(NotificationManager, NewRecordIsUnreadInfoWithoutFilterStampedNow)
{
    NotificationManager manager;
    // Taken before adding, so that this and the clock read at the end enclose the record's time;
    // equal times are accepted.
    const auto before = QDateTime::currentDateTime();
    manager.add_notification(u"Aviso"_s, u"Texto"_s);
    const auto records = manager.get_all_notifications();
    ASSERT_EQ(records.size(), 1);
    const auto& record = *records.front();
    EXPECT_EQ(record.title, u"Aviso"_s);
    EXPECT_EQ(record.message, u"Texto"_s);
    EXPECT_EQ(record.type, u"info"_s);
    EXPECT_FALSE(record.filter.has_value());
    EXPECT_FALSE(record.read);
    EXPECT_FALSE(record.clicked);
    EXPECT_LE(before, record.timestamp);
    EXPECT_LE(record.timestamp, QDateTime::currentDateTime());
    EXPECT_EQ(record.timestamp.timeSpec(), Qt::LocalTime);
    EXPECT_EQ(manager.get_unread_count(), 1);
}

TEST(NotificationManager, ClickedAndReadAreIndependentFlags)
{
    NotificationManager manager;
    manager.add_notification(u"A"_s, u"m"_s, u"warning"_s, u"sin_stock"_s);
    manager.add_notification(u"B"_s, u"m"_s);
    manager.add_notification(u"C"_s, u"m"_s);
    const auto records = manager.get_all_notifications();

    // Dismissing hides the record but does not count it as read.
    manager.mark_as_read(records[1]);
    // Despite its name, mark_as_read sets clicked and leaves read alone, so the unread count stays
    // at 3 while the list shrinks to 2.
    EXPECT_TRUE(records[1]->clicked);
    EXPECT_FALSE(records[1]->read);
    EXPECT_EQ(titles(manager.get_all_notifications()), (QStringList{u"A"_s, u"C"_s}));
    EXPECT_EQ(manager.get_unread_count(), 3);

    // Reading all marks the dismissed one too, and lists everything not dismissed, in order.
    manager.mark_all_as_read();
    EXPECT_EQ(manager.get_unread_count(), 0);
    EXPECT_TRUE(records[1]->read);
    EXPECT_EQ(titles(manager.get_all_notifications()), (QStringList{u"A"_s, u"C"_s}));
    EXPECT_EQ(records[0]->filter, u"sin_stock"_s);
    EXPECT_EQ(records[0]->type, u"warning"_s);

    manager.mark_as_read(nullptr); // ignored
    EXPECT_EQ(manager.get_all_notifications().size(), 2);
}

TEST(NotificationManager, EqualRecordsAreStillTwoNotifications)
{
    NotificationManager manager;
    manager.add_notification(u"Igual"_s, u"igual"_s);
    manager.add_notification(u"Igual"_s, u"igual"_s);
    auto records = manager.get_all_notifications();
    ASSERT_EQ(records.size(), 2);
    manager.mark_as_read(records[0]);
    const auto left = manager.get_all_notifications();
    ASSERT_EQ(left.size(), 1);
    // This compares pointers, not contents: with equal texts, only identity can tell which of the
    // two was dismissed.
    EXPECT_EQ(left.front(), records[1]);
    EXPECT_FALSE(records[1]->clicked);
}

TEST(NotificationManager, ClearAllEmptiesTheListButHeldRecordsStayValid)
{
    NotificationManager manager;
    manager.clear_all(); // nothing to clear
    EXPECT_TRUE(manager.get_all_notifications().isEmpty());

    manager.add_notification(u"A"_s, u"m"_s);
    const auto held = manager.get_all_notifications();
    manager.clear_all();
    EXPECT_TRUE(manager.get_all_notifications().isEmpty());
    EXPECT_EQ(manager.get_unread_count(), 0);
    // The manager no longer lists this record, but the pointer held here keeps it alive, so
    // marking it must still work.
    manager.mark_as_read(held.front()); // a record a card still holds
    EXPECT_TRUE(held.front()->clicked);
    EXPECT_EQ(held.front()->title, u"A"_s);
}

} // namespace
