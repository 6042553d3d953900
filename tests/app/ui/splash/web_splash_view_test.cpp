/*
 * Takes the web splash through each of its exits: a route, or a sign-out. WebSplashWorld holds the
 * answers the splash will get and records its routes, sign-outs and onboarding questions. A case
 * sets up the world, shows the splash and then lets the account and the person arrive, as the
 * splash needs both to decide. The last test sends them separately and then opens the splash a
 * second time.
 */
#include "app/ui/splash/web_splash_view.h"

#include "app/utils/loc_key.h"
#include "app/utils/value_stream_controller.h"
#include "app/widget/dialogs/ok_cancel_dialog.h"
#include "app/widget/overlay/blurred_popup.h"
#include "tests/support/screen_test.h"

#include <QPushButton>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using testing_support::ScreenTest;

namespace {

// What the splash sees of the program, set by each case.
struct WebSplashWorld {
    // What checkSignedInUser() answers. False covers both nobody being signed in and a suspended
    // account; the field below tells them apart.
    bool userAnswered = true;
    std::optional<QString> suspended;
    bool onboarding = false;
    // Taking the route also clears it, through std::exchange, so only the first splash that asks
    // receives it.
    std::optional<QString> storedRoute;
    bool staff = false;
    bool parent = false;
    // A splash connected later still receives the latest value; the second splash in WebSplashTest
    // gets its account and person that way.
    ValueStreamController<Account> account;
    ValueStreamController<User> user;
    std::vector<QString> routes;
    // Counts how often the splash asked whether onboarding is needed, which shows that a decision
    // was made and that it was made once.
    int onboardingAsked = 0;
    int signOuts = 0;

    WebSplashView::Dependencies dependencies() {
        return {
            .syncTexts = []() -> QCoro::Task<void> { co_return; },
            .checkSignedInUser = [this]() -> QCoro::Task<bool> { co_return userAnswered; },
            .suspendedAccountId = [this] { return suspended; },
            .account = liveSourceOf(account),
            .user = liveSourceOf(user),
            .onboardingRequired = [this](Account, User) -> QCoro::Task<bool> {
                ++onboardingAsked;
                co_return onboarding;
            },
            .takePostLoginRoute = [this] { return std::exchange(storedRoute, std::nullopt); },
            .isStaff = [this] { return staff; },
            .signedInAvatarIsParent = [this] { return parent; },
            .replaceTo = [this](const QString& route) { routes.push_back(route); },
            .signOut = [this]() -> QCoro::Task<void> {
                ++signOuts;
                co_return;
            },
        };
    }
    // Delivers both values the decision waits for, the account first. WebSplashTest covers the
    // opposite order.
    void arrive() {
        account.add(Account::fromDocumentSnapshot(u"fam"_s, {}));
        user.add(User(u"u1"_s, {}, {}, {}));
    }
};

// One way out of the splash: given prepares the world, and the rest is the exact list of routes,
// the number of sign-outs and whether the notice must have been shown.
struct WebSplashExit {
    const char* name;
    std::function<void(WebSplashWorld&)> given;
    std::vector<QString> routes;
    int signOuts;
    bool notice = false;
};

void PrintTo(const WebSplashExit& c, std::ostream* os) { *os << c.name; }

class WebSplashExitTest : public ScreenTest, public ::testing::WithParamInterface<WebSplashExit> {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        // The window's popup layer, where the notice opens.
        addPopupLayer();
    }
    // Closes the notice the person must read first, when it is shown.
    void closeNoticeIfShown() {
        auto* ok = find<QPushButton>(u"global::btn_big_ok"_s);
        if (!ok || !ok->isVisible()) return;
        noticeSeen = true;
        // The kit's one-button dialog, its texts under the page's ids.
        auto* notice = find<OkCancelDialog>(u"tid_web_splash_permissions"_s);
        EXPECT_TRUE(notice && notice->isAncestorOf(ok));
        // The text has to lie inside the same dialog as the button, so a message elsewhere on the
        // page does not count.
        auto* message = find<QWidget>(u"page_splash::not_enough_permissions_description"_s);
        EXPECT_TRUE(message && notice && notice->isAncestorOf(message));
        click(*ok);
    }
    bool noticeSeen = false;
};

