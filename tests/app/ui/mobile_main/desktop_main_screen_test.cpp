/*
 * Feeds the main screen an avatar stream by hand and checks when it waits, which dashboard it
 * builds and what it starts. dependencies() ties the screen to the fixture: avatars come from
 * selected, while the callbacks count supervision starts and lock bindings or note each dashboard
 * in madeFor. A test adds an avatar before or after showing the screen, then reads these fields.
 * The last test uses the program's own route and container instead, and reads the supervisor and
 * the native bridge.
 */
#include "app/ui/mobile_main/desktop_main_screen.h"

#include "app/bridge/desktop_native_bridge.h"
#include "app/desktop/desktop_service.h"
#include "app/main/globals_provider.h"
#include "app/root/main_screen_routes.h"
#include "app/services/mac_os_apps_blocker_service.h"
#include "app/services/tracking/tracking_service.h"
#include "app/utils/value_stream_controller.h"
#include "app/widget/prod/waiting_screen.h"
#include "tests/app/bridge/fake_host_channels.h"
#include "tests/support/screen_test.h"

#include <QLabel>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

Avatar mainScreenAvatar(const QString& id, UserType type) {
    AvatarFields fields;
    fields.id = id;
    fields.name = id;
    fields.userType = type;
    return Avatar(fields);
}

// The main screen over an avatar stream of the test's own, with stand-ins that record
// which dashboard was made for whom.
class DesktopMainScreenTest : public testing_support::ScreenTest {
protected:
    // The callbacks capture the fixture, so a screen built from them must not call them after the
    // test object is gone.
    DesktopMainScreen::Dependencies dependencies() {
        return {.selectedAvatar = liveSourceOf(selected),
                .startSupervision = [this] { ++supervisionStarts; },
                .installLockCallback = [this] { ++lockBindings; },
                .makeParentShell = [this](const QString& id, QWidget* parent) -> QWidget* {
                    return made(u"shell "_s + id, parent);
                },
                .makeChildDashboard = [this](const QString& id, QWidget* parent) -> QWidget* {
                    return made(u"child "_s + id, parent);
                },
                .signOut = {}};
    }
    // Notes the request before building the label, so madeFor keeps the calls in order and still
    // shows a build whose widget has since been deleted.
    QWidget* made(const QString& what, QWidget* parent) {
        madeFor.push_back(what);
        return new QLabel(what, parent);
    }

    ValueStreamController<Avatar> selected;
    int supervisionStarts = 0;
    int lockBindings = 0;
    std::vector<QString> madeFor;
};

struct MainScreenChoiceCase {
    const char* name;
    UserType type;
    const char16_t* made;
};

// GoogleTest finds this overload by the argument's type and prints the case name instead of the
// struct's bytes.
void PrintTo(const MainScreenChoiceCase& c, std::ostream* os) { *os << c.name; }

class DesktopMainScreenChoice : public DesktopMainScreenTest,
                                public ::testing::WithParamInterface<MainScreenChoiceCase> {};

// A parent gets the shell, anyone else the child's dashboard, each given the avatar's id;
// an avatar already chosen shows at once, and a later choice changes nothing.
TEST_P(DesktopMainScreenChoice, ShowsTheDashboardOfTheFirstAvatarAndKeepsIt) {
    // The avatar is in the stream before the screen exists, so the checks below also need the
    // source to give a late listener the current value.
    selected.add(mainScreenAvatar(u"av-1"_s, GetParam().type));
    auto* screen = show(new DesktopMainScreen(dependencies()));
    EXPECT_FALSE(screen->isWaiting());
    EXPECT_FALSE(screen->findChild<WaitingScreen*>());
    EXPECT_EQ(madeFor, std::vector<QString>{QString::fromUtf16(GetParam().made)});

    // In the child cases this avatar has the other type, so a screen that followed the stream
    // would build a shell and madeFor would grow to two. The empty value after it covers a
    // selection that is cleared.
    selected.add(mainScreenAvatar(u"av-2"_s, UserType::ACCOUNT_MANAGER));
    selected.add(std::nullopt);
    // Runs whatever is still queued, so the checks below cannot pass merely because a late update
    // had not arrived yet.
    testing_support::drainEvents();
    EXPECT_EQ(madeFor.size(), 1u);
    EXPECT_EQ(screen->avatar()->id, u"av-1"_s);
}

INSTANTIATE_TEST_SUITE_P(Types, DesktopMainScreenChoice,
                         ::testing::Values(MainScreenChoiceCase{"Parent", UserType::ACCOUNT_MANAGER, u"shell av-1"},
                                           MainScreenChoiceCase{"Child", UserType::CHILD, u"child av-1"},
                                           MainScreenChoiceCase{"TrustedChild", UserType::TRUSTED_CHILD,
                                                                u"child av-1"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DesktopMainScreenTest, WaitsForTheAvatarAndStartsEnforcementAtOnce) {
    auto* screen = show(new DesktopMainScreen(dependencies()));
    EXPECT_TRUE(screen->isWaiting());
    auto* waiting = screen->findChild<WaitingScreen*>();
    ASSERT_TRUE(waiting);
    EXPECT_EQ(waiting->diagnosticLines(), (QStringList{u"Class: _DesktopMainScreenState"_s, u"Null: null"_s}));
    // Both counts are already one while no avatar has arrived, so neither start depends on who is
    // chosen.
    EXPECT_EQ(supervisionStarts, 1);
    EXPECT_EQ(lockBindings, 1);
    selected.add(mainScreenAvatar(u"av-kid"_s, UserType::CHILD));
    // No events are drained after add(), so the screen has to leave the waiting state within that
    // call.
    EXPECT_FALSE(screen->isWaiting());
    EXPECT_EQ(madeFor, std::vector<QString>{u"child av-kid"_s});
}

// The program's own main screens inside the host: each starts the supervisor, which keeps
// one supervision however many were made and after they went, and binds the lock.
TEST_F(DesktopMainScreenTest, TwoMainScreensGiveOneSupervisionAndTheHostsLock) {
    bridge_testing::FakeHostChannels host(container());
    MacOsAppsBlockerService* supervisor = container().macOsAppsBlockerServiceIfProvided();
    ASSERT_TRUE(supervisor);
    TrackingService& tracking = container().trackingService();
    // Drops any callback set earlier, so the lock request checked at the end has to come from a
    // binding that a screen made.
    tracking.setLockCallback({});
    EXPECT_FALSE(supervisor->isSupervising());

    auto* first = show(MainScreenRoutes::makeDesktopMainScreen(container(), nullptr));
    EXPECT_TRUE(supervisor->isSupervising());
    // Deleted at once, so supervision is checked on the second screen while no other is alive, and
    // after its end with none left.
    delete first;
    auto* second = show(MainScreenRoutes::makeDesktopMainScreen(container(), nullptr));
    EXPECT_TRUE(supervisor->isSupervising());
    delete second;
    EXPECT_TRUE(supervisor->isSupervising());

    // The binding outlives the screens: a stop asks the host for the lock.
    DesktopNativeBridge& bridge = container().desktopService().desktopNativeBridge();
    testing_support::run(tracking.stopSession(u"test"_s));
    // Compared with an optional holding true, so a missing request fails just as a request holding
    // false does.
    EXPECT_EQ(bridge.pendingLockRequest(), std::optional(true));
}

}  // namespace
