#include "data/sqlite_util.h"

#include "data/conexion.h"
#include "data/plegado.h"

#include <QDateTime>
#include <QDir>

#include <sqlite3.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

using namespace Qt::StringLiterals;

namespace sqlite_util {

namespace {

constexpr int kBusyTimeoutMs = 5000;

std::string utf8(const QString& text)
{
    return text.toStdString();
}

void bindOne(SQLite::Statement& st, int index, const QVariant& value)
{
    if (value.isNull()) {
        st.bind(index);
        return;
    }
    switch (value.typeId()) {
    case QMetaType::Bool:
        st.bind(index, static_cast<int64_t>(value.toBool() ? 1 : 0));
        return;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        st.bind(index, static_cast<int64_t>(value.toLongLong()));
        return;
    case QMetaType::ULongLong:
    case QMetaType::ULong:
        st.bind(index, static_cast<int64_t>(value.toULongLong()));
        return;
    case QMetaType::Double:
    case QMetaType::Float:
        st.bind(index, value.toDouble());
        return;
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        st.bind(index, bytes.constData(), static_cast<int>(bytes.size()));
        return;
    }
    default:
        st.bind(index, utf8(value.toString()));
        return;
    }
}

QVariant columnValue(const SQLite::Column& column)
{
    switch (column.getType()) {
    case SQLITE_INTEGER:
        return QVariant::fromValue<qlonglong>(column.getInt64());
    case SQLITE_FLOAT:
        return column.getDouble();
    case SQLITE_TEXT:
        return QString::fromUtf8(column.getText(), column.getBytes());
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char*>(column.getBlob()), column.getBytes());
    default:
        return {};
    }
}

/// The folded UTF-8 of each character from U+00C0 to U+00FF (C3 80 to C3 BF), the accented letters
/// of Spanish text among them, as plegado::plegar gives it.
const std::array<QByteArray, 64>& latin1Plegado()
{
    static const std::array<QByteArray, 64> tabla = [] {
        std::array<QByteArray, 64> t;
        for (char16_t c = 0xC0; c <= 0xFF; ++c)
            t[c - 0xC0] = plegado::plegar(QStringView(&c, 1)).toUtf8();
        return t;
    }();
    return tabla;
}

/// plegar(text): @p text folded as plegado::plegar folds it, for searches that ignore case and
/// accents. ASCII letters may come back in either case, since LIKE ignores their case itself; a
/// text of ASCII characters only comes back as it is, without a copy through Qt.
void plegar(sqlite3_context* context, int /*argc*/, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) != SQLITE_TEXT) {
        sqlite3_result_value(context, argv[0]);
        return;
    }
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const int length = sqlite3_value_bytes(argv[0]);
    // Spanish text needs only the Latin-1 letters (two bytes, C3 xx), which a table folds; any
    // other character beyond ASCII sends the whole text through Qt.
    std::string folded;
    bool changed = false;
    for (int i = 0; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            if (changed)
                folded.push_back(text[i]);
            continue;
        }
        const auto next = i + 1 < length ? static_cast<unsigned char>(text[i + 1]) : 0;
        if (byte != 0xC3 || next < 0x80 || next > 0xBF) {
            const QByteArray full = plegado::plegar(QString::fromUtf8(text, length)).toUtf8();
            sqlite3_result_text(context, full.constData(), static_cast<int>(full.size()), SQLITE_TRANSIENT);
            return;
        }
        if (!changed) {
            folded.assign(text, static_cast<size_t>(i));
            changed = true;
        }
        const QByteArray& letra = latin1Plegado()[next - 0x80];
        folded.append(letra.constData(), static_cast<size_t>(letra.size()));
        ++i;
    }
    if (!changed)
        sqlite3_result_value(context, argv[0]);
    else
        sqlite3_result_text(context, folded.data(), static_cast<int>(folded.size()), SQLITE_TRANSIENT);
}

} // namespace

SQLite::Database open(const QString& path, int flags)
{
    try {
        SQLite::Database con(path.toStdString(), flags, kBusyTimeoutMs);
        sqlite3_create_function_v2(con.getHandle(), "plegar", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
                                   nullptr, plegar, nullptr, nullptr, nullptr);
        return con;
    } catch (const SQLite::Exception& e) {
        throw DatabaseError(std::string("No se pudo abrir la base de datos: ") + e.what());
    }
}

namespace {

/// One idle connection to the live database, kept for the life of the process.
///
/// Every operation opens and closes a connection of its own. When the last connection to a file in
/// write-ahead-log mode closes, SQLite folds the whole log into the file, costing two more flushes
/// to disk per operation; and a connection that finds no other one open rebuilds the log's index
/// from scratch. The keeper is never the last to close while the program runs, so the log is folded
/// in only when it grows (SQLite's automatic checkpoint), when the program closes its database, and
/// at exit. It holds no lock and no transaction between operations.
struct Keeper
{
    QString path;
    std::unique_ptr<SQLite::Database> con;
};

Keeper& keeper()
{
    // One per thread: a worker (the invoice run) opens its own connections, never this thread's.
    static thread_local Keeper k;
    return k;
}

void keepOpen(const QString& path)
{
    Keeper& k = keeper();
    try {
        if (!k.con || k.path != path) {
            k.con.reset();
            k.con = std::make_unique<SQLite::Database>(path.toStdString(), SQLite::OPEN_READWRITE, kBusyTimeoutMs);
            k.path = path;
        }
        // A read attaches the keeper to the log's shared index (once the file is in log mode).
        k.con->exec("SELECT 1 FROM sqlite_master LIMIT 1");
    } catch (const SQLite::Exception&) {
        // Only an economy: without the keeper every operation still works, at the cost of more
        // flushes. The operation itself reports any real trouble with the file.
        k.con.reset();
    }
}

} // namespace

