#pragma once

#include <filesystem>
#include <functional>
#include <string>

/// Every test runs in a temporary folder of its own: the working folder (with a copy of the
/// program's assets) and HOME, XDG_DATA_HOME, XDG_CONFIG_HOME and XDG_CACHE_HOME under it, so no
/// test touches the developer's files. The folder is removed after the test unless
/// BRANTEL_KEEP_TEST_DIRS is set.
namespace testkit {

/// The built program folder (the executables, "assets", "translations", "facturacion").
std::filesystem::path programDir();
/// The source tree (for fixtures kept under tests/).
std::filesystem::path sourceDir();

/// The running test's folders.
std::filesystem::path testRoot();
std::filesystem::path workDir();
std::filesystem::path homeDir();
std::filesystem::path dataHome();
std::filesystem::path configHome();

/// Installs the per-test folder listener. @p copyProgramFiles copies "assets", "translations" and "facturacion"
/// from the program folder into each test's working folder.
void installWorkdirListener(bool copyProgramFiles);

/// Runs @p hook after each test's folders are in place (before the test body).
void onEachTestStart(std::function<void()> hook);

std::string readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, const std::string& content);

} // namespace testkit
