/*
 * Drives the desktop navigation from the outside: a Navigator that builds pages through
 * DesktopRouter, and the NavigationService that moves it. Two kinds of state are checked together,
 * the navigator's stack of routes and the holder's pageRequest, which names the page inside the
 * main screen. A tab navigation changes only the request while the main screen is on top, and
 * otherwise replaces the stack with a new main screen. The sign-out test also runs a fake host, a
 * known computer and tracking, and waits for routes that are reached asynchronously.
 */
#include "app/main/app_sign_out_shell.h"
#include "app/main/globals_provider.h"
#include "app/main/guide_data_holder.h"
#include "app/main/navigation_service.h"
#include "app/root/desktop_router.h"
#include "app/routing/navigator.h"
#include "app/services/global_data_holder.h"
#include "app/services/tracking/tracking_service.h"
#include "app/ui/mobile_get_started/auth_view.h"
#include "app/ui/mobile_login_post/setup_device_view.h"
#include "app/ui/mobile_main/dashboard_screen/avatar_details_tabs.h"
#include "app/ui/mobile_main/dashboard_screen/mobile_child_style_dashboard.h"
#include "app/ui/mobile_main/desktop_main_screen.h"
#include "tests/app/bridge/fake_host_channels.h"
#include "tests/support/known_computer.h"
#include "tests/support/screen_test.h"
#include "tests/support/test_support.h"

#include <QCoreApplication>
#include <QEvent>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using testing_support::ScreenTest;

namespace {

using PageRequest = GlobalDataHolder::PageRequest;

// The desktop's navigator over its route table, as the desktop root builds it, but
// without the splash page's start (its texts) so each test chooses the first route.
class DesktopNavigationTest : public ScreenTest {
protected:
    // The service is tied to both the navigator and the holder here, because its navigate calls
    // move the stack and write page requests. No route is pushed yet.
    void SetUp() override {
        ScreenTest::SetUp();
        GlobalsProvider* provider = &container();
        navigator_ = show(new Navigator(
            [provider](const RouteSettings& settings) { return DesktopRouter::generateRoute(settings, *provider); }));
        navigation().setNavigator(navigator_, &holder());
    }

