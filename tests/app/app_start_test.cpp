#include "app/main.h"
#include "platform/embedding/channel_names.h"
#include "tests/support/test_support.h"

#include <QLabel>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

using namespace platform;
using namespace Qt::StringLiterals;

extern "C" bool kestrova_app_start(const platform::AppEmbedding* embedding);

namespace {

TEST(AppStart, ShowsItsRootAndAsksTheHostToQuitOnClose) {
    QTemporaryDir data;
    ChannelHub hub;
    QWidget window;
    AppEmbedding embedding{&window, &hub, {}, data.path(), u"desktop"_s, {}};
    ASSERT_TRUE(kestrova_app_start(&embedding));
    EXPECT_NE(window.findChild<QLabel*>(u"tid_app_root"_s), nullptr);

    MethodChannel host(hub, channels::methodChannel(), ChannelSide::Host);
    EventChannel hostEvents(hub, channels::eventStream(), ChannelSide::Host);
    QStringList calls;
    host.setMethodCallHandler([&](const MethodCall& call, MethodResult result) {
        calls.append(call.method);
        result.success();
    });
    hostEvents.send(u"closeWindowClick"_s);
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return !calls.isEmpty(); }));
    EXPECT_EQ(calls, QStringList{u"quit"_s});
}

TEST(AppStart, RefusesAnIncompleteEmbedding) {
    AppEmbedding embedding;
    EXPECT_FALSE(kestrova_app_start(&embedding));
    EXPECT_FALSE(kestrova_app_start(nullptr));
}

}  // namespace
