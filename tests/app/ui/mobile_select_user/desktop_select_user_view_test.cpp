/*
 * Drives the desktop screen where a family member picks their name, types a PIN if they have one,
 * and chooses a mode. The fixture takes the route's dependencies and replaces most of them with
 * value streams and plain members, which a test fills before it taps rows by their object names.
 * The page goes from the member list through PIN check or PIN setup to the modes, and then to a
 * spinner while a stored command waits for its answer. Tests that store a command sign the family
 * in first, and some then write the answer into the command's document. Taps and answers are
 * handled later, so events must be pumped before the state is read.
 */
#include "app/ui/mobile_select_user/desktop_select_user_view.h"
#include "app/bridge/desktop_native_bridge.h"
#include "app/desktop/desktop_service.h"
#include "app/extensions/string_extensions.h"
#include "app/main/globals_provider.h"
#include "app/root/screen_routes.h"
#include "app/services/global_data_holder.h"
#include "app/utils/loc_key.h"
#include "app/utils/value_stream_controller.h"
#include "app/widget/kit_motion.h"
#include "app/widget/user_card/mode_selector_row_widget.h"
#include "platform/embedding/channel_names.h"
#include "platform/firestore/firestore.h"
#include "tests/app/bridge/fake_host_channel.h"
#include "tests/app/services/family_records.h"
#include "tests/support/family_commands_test.h"
#include "tests/support/test_support.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Friday 1 March 2024, 12:00 in the family zone (UTC here).
QDateTime selectUserNow() { return QDateTime(QDate(2024, 3, 1), QTime(12, 0), QTimeZone::utc()); }

// Three keys come from one id: "c1" has the user id "u_c1", by which PINs and the blacklist go,
// while modes and sessions are tied to the id itself.
Avatar selectUserMember(const QString& id, UserType type = UserType::CHILD) {
    AvatarFields fields;
    fields.id = id;
    fields.name = u"Member "_s + id;
    fields.userId = u"u_"_s + id;
    fields.userType = type;
    return Avatar(fields);
}

// A mode for the members named, all day on weekdays, or only in a later window.
Profile selectUserMode(const QString& id, const QStringList& avatarIds, bool laterOnly = false) {
    QStringList linked;
    // A mode names its members by a prefixed id, so "c1" is linked as "avat_c1".
    for (const QString& avatarId : avatarIds) linked.append(u"avat_"_s + avatarId);
    // The test clock stands at 12:00 on a Friday. The long slot, 06:00 to 22:00, covers that
    // moment and the later one, 14:00 to 15:00, does not, so laterOnly makes a mode that exists
    // but cannot be used yet.
    return Profile(
        ProfileFields{.id = id,
                      .name = u"Mode "_s + id,
                      .linkedSmartIds = linked,
                      .timeSlots = {TimeSlot(TimeSlot::weekdayKeys(), laterOnly ? u"14:00:00"_s : u"06:00:00"_s,
                                             laterOnly ? u"15:00:00"_s : u"22:00:00"_s, u"w"_s)}});
}

Session selectUserSession(const QString& avatarId, qint64 seconds) {
    Session s;
    s.id = u"s_"_s + avatarId;
    s.avatarId = avatarId;
    s.deviceId = u"d1"_s;
    s.profileId = u"m1"_s;
    s.finished = true;
    s.secondsOnline = seconds;
    // Ten minutes before the test's noon, so the session ended at 11:50 on the same day and
    // belongs to today's use.
    s.updatedAt = platform::Timestamp::fromMillisecondsSinceEpoch(selectUserNow().addSecs(-600).toMSecsSinceEpoch());
    s.createdAt = s.updatedAt;
    return s;
}

struct SelectUserToast {
    QString text;
    ToastType type;
};

// The screen over the real container's services (mode rules, time left, the action
// log), fed the family through its own streams.
class SelectUserTest : public testing_support::FamilyCommandsTest {
protected:
    SelectUserTest() : FamilyCommandsTest(selectUserNow()) {}
    // The view is declared before the streams, so without this reset it would be destroyed after
    // them, while it still depends on them.
    ~SelectUserTest() override { view_.reset(); }

