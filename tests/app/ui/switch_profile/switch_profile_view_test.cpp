/*
 * Exercises the panel that switches a member's mode: the order of the modes, which one counts as
 * in use or selected, when a choice is applied without a tap, and what happens after a failed
 * write. The fixture takes the real route's dependencies and swaps their data sources for its own
 * stream controllers. A typical test calls feed() to fill the streams, then open() to build the
 * view and show it in a bottom sheet, whose closing sets closed. Later values added to a stream
 * reach the open view, while written commands are read back through storedActions(). The clock
 * stands at noon, and the windows and sessions are placed around it.
 */
#include "app/ui/switch_profile/switch_profile_view.h"
#include "app/extensions/string_extensions.h"
#include "app/main/globals_provider.h"
#include "app/root/screen_routes.h"
#include "app/services/global_data_holder.h"
#include "app/services/mode_rule_service.h"
#include "app/utils/app_time_zone.h"
#include "app/utils/loc_key.h"
#include "app/utils/value_stream_controller.h"
#include "app/widget/guarded.h"
#include "app/widget/kit_motion.h"
#include "app/widget/overlay/blurred_popup.h"
#include "app/widget/user_card/mode_selector_row_widget.h"
#include "platform/auth/auth_client.h"
#include "platform/auth/auth_store.h"
#include "platform/firestore/firestore.h"
#include "tests/support/container_page.h"
#include "tests/support/family_commands_test.h"
#include "tests/support/test_support.h"

#include <QLayout>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Friday 1 March 2024, 12:00 in the family zone (UTC here).
QDateTime switchProfileNow() { return QDateTime(QDate(2024, 3, 1), QTime(12, 0), QTimeZone::utc()); }

// The default window from 06:00 to 22:00 contains noon, so a mode is available unless a case
// passes another window.
Profile switchProfileMode(const QString& id, const QString& name, const QString& start = u"06:00:00"_s,
                          const QString& end = u"22:00:00"_s) {
    return Profile(ProfileFields{.id = id,
                                 .name = name,
                                 .linkedSmartIds = {u"avat_a1"_s},
                                 .timeSlots = {TimeSlot(TimeSlot::weekdayKeys(), start, end, u"w"_s)}});
}

// The ids "a1" and "u1" and the name Ann come back in the stored command, in its payload and its
// reason text, so the expectations depend on them.
Avatar switchProfileMember(UserType type) {
    AvatarFields fields;
    fields.id = u"a1"_s;
    fields.name = u"Ann"_s;
    fields.userId = u"u1"_s;
    fields.userType = type;
    return Avatar(fields);
}

// updatedMinutes counts from 11:00, one hour before the fixed noon; values below 60 keep the
// session in the past.
Session switchProfileSession(const QString& modeId, const QString& deviceId, qint64 updatedMinutes, bool finished) {
    Session s;
    // Mode, device and minute together keep the ids apart: two sessions of m1 on d1 become
    // "m1d155" and "m1d110".
    s.id = modeId + deviceId + QString::number(updatedMinutes);
    s.avatarId = u"a1"_s;
    s.deviceId = deviceId;
    s.profileId = modeId;
    s.finished = finished;
    s.secondsOnline = 600;
    // With 50 minutes the sum is −3600 + 3000 = −600 seconds, which is 11:50.
    s.updatedAt = platform::Timestamp::fromMillisecondsSinceEpoch(
        switchProfileNow().addSecs(-3600 + updatedMinutes * 60).toMSecsSinceEpoch());
    // Equal times make the newest session the same one whether it is judged by creation or by
    // update.
    s.createdAt = s.updatedAt;
    return s;
}

// The screen over the real container's services, fed the family's data through its own
// streams; the command is written by the real action service.
class SwitchProfileTest : public testing_support::FamilyCommandsTest {
protected:
    SwitchProfileTest() : FamilyCommandsTest(switchProfileNow()) {}
    // The body of this destructor runs before the members are destroyed, so the page and what it
    // holds go while the stream controllers and the container still exist. Deleting a null page_
    // does nothing.
    ~SwitchProfileTest() override { delete page_; }

    // Built at the first call and then reused, so all sheets of a test open over the same page.
    QWidget& page() {
        if (!page_) page_ = testing_support::containerPage(container(), QSize(800, 900));
        return *page_;
    }

