// Test main of the GUI areas: a QApplication on the offscreen platform, per-test working folders
// and the scripted prompter.
#include "testkit/workdir.h"
#include "testkit_qt/scripted.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <clocale>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    testkit::installWorkdirListener(true);
    testkit::installQtHooks();
    QApplication app(argc, argv);
    // Numbers are written and read with "." whatever the machine's locale says.
    std::setlocale(LC_NUMERIC, "C");
    return RUN_ALL_TESTS();
}