    // What a test sets in pins, modes and sessions is read when the screen asks for it, not when
    // this runs, so it may be filled in later. The services that are not replaced come from the
    // real container.
    DesktopSelectUserView::Dependencies dependencies() {
        DesktopSelectUserView::Dependencies d = ScreenRoutes::desktopSelectUser(container());
        d.account = liveSourceOf(account);
        d.selectedDevice = liveSourceOf(device);
        d.avatars = liveSourceOf(avatars);
        // Keeps the order in which the members were given, so the expected lists can be written in
        // that order.
        d.sortAvatars = [](const std::vector<Avatar>& list) { return list; };
        d.users = liveSourceOf(users);
        d.usersError = liveSourceOf(usersError);
        // As the route reads them: from the users, none before they have arrived.
        d.pinOfUser = [this](const QString& userId) -> std::optional<QString> {
            if (!users.currentValue() || !pins.contains(userId)) return std::nullopt;
            return pins.value(userId);
        };
        d.selectedAvatar = [] { return std::optional<Avatar>(); };
        d.todaysSessions = [this] { return sessions; };
        d.tokensOf = [](const QString&) { return 100.0; };
        // With no extra rules, the members' links and the time slots are what the test modes
        // differ by.
        d.modeRules = [](const QString&) { return std::vector<ModeRule>(); };
        d.modes = [this] { return modes; };
        d.currentActivities = [](const QString&) { return std::vector<Activity>(); };
        // Saved PINs go into a map of their own. Saving therefore does not change what pinOfUser
        // returns, and a test sees exactly what was written.
        d.saveNewPin = [this](const QString& userId, const QString& pin) { savedPins.insert(userId, pin); };
        // Counts the question and answers with the flag as it stands at that moment, so one test
        // can refuse first and accept later.
        d.askQuitPin = [this](QWidget*) -> QCoro::Task<bool> {
            ++quitPinAsked;
            co_return quitPinAccepted;
        };
        d.signOut = [this]() -> QCoro::Task<void> {
            ++signOuts;
            co_return;
        };
        d.showToast = [this](const QString& text, ToastType type) { toasts.push_back({text, type}); };
        d.makeLangSelector = {};
        d.makeHelpButton = {};
        return d;
    }

    // Can be called before or after the family is fed, since the streams hand on the value they
    // hold. The fixture keeps the view, so the reference is good until the view is replaced or the
    // test ends.
    DesktopSelectUserView& open() {
        view_ = std::make_unique<DesktopSelectUserView>(dependencies());
        view_->resize(1366, 768);
        view_->show();
        return *view_;
    }

    // Feeds the streams the screen waits for. The blacklist takes user ids such as "u_p", not
    // member ids, and it has no effect when deviceKnown is false because it travels with the
    // device. With either flag false, that stream stays without a value, as if nothing had arrived
    // yet.
    void family(std::vector<Avatar> members, QStringList blacklisted = {}, bool deviceKnown = true,
                bool usersKnown = true) {
        // An empty list is enough: it marks the users as arrived, and the PINs themselves come
        // from `pins`.
        if (usersKnown) users.add(std::vector<User>{});
        if (deviceKnown) {
            Device here;
            here.id = u"d1"_s;
            for (const QString& userId : blacklisted) here.usersBlackList.push_back(platform::Value(userId));
            device.add(here);
        }
        account.add(Account());
        avatars.add(std::move(members));
    }

    // Taps a row as a click does: its tap runs after the click's handler.
    void tap(const QString& tid) {
        auto* row = view_->findChild<QWidget*>(tid);
        // A failed assertion leaves this helper only. The test goes on after it, so the page state
        // is checked following the tap.
        ASSERT_TRUE(row) << tid.toStdString();
        QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
        // Runs the queued tap now; without it the test would read the page as it was before the
        // click.
        testing_support::drainEvents();
    }

    // In the order the screen holds them. A mode without an id shows up as an empty string instead
    // of being skipped, so the size still matches.
    QStringList modeIds() const {
        QStringList ids;
        for (const ModeAllowance& allowance : view_->allowedModes())
            ids.append(allowance.profile().id.value_or(QString()));
        return ids;
    }

    std::unique_ptr<DesktopSelectUserView> view_;
    ValueStreamController<Account> account;
    ValueStreamController<Device> device;
    ValueStreamController<std::vector<Avatar>> avatars;
    ValueStreamController<std::vector<User>> users;
    ValueStreamController<QString> usersError;
    std::vector<Session> sessions;
    std::vector<Profile> modes;
    // Both PIN maps go by user id. A member who is not in `pins` has no PIN and is not asked for
    // one.
    QHash<QString, QString> pins;
    QHash<QString, QString> savedPins;
    std::vector<SelectUserToast> toasts;
    // Refuses unless a test says otherwise.
    bool quitPinAccepted = false;
    int quitPinAsked = 0;
    int signOuts = 0;
};

