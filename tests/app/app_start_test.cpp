#include "app/main.h"
#include "app/main/globals_provider.h"
#include "app/utils/process_state.h"
#include "app/utils/secure_platform.h"
#include "platform/backend/embedded_backend.h"
#include "platform/channel/channel_hub.h"
#include "platform/embedding/channel_names.h"
#include "tests/support/test_support.h"

#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

using namespace platform;
using namespace Qt::StringLiterals;

namespace {

TEST(AppStart, ShowsItsRootAndLeavesTheQuitToTheDesktopRoot) {
    QTemporaryDir data;
    platform::EmbeddedBackend backend(data.path());
    ASSERT_TRUE(backend.open());
    ChannelHub hub;
    ProcessState& before = ProcessState::current();
    QWidget window;
    AppEmbedding embedding{&window, &hub, backend.clients(), data.path(), u"desktop"_s, {}};
    ASSERT_TRUE(startKestrovaApp(&embedding));
    auto* root = window.findChild<QWidget*>(u"tid_app_root"_s);
    ASSERT_NE(root, nullptr);
    // The service container wraps the root, and the App's process state lives as long
    // as the container: what the start set goes with the window.
    GlobalsProvider& container = GlobalsProvider::of(root);
    EXPECT_EQ(container.parentWidget(), &window);
    EXPECT_NE(&ProcessState::current(), &before);

    MethodChannel host(hub, channels::methodChannel(), ChannelSide::Host);
    EventChannel hostEvents(hub, channels::eventStream(), ChannelSide::Host);
    QStringList calls;
    host.setMethodCallHandler([&](const MethodCall& call, MethodResult result) {
        calls.append(call.method);
        result.success();
    });
    // Without the desktop root nobody may let a child's App go: the close is not a quit.
    hostEvents.send(u"closeWindowClick"_s);
    testing_support::drainEvents();
    EXPECT_FALSE(calls.contains(u"quit"_s));
}

TEST(AppStart, TheAppsStateEndsWithItsWindow) {
    QTemporaryDir data;
    ChannelHub hub;
    ProcessState& before = ProcessState::current();
    {
        QWidget window;
        AppEmbedding embedding{&window, &hub, {}, data.path(), u"web"_s, {}};
        ASSERT_TRUE(startKestrovaApp(&embedding));
        EXPECT_TRUE(SecurePlatform::isWeb());
    }
    EXPECT_EQ(&ProcessState::current(), &before);
    EXPECT_FALSE(SecurePlatform::isWeb());
}

TEST(AppStart, RefusesAnIncompleteEmbedding) {
    AppEmbedding embedding;
    EXPECT_FALSE(startKestrovaApp(&embedding));
    EXPECT_FALSE(startKestrovaApp(nullptr));
}

}  // namespace