    // Starting from the route's own set keeps the members not replaced below, such as changeMode,
    // wired to the container. A test can still replace one of them in the returned copy before it
    // builds the view.
    SwitchProfileView::Dependencies dependencies() {
        SwitchProfileView::Dependencies d = ScreenRoutes::switchProfile(container());
        d.avatars = liveSourceOf(avatars);
        d.balances = liveSourceOf(balances);
        d.devices = liveSourceOf(devices);
        d.modes = liveSourceOf(modes);
        d.todaysSessions = liveSourceOf(sessions);
        d.modeRules = liveSourceOf(rules);
        d.isManager = liveSourceOf(manager);
        // Reads actor at the time of the call, so a member fed after this point is still found.
        d.selectedAvatar = [this] { return actor; };
        d.currentActivities = [](const QString&) { return std::vector<Activity>(); };
        return d;
    }

    // Sets actor first, because the avatar list is made from it. No rules are fed, which leaves
    // the windows to tell the available modes from the others. The tests feed before they open,
    // since they look at the view straight after building it.
    void feed(UserType type, std::vector<Profile> offered, std::vector<Session> today = {}) {
        actor = switchProfileMember(type);
        avatars.add(std::vector<Avatar>{*actor});
        balances.add(AvatarBalances{{u"a1"_s, ActivityReward(0, 0, 0, 100)}});
        Device device;
        device.id = u"d1"_s;
        devices.add(std::vector<Device>{device});
        sessions.add(std::move(today));
        rules.add(std::vector<ModeRule>{});
        modes.add(std::move(offered));
    }

    // The panel in a bottom sheet, as the callers open it.
    SwitchProfileView* open(MobileSwitchProfileArgs args) {
        auto* view = new SwitchProfileView(dependencies(), std::move(args));
        showSheet(view);
        return view;
    }
    // A sheet still open when the test ends closes with the page, after the fixture is
    // gone: only a live page's sheet reports its closing.
    void showSheet(QWidget* view) {
        // Any result counts as closing, whatever it holds. closed is not set to false anywhere, so
        // the tests ask whether it has a value.
        guarded(&page(), PopupStack::showInModalBottomSheet(&page(), view),
                [this](const BlurredPopup::Result&) { closed = true; });
    }
    // Viewer and member are the same avatar, and target and current device are both "d1", so a
    // session on "d1" belongs to the device being switched.
    static MobileSwitchProfileArgs switchProfileArgs(bool viewOnly = false) {
        return {.avatarId = u"a1"_s,
                .viewerAvatarId = u"a1"_s,
                .targetDeviceId = u"d1"_s,
                .currentDeviceId = u"d1"_s,
                .viewOnly = viewOnly};
    }

    ValueStreamController<std::vector<Avatar>> avatars;
    ValueStreamController<AvatarBalances> balances;
    ValueStreamController<std::vector<Device>> devices;
    ValueStreamController<std::vector<Profile>> modes;
    ValueStreamController<std::vector<Session>> sessions;
    ValueStreamController<std::vector<ModeRule>> rules;
    // Starts with a value, as feed() does not add one.
    ValueStreamController<bool> manager{false};
    // Empty until feed() runs; selectedAvatar then reports no member.
    std::optional<Avatar> actor;
    std::optional<bool> closed;
    QWidget* page_ = nullptr;
};

// A view without its list yet gives an empty result, which fails against the expected names
// instead of crashing.
QStringList switchProfileOrder(const SwitchProfileView& view) {
    QStringList names;
    if (view.allowedModes())
        for (const ModeAllowance& mode : *view.allowedModes()) names.append(mode.profile().displayName());
    return names;
}

struct OrderCase {
    const char* name;
    std::vector<Profile> modes;
    std::vector<Session> sessions;
    QStringList expected;
};

// Uses WithParamInterface because the fixture already derives from the test base class;
// TestWithParam would bring in a second one.
class SwitchProfileOrderTest : public SwitchProfileTest, public ::testing::WithParamInterface<OrderCase> {};

// Opened as view only, so no mode is picked or applied while the order is read.
TEST_P(SwitchProfileOrderTest, Order) {
    const OrderCase& c = GetParam();
    feed(UserType::CHILD, c.modes, c.sessions);
    SwitchProfileView* view = open(switchProfileArgs(true));
    EXPECT_EQ(switchProfileOrder(*view), c.expected);
}