TEST_F(SelectUserTest, WaitsForTheMembersAndTheAccount) {
    DesktopSelectUserView& view = open();
    EXPECT_TRUE(view.isWaiting());
    EXPECT_TRUE(view.findChild<QWidget*>(u"tid_select_user_waiting"_s));
    avatars.add(std::vector<Avatar>{selectUserMember(u"a"_s)});
    EXPECT_TRUE(view.isWaiting()) << "the account has not arrived";
    account.add(Account());
    EXPECT_TRUE(view.isWaiting()) << "the users have not arrived";
    users.add(std::vector<User>{});
    // No device was ever fed, so the screen does not wait for one. Members, account and users are
    // enough.
    EXPECT_FALSE(view.isWaiting());
    EXPECT_EQ(view.pageState(), SelectUserPageState::SELECT_USER);
    EXPECT_EQ(DesktopSelectUserView::pageStateText(view.pageState()), u"_PageState.SELECT_USER"_s);
    EXPECT_FALSE(view.findChild<QWidget*>(u"tid_select_user_waiting"_s));
}

// `expected` is the first page in order, with "other" for the row that leads to the parents. An
// empty parentsBehindOther means that row must not exist at all, not that it leads to an empty
// list.
struct ListingCase {
    const char* name;
    QStringList blacklisted;
    bool deviceKnown;
    QStringList expected;
    QStringList parentsBehindOther;
};

class SelectUserListingTest : public SelectUserTest, public ::testing::WithParamInterface<ListingCase> {};

TEST_P(SelectUserListingTest, ListsWhoMayUseThisComputer) {
    const ListingCase& c = GetParam();
    family({selectUserMember(u"p"_s, UserType::ACCOUNT_MANAGER), selectUserMember(u"c1"_s),
            selectUserMember(u"c2"_s, UserType::TRUSTED_CHILD)},
           c.blacklisted, c.deviceKnown);
    DesktopSelectUserView& view = open();
    EXPECT_EQ(view.listedIds(), c.expected);
    for (const QString& id : c.expected) EXPECT_TRUE(view.findChild<QWidget*>(u"tid_user_"_s + id)) << id.toStdString();
    // Without the row there is no second page to look at, so the case ends here.
    if (c.parentsBehindOther.isEmpty()) {
        EXPECT_FALSE(view.findChild<QWidget*>(u"tid_user_other"_s));
        return;
    }
    tap(u"tid_user_other"_s);
    EXPECT_EQ(view.pageState(), SelectUserPageState::SELECT_ADMIN_USERS);
    EXPECT_EQ(view.listedIds(), c.parentsBehindOther);
    EXPECT_TRUE(view.findChild<QWidget*>(u"tid_select_user_back"_s)->isVisible());
}

