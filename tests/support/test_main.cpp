#include <QApplication>

#include <gtest/gtest.h>

// Every test runs with a QApplication on the offscreen platform, so widgets, timers
// and queued calls behave as in the program.
int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
