#include "host/main_window.h"
#include "host/native_methods_handler.h"
#include "host/quit/quit_gate.h"
#include "platform/embedding/channel_names.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

using namespace platform;
using namespace Qt::StringLiterals;

namespace {

TEST(MainWindow, HasTheMinimumSizeAndNoMinimiseButton) {
    MainWindow window;
    EXPECT_EQ(window.minimumSize(), QSize(1260, 840));
    EXPECT_FALSE(window.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
}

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