// A parent who may use this computer is listed directly, and the extra row appears when none is.
// In the last case the device, and with it the blacklist, is unknown: nobody is listed by name,
// yet a parent can still be reached. A blacklisted child has no such way round.
INSTANTIATE_TEST_SUITE_P(
    DesktopSelectUserView, SelectUserListingTest,
    ::testing::Values(ListingCase{"AParentAllowedHereLeavesNoOtherRow", {}, true, {u"p"_s, u"c1"_s, u"c2"_s}, {}},
                      ListingCase{"TheOnlyParentBlacklistedIsReachedThroughTheOtherRow",
                                  {u"u_p"_s},
                                  true,
                                  {u"c1"_s, u"c2"_s, u"other"_s},
                                  {u"p"_s}},
                      ListingCase{"ABlacklistedChildIsLeftOut", {u"u_c1"_s}, true, {u"p"_s, u"c2"_s}, {}},
                      ListingCase{"UntilThisComputerIsKnownOnlyTheOtherRow", {}, false, {u"other"_s}, {u"p"_s}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SelectUserTest, TheBlacklistedParentGoesOnFromTheOtherRowToTheModes) {
    // Two modes that are both usable at noon, because a parent with a single one would have it
    // applied without seeing the list.
    modes = {selectUserMode(u"m1"_s, {u"p"_s}), selectUserMode(u"m2"_s, {u"p"_s})};
    family({selectUserMember(u"p"_s, UserType::ACCOUNT_MANAGER), selectUserMember(u"c1"_s)}, {u"u_p"_s});
    open();
    tap(u"tid_user_other"_s);
    tap(u"tid_user_p"_s);
    EXPECT_EQ(view_->pageState(), SelectUserPageState::SELECT_MODE);
    EXPECT_EQ(view_->chosenAvatar()->id, u"p"_s);
    EXPECT_EQ(modeIds().size(), 2);
}

TEST_F(SelectUserTest, AChildWithoutPinGoesStraightToTheModes) {
    modes = {selectUserMode(u"m1"_s, {u"c1"_s}), selectUserMode(u"m2"_s, {u"c1"_s})};
    family({selectUserMember(u"p"_s, UserType::ACCOUNT_MANAGER), selectUserMember(u"c1"_s)});
    open();
    tap(u"tid_user_c1"_s);
    // `pins` is empty, so no pad may appear on the way to the modes.
    EXPECT_FALSE(view_->findChild<QWidget*>(u"pin_validation"_s));
    EXPECT_EQ(view_->pageState(), SelectUserPageState::SELECT_MODE);
    EXPECT_EQ(view_->findChildren<ModeSelectorRowWidget*>().size(), 2);
    EXPECT_FALSE(view_->findChild<QWidget*>(u"tid_blocked_modes_info"_s));
    EXPECT_TRUE(toasts.empty());
}

// Who has a PIN is read from the users: until they arrive the screen waits (with the
// back end's reason when they cannot be read) and lets nobody in, then asks for the PIN.
TEST_F(SelectUserTest, AMemberIsAskedForItsPinEvenWhenTheUsersArriveLast) {
    modes = {selectUserMode(u"m1"_s, {u"c1"_s})};
    pins.insert(u"u_c1"_s, u"2468"_s);
    // The last argument holds the users back, while account, device and members have arrived.
    family({selectUserMember(u"c1"_s)}, {}, true, false);
    open();
    EXPECT_TRUE(view_->isWaiting());
    EXPECT_TRUE(view_->findChild<QWidget*>(u"tid_select_user_waiting"_s));
    // Calls the handler itself, so the check does not depend on there being a row to click. Nobody
    // may be chosen while it is unknown whether the member has a PIN.
    view_->onTapAvatar(selectUserMember(u"c1"_s));
    testing_support::drainEvents();
    EXPECT_EQ(view_->pageState(), SelectUserPageState::SELECT_USER);
    EXPECT_FALSE(view_->chosenAvatar());

    usersError.add(u"Missing or insufficient permissions."_s);
    testing_support::drainEvents();
    const auto* error = view_->findChild<QLabel*>(u"tid_select_user_users_error"_s);
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(error->text(), u"Missing or insufficient permissions."_s);

    // The arrival of the users ends the wait, and clearing the error takes its label away. From
    // here pinOfUser gives the stored PIN, so the same member now meets the pad.
    users.add(std::vector<User>{});
    usersError.add(std::nullopt);
    EXPECT_FALSE(view_->isWaiting());
    EXPECT_FALSE(view_->findChild<QWidget*>(u"tid_select_user_users_error"_s));
    tap(u"tid_user_c1"_s);
    EXPECT_EQ(view_->pageState(), SelectUserPageState::PIN_VALIDATION);
    EXPECT_TRUE(view_->findChild<MobilePinVerifyView*>());
}

// As the route builds it: the users come from the family's live query (the back end's
// error when the store refuses it), and a member's stored PIN is asked for.
TEST_F(SelectUserTest, TheRouteTakesTheUsersAndTheirErrorFromTheFamilysQuery) {
    DesktopSelectUserView::Dependencies route = ScreenRoutes::desktopSelectUser(container());
    modes = {selectUserMode(u"m1"_s, {u"c1"_s})};
    // The user is stored before the family signs in, so the first list the query delivers already
    // holds the PIN.
    ASSERT_TRUE(testing_support::run(backend().serverFirestore()->doc(u"users/u_c1"_s).set(
        family_records::user(u"fam"_s, u"u_c1"_s, u"c1"_s, u"2468"_s))));
    signInFamily();
    DesktopSelectUserView::Dependencies d = dependencies();
    // Users, their error and the PIN lookup are taken together from the real route, since the
    // lookup reads the same users. The rest stays with the fixture's streams.
    d.users = route.users;
    d.usersError = route.usersError;
    d.pinOfUser = route.pinOfUser;
    view_ = std::make_unique<DesktopSelectUserView>(std::move(d));
    view_->show();
    account.add(Account());
    Device here;
    here.id = u"d1"_s;
    device.add(here);
    avatars.add(std::vector<Avatar>{selectUserMember(u"c1"_s)});
    // The fixture's streams are filled by now, so what is still awaited is the answer to the
    // users' query.
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return !view_->isWaiting(); }));
    EXPECT_TRUE(route.pinOfUser(u"u_c1"_s)) << "the first list already holds the stored users";
    view_->onTapAvatar(selectUserMember(u"c1"_s));
    EXPECT_EQ(view_->pageState(), SelectUserPageState::PIN_VALIDATION);

    // Another family's account: the store refuses the query and the screen says why.
    view_->onBack();
    // Changing the account id restarts the query for a family the signed-in user may not read. The
    // screen goes back to waiting and must not keep on with the first family's users.
    container().globalDataHolder().accountId.add(u"other"_s);
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return view_->usersError().has_value(); }));
    EXPECT_TRUE(view_->isWaiting());
    EXPECT_FALSE(view_->usersError()->isEmpty());
}

