#pragma once

#include <QList>
#include <QString>

#include <stdexcept>

/// The reader of ".env" files: settings in the environment-file format, one per line, loaded into
/// the process environment without ever replacing a variable that is already set.
///
/// Syntax: NAME=value, with blanks around the name and the value ignored and an optional "export "
/// prefix. Blank lines, lines starting with "#" and lines without "=" are skipped. A value in single
/// quotes is taken literally; a value in double quotes understands the escapes \n, \t, \" and \\; an
/// unquoted value ends before " #" (a trailing comment). References ${NAME} and ${NAME:-default} in
/// unquoted and double-quoted values are expanded: from the process environment first, then from the
/// settings read earlier in the same text, else the default (or nothing).
namespace dotenv {

struct Entry
{
    QString name;
    QString value;
};

/// A ".env" file that exists but cannot be read or is not UTF-8 text.
class Error : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

/// The settings of @p text, in order (a repeated name keeps its last value).
QList<Entry> parse(const QString& text);

/// Sets every entry whose name the process environment does not hold yet.
void apply(const QList<Entry>& entries);

/// Decodes @p bytes as UTF-8 text.
/// @throw Error naming @p origin when they are not valid UTF-8.
QString decodeUtf8(const QByteArray& bytes, const QString& origin);

/// Reads the file @p path as UTF-8 and applies its settings. A missing file is no error.
/// @return true when a file was read.
/// @throw Error when the file exists but cannot be read or is not UTF-8.
bool loadFile(const QString& path);

} // namespace dotenv
