// The child-process helper behind the external signer: argument lists, large streams both ways
// (no deadlock), the error output and the exit status.
#include "korvent/utils/errores.h"
#include "korvent/utils/proceso.h"

#include <gtest/gtest.h>

namespace {

using korvent::proceso::ejecutar;

TEST(Proceso, FlujosGrandesYEstado)
{
    // 4 MiB through cat: far beyond a pipe's buffer on either side.
    std::string grande(4 << 20, 'x');
    grande[12345] = '\n';
    const auto eco = ejecutar("/bin/cat", {}, grande);
    EXPECT_EQ(eco.estado, 0);
    EXPECT_EQ(eco.salida, grande);

    // Arguments reach the program as they are: no shell reads them.
    const auto sh = ejecutar("/bin/sh", {"-c", "printf '%s' \"$1\" >&2; exit 3", "sh", "a b; $(rm -rf /) 'c'"});
    EXPECT_EQ(sh.estado, 3);
    EXPECT_EQ(sh.errores, "a b; $(rm -rf /) 'c'");
    EXPECT_EQ(sh.salida, "");

    // A child that never reads its input still finishes, and so does the helper.
    EXPECT_EQ(ejecutar("/bin/true", {}, grande).estado, 0);
}

TEST(Proceso, RutasRechazadas)
{
    EXPECT_THROW(ejecutar("cat", {}), korvent::ValueError);
    try {
        ejecutar("/no/existe/programa", {});
        FAIL() << "debía fallar";
    } catch (const korvent::OSError& e) {
        EXPECT_EQ(e.errnum(), ENOENT);
    }
}

} // namespace