TEST_F(SelectUserTest, TheKeyboardAloneChoosesAMemberAndGoesBack) {
    modes = {selectUserMode(u"m1"_s, {u"c2"_s}), selectUserMode(u"m2"_s, {u"c2"_s})};
    family({selectUserMember(u"c1"_s), selectUserMember(u"c2"_s)});
    open();
    // Offscreen no window is active: the keys go to the widget that holds the focus.
    auto* first = view_->findChild<QWidget*>(u"tid_user_c1"_s);
    first->setFocus();
    ASSERT_EQ(view_->focusWidget(), first);
    QTest::keyClick(first, Qt::Key_Down);
    auto* second = view_->findChild<QWidget*>(u"tid_user_c2"_s);
    // The arrow key moves the focus and chooses nothing; Return on the focused row does that.
    EXPECT_EQ(view_->focusWidget(), second);
    QTest::keyClick(second, Qt::Key_Return);
    testing_support::drainEvents();
    ASSERT_EQ(view_->pageState(), SelectUserPageState::SELECT_MODE);
    EXPECT_EQ(view_->chosenAvatar()->id, u"c2"_s);
    // Sent to the view and not to a row, since the member rows belong to the page that was left.
    QTest::keyClick(view_.get(), Qt::Key_Escape);
    EXPECT_EQ(view_->pageState(), SelectUserPageState::SELECT_USER);
}

TEST_F(SelectUserTest, ModesThatCannotBeUsedNowShowTheInfoBox) {
    // Both modes open at 14:00 and the clock says 12:00, so the member still reaches the mode
    // page, where the box tells about the blocked modes.
    modes = {selectUserMode(u"m1"_s, {u"c1"_s}, true), selectUserMode(u"m2"_s, {u"c1"_s}, true)};
    family({selectUserMember(u"c1"_s)});
    open();
    tap(u"tid_user_c1"_s);
    EXPECT_EQ(view_->pageState(), SelectUserPageState::SELECT_MODE);
    EXPECT_TRUE(view_->findChild<QWidget*>(u"tid_blocked_modes_info"_s));
}

// `laterOnly` moves the single mode's slot past the test's noon, and `applied` says whether the
// mode is requested without a choice.
struct AutoApplyCase {
    const char* name;
    UserType type;
    bool laterOnly;
    bool applied;
};

class SelectUserAutoApplyTest : public SelectUserTest, public ::testing::WithParamInterface<AutoApplyCase> {};

TEST_P(SelectUserAutoApplyTest, OnlyAParentGetsTheOneAvailableModeWithoutTheList) {
    const AutoApplyCase& c = GetParam();
    // The command is written to the family's store, which needs a signed-in family.
    signInFamily();
    modes = {selectUserMode(u"m1"_s, {u"a"_s}, c.laterOnly)};
    family({selectUserMember(u"a"_s, c.type)});
    open();
    tap(u"tid_user_a"_s);
    // A mode that is not applied must leave no trace: its row is listed, and there is neither a
    // toast nor a stored command.
    if (!c.applied) {
        EXPECT_EQ(view_->pageState(), SelectUserPageState::SELECT_MODE);
        EXPECT_EQ(view_->findChildren<ModeSelectorRowWidget*>().size(), 1);
        EXPECT_TRUE(toasts.empty());
        EXPECT_TRUE(storedActions().empty());
        return;
    }
    EXPECT_EQ(view_->pageState(), SelectUserPageState::SPINNER);
    EXPECT_TRUE(view_->findChildren<ModeSelectorRowWidget*>().isEmpty());
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts[0].text,
              StringExtensions::inject(locText(u"switch_mode"_s, u"auto_applying_mode_toast"_s), u"Mode m1"_s));
    // The spinner and the toast come at once, but the command's id is known only after the write,
    // so events are pumped until it is there.
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return view_->pendingCommand().has_value(); }));
    const auto stored = storedActions();
    ASSERT_EQ(stored.size(), 1u);
    // The screen must wait for the very document it stored, otherwise an answer would never reach
    // it.
    EXPECT_EQ(stored[0].id(), *view_->pendingCommand());
    const platform::ValueMap& data = stored[0].data();
    EXPECT_EQ(data.value(u"action"_s), platform::Value(u"Change mode request"_s));
    EXPECT_EQ(data.value(u"userId"_s), platform::Value(u"SYSTEM_USER"_s)) << "nobody is selected yet";
    // This computer both sends the request and is the one whose mode changes, so the two ids are
    // equal.
    EXPECT_EQ(data.value(u"deviceId"_s), platform::Value(u"d1"_s));
    EXPECT_EQ(data.value(u"targetDeviceId"_s), platform::Value(u"d1"_s));
    const platform::ValueMap payload = *data.value(u"payload"_s).asMap();
    EXPECT_EQ(payload.value(u"targetAvatarId"_s), platform::Value(u"a"_s));
    EXPECT_EQ(payload.value(u"targetModeId"_s), platform::Value(u"m1"_s));
}