void releaseKeeper()
{
    keeper().con.reset();
    keeper().path.clear();
}

SQLite::Database openLive()
{
    const QString folder = QDir::current().filePath(Database::db_ruta());
    if (!QDir().mkpath(folder))
        throw DatabaseError("No se pudo crear la carpeta " + QDir::toNativeSeparators(folder).toStdString());
    const QString path = Database::ruta_archivo();
    SQLite::Database con = open(path, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    keepOpen(path);
    return con;
}

SQLite::Statement prepare(SQLite::Database& con, const QString& sql, const QVariantList& params)
{
    SQLite::Statement st(con, utf8(sql));
    bindAll(st, params);
    return st;
}

int placeholders(SQLite::Statement& st)
{
    int count = 0;
    try {
        for (;;) {
            st.bind(count + 1);
            ++count;
        }
    } catch (const SQLite::Exception&) {
    }
    st.clearBindings();
    return count;
}

void bindCounted(SQLite::Statement& st, const QVariantList& params, int count)
{
    if (params.size() != count)
        throw SQLite::Exception("Incorrect number of bindings supplied: the statement has " + std::to_string(count)
                                + " placeholders and " + std::to_string(params.size()) + " values were given");
    int index = 0;
    for (const QVariant& value : params)
        bindOne(st, ++index, value);
}

void bindAll(SQLite::Statement& st, const QVariantList& params)
{
    int index = 0;
    for (const QVariant& value : params)
        bindOne(st, ++index, value);
    // SQLite leaves a placeholder without a value as NULL; a statement given fewer values than it
    // has placeholders is a mistake to report, not to run. Binding one more position tells: it is
    // refused (SQLITE_RANGE) exactly when every placeholder already has its value.
    bool morePlaceholders = true;
    try {
        st.bind(index + 1);
    } catch (const SQLite::Exception&) {
        morePlaceholders = false;
    }
    if (morePlaceholders)
        throw SQLite::Exception("Incorrect number of bindings supplied: the statement has more placeholders than the "
                                + std::to_string(index) + " values given");
}

Rows query(SQLite::Database& con, const QString& sql, const QVariantList& params)
{
    SQLite::Statement st = prepare(con, sql, params);
    return rowsOf(st);
}

Rows rowsOf(SQLite::Statement& st)
{
    Rows rows;
    const int columns = st.getColumnCount();
    while (st.executeStep()) {
        Row row;
        row.reserve(columns);
        for (int i = 0; i < columns; ++i)
            row.append(columnValue(st.getColumn(i)));
        rows.append(std::move(row));
    }
    return rows;
}

int run(SQLite::Database& con, const QString& sql, const QVariantList& params)
{
    SQLite::Statement st = prepare(con, sql, params);
    while (st.executeStep()) {
    }
    return con.getChanges();
}

QVariant scalar(SQLite::Database& con, const QString& sql, const QVariantList& params)
{
    SQLite::Statement st = prepare(con, sql, params);
    if (!st.executeStep() || st.getColumnCount() == 0)
        return {};
    return columnValue(st.getColumn(0));
}

bool tableExists(SQLite::Database& con, const QString& name)
{
    return !scalar(con, u"SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"_s, {name}).isNull();
}

QStringList columnNames(SQLite::Database& con, const QString& table)
{
    // PRAGMA table_info takes no bound table name; only the program's own names reach here.
    QStringList names;
    for (const Row& row : query(con, u"PRAGMA table_info("_s + table + u")"_s))
        names.append(row.value(1).toString());
    return names;
}

QString likePattern(const QString& text)
{
    return u"%"_s + plegado::plegar(text) + u"%"_s;
}

QString containsText(const QStringList& columns)
{
    QStringList terms;
    for (const QString& column : columns)
        terms << u"plegar("_s + column + u") LIKE ?1"_s;
    return u"("_s + terms.join(u" OR "_s) + u")"_s;
}

std::optional<QString> escribir(const std::function<void()>& write)
{
    QString failure;
    try {
        write();
        return std::nullopt;
    } catch (const SQLite::Exception& e) {
        failure = message(e);
    } catch (const Refused& e) {
        failure = message(e);
    }
    printLine(kQueryError + failure);
    return failure;
}

void printLine(const QString& line)
{
    const QByteArray bytes = line.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

QString message(const std::exception& error)
{
    return QString::fromUtf8(error.what());
}

QString nowText()
{
    return QDateTime::currentDateTime().toString(u"yyyy-MM-dd HH:mm:ss"_s);
}

std::optional<double> toNumber(const QVariant& value)
{
    if (value.isNull())
        return std::nullopt;
    bool ok = false;
    double number = 0.0;
    switch (value.typeId()) {
    case QMetaType::QString:
        number = value.toString().trimmed().toDouble(&ok);
        break;
    case QMetaType::Bool:
        return std::nullopt;
    default:
        number = value.toDouble(&ok);
        break;
    }
    if (!ok || !std::isfinite(number))
        return std::nullopt;
    return number;
}

} // namespace sqlite_util
