/*
 * Runs DesktopRoot on the test container and checks what it sets up around itself: the
 * testable-widget settings, the application style and palette, and the routes a person is taken
 * through. Two tests register a fake host's answer for a known computer before making the root, so
 * a device query during start-up already finds it. Progress is read from the container's
 * NavigationService, and since the root changes routes as events run, a test waits for one route
 * before it takes the next step. Signing in before or after the root is shown decides which way
 * the splash leads.
 */
#include "app/root/desktop_root.h"
#include "app/main/globals_provider.h"
#include "app/main/guide_data_holder.h"
#include "app/main/navigation_service.h"
#include "app/routing/navigator.h"
#include "app/services/app_shared_preferences.h"
#include "app/services/global_data_holder.h"
#include "app/widget/testable/automation_registry.h"
#include "app/widget/testable/testable_wrapper.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_style.h"
#include "platform/auth/auth_client.h"
#include "platform/auth/auth_store.h"
#include "platform/backend/embedded_backend.h"
#include "platform/channel/channel_hub.h"
#include "platform/embedding/app_embedding.h"
#include "tests/app/bridge/fake_host_channels.h"
#include "tests/support/known_computer.h"
#include "tests/support/screen_test.h"
#include "tests/support/test_support.h"

#include <QApplication>
#include <QLabel>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// Declared by hand, so it must be kept in step with the definition: C linkage leaves the parameter
// types out of the symbol, and a changed signature would still link.
extern "C" bool kestrova_app_start(const platform::AppEmbedding* embedding);

namespace {

using testing_support::ScreenTest;

class DesktopRootTest : public ScreenTest {};

// The preference is stored before the root is made, because the settings are checked straight
// after show() with no wait in between.
TEST_F(DesktopRootTest, ElementIdsJoinTheAutomationRegistryWhenItIsSwitchedOn) {
    ASSERT_TRUE(testing_support::run(container().appSharedPreferences().setAutomation(true)));
    show(new DesktopRoot(container()));
    EXPECT_EQ(TestableWrapper::settings().build, TestableWrapper::Build::development);
    EXPECT_TRUE(TestableWrapper::settings().automationEnabled);
    QLabel label(u"x"_s);
    TestableWrapper::wrapTestable(&label, u"tid_probe"_s);
    // Comparing the pointer shows that the id leads to the very widget that was wrapped, not just
    // that the id is known.
    EXPECT_EQ(AutomationRegistry::find(u"tid_probe"_s), &label);
}

// Needs no fixture, as everything the start function gets comes through the embedding. The
// embedding holds plain pointers to the window and the hub, so it is declared after them. Locals
// go in reverse order: the window is destroyed before the hub and the backend, and the data
// directory is removed last.
TEST(DesktopRootStart, InstallsTheKitStyleAndTheThemePalette) {
    QTemporaryDir data;
    platform::EmbeddedBackend backend(data.path());
    ASSERT_TRUE(backend.open());
    platform::ChannelHub hub;
    QWidget window;
    platform::AppEmbedding embedding{&window, &hub, backend.clients(), data.path(), u"desktop"_s, {}};
    ASSERT_TRUE(kestrova_app_start(&embedding));
    // qobject_cast gives null for a style of another class, so this fails if Qt's default style is
    // still installed.
    EXPECT_TRUE(qobject_cast<KitStyle*>(QApplication::style()));
    EXPECT_EQ(QApplication::palette().color(QPalette::Highlight), KitColors::kPrimary);
}

TEST_F(DesktopRootTest, StartsOnTheSplashAndDrivesTheSignOuts) {
    bridge_testing::FakeHostChannels host(container());
    host.methods.answer(u"fetchDeviceInfo"_s,
                        platform::MethodReply::success(testing_support::knownComputerHostInfo(u"mac"_s)));
    auto* root = show(new DesktopRoot(container()));
    NavigationService& navigation = container().navigationService();
    EXPECT_EQ(navigation.context(), root->navigator());
    // Nobody is signed in: once the texts are loaded, the sign-in page.
    ASSERT_TRUE(waitUntil([&] { return navigation.getCurrentRoute() == u"/auth"; }));

    // A member of the family that knows this computer signs in.
    ASSERT_TRUE(testing_support::signInOnKnownComputer(backend()));
    // These three values decide where the post-login check leads: with user, avatar and profile
    // chosen it goes on to /main, while the last test leaves them unset and ends on
    // /desktop_select_user.
    GlobalDataHolder& holder = container().globalDataHolder();
    holder.userId.add(u"u1"_s);
    holder.avatarId.add(u"kid"_s);
    holder.profileId.add(u"school"_s);
    navigation.replaceTo(u"/desktop_post_login"_s);
    ASSERT_TRUE(waitUntil([&] { return navigation.getCurrentRoute() == u"/main"; }));
    // The main page starts tracking on this computer (stored before the sign-out stops it).
    ASSERT_TRUE(waitUntil([&] { return testing_support::knownComputerSessionStarts() == 1; }));
    // Moves on from /main, so that the sign-out starts from a further page and has something to
    // clear from the navigator.
    navigation.navigateToDevices(platform::Value(platform::ValueMap{{u"scrollToBottom"_s, platform::Value(true)}}));
    grab(*root, u"desktop_root_devices"_s);

    // The sign-out's steps reach this root's navigator and the coach marks.
    GuideDataHolder& guide = container().guideDataHolder();
    // Makes the first guide of the first sequence the current one; without a value here, the check
    // that the sign-out clears it would pass on its own.
    guide.current.add(guide.sequences().front().front());
    testing_support::run(holder.signOut());
    EXPECT_FALSE(guide.current.currentValue());
    // One page is left on the navigator and, by the next check, it isn't the main page, so nothing
    // of the signed-in session remains to go back to.
    EXPECT_EQ(root->navigator()->depth(), 1);
    EXPECT_NE(navigation.getCurrentRoute(), u"/main"_s);

    // The navigation service lives in the container and outlasts the window, so it has to let go
    // of the root's navigator here or it would keep a dangling pointer.
    closeWindow();
    EXPECT_FALSE(navigation.context());
}

TEST_F(DesktopRootTest, ASignedInPersonWithoutAChosenChildIsAskedWhoUsesTheComputer) {
    // A member of the family that knows this computer: the automatic login lets her in.
    bridge_testing::FakeHostChannels host(container());
    host.methods.answer(u"fetchDeviceInfo"_s,
                        platform::MethodReply::success(testing_support::knownComputerHostInfo(u"mac"_s)));
    // Signing in before the root exists is what sets this test apart from the previous one, where
    // the splash found nobody and led to /auth.
    ASSERT_TRUE(testing_support::signInOnKnownComputer(backend()));
    show(new DesktopRoot(container()));
    NavigationService& navigation = container().navigationService();
    // The splash page, then the post-login check, which finds no user, avatar or mode.
    ASSERT_TRUE(waitUntil([&] { return navigation.getCurrentRoute() == u"/desktop_select_user"; }))
        << navigation.getCurrentRoute().value_or(QString()).toStdString();
}

}  // namespace