// The rows change one condition at a time: a parent with a usable mode, the same parent outside
// the slot, and a child with a usable mode, who still has to choose.
INSTANTIATE_TEST_SUITE_P(DesktopSelectUserView, SelectUserAutoApplyTest,
                         ::testing::Values(AutoApplyCase{"ParentAvailableNow", UserType::ACCOUNT_MANAGER, false, true},
                                           AutoApplyCase{"ParentNotAvailableNow", UserType::ACCOUNT_MANAGER, true,
                                                         false},
                                           AutoApplyCase{"Child", UserType::CHILD, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SelectUserTest, BackThenAnotherMemberStartsFromThatMembersOwnTimeAndModes) {
    // m2 belongs to both members and the others to one each, so a list left over from c1 would
    // show up as m1 in c2's.
    modes = {selectUserMode(u"m1"_s, {u"c1"_s}), selectUserMode(u"m2"_s, {u"c1"_s, u"c2"_s}),
             selectUserMode(u"m3"_s, {u"c2"_s})};
    sessions = {selectUserSession(u"c1"_s, 1800)};
    family({selectUserMember(u"c1"_s), selectUserMember(u"c2"_s)});
    open();
    tap(u"tid_user_c1"_s);
    ASSERT_EQ(view_->pageState(), SelectUserPageState::SELECT_MODE);
    EXPECT_EQ(modeIds(), (QStringList{u"m1"_s, u"m2"_s}));
    // Kept as a copy, because the view works the time out again for the next member. c1 has used
    // 1800 seconds today and c2 none.
    const ModeAllowance::TimeLeft first = view_->timeLeft();

    QTest::keyClick(view_.get(), Qt::Key_Escape);
    EXPECT_EQ(view_->pageState(), SelectUserPageState::SELECT_USER);
    EXPECT_FALSE(view_->chosenAvatar());
    // Going back must empty the choice and the modes, so nothing of c1 can be seen or used before
    // the next member is chosen.
    EXPECT_TRUE(view_->allowedModes().empty());

    tap(u"tid_user_c2"_s);
    ASSERT_EQ(view_->pageState(), SelectUserPageState::SELECT_MODE);
    EXPECT_EQ(view_->chosenAvatar()->id, u"c2"_s);
    EXPECT_EQ(modeIds(), (QStringList{u"m2"_s, u"m3"_s}));
    EXPECT_NE(view_->timeLeft().first, first.first) << "c1's half hour today is not c2's";
}

TEST_F(SelectUserTest, OneWrongPinThenTheRightOneLeadsToTheModes) {
    modes = {selectUserMode(u"m1"_s, {u"c1"_s}), selectUserMode(u"m2"_s, {u"c1"_s})};
    pins.insert(u"u_c1"_s, u"2468"_s);
    family({selectUserMember(u"c1"_s)});
    open();
    tap(u"tid_user_c1"_s);
    ASSERT_EQ(view_->pageState(), SelectUserPageState::PIN_VALIDATION);
    auto* pad = view_->findChild<MobilePinVerifyView*>();
    ASSERT_TRUE(pad);
    EXPECT_TRUE(view_->findChild<QWidget*>(u"pin_validation"_s)->isAncestorOf(pad));
    // 1111 is refused and counts as one attempt; the pad stays in place for the next try.
    for (int digit : {1, 1, 1, 1}) pad->onButtonTap(digit);
    pad->onOk();
    testing_support::drainEvents();
    EXPECT_EQ(pad->attemptCount(), 1);
    // A stream's news while the PIN is typed keeps the pad and what is typed.
    pad->onButtonTap(2);
    Account renamed;
    renamed.name = u"Renamed"_s;
    account.add(renamed);
    EXPECT_EQ(view_->findChild<MobilePinVerifyView*>(), pad);
    EXPECT_EQ(pad->typedLength(), 1);
    // Together with the 2 typed before the account changed, this makes 2468. Had the pad been
    // built again, the 2 would be lost and the PIN would fail.
    for (int digit : {4, 6, 8}) pad->onButtonTap(digit);
    pad->onOk();
    ASSERT_TRUE(
        testing_support::processEventsUntil([&] { return view_->pageState() == SelectUserPageState::SELECT_MODE; }));
    EXPECT_EQ(view_->chosenAvatar()->id, u"c1"_s);
}

TEST_F(SelectUserTest, ANewPinAfterAForgottenOneIsStoredAndLeadsToTheModes) {
    modes = {selectUserMode(u"m1"_s, {u"c1"_s}), selectUserMode(u"m2"_s, {u"c1"_s})};
    DesktopSelectUserView::PinPad shown;
    family({selectUserMember(u"c1"_s)});
    pins.insert(u"u_c1"_s, u"2468"_s);
    auto d = dependencies();
    // Stands in for the real pad: it records the callbacks and options it is given and returns a
    // plain widget. It is called again for the new PIN, so `shown` describes the latest pad, and
    // the test plays the user by calling its callbacks.
    d.makePinPad = [&shown](DesktopSelectUserView::PinPad pad, QWidget* parent) {
        shown = pad;
        return new QWidget(parent);
    };
    view_ = std::make_unique<DesktopSelectUserView>(std::move(d));
    view_->show();
    tap(u"tid_user_c1"_s);
    ASSERT_TRUE(shown.onForgotPinVerified);
    // PINs to check against mark the verifying pad. After the forgotten PIN is proved, the next
    // pad gets none and a callback for the new PIN instead.
    EXPECT_FALSE(shown.pins.isEmpty());
    shown.onForgotPinVerified();
    testing_support::drainEvents();
    ASSERT_EQ(view_->pageState(), SelectUserPageState::SETUP_PIN);
    EXPECT_TRUE(view_->findChild<QWidget*>(u"pin_creation"_s));
    EXPECT_TRUE(shown.pins.isEmpty()) << "a new PIN is asked for";
    ASSERT_TRUE(shown.onNewPin);
    shown.onNewPin(u"1357"_s);
    testing_support::drainEvents();
    // The new PIN is saved under the user id of the chosen member, who then goes on to the modes
    // without typing it again.
    EXPECT_EQ(savedPins.value(u"u_c1"_s), u"1357"_s);
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts[0].text, locText(u"mobile_pin_verify"_s, u"new_pin_set"_s));
    EXPECT_EQ(view_->pageState(), SelectUserPageState::SELECT_MODE);
}

TEST_F(SelectUserTest, TheLogOutLinkSignsOutOnlyBehindTheQuitPin) {
    family({selectUserMember(u"p"_s, UserType::ACCOUNT_MANAGER)});
    open();
    auto* link = view_->findChild<QPushButton*>(u"global::log_out"_s);
    ASSERT_TRUE(link);
    link->click();
    testing_support::drainEvents();
    EXPECT_EQ(quitPinAsked, 1);
    EXPECT_EQ(signOuts, 0) << "a wrong or closed quit PIN keeps the screen";
    EXPECT_EQ(view_->pageState(), SelectUserPageState::SELECT_USER);
    quitPinAccepted = true;
    // Looked up again instead of using `link`, so the test does not rely on the same button
    // surviving the refused try.
    view_->findChild<QPushButton*>(u"global::log_out"_s)->click();
    testing_support::drainEvents();
    EXPECT_EQ(signOuts, 1);
    EXPECT_EQ(view_->pageState(), SelectUserPageState::SPINNER);
}

TEST_F(SelectUserTest, EveryAccountValueLocksTheComputerThroughTheHost) {
    platform::ChannelHub hub;
    bridge_testing::FakeHostChannel host{hub, platform::channels::methodChannel()};
    // Put in place before the screen opens, so the host calls it causes end up in the fake, where
    // they can be counted.
    container().useHostChannels(hub);
    DesktopNativeBridge& bridge = container().desktopService().desktopNativeBridge();
    avatars.add(std::vector<Avatar>{selectUserMember(u"p"_s, UserType::ACCOUNT_MANAGER)});
    open();
    // Members alone must not lock anything; it takes an account value.
    EXPECT_TRUE(host.methods().isEmpty());
    const auto lockCalls = [&] { return host.methods().count(u"forceLock"_s); };
    account.add(Account());
    // Sends the waiting request now, so the test need not wait for it to go out by itself.
    bridge.sendPendingLockRequest();
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return lockCalls() == 1; }));
    Account renamed;
    renamed.name = u"Renamed"_s;
    account.add(renamed);
    bridge.sendPendingLockRequest();
    // The count runs over the whole test, so two means exactly one further lock for the second
    // account value.
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return lockCalls() == 2; }));
    EXPECT_FALSE(host.methods().contains(u"forceUnlock"_s)) << "nothing here unlocks";
}

