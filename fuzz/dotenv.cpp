// The ".env" reader: bytes of a file decoded as UTF-8, then read into settings. The process
// environment is never changed here.
#include "data/dotenv.h"

#include <QSet>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    try {
        const QList<dotenv::Entry> entries = dotenv::parse(dotenv::decodeUtf8(bytes, QStringLiteral(".env")));
        QSet<QString> names;
        for (const dotenv::Entry& e : entries) {
            // A name is never empty and holds no blank; each name comes once.
            if (e.name.isEmpty() || e.name.contains(u' ') || e.name.contains(u'\t') || names.contains(e.name))
                std::abort();
            names.insert(e.name);
        }
    } catch (const dotenv::Error&) {
    }
    return 0;
}
