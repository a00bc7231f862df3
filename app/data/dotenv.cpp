/*
 * Turns the text of a settings file into process environment variables. Loading runs in one
 * direction: the bytes are decoded, parsed line by line into entries, and only then applied, so a
 * decoding error leaves the environment untouched. While parsing, each finished value joins a
 * table of earlier settings that later references can read, which makes line order matter. The
 * environment wins twice: when a reference is resolved and when entries are applied.
 */
#include "data/dotenv.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringDecoder>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace dotenv {

namespace {

using Known = QHash<QString, QString>;

QString lookup(const QString& name, const Known& earlier)
{
    const QByteArray key = name.toUtf8();
    // A variable set to an empty text still counts as set, so it hides an earlier setting of the
    // same name.
    if (qEnvironmentVariableIsSet(key.constData()))
        return qEnvironmentVariable(key.constData());
    return earlier.value(name);
}

/// Expands ${NAME} and ${NAME:-default}; anything else, a lone "$" included, stays as written.
QString expand(const QString& value, const Known& earlier)
{
    QString out;
    qsizetype i = 0;
    while (i < value.size()) {
        // Without a closing brace the "$" is copied like any other character, so "${A" stays as
        // written.
        const qsizetype close = value.mid(i, 2) == u"${"_s ? value.indexOf(u'}', i + 2) : -1;
        if (close < 0) {
            out += value.at(i++);
            continue;
        }
        const QString reference = value.mid(i + 2, close - i - 2);
        const qsizetype dflt = reference.indexOf(u":-"_s);
        const QString name = dflt < 0 ? reference : reference.left(dflt);
        QString found = lookup(name, earlier);
        // An empty value takes the default just as a missing one does: with A unset or empty,
        // "${A:-80}" gives "80". Inserted text is not scanned again.
        if (found.isEmpty() && dflt >= 0)
            found = reference.mid(dflt + 2);
        out += found;
        i = close + 1;
    }
    return out;
}

QString unescapeDoubleQuoted(const QString& body)
{
    QString out;
    for (qsizetype i = 0; i < body.size(); ++i) {
        const QChar c = body.at(i);
        // A backslash at the very end has nothing to escape and is kept.
        if (c != u'\\' || i + 1 == body.size()) {
            out += c;
            continue;
        }
        const QChar next = body.at(++i);
        if (next == u'n')
            out += u'\n';
        else if (next == u't')
            out += u'\t';
        else if (next == u'"' || next == u'\\')
            out += next;
        else
            out += u'\\' + QString(next);
    }
    return out;
}

/// The value part of a line (after "="), unquoted and expanded.
QString readValue(const QString& raw, const Known& earlier)
{
    const QString text = raw.trimmed();
    if (text.size() >= 2 && text.startsWith(u'\'')) {
        const qsizetype end = text.indexOf(u'\'', 1);
        // Text after the closing quote is dropped; without a closing quote the value is read as
        // unquoted.
        if (end > 0)
            return text.mid(1, end - 1);
    }
    if (text.size() >= 2 && text.startsWith(u'"')) {
        qsizetype end = 1;
        // Stepping over the character after a backslash keeps an escaped quote from ending the
        // value.
        while (end < text.size() && text.at(end) != u'"')
            end += text.at(end) == u'\\' ? 2 : 1;
        if (end < text.size())
            return expand(unescapeDoubleQuoted(text.mid(1, end - 1)), earlier);
    }
    const qsizetype comment = text.indexOf(u" #"_s);
    return expand((comment < 0 ? text : text.left(comment)).trimmed(), earlier);
}

} // namespace

QList<Entry> parse(const QString& text)
{
    QList<Entry> entries;
    Known earlier;
    for (QString line : text.split(u'\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u"export "_s))
            line = line.mid(7);
        const qsizetype eq = line.indexOf(u'=');
        // Covers both a missing "=" (-1) and an empty name (0).
        if (eq <= 0)
            continue;
        const QString name = line.left(eq).trimmed();
        if (name.isEmpty() || name.contains(u' ') || name.contains(u'\t'))
            continue;
        const QString value = readValue(line.mid(eq + 1), earlier);
        earlier.insert(name, value);
        // A repeated name moves to the place of its last appearance.
        entries.erase(std::remove_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.name == name; }),
                      entries.end());
        entries.append({name, value});
    }
    return entries;
}

void apply(const QList<Entry>& entries)
{
    for (const Entry& entry : entries) {
        const QByteArray name = entry.name.toUtf8();
        // With two files loaded in turn, the first to set a name wins.
        if (!qEnvironmentVariableIsSet(name.constData()))
            qputenv(name.constData(), entry.value.toUtf8());
    }
}

QString decodeUtf8(const QByteArray& bytes, const QString& origin)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(bytes);
    // The error state is known only after the conversion to QString above has run.
    if (decoder.hasError())
        throw Error((origin + u" no es texto UTF-8 válido"_s).toStdString());
    return text;
}

bool loadFile(const QString& path)
{
    if (!QFileInfo(path).isFile())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error((u"No se pudo leer "_s + path + u": "_s + file.errorString()).toStdString());
    apply(parse(decodeUtf8(file.readAll(), path)));
    return true;
}

} // namespace dotenv
