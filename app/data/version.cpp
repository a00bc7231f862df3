/*
 * Orders version strings by splitting them at the dots and letting the first pair of parts that
 * differs decide, the number first and then any text behind it. The program's own version is a
 * literal beside it.
 */
#include "data/version.h"

#include <QStringList>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace version {

namespace {

struct Part
{
    qulonglong number = 0;
    QString rest;
};

Part parsePart(const QString& text)
{
    qsizetype digits = 0;
    // isDigit() also accepts digits of other scripts; the 128 bound leaves those in rest.
    while (digits < text.size() && text.at(digits).isDigit() && text.at(digits).unicode() < 128)
        ++digits;
    Part part;
    // Without leading digits the conversion gives 0, so "beta" becomes 0 with rest "beta".
    part.number = text.left(digits).toULongLong();
    part.rest = text.mid(digits);
    return part;
}

} // namespace

QString actual()
{
    return u"1.1.10"_s;
}

int compare(const QString& a, const QString& b)
{
    const QStringList left = a.trimmed().split(u'.');
    const QStringList right = b.trimmed().split(u'.');
    const qsizetype count = std::max(left.size(), right.size());
    for (qsizetype i = 0; i < count; ++i) {
        const Part x = parsePart(i < left.size() ? left.at(i) : QString());
        const Part y = parsePart(i < right.size() ? right.at(i) : QString());
        if (x.number != y.number)
            return x.number < y.number ? -1 : 1;
        if (x.rest == y.rest)
            continue;
        // "1.0.0-beta" comes before "1.0.0": a part with text after its number is a pre-release.
        if (x.rest.isEmpty() || y.rest.isEmpty())
            return x.rest.isEmpty() ? 1 : -1;
        return QString::compare(x.rest, y.rest) < 0 ? -1 : 1;
    }
    return 0;
}

} // namespace version