// The command the screen waits for: failed by the processor, or never answered.
class SelectUserCommandTest : public SelectUserTest {
protected:
    // Takes a child without a PIN as far as the spinner and returns once the command is stored.
    // Both parts matter to the tests: the wait for an answer has begun, and the id that
    // answerCommand() needs is known.
    void chooseMode() {
        signInFamily();
        modes = {selectUserMode(u"m1"_s, {u"c1"_s}), selectUserMode(u"m2"_s, {u"c1"_s})};
        family({selectUserMember(u"c1"_s)});
        open();
        tap(u"tid_user_c1"_s);
        ASSERT_EQ(view_->pageState(), SelectUserPageState::SELECT_MODE);
        tap(u"tid_mode_m2"_s);
        ASSERT_EQ(view_->pageState(), SelectUserPageState::SPINNER);
        ASSERT_TRUE(testing_support::processEventsUntil([&] { return view_->pendingCommand().has_value(); }));
    }
    // The processor's answer written on the command being waited for.
    void answerCommand(std::initializer_list<platform::ValueMap::Entry> answer) {
        ASSERT_TRUE(testing_support::run(
            backend().serverFirestore()->doc(u"accounts/fam/actions/"_s + *view_->pendingCommand()).update(answer)));
    }
};

TEST_F(SelectUserCommandTest, AFailedCommandShowsItsReasonAndTheModesAgain) {
    chooseMode();
    answerCommand({{u"failedAt"_s, platform::Value(platform::Timestamp{1, 0})},
                   {u"failureReason"_s, u"Exception: no such mode"_s}});
    ASSERT_TRUE(
        testing_support::processEventsUntil([&] { return view_->pageState() == SelectUserPageState::SELECT_MODE; }));
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts[0].text, StringExtensions::inject(locText(u"page_splash"_s, u"mode_change_failed"_s),
                                                       u"Exception: no such mode"_s));
    EXPECT_EQ(toasts[0].type, ToastType::ERROR);
    // The failed command is let go, so a later answer to it is no longer awaited, while the chosen
    // member is kept and need not type a PIN again.
    EXPECT_FALSE(view_->pendingCommand());
    EXPECT_EQ(view_->chosenAvatar()->id, u"c1"_s);
    EXPECT_EQ(view_->findChildren<ModeSelectorRowWidget*>().size(), 2) << "the same member chooses again";
}