// At noon "Now" is open, "Later" starts at 14:00 and "Ended" was over at 07:00. In the last case
// Alpha moves from the end to the front through its running session on d1, while Mike's finished
// session on d2 leaves Mike behind Zulu, as the names alone would have it.
INSTANTIATE_TEST_SUITE_P(
    SwitchProfileView, SwitchProfileOrderTest,
    ::testing::Values(OrderCase{"NamesFromZToA",
                                {switchProfileMode(u"m1"_s, u"Alpha"_s), switchProfileMode(u"m2"_s, u"Zulu"_s),
                                 switchProfileMode(u"m3"_s, u"Mike"_s)},
                                {},
                                {u"Zulu"_s, u"Mike"_s, u"Alpha"_s}},
                      OrderCase{"AWindowInForceBeforeALaterOne",
                                {switchProfileMode(u"m1"_s, u"Later"_s, u"14:00:00"_s, u"15:00:00"_s),
                                 switchProfileMode(u"m2"_s, u"Ended"_s, u"06:00:00"_s, u"07:00:00"_s),
                                 switchProfileMode(u"m3"_s, u"Now"_s)},
                                {},
                                {u"Now"_s, u"Later"_s, u"Ended"_s}},
                      OrderCase{"TheModeInUseFirstThenTheNewestSession",
                                {switchProfileMode(u"m1"_s, u"Alpha"_s), switchProfileMode(u"m2"_s, u"Zulu"_s),
                                 switchProfileMode(u"m3"_s, u"Mike"_s)},
                                {switchProfileSession(u"m1"_s, u"d1"_s, 50, false),
                                 switchProfileSession(u"m3"_s, u"d2"_s, 40, true)},
                                {u"Alpha"_s, u"Zulu"_s, u"Mike"_s}}),
    [](const auto& info) { return std::string(info.param.name); });

// The member is a parent with one available mode, which would be applied at once if the running
// session did not already use it.
TEST_F(SwitchProfileTest, ARunningSessionIsInUseFirstAndPreselectedAndAFinishedNewestOneIsNot) {
    feed(UserType::ACCOUNT_MANAGER, {switchProfileMode(u"m1"_s, u"Alpha"_s)},
         {switchProfileSession(u"m1"_s, u"d1"_s, 50, false)});
    SwitchProfileView* view = open(switchProfileArgs());
    EXPECT_EQ(view->currentModeId(), u"m1"_s);
    EXPECT_EQ(view->selectedModeId(), u"m1"_s);
    EXPECT_TRUE(view->findChild<QWidget*>(u"tid_mode_in_use_Alpha"_s));
    EXPECT_TRUE(storedActions().empty()) << "no automatic choice with a mode in use";

    // The newest session decides: the one from 11:55 is finished, so the unfinished one from 11:10
    // no longer makes the mode current.
    sessions.add(std::vector<Session>{switchProfileSession(u"m1"_s, u"d1"_s, 55, true),
                                      switchProfileSession(u"m1"_s, u"d1"_s, 10, false)});
    EXPECT_FALSE(view->currentModeId());
}

// applied tells whether a command is stored and the sheet closes. The mode is expected to be
// preselected in either case.
struct AutoCase {
    const char* name;
    UserType type;
    Profile mode;
    bool applied;
};

class SwitchProfileAutoTest : public SwitchProfileTest, public ::testing::WithParamInterface<AutoCase> {};

TEST_P(SwitchProfileAutoTest, OnlyAParentGetsTheOneAvailableModeAppliedAtOnce) {
    const AutoCase& c = GetParam();
    signInFamily();
    feed(c.type, {c.mode});
    SwitchProfileView* view = open(switchProfileArgs());
    EXPECT_EQ(view->selectedModeId(), u"m1"_s);
    if (c.applied) {
        // The write finishes in the event loop, so the test waits for the sheet to close before it
        // reads the stored actions.
        ASSERT_TRUE(testing_support::processEventsUntil([&] { return closed.has_value(); }));
        const auto stored = storedActions();
        // Has to stop the test on failure, because the next line reads the first element.
        ASSERT_EQ(stored.size(), 1u);
        const platform::ValueMap& data = stored[0].data();
        EXPECT_EQ(data.value(u"action"_s).toString(), u"Change mode request"_s);
        EXPECT_EQ(data.value(u"reason"_s).toString(), u"The Ann changed mode to Games"_s);
        const platform::ValueMap payload = *data.value(u"payload"_s).asMap();
        EXPECT_EQ(payload.value(u"targetAvatarId"_s), platform::Value(u"a1"_s));
        EXPECT_EQ(payload.value(u"targetModeId"_s), platform::Value(u"m1"_s));
        EXPECT_EQ(payload.value(u"targetUserId"_s), platform::Value(u"u1"_s));
    } else {
        // Lets pending work run first; without it the checks below could pass merely because
        // nothing had happened yet.
        testing_support::drainEvents();
        EXPECT_FALSE(closed);
        EXPECT_TRUE(storedActions().empty());
    }
}

