// Test main of the GUI areas: a QApplication on the offscreen platform, per-test working folders
// and the scripted prompter.
#include "testkit/workdir.h"
#include "testkit_qt/scripted.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <clocale>

// Qt leaks the pattern of a fallback font (a glyph such as the currency symbol 元, which the test
// machine's default font lacks) when its font cache lets go of the font; nothing of the program is
// involved. Fontconfig is built without frame pointers, so the report shows only its own frames.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

int main(int argc, char** argv)
{
    // Beside the platform's own 800×600 primary screen, two more the shop's laptops have: a window
    // moved onto one of them is measured against its size.
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" BRANTEL_SOURCE_DIR "/tests/testkit_qt/pantallas.json");
    ::testing::InitGoogleTest(&argc, argv);
    testkit::installWorkdirListener(true);
    testkit::installQtHooks();
    QApplication app(argc, argv);
    // Numbers are written and read with "." whatever the machine's locale says.
    std::setlocale(LC_NUMERIC, "C");
    return RUN_ALL_TESTS();
}
