// Test main of the areas that need no display: per-test working folders only.
#include "testkit/workdir.h"

#include <gtest/gtest.h>

#include <clocale>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    std::setlocale(LC_ALL, "C");
    testkit::installWorkdirListener(false);
    return RUN_ALL_TESTS();
}