    NavigationService& navigation() { return container().navigationService(); }
    GlobalDataHolder& holder() { return container().globalDataHolder(); }
    Navigator& navigator() { return *navigator_; }
    QString top() { return navigator().currentWidget() ? navigator().currentWidget()->objectName() : QString(); }
    // Null when another page is on top, so asserting it checks the kind of page as well as its
    // presence.
    DesktopMainScreen* mainScreen() { return qobject_cast<DesktopMainScreen*>(navigator().currentWidget()); }
    // The page the main screen's shell shows once an avatar is chosen.
    PageRequest requested() { return holder().pageRequest.currentValue().value_or(PageRequest()); }
    // Pages whose routes left the stack are destroyed once the event loop is back.
    void collectRemovedPages() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // Null before SetUp and after the test that deletes the navigator itself; navigator() may be
    // called only while it is set.
    Navigator* navigator_ = nullptr;
};

// A route name and the object name of the page expected for it. Both point to string literals, so
// the cases can be copied freely.
struct DesktopRouteCase {
    const char16_t* name;
    const char16_t* objectName;
};

class DesktopRouteTableTest : public DesktopNavigationTest, public ::testing::WithParamInterface<DesktopRouteCase> {};

TEST_P(DesktopRouteTableTest, EveryNameBuildsItsPage) {
    const QString name = QString::fromUtf16(GetParam().name);
    platform::Value arguments;
    // Two routes refuse to be built without arguments: the child's page wants an avatar id as a
    // string, the device set-up page a map describing the device. The others get an empty value.
    if (name == u"/avatar-details") arguments = platform::Value(u"kid"_s);
    if (name == u"/mobile_setup_device")
        arguments = platform::Value(
            platform::ValueMap{{u"id"_s, platform::Value(u"mac"_s)},
                               {u"accountIds"_s, platform::Value(platform::ValueList{platform::Value(u"acc"_s)})},
                               {u"name"_s, platform::Value(u"Mac"_s)},
                               {u"platform"_s, platform::Value(u"darwin"_s)}});
    ASSERT_TRUE(navigator().replaceAll(name, arguments));
    EXPECT_EQ(top(), QString::fromUtf16(GetParam().objectName));
    EXPECT_FALSE(navigator().currentWidget()->accessibleName().isEmpty());
    EXPECT_EQ(navigation().getCurrentRoute(), name);
}

std::vector<DesktopRouteCase> desktopRouteCases() {
    std::vector<DesktopRouteCase> cases = {
        {u"/", u"tid_desktop_splash_view"},
        {u"/auth", u"tid_auth_view"},
        {u"/desktop_post_login", u"tid_desktop_post_login"},
        {u"/onboarding", u"tid_onboarding_view"},
        {u"/mobile_setup_device", u"tid_setup_device_view"},
        {u"/desktop_select_user", u"tid_desktop_select_user_view"},
        {u"/avatar-details", u"tid_avatar_details_tabs"},
    };
    // These nineteen names share one page class; the name decides which inner page is requested,
    // not which widget is built. With the seven above the table has 26 cases.
    for (const char16_t* route :
         {u"/main", u"/activities", u"/goals", u"/transactions", u"/sessions", u"/avatars", u"/devices", u"/modes",
          u"/app_categories", u"/rewards", u"/bonuses", u"/ideas_and_issues", u"/web_history", u"/surveys",
          u"/learning_cards", u"/mode_rules", u"/events", u"/daily_summaries", u"/account_settings"})
        cases.push_back({route, u"tid_desktop_main_screen"});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Routes, DesktopRouteTableTest, ::testing::ValuesIn(desktopRouteCases()));

TEST_F(DesktopNavigationTest, UnknownNamesAndWrongArgumentsGiveNoRouteAndLeaveTheStack) {
    ASSERT_TRUE(navigator().replaceAll(u"/auth"_s, {}));
    // Names can come from links: none of these ends the program.
    EXPECT_FALSE(navigator().pushNamed(u"/nowhere"_s, {}));
    EXPECT_FALSE(navigator().pushNamed(u"/avatar-details"_s, platform::Value(7)));
    EXPECT_FALSE(navigator().pushNamed(u"/avatar-details"_s, {}));
    EXPECT_FALSE(navigator().pushNamed(u"/mobile_setup_device"_s, {}));
    EXPECT_FALSE(navigator().pushNamed(u"/mobile_setup_device"_s, platform::Value(u"mac"_s)));
    EXPECT_FALSE(navigation().replaceTo(u"/nowhere"_s));
    // Still the one /auth route: the refused pushes and the refused replacement changed nothing.
    EXPECT_EQ(navigator().depth(), 1);
    EXPECT_EQ(top(), u"tid_auth_view"_s);
}

TEST_F(DesktopNavigationTest, AMainScreenRouteOpensOnItsPageAndRecordsTheRequest) {
    const platform::Value arguments(platform::ValueMap{{u"redirectDeviceId"_s, platform::Value(u"mac"_s)}});
    ASSERT_TRUE(navigator().replaceAll(u"/devices"_s, arguments));
    ASSERT_TRUE(mainScreen());
    EXPECT_EQ(requested().first, u"/devices"_s);
    EXPECT_EQ(requested().second, arguments);
    EXPECT_EQ(holder().pageRequest.currentValue(), PageRequest(u"/devices"_s, arguments));
}

TEST_F(DesktopNavigationTest, TheChildPageClearsTheRequestWhenItsRouteIsMadeEvenUnbuilt) {
    holder().pageRequest.add(PageRequest(u"/main"_s, {}));
    // The router is called directly and nothing is put on the navigator, so the clearing can only
    // come from making the route, not from building its page.
    const auto route = DesktopRouter::generateRoute({u"/avatar-details"_s, platform::Value(u"kid"_s)}, container());
    ASSERT_TRUE(route);
    EXPECT_FALSE(holder().pageRequest.currentValue());
}

TEST_F(DesktopNavigationTest, ATabNavigationOnAFreshStartBuildsTheMainScreenOnThatPage) {
    ASSERT_TRUE(navigator().replaceAll(u"/auth"_s, {}));
    const platform::Value arguments(platform::ValueMap{{u"avatarId"_s, platform::Value(u"kid"_s)}});
    navigation().navigateToActivities(arguments);
    // The new main screen takes the place of /auth rather than lying over it, and its route
    // carries the tab's own name.
    EXPECT_EQ(navigator().depth(), 1);
    EXPECT_EQ(navigation().getCurrentRoute(), u"/activities"_s);
    ASSERT_TRUE(mainScreen());
    EXPECT_EQ(requested().first, u"/activities"_s);
    EXPECT_EQ(requested().second, arguments);
}

TEST_F(DesktopNavigationTest, WithTheMainScreenUpATabNavigationOnlySwitchesItsPage) {
    navigation().navigateToDashboard();
    DesktopMainScreen* screen = mainScreen();
    ASSERT_TRUE(screen);
    int told = 0;
    auto counting = holder().pageRequest.subscribe([&](const auto&) { ++told; });
    // Subscribing may already report the current request, so the count starts over after it.
    told = 0;

    navigation().navigateToSessions();
    navigation().navigateToSessions();
    // The second call repeats the same request and tells no one: two calls, one notice.
    EXPECT_EQ(told, 1);
    EXPECT_EQ(mainScreen(), screen);
    // The route keeps the name the main screen was opened with; only the request moves to
    // /sessions.
    EXPECT_EQ(navigation().getCurrentRoute(), u"/main"_s);
    EXPECT_EQ(requested().first, u"/sessions"_s);

    // The goals page on its first inner tab, asked for twice, is one request.
    navigation().navigateToGoals();
    navigation().navigateToGoals();
    EXPECT_EQ(told, 2);
    EXPECT_EQ(requested().first, u"/goals"_s);
}

TEST_F(DesktopNavigationTest, AfterTheChildPageTheNextTabNavigationRebuildsTheMainScreen) {
    navigation().navigateToDashboard();
    DesktopMainScreen* first = mainScreen();
    navigation().navigateToAvatarDetails(u"kid"_s);
    EXPECT_EQ(navigator().depth(), 2);
    // The same child's page is not pushed twice; another child's is.
    navigation().navigateToAvatarDetails(u"kid"_s, true);
    EXPECT_EQ(navigator().depth(), 2);
    // The depth goes 1, 2, 2, 3: the main screen, kid's page, the repeated call that adds nothing,
    // then the page of the other child.
    navigation().navigateToAvatarDetails(u"other"_s);
    EXPECT_EQ(navigator().depth(), 3);
    EXPECT_EQ(qobject_cast<AvatarDetailsTabs*>(navigator().currentWidget())->avatarId(), u"other"_s);

    navigation().navigateToRewards();
    EXPECT_EQ(navigator().depth(), 1);
    ASSERT_TRUE(mainScreen());
    // The old screen's pointer is only compared, never followed, since its route has left the
    // stack.
    EXPECT_NE(mainScreen(), first);
    EXPECT_EQ(requested().first, u"/rewards"_s);
}

TEST_F(DesktopNavigationTest, ManyTabNavigationsLeaveOneMainScreenAlive) {
    for (int i = 0; i < 1000; ++i) {
        // The child's page in between makes every tab navigation build a new main screen.
        navigation().navigateToAvatarDetails(u"kid"_s);
        navigation().navigateToDevices();
    }
    // The rounds above do not return to the event loop, so the deferred deletes are delivered by
    // hand before counting what is left.
    collectRemovedPages();
    EXPECT_EQ(navigator().findChildren<DesktopMainScreen*>().size(), 1);
    EXPECT_EQ(navigator().findChildren<AvatarDetailsTabs*>().size(), 0);
    EXPECT_EQ(navigator().count(), 1);
}

TEST_F(DesktopNavigationTest, AStaleRequestDoesNotKeepTheMainScreenFromBeingBuilt) {
    // A request left from a main screen that is no longer on the navigator.
    holder().pageRequest.add(PageRequest(u"/goals"_s, platform::Value(1)));
    // With the select-user page on top, the old request for /goals must not be mistaken for a main
    // screen that could just switch pages.
    ASSERT_TRUE(navigator().replaceAll(u"/desktop_select_user"_s, {}));
    navigation().navigateToDevices();
    ASSERT_TRUE(mainScreen());
    EXPECT_EQ(requested().first, u"/devices"_s);
}

TEST_F(DesktopNavigationTest, SigningOutAndInAgainReachesTheDashboard) {
    // A member of the family that knows this computer, signed in again after each sign-out.
    bridge_testing::FakeHostChannels host(container());
    host.methods.answer(u"fetchDeviceInfo"_s,
                        platform::MethodReply::success(testing_support::knownComputerHostInfo(u"mac"_s)));
    ASSERT_TRUE(testing_support::signInOnKnownComputer(backend()));
    // The shell lives on this test's stack and the holder is given its address, so it is taken out
    // again at the end.
    AppSignOutShell shell(navigation(), container().guideDataHolder(), nullptr);
    holder().setSignOutShell(&shell);
    // The same steps serve the first pass, the full sign-out and the child's sign-out: the
    // password is used only when no user is signed in. A failed ASSERT in here leaves just the
    // lambda, so the checks after each call matter.
    const auto signIn = [&] {
        if (!backend().auth().currentUser())
            ASSERT_TRUE(testing_support::run(
                backend().auth().signInWithEmailAndPassword(u"ann@family.test"_s, u"Family-pass-1"_s)));
        holder().userId.add(u"u1"_s);
        holder().avatarId.add(u"kid"_s);
        holder().profileId.add(u"school"_s);
        // With the three ids set before it opens, the post-login page moves on to /main by itself.
        ASSERT_TRUE(navigation().replaceTo(u"/desktop_post_login"_s));
        ASSERT_TRUE(waitUntil([&] { return navigation().getCurrentRoute() == u"/main"; }))
            << navigation().getCurrentRoute().value_or(QString()).toStdString();
    };
    signIn();
    navigation().navigateToSessions();
    ASSERT_EQ(requested().first, u"/sessions"_s);

    testing_support::run(holder().signOut());
    EXPECT_EQ(navigation().getCurrentRoute(), u"/"_s);
    // Signing in again before the splash page is done: the splash page, taken off,
    // moves nothing any more.
    signIn();
    ASSERT_TRUE(mainScreen());
    // The /sessions request from before the sign-out is gone; the new start asks for /main.
    EXPECT_EQ(requested().first, u"/main"_s);

    // The child's sign-out leads to the post-login check, which now asks who uses the
    // computer; choosing again reaches the dashboard too.
    testing_support::run(holder().avatarSignOut());
    ASSERT_TRUE(waitUntil([&] { return navigation().getCurrentRoute() == u"/desktop_select_user"; }));
    // Counted before signing in, so that the wait below ends only on a new start and not on those
    // of the earlier rounds.
    const qsizetype starts = testing_support::knownComputerSessionStarts();
    signIn();
    // The main page started tracking on this computer: the start is stored and the
    // session stopped before the back end goes.
    ASSERT_TRUE(waitUntil([&] { return testing_support::knownComputerSessionStarts() > starts; }));
    // The child's dashboard, which started it.
    ASSERT_TRUE(mainScreen());
    EXPECT_TRUE(qobject_cast<MobileChildStyleDashboard*>(mainScreen()->dashboard()));
    testing_support::run(container().trackingService().stopSession(std::nullopt));
    holder().setSignOutShell(nullptr);
}

TEST_F(DesktopNavigationTest, TheServiceIsOneObjectAndIdleWithoutANavigator) {
    EXPECT_EQ(&NavigationService::instance(), &container().navigationService());
    // The service is not told about the deletion and has to notice by itself that its navigator is
    // gone.
    delete navigator_;
    navigator_ = nullptr;
    EXPECT_FALSE(navigation().context());
    EXPECT_FALSE(navigation().getCurrentRouteSettings());
    EXPECT_FALSE(navigation().replaceTo(u"/"_s));
    navigation().navigateToDashboard();
    EXPECT_FALSE(holder().pageRequest.currentValue());
}

}  // namespace
