// The comparison of version numbers (the update check compares the offered version with ours): the
// input's first three lines as versions. The order must be one: reflexive, antisymmetric, transitive.
#include "data/version.h"

#include <QStringList>

#include <cstdint>
#include <cstdlib>

namespace {

int signo(int n)
{
    return (n > 0) - (n < 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    QStringList v = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)).split(u'\n');
    while (v.size() < 3)
        v.append(QString());
    const QString &a = v[0], &b = v[1], &c = v[2];
    if (version::compare(a, a) != 0 || signo(version::compare(a, b)) != -signo(version::compare(b, a)))
        std::abort();
    if (version::compare(a, b) <= 0 && version::compare(b, c) <= 0 && version::compare(a, c) > 0)
        std::abort();
    return 0;
}
