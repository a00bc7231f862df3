// The package's private temporary folder (QR images, the trace of a failed invoice PDF): used only
// when it is a real folder of the user's own.
#include "korvent/utils/errores.h"
#include "korvent/utils/temporal.h"

#include "testkit/workdir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

TEST(CarpetaTemporal, OnlyARealFolderOfTheUsersOwnIsUsed)
{
    ::setenv("TMPDIR", testkit::testRoot().c_str(), 1);
    const fs::path carpeta = testkit::testRoot() / ("korvent-" + std::to_string(::getuid()));
    const fs::path otra = testkit::testRoot() / "otra";
    fs::create_directory(otra);

    // Made when missing, for the user alone.
    EXPECT_EQ(korvent::temporal::carpeta(), carpeta.string());
    EXPECT_EQ(fs::status(carpeta).permissions() & fs::perms::all, fs::perms::owner_all);
    fs::remove(carpeta);

    struct Caso
    {
        const char* nombre;
        std::function<bool()> plantar; ///< false when this user cannot set the case up
    } casos[] = {
        {"another user's folder",
         [&] {
             fs::create_directory(carpeta);
             // Only root can give a folder away: the suite's usual user.
             return ::geteuid() == 0 && ::chown(carpeta.c_str(), 65534, 65534) == 0;
         }},
        {"a link to a folder of the user's own",
         [&] {
             fs::create_directory_symlink(otra, carpeta);
             return true;
         }},
        {"a file",
         [&] {
             testkit::writeFile(carpeta, "");
             return true;
         }},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        if (!c.plantar()) {
            fs::remove(carpeta);
            continue;
        }
        EXPECT_THROW(korvent::temporal::carpeta(), korvent::OSError);
        EXPECT_THROW(korvent::temporal::crear("qr_afip_", ".png"), korvent::OSError);
        EXPECT_THROW(korvent::temporal::escribir("traceback.txt", "secreto"), korvent::OSError);
        EXPECT_TRUE(fs::is_empty(otra)) << "nothing is written where the link points";
        if (fs::is_directory(carpeta) && !fs::is_symlink(carpeta)) {
            EXPECT_TRUE(fs::is_empty(carpeta));
        }
        fs::remove(carpeta);
    }
    ::unsetenv("TMPDIR");
}

} // namespace
