/*
 * Exercises the real MainWindow: its minimum size, how that shrinks to fit a screen, what a close
 * request does, and switching the minimise button on a shown window. The fitting arithmetic is
 * tested as a pure function over a table of screens, then once on a live window. The close test
 * wires hub, handler and gate together and listens as the App would.
 */
#include "host/main_window.h"
#include "host/native_methods_handler.h"
#include "host/quit/quit_gate.h"
#include "platform/embedding/channel_names.h"
#include "tests/support/test_support.h"

#include <QScreen>

#include <gtest/gtest.h>

using namespace platform;
using namespace Qt::StringLiterals;

namespace {

TEST(MainWindow, HasTheMinimumSizeAndNoMinimiseButton) {
    MainWindow window;
    EXPECT_EQ(window.minimumSize(), QSize(1260, 840));
    EXPECT_FALSE(window.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
}

// The least size on common screens: the frame the window manager adds counts too.
struct MainWindowFitCase {
    const char* name;
    QRect available;
    QMargins frame;
    QSize minimum;
};

class MainWindowFitTest : public testing::TestWithParam<MainWindowFitCase> {};

// The frame's margins come off the free area first, and the result is capped at 1260x840.
// Laptop1366 has 768 - 24 - 1 = 743 left for the height; Narrow has 1024 - 2 - 2 = 1020 for the
// width.
TEST_P(MainWindowFitTest, TheMinimumFitsTheScreensFreeArea) {
    EXPECT_EQ(MainWindow::minimumSizeFor(GetParam().available, GetParam().frame), GetParam().minimum);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, MainWindowFitTest,
    testing::Values(MainWindowFitCase{"FullHd", QRect(0, 0, 1920, 1080), QMargins(1, 24, 1, 1), QSize(1260, 840)},
                    MainWindowFitCase{"Laptop1366", QRect(0, 0, 1366, 768), QMargins(1, 24, 1, 1), QSize(1260, 743)},
                    MainWindowFitCase{"Laptop1280WithPanel", QRect(0, 28, 1280, 772), QMargins(1, 24, 1, 1),
                                      QSize(1260, 747)},
                    MainWindowFitCase{"Hd720", QRect(0, 0, 1280, 720), QMargins(), QSize(1260, 720)},
                    MainWindowFitCase{"Narrow", QRect(1920, 0, 1024, 768), QMargins(2, 2, 2, 2), QSize(1020, 764)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MainWindow, AShownWindowLiesWhollyOnItsScreen) {
    MainWindow window;
    window.setGeometry(QRect(100, 100, 1260, 840));
    window.show();
    testing_support::drainEvents();
    const QRect available = window.screen()->availableGeometry();
    // On a taller screen the full minimum would fit and the checks below would pass without any
    // shrinking.
    ASSERT_LT(available.height(), MainWindow::kMinimumHeight) << "the test needs a screen smaller than the minimum";
    EXPECT_TRUE(available.contains(window.frameGeometry()));
    EXPECT_LE(window.minimumHeight(), available.height());
}

// Two closes must give two events and leave the window visible: ending the program is left to the
// App's answer.
TEST(MainWindow, CloseIsReportedToTheAppOncePerClickAndNotObeyed) {
    ChannelHub hub;
    MainWindow window;
    QuitGate gate([] {});
    NativeMethodsHandler handler(hub, window, gate);
    EventChannel app(hub, channels::eventStream(), ChannelSide::App);
    std::vector<Value> events;
    Subscription subscription = app.listen([&](const Value& event) { events.push_back(event); });

    window.show();
    window.close();
    window.close();
    testing_support::drainEvents();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(events, (std::vector<Value>{u"closeWindowClick"_s, u"closeWindowClick"_s}));
}

// Changing window flags in Qt hides a shown widget, so the window has to show itself again after
// each change.
TEST(MainWindow, ChangingTheMinimiseButtonKeepsAShownWindowShown) {
    MainWindow window;
    window.show();
    window.setMinimizeButtonEnabled(true);
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_TRUE(window.isVisible());
    window.setMinimizeButtonEnabled(false);
    EXPECT_FALSE(window.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_TRUE(window.isVisible());
}

}  // namespace