// The child gets the same open window as the first parent, so the user type alone makes the
// difference there; the second parent differs by a window that starts two hours after noon.
INSTANTIATE_TEST_SUITE_P(
    SwitchProfileView, SwitchProfileAutoTest,
    ::testing::Values(AutoCase{"ParentAvailableNow", UserType::ACCOUNT_MANAGER, switchProfileMode(u"m1"_s, u"Games"_s),
                               true},
                      AutoCase{"ParentNotAvailableNow", UserType::ACCOUNT_MANAGER,
                               switchProfileMode(u"m1"_s, u"Games"_s, u"14:00:00"_s, u"15:00:00"_s), false},
                      AutoCase{"Child", UserType::CHILD, switchProfileMode(u"m1"_s, u"Games"_s), false}),
    [](const auto& info) { return std::string(info.param.name); });

// Two modes are offered, so there is no single one to apply automatically and the one counted
// write comes from the tap.
TEST_F(SwitchProfileTest, AFailedWriteKeepsThePanelOpenAndClearsBusy) {
    feed(UserType::CHILD, {switchProfileMode(u"m1"_s, u"Games"_s), switchProfileMode(u"m2"_s, u"Music"_s)});
    SwitchProfileView::Dependencies d = dependencies();
    int writes = 0;
    // Takes the place of the real write: it counts the call and answers false, the result of a
    // failed change.
    d.changeMode = [&](std::optional<Avatar>, QString, Avatar, QString, Profile) -> QCoro::Task<bool> {
        ++writes;
        co_return false;
    };
    auto* view = new SwitchProfileView(std::move(d), switchProfileArgs());
    showSheet(view);
    // The tap by itself starts the write; the apply button is not pressed.
    view->onTapMode(u"m2"_s);
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return !view->isBusy(); }));
    EXPECT_EQ(writes, 1);
    testing_support::drainEvents();
    EXPECT_FALSE(closed) << "the panel stays to try again";
    EXPECT_TRUE(view->findChild<QWidget*>(u"global::apply"_s));
}

// Nothing is fed here, as the routes use the container's own sources. Both panels are looked up
// under the popup overlay, not under the page, and the first stays open beneath the second.
TEST_F(SwitchProfileTest, TheRoutesOpenThePanelsOverTheWindow) {
    ScreenRoutes::openSwitchProfile(container(), &page(), switchProfileArgs());
    ScreenRoutes::openMobileSwitchUser(container(), &page());
    EXPECT_TRUE(container().popupOverlay()->findChild<SwitchProfileView*>());
    EXPECT_TRUE(container().popupOverlay()->findChild<MobileSwitchUserView*>());
}

// The same child and mode are preselected when the panel opens normally, so the missing selection
// here comes from viewOnly alone.
TEST_F(SwitchProfileTest, ViewOnlyHasNoTapsAndNoBar) {
    feed(UserType::CHILD, {switchProfileMode(u"m1"_s, u"Games"_s)});
    SwitchProfileView* view = open(switchProfileArgs(true));
    EXPECT_FALSE(view->findChild<QWidget*>(u"global::apply"_s));
    EXPECT_FALSE(view->selectedModeId()) << "nothing is picked automatically";
    EXPECT_EQ(view->getOverlayTitle(),
              StringExtensions::inject(locText(u"switch_mode"_s, u"view_only_overlay_title"_s), u"Ann"_s));
}

// The windows start at 14:00 and 16:00, both after noon. Emptying the list on the open view must
// then replace the information box case with the one for no modes.
TEST_F(SwitchProfileTest, EveryModeUnavailableShowsTheInformationBox) {
    feed(UserType::CHILD, {switchProfileMode(u"m1"_s, u"Games"_s, u"14:00:00"_s, u"15:00:00"_s),
                           switchProfileMode(u"m2"_s, u"Music"_s, u"16:00:00"_s, u"17:00:00"_s)});
    SwitchProfileView* view = open(switchProfileArgs());
    EXPECT_TRUE(view->findChild<QWidget*>(u"tid_blocked_modes_info"_s));
    EXPECT_TRUE(view->findChild<QWidget*>(u"global::cancel"_s));
    modes.add(std::vector<Profile>{});
    EXPECT_TRUE(view->findChild<QWidget*>(u"tid_no_modes"_s));
}

}  // namespace