TEST_P(WebSplashExitTest, LeavesByItsExit) {
    WebSplashWorld world;
    GetParam().given(world);
    auto* splash = show(new WebSplashView(world.dependencies()));
    world.arrive();
    // The notice has to be closed inside the wait: the child's sign-out comes only after it, so
    // waiting first would never end. Every case expects a route or a sign-out, so the starting
    // state cannot pass. For a signed-in user the onboarding question must have been asked as
    // well, even for staff, whose exit does not depend on it.
    ASSERT_TRUE(waitUntil([&] {
        closeNoticeIfShown();
        return world.routes.size() == GetParam().routes.size() && world.signOuts == GetParam().signOuts &&
               (world.onboardingAsked > 0 || !world.userAnswered);
    })) << world.routes.size()
        << " routes, " << world.signOuts << " sign-outs";
    // Lets anything still queued run, so that a second route or sign-out would show in the exact
    // comparisons below.
    testing_support::drainEvents();
    EXPECT_EQ(world.routes, GetParam().routes);
    EXPECT_EQ(world.signOuts, GetParam().signOuts);
    EXPECT_EQ(noticeSeen, GetParam().notice);
    if (world.staff) {
        EXPECT_EQ(splash->statusText(), locText(u"page_splash"_s, u"toast_chk_loggedin_user"_s));
    }
    if (world.suspended) {
        EXPECT_EQ(splash->statusText(), locText(u"global"_s, u"account_suspended"_s));
    }
}

// The cases fix the order of precedence. Staff skip onboarding; for others it comes before a
// stored route. A stored route comes before the staff page and before the parent's page. With none
// of these, the person sees the notice and is signed out. The names become part of the gtest
// names, so they have to be unique and free of blanks.
INSTANTIATE_TEST_SUITE_P(
    Exits, WebSplashExitTest,
    ::testing::Values(
        WebSplashExit{"NobodySignedIn", [](WebSplashWorld& w) { w.userAnswered = false; }, {u"/auth"_s}, 0},
        WebSplashExit{"Suspended",
                      [](WebSplashWorld& w) {
                          w.userAnswered = false;
                          // With the same failed check as "NobodySignedIn", the suspended account
                          // turns the exit from "/auth" into a sign-out without a route.
                          w.suspended = u"fam"_s;
                      },
                      {},
                      1},
        WebSplashExit{"Onboarding",
                      [](WebSplashWorld& w) {
                          // The stored route is set too, to show that required onboarding wins
                          // over it.
                          w.onboarding = true;
                          w.storedRoute = u"/devices"_s;
                      },
                      {u"/onboarding"_s},
                      0},
        WebSplashExit{"StoredRoute",
                      [](WebSplashWorld& w) {
                          w.storedRoute = u"/devices"_s;
                          // Being a parent alone would lead to "/onboarding-finish", so this shows
                          // the stored route winning.
                          w.parent = true;
                      },
                      {u"/devices"_s},
                      0},
        WebSplashExit{"Staff", [](WebSplashWorld& w) { w.staff = true; }, {u"/accounts"_s}, 0},
        WebSplashExit{"StaffStillOnboardingTheirOwnFamily",
                      [](WebSplashWorld& w) {
                          w.staff = true;
                          w.onboarding = true;
                      },
                      {u"/accounts"_s},
                      0},
        WebSplashExit{"StaffBackToTheirRoute",
                      [](WebSplashWorld& w) {
                          w.staff = true;
                          w.storedRoute = u"/account_tools"_s;
                      },
                      {u"/account_tools"_s},
                      0},
        WebSplashExit{"Parent", [](WebSplashWorld& w) { w.parent = true; }, {u"/onboarding-finish"_s}, 0},
        WebSplashExit{"ChildNoticeThenSignOut", [](WebSplashWorld&) {}, {}, 1, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A remembered route is followed once: the next visit of the splash goes on to the end
// of onboarding. The decision waits for both the account and the person, and is taken
// once whichever comes first.
class WebSplashTest : public ScreenTest {};

TEST_F(WebSplashTest, FollowsAStoredRouteOnceAndDecidesOnce) {
    WebSplashWorld world;
    world.parent = true;
    world.storedRoute = u"/devices"_s;
    show(new WebSplashView(world.dependencies()));
    world.user.add(User(u"u1"_s, {}, {}, {}));
    testing_support::drainEvents();
    // The person alone is not enough: nothing may be asked before the account is there.
    EXPECT_EQ(world.onboardingAsked, 0);
    world.account.add(Account::fromDocumentSnapshot(u"fam"_s, {}));
    ASSERT_TRUE(waitUntil([&] { return world.routes.size() == 1; }));
    // Both values change after the decision. The counts below have to stay at one, so later
    // updates must not start it again.
    world.account.add(Account::fromDocumentSnapshot(u"fam2"_s, {}));
    world.user.add(User(u"u2"_s, {}, {}, {}));
    testing_support::drainEvents();
    EXPECT_EQ(world.onboardingAsked, 1);
    EXPECT_EQ(world.routes, std::vector<QString>{u"/devices"_s});

    closeWindow();
    // Nothing is added to the streams for this second splash, and the stored route was used up by
    // the first, so the parent's ordinary exit is what remains.
    show(new WebSplashView(world.dependencies()));
    ASSERT_TRUE(waitUntil([&] { return world.routes.size() == 2; }));
    EXPECT_EQ(world.routes.back(), u"/onboarding-finish"_s);
}

}  // namespace