TEST_F(SelectUserCommandTest, ACommandLeftUnansweredGivesUpAfterThirtySeconds) {
    chooseMode();
    // The clock is moved and the check is called by hand, so no real time is spent. 29 seconds is
    // still within the limit; one more makes 30, at which the screen gives up.
    advance(std::chrono::seconds(29));
    view_->checkModeChangeWait();
    EXPECT_EQ(view_->pageState(), SelectUserPageState::SPINNER);
    EXPECT_TRUE(toasts.empty());
    advance(std::chrono::seconds(1));
    view_->checkModeChangeWait();
    EXPECT_EQ(view_->pageState(), SelectUserPageState::SELECT_MODE);
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts[0].text, locText(u"page_splash"_s, u"mode_change_timed_out"_s));
}

TEST_F(SelectUserCommandTest, ACarriedOutCommandKeepsTheSpinnerForTheMainScreen) {
    chooseMode();
    answerCommand({{u"doneAt"_s, platform::Value(platform::Timestamp{1, 0})}});
    // The answer clears the pending command but not the spinner, which stays up until something
    // else replaces the screen.
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return !view_->pendingCommand().has_value(); }));
    // Twice the thirty-second limit: with no command pending, the check must neither report a
    // timeout nor return to the modes.
    advance(std::chrono::seconds(60));
    view_->checkModeChangeWait();
    EXPECT_EQ(view_->pageState(), SelectUserPageState::SPINNER);
    EXPECT_TRUE(toasts.empty());
}

}  // namespace
