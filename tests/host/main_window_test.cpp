#include "host/main_window.h"
#include "host/native_methods_handler.h"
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

TEST(MainWindow, CloseIsReportedToTheAppAsAnEvent) {
    ChannelHub hub;
    MainWindow window;
    NativeMethodsHandler handler(hub, window);
    EventChannel app(hub, channels::eventStream(), ChannelSide::App);
    std::vector<Value> events;
    Subscription subscription = app.listen([&](const Value& event) { events.push_back(event); });

    window.show();
    window.close();
    testing_support::drainEvents();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(events, std::vector<Value>{u"closeWindowClick"_s});
}

TEST(NativeMethodsHandler, AnswersUnknownMethodsNotImplemented) {
    ChannelHub hub;
    MainWindow window;
    NativeMethodsHandler handler(hub, window);
    MethodChannel app(hub, channels::methodChannel(), ChannelSide::App);
    EXPECT_TRUE(testing_support::run(app.invokeMethod(u"noSuchMethod"_s)).isNotImplemented());
    auto sudo = testing_support::run(app.invokeMethod(u"checkSudo"_s));
    EXPECT_EQ(sudo.value, Value(false));
}

}  // namespace
