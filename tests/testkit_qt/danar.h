#pragma once

// Damage done to a database file as a failing disk does it, for the tests of what the program does
// about it.

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <QByteArray>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <string>

namespace testkit {

/// Damages the database file @p path (closed, in no write-ahead-log use) as a failing disk would:
/// the cell pointers of the first page of @p tabla are overwritten. The file still opens; reading
/// that table, or PRAGMA integrity_check, finds the damage.
inline void danarTabla(const QString& path, const std::string& tabla)
{
    qint64 root = 0;
    qint64 pageSize = 0;
    {
        SQLite::Database con(path.toStdString(), SQLite::OPEN_READONLY);
        SQLite::Statement st(con, "SELECT rootpage FROM sqlite_master WHERE name = ?");
        st.bind(1, tabla);
        ASSERT_TRUE(st.executeStep()) << tabla;
        root = st.getColumn(0).getInt64();
        pageSize = con.execAndGet("PRAGMA page_size").getInt64();
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.seek((root - 1) * pageSize + 8)); // the cell pointers of a leaf page
    file.write(QByteArray(16, '\xff'));
}

} // namespace testkit
