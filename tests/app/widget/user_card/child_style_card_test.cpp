/*
 * Feeds one child's card with family data and reads back what it shows: header state, chosen
 * session, time bar, multiplier chip, pending mode change, device health and what a tap opens. The
 * fixture takes the real route's dependencies and swaps the data sources for controllers it owns,
 * so add() on a controller acts as an update from the family. SetUp() feeds the common lists but
 * leaves the sessions to the tests. Other screens are reached through Openers::current(), where
 * tests put recorders. Tests that write to or read from the store call signInFamily() first.
 */
#include "app/widget/user_card/child_style_card.h"

#include "app/main/globals_provider.h"
#include "app/root/family_card_routes.h"
#include "app/routing/openers.h"
#include "app/services/global_data_holder.h"
#include "app/utils/loc_key.h"
#include "app/utils/value_stream_controller.h"
#include "app/widget/kit_motion.h"
#include "platform/firestore/firestore.h"
#include "platform/value/value_json.h"
#include "server/server.h"
#include "tests/app/support/scoped_texts.h"
#include "tests/support/account_sign_in.h"
#include "tests/support/cheap_auth_options.h"
#include "tests/support/hand_gate.h"
#include "tests/support/screen_test.h"

#include <QFile>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Friday 1 March 2024, 12:00 in the family zone (UTC): the screen fixture's start.
QDateTime childCardNow() { return QDateTime(QDate(2024, 3, 1), QTime(12, 0), QTimeZone::utc()); }
platform::Timestamp childCardStamp(const QDateTime& at) {
    return platform::Timestamp::fromMillisecondsSinceEpoch(at.toMSecsSinceEpoch());
}

// Sessions, rules and balances refer to this avatar by the id "mia", not by its userId.
Avatar childCardMia() {
    AvatarFields fields;
    fields.id = u"mia"_s;
    fields.name = u"Mia"_s;
    fields.userId = u"u_mia"_s;
    fields.userType = UserType::CHILD;
    return Avatar(fields);
}

// The mode that childCardSession() names by default. Its link to the child carries the prefix
// avat_ before the avatar id, while sessions and rules hold the bare id.
Profile childCardHomework(bool blocked = false) {
    return Profile(ProfileFields{.id = u"homework"_s,
                                 .name = u"Homework"_s,
                                 .blocked = blocked,
                                 .linkedSmartIds = {u"avat_mia"_s},
                                 .icon = 0xe80c,
                                 .bgColor = QColor::fromRgba(0xFF6A1B9A)});
}

// This computer, healthy: a child's Mac seen a minute ago.
Device childCardMac() {
    Device device;
    device.id = u"mac"_s;
    device.name = u"Mia's Mac"_s;
    device.platform = u"darwin"_s;
    // The same account id that signInFamily() uses. Clearing it makes the card report that nobody
    // is signed in on the device.
    device.lastSignedAccountId = u"fam"_s;
    DesktopData desktop;
    // A minute ago counts as online; the offline cases move this an hour back.
    desktop.lastRunningAt = childCardStamp(childCardNow().addSecs(-60));
    device.desktopData = desktop;
    return device;
}

// A phone that tracks time but was never let see its location.
Device childCardIpad() {
    Device device;
    device.id = u"ipad"_s;
    device.name = u"Mia's iPad"_s;
    device.platform = u"ios"_s;
    device.lastSignedAccountId = u"fam"_s;
    // iosLocationPermission is left unset, which gives the line about location access. Setting it
    // to true brings up the next problem instead.
    MobileData mobile;
    mobile.lastHeartBeatAt = childCardStamp(childCardNow().addSecs(-60));
    device.mobileData = mobile;
    return device;
}

// Both stamps move with minutesAgo, so sessions sort the same way by either one. With 1, the
// session was updated at 11:59 and created at 11:49.
Session childCardSession(const QString& id, const QString& deviceId, qint64 minutesAgo, bool finished = false,
                         const QString& modeId = u"homework"_s) {
    Session s;
    s.id = id;
    s.avatarId = u"mia"_s;
    s.deviceId = deviceId;
    s.profileId = modeId;
    s.finished = finished;
    s.secondsOnline = 300;
    s.updatedAt = childCardStamp(childCardNow().addSecs(-minutesAgo * 60));
    s.createdAt = childCardStamp(childCardNow().addSecs(-minutesAgo * 60 - 600));
    return s;
}

// The request concerns another child, Leo, so only targetDeviceId can tie it to Mia's card. The id
// is change1 whatever the device, so two requests made here share it.
Action childCardChangeRequest(const QString& targetDeviceId) {
    return Action(u"Change mode request"_s, childCardStamp(childCardNow().addSecs(-30)), u"parents_pc"_s,
                  u"The Dad changed mode to Homework for Leo"_s, u"u_leo"_s, u"u_dad"_s,
                  {.id = u"change1"_s, .targetDeviceId = targetDeviceId});
}

// An enabled restriction for Mia alone, over all modes and all devices. Its daily calendar is
// dated a day back, so the rule is already in force at the fixture's time.
ModeRule childCardBlockRule() {
    ModeRule rule = ModeRule::instance();
    rule.id = u"block"_s;
    rule.name = u"User Temporarily Blocked"_s;
    rule.ruleType = ModeRuleType::RESTRICTED;
    rule.enabled = true;
    rule.avatars = {u"mia"_s};
    rule.modes = {u"ALL"_s};
    rule.devices = {u"ALL"_s};
    rule.calendars = {Calendar::instanceDaily(childCardStamp(childCardNow().addDays(-1)))};
    return rule;
}

// One child's card over the real container's computations, fed the family through the
// test's own live lists; the openers are the test's.
class ChildStyleCardTest : public testing_support::ScreenTest {
public:
    // What is added here is already there when a test builds the card. add() carries a whole list,
    // so a test that adds again replaces these values and does not extend them.
    void SetUp() override {
        backend().setAuthOptions(testing_support::cheapAuthOptions());
        ScreenTest::SetUp();
        loadEnglishTexts();
        avatars.add(std::vector<Avatar>{childCardMia()});
        // The card stays empty until the balances hold an entry for its child, so the tests start
        // with one.
        balances.add(ChildStyleCard::Balances{{u"mia"_s, ActivityReward(0, 0, 0, 6)}});
        modes.add(std::vector<Profile>{childCardHomework()});
        devices.add(std::vector<Device>{childCardMac(), childCardIpad()});
        actions.add(std::vector<Action>{});
        rules.add(std::vector<ModeRule>{});
    }
    void TearDown() override {
        // The base class is torn down while server_ still exists, and the reset follows. In a test
        // that never signed in the pointer is empty and reset() does nothing.
        ScreenTest::TearDown();
        server_.reset();
    }

    // The card's words as the program shows them in English.
    void loadEnglishTexts() {
        // Read from the source tree, so the English sentences expected below must change together
        // with that file.
        QFile file(QString::fromUtf8(KESTROVA_SOURCE_DIR) + u"/app/assets/texts_en.json"_s);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const auto parsed = platform::parseJson(QByteArrayView(file.readAll()));
        // A failed ASSERT leaves only this helper: the test is marked as failed, but SetUp() goes
        // on.
        ASSERT_TRUE(parsed && parsed->asMap());
        for (const auto& [address, text] : *parsed->asMap())
            if (text.asText()) {
                // The file's flat key is split into a page and a key, the two parts under which
                // ScopedTexts stores a text. Entries that are not text are passed over.
                const LocKey key = LocKey::fromMapKey(address);
                texts.add(key.pageKey(), key.key(), *text.asText());
            }
    }

    // Starts from what the real route builds, so a field not replaced here, such as timeBar, keeps
    // the program's own behaviour.
    ChildStyleCard::Dependencies dependencies() {
        ChildStyleCard::Dependencies d = FamilyCardRoutes::childStyleCard(container());
        d.modes = liveSourceOf(modes);
        d.balances = liveSourceOf(balances);
        d.todaysSessions = liveSourceOf(sessions);
        d.avatars = liveSourceOf(avatars);
        d.devices = liveSourceOf(devices);
        d.unhandledActions = liveSourceOf(actions);
        d.modeRules = liveSourceOf(rules);
        d.isManager = liveSourceOf(manager);
        // Reads the member at each call, so a test can change selectedDevice after the card is
        // built. This is a plain function and not a live source, so the change by itself tells the
        // card nothing.
        d.selectedDeviceId = [this] { return selectedDevice; };
        d.thisDeviceId = [] { return std::optional<QString>(u"mac"_s); };
        d.adminPins = [this] { return adminPins; };
        // A coroutine lambda keeps its captures in the function object and not in the coroutine's
        // frame. The object must therefore live until the task has ended.
        d.lastSession = [this](QString) -> QCoro::Task<std::optional<Session>> {
            ++lastSessionAsked;
            co_return lastSession;
        };
        return d;
    }

    // Call it after the feeds a test needs at the start. Draining the events lets work begun by
    // the first build, such as asking for the last session, finish before the checks.
    ChildStyleCard* showCard(std::optional<ChildStyleCard::Dependencies> given = std::nullopt) {
        card = show(new ChildStyleCard(given ? std::move(*given) : dependencies(), u"mia"_s, false));
        window().resize(520, 360);
        testing_support::drainEvents();
        return card;
    }

    // False for a missing widget as well as for a hidden one, so a check for absence does not tell
    // the two apart. A widget inside a hidden parent counts as hidden too.
    bool shown(const QString& tid) {
        QWidget* widget = card ? card->findChild<QWidget*>(tid) : nullptr;
        return widget && widget->isVisible();
    }
    // A missing label gives an empty string, so a comparison with real text fails cleanly and does
    // not crash.
    QString text(const QString& tid) {
        auto* label = card ? card->findChild<QLabel*>(tid) : nullptr;
        return label ? label->text() : QString();
    }

    // The family "fam" signed in as its manager on the real store, where the card's
    // writes land.
    void signInFamily() {
        // The order matters: the uid exists only after the sign-in and is what goes into
        // accountManagers. The account id is published last, when the account's document is in
        // place.
        server_ = std::make_unique<server::Server>(backend());
        const auto uid = testing_support::signInToAccount(backend(), u"ann@family.test"_s, u"fam"_s);
        ASSERT_TRUE(uid);
        ASSERT_TRUE(testing_support::run(
            backend()
                .serverFirestore()
                ->doc(u"accounts/fam"_s)
                .set({{u"accountManagers"_s, platform::Value(platform::ValueList{platform::Value(*uid)})}})));
        container().globalDataHolder().accountId.add(u"fam"_s);
    }

    testing_support::ScopedTexts texts;
    ValueStreamController<std::vector<Profile>> modes;
    ValueStreamController<ChildStyleCard::Balances> balances;
    ValueStreamController<std::vector<Session>> sessions;
    ValueStreamController<std::vector<Avatar>> avatars;
    ValueStreamController<std::vector<Device>> devices;
    ValueStreamController<std::vector<Action>> actions;
    ValueStreamController<std::vector<ModeRule>> rules;
    // Starts as true, so a test acts as a manager unless it adds false.
    ValueStreamController<bool> manager{true};
    std::optional<QString> selectedDevice = u"mac"_s;
    PinSet adminPins;
    std::optional<Session> lastSession;
    int lastSessionAsked = 0;
    // Null until showCard() has run, which shown() and text() allow for.
    ChildStyleCard* card = nullptr;
    std::unique_ptr<server::Server> server_;
};

// ---- Header states ---------------------------------------------------------------------

struct ChildCardHeaderCase {
    const char* name;
    // Takes the fixture because its controllers exist only while a test runs. It is called before
    // the card is built, so the card starts from the complete state of the row.
    std::function<void(ChildStyleCardTest&)> feed;
    UserCardHeaderType expected;
    QStringList present;
    QStringList absent;
};

class ChildStyleCardHeaderTest : public ChildStyleCardTest,
                                 public ::testing::WithParamInterface<ChildCardHeaderCase> {};

TEST_P(ChildStyleCardHeaderTest, ShowsTheBlockOfItsState) {
    const ChildCardHeaderCase& c = GetParam();
    c.feed(*this);
    showCard();
    ASSERT_EQ(card->headerState(), c.expected)
        << toString(card->headerState().value_or(UserCardHeaderType::PENDING)).toStdString();
    for (const QString& tid : c.present) EXPECT_TRUE(shown(tid)) << tid.toStdString();
    for (const QString& tid : c.absent) EXPECT_FALSE(shown(tid)) << tid.toStdString();
    grab(*card, u"child_style_card_"_s + QString::fromUtf8(c.name));
}

// These names end in the child's display name, so renaming the avatar in childCardMia() breaks the
// lookups.
const QString kChildCardModeLine = u"tid_mode_on_device_Mia"_s;
const QString kChildCardModeBox = u"tid_child_card_mode"_s;
const QString kChildCardSwitch = u"tid_switch_mode_Mia"_s;
const QString kChildCardViewModes = u"tid_view_modes_Mia"_s;

INSTANTIATE_TEST_SUITE_P(
    ChildStyleCard, ChildStyleCardHeaderTest,
    ::testing::Values(
        ChildCardHeaderCase{"NeverUsed",
                            [](ChildStyleCardTest& t) { t.sessions.add(std::vector<Session>{}); },
                            UserCardHeaderType::NO_PREVIOUS_USAGE,
                            {u"tid_no_previous_usage"_s, kChildCardViewModes, u"tid_sessions"_s},
                            {kChildCardModeLine, u"tid_last_active"_s}},
        ChildCardHeaderCase{"UsedOnAnEarlierDay",
                            [](ChildStyleCardTest& t) {
                                // An empty list for today makes the card turn to lastSession. 26
                                // hours before the start is 10:00 on 29 February, so the session
                                // belongs to an earlier day.
                                t.sessions.add(std::vector<Session>{});
                                t.lastSession = childCardSession(u"old"_s, u"mac"_s, 26 * 60, true);
                            },
                            UserCardHeaderType::NO_ACTIVE_SESSION,
                            {u"tid_no_active_session"_s, u"tid_last_active"_s, kChildCardViewModes},
                            {kChildCardModeLine, kChildCardSwitch}},
        ChildCardHeaderCase{
            "RunningNow",
            [](ChildStyleCardTest& t) { t.sessions.add(std::vector<Session>{childCardSession(u"s1"_s, u"mac"_s, 1)}); },
            UserCardHeaderType::ALL_GOOD,
            {kChildCardModeLine, kChildCardSwitch, u"tid_sessions"_s},
            {u"tid_no_active_session"_s, kChildCardViewModes}},
        ChildCardHeaderCase{"RunningOnAnUntrackedDevice",
                            [](ChildStyleCardTest& t) {
                                // Differs from RunningNow in the tracking flag: the header changes
                                // to UNTRACKED, while the mode line and the switch stay.
                                Device mac = childCardMac();
                                mac.enableTimeTracking = false;
                                t.devices.add(std::vector<Device>{mac});
                                t.sessions.add(std::vector<Session>{childCardSession(u"s1"_s, u"mac"_s, 1)});
                            },
                            UserCardHeaderType::UNTRACKED,
                            {kChildCardModeLine, kChildCardSwitch},
                            {u"tid_no_active_session"_s}},
        ChildCardHeaderCase{"FinishedOnAnUntrackedDevice",
                            [](ChildStyleCardTest& t) {
                                // With the session finished, NO_ACTIVE_SESSION wins over
                                // UNTRACKED, and the mode line and the switch go away.
                                Device mac = childCardMac();
                                mac.enableTimeTracking = false;
                                t.devices.add(std::vector<Device>{mac});
                                t.sessions.add(std::vector<Session>{childCardSession(u"s1"_s, u"mac"_s, 1, true)});
                            },
                            UserCardHeaderType::NO_ACTIVE_SESSION,
                            {u"tid_no_active_session"_s, u"tid_last_active"_s},
                            {kChildCardModeLine, kChildCardSwitch}},
        ChildCardHeaderCase{"BlockedForNow",
                            [](ChildStyleCardTest& t) {
                                // The session alone would give ALL_GOOD. The rule takes precedence
                                // and removes the mode line and the switch, but the sessions area
                                // stays.
                                t.rules.add(std::vector<ModeRule>{childCardBlockRule()});
                                t.sessions.add(std::vector<Session>{childCardSession(u"s1"_s, u"mac"_s, 1)});
                            },
                            UserCardHeaderType::USER_TEMPORARILY_BLOCKED,
                            {u"tid_sessions"_s},
                            {kChildCardModeLine, kChildCardSwitch, u"tid_no_active_session"_s}},
        ChildCardHeaderCase{
            "TheModeIsNotKnownYet",
            [](ChildStyleCardTest& t) {
                // The session names a mode that the list does not hold. The header stays PENDING
                // and shows neither a mode nor a claim that nothing is running.
                t.sessions.add(std::vector<Session>{childCardSession(u"s1"_s, u"mac"_s, 1, false, u"gone"_s)});
            },
            UserCardHeaderType::PENDING,
            {u"tid_sessions"_s},
            {kChildCardModeLine, kChildCardModeBox, u"tid_no_active_session"_s, u"tid_no_previous_usage"_s}},
        ChildCardHeaderCase{"TheModeIsBlocked",
                            [](ChildStyleCardTest& t) {
                                // Replaces the list from SetUp() with a blocked mode under the
                                // same id. Unlike a blocked child, a blocked mode leaves the mode
                                // line and the switch in place.
                                t.modes.add(std::vector<Profile>{childCardHomework(true)});
                                t.sessions.add(std::vector<Session>{childCardSession(u"s1"_s, u"mac"_s, 1)});
                            },
                            UserCardHeaderType::MODE_DISABLED,
                            {kChildCardModeLine, kChildCardSwitch},
                            {kChildCardViewModes}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ChildStyleCardTest, ABlockedChildSeesOnlyTheModeRowAndItsReason) {
    rules.add(std::vector<ModeRule>{childCardBlockRule()});
    sessions.add(std::vector<Session>{childCardSession(u"s1"_s, u"mac"_s, 1)});
    showCard();
    auto* row = card->findChild<ModeDetailsRowWidget*>();
    ASSERT_TRUE(row);
    // The row itself is still built; what the block changes is that its figures are marked as not
    // available.
    EXPECT_FALSE(row->figures().available);
}

TEST_F(ChildStyleCardTest, ShowsNothingUntilTheChildAndItsBalanceAreKnown) {
    // The map has arrived but holds no entry for Mia, which counts as not known, unlike an entry
    // of zeros.
    balances.add(ChildStyleCard::Balances{});
    sessions.add(std::vector<Session>{childCardSession(u"s1"_s, u"mac"_s, 1)});
    showCard();
    EXPECT_FALSE(card->headerState());
    EXPECT_FALSE(card->findChild<QWidget*>(u"tid_sessions"_s));

    // No events are drained before the checks, so the card has to update within add() itself.
    balances.add(ChildStyleCard::Balances{{u"mia"_s, ActivityReward(0, 0, 0, 6)}});
    EXPECT_EQ(card->headerState(), UserCardHeaderType::ALL_GOOD);
    EXPECT_TRUE(shown(u"tid_sessions"_s));
}

TEST_F(ChildStyleCardTest, LastActiveSaysHowLongAgoAndOnWhichDevice) {
    sessions.add(std::vector<Session>{});
    // 180 minutes before the start is 09:00, which reads as 3 hours. The session reaches the card
    // through lastSession, because today's list is empty.
    lastSession = childCardSession(u"old"_s, u"mac"_s, 3 * 60, true);
    showCard();
    EXPECT_EQ(text(u"tid_last_active"_s), u"Last active 3 hours ago on Mia's Mac"_s);
}

TEST_F(ChildStyleCardTest, HowLongAgoIsSaidInTheAppsLanguage) {
    ChildStyleCard::Dependencies d = dependencies();  // the container starts in English
    // Changed before the card is shown, so the phrase for the elapsed time must follow the
    // language in force when the card is built.
    LocalisationTables::selectedLanguage() = LangEnum::DE;
    sessions.add(std::vector<Session>{});
    lastSession = childCardSession(u"old"_s, u"mac"_s, 3 * 60, true);
    showCard(std::move(d));
    EXPECT_TRUE(text(u"tid_last_active"_s).contains(u"vor 3 Stunden"_s)) << text(u"tid_last_active"_s).toStdString();
}

// ---- Which session ---------------------------------------------------------------------

TEST_F(ChildStyleCardTest, OnTheSelectedComputerItsOpenSessionWinsOverANewerOneElsewhere) {
    // The Mac's session is the older one, 10 minutes against 1. It wins because the Mac is
    // selected and the session is still open.
    const std::vector<Session> today{childCardSession(u"on_ipad"_s, u"ipad"_s, 1),
                                     childCardSession(u"on_mac"_s, u"mac"_s, 10)};
    sessions.add(today);
    showCard();
    ASSERT_TRUE(card->session());
    EXPECT_EQ(card->session()->id, u"on_mac"_s);
    EXPECT_EQ(text(u"tid_child_card_mode_text"_s), u"Homework on Mia's Mac"_s);

    // Without a selected computer the newest session is described.
    selectedDevice.reset();
    // Clearing the selection sends no update, so a new list follows to make the card choose again.
    // The extra session belongs to another child and must not be picked.
    Session leos = childCardSession(u"leo"_s, u"mac"_s, 30, true);
    leos.avatarId = u"leo"_s;
    sessions.add(std::vector<Session>{today[0], today[1], leos});
    EXPECT_EQ(card->session()->id, u"on_ipad"_s);
}

TEST_F(ChildStyleCardTest, OnTheSelectedComputerAFinishedSessionGivesWayToTheNewest) {
    // The same two sessions as above, but the Mac's is finished. The selected computer then gives
    // no advantage, and 1 minute ago beats 10.
    sessions.add(std::vector<Session>{childCardSession(u"on_ipad"_s, u"ipad"_s, 1),
                                      childCardSession(u"on_mac"_s, u"mac"_s, 10, true)});
    showCard();
    EXPECT_EQ(card->session()->id, u"on_ipad"_s);
}

TEST_F(ChildStyleCardTest, ALastSessionThatArrivesAfterOneOfTodayDoesNotReplaceIt) {
    // Holds back the answer about the last session, so that today's session is sure to arrive
    // first.
    testing_support::HandGate gate;
    ChildStyleCard::Dependencies d = dependencies();
    d.lastSession = [&gate](QString) -> QCoro::Task<std::optional<Session>> {
        co_await gate.wait();
        co_return childCardSession(u"old"_s, u"mac"_s, 26 * 60, true);
    };
    sessions.add(std::vector<Session>{});
    showCard(std::move(d));
    EXPECT_FALSE(card->session());
    sessions.add(std::vector<Session>{childCardSession(u"today"_s, u"mac"_s, 1)});
    // The waiting coroutine refers to the local gate, so it has to be let go before the test ends.
    // Draining the events lets the late answer reach the card, which must then ignore it.
    gate.open();
    testing_support::drainEvents();
    ASSERT_TRUE(card->session());
    EXPECT_EQ(card->session()->id, u"today"_s);
    EXPECT_EQ(card->headerState(), UserCardHeaderType::ALL_GOOD);
}

TEST_F(ChildStyleCardTest, NoSessionTodayAsksForTheLastOneOnceAtATime) {
    testing_support::HandGate gate;
    int asked = 0;
    ChildStyleCard::Dependencies d = dependencies();
    // While the gate is shut the first question stays unanswered, so a second list without a
    // session of Mia's must not lead to another one.
    d.lastSession = [&](QString) -> QCoro::Task<std::optional<Session>> {
        ++asked;
        co_await gate.wait();
        co_return std::nullopt;
    };
    sessions.add(std::vector<Session>{});
    showCard(std::move(d));
    Session leos = childCardSession(u"leo"_s, u"mac"_s, 1);
    leos.avatarId = u"leo"_s;  // another child's: still none of Mia's
    sessions.add(std::vector<Session>{leos});
    EXPECT_EQ(asked, 1);
    gate.open();
    testing_support::drainEvents();
    // The answer that there is no earlier session is what settles the header on NO_PREVIOUS_USAGE.
    EXPECT_EQ(card->headerState(), UserCardHeaderType::NO_PREVIOUS_USAGE);
}

// ---- Time bar, legend and multiplier ----------------------------------------------------

struct ChildCardBarCase {
    const char* name;
    // In the rows below, the first number and the first text are the free time, the second ones
    // the token time. The numbers are parts of a bar 100 wide.
    ChildStyleCard::TimeBarFigures figures;
    // Free and token time added together, capped at 100: 70 + 50 = 120 gives 100. The sum is cut,
    // not its parts: 20.9 + 10.6 = 31.5 gives 31, where cutting first would give 30.
    int blue;
    // The token time alone, cut to a whole number: 10.6 gives 10.
    int green;
    QString tokenLegend;
    QString freeLegend;
};

class ChildStyleCardBarTest : public ChildStyleCardTest, public ::testing::WithParamInterface<ChildCardBarCase> {};

TEST_P(ChildStyleCardBarTest, DrawsTheBarAndTheLegend) {
    const ChildCardBarCase& c = GetParam();
    ChildStyleCard::Dependencies d = dependencies();
    // Replaces the calculation, so the rows test drawing and wording alone. Capturing c by
    // reference is fine, because the parameter outlives the test body and the card.
    d.timeBar = [&c](const ChildStyleCard::Facts&) { return c.figures; };
    sessions.add(std::vector<Session>{childCardSession(u"s1"_s, u"mac"_s, 1)});
    showCard(std::move(d));
    auto* bar = card->findChild<ChildTimeBar*>(u"tid_time_bar"_s);
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->bluePart(), c.blue);
    EXPECT_EQ(bar->greenPart(), c.green);
    EXPECT_EQ(text(u"tid_token_time"_s), c.tokenLegend);
    EXPECT_EQ(text(u"tid_free_time"_s), c.freeLegend);
}

// A dash as the text means that nothing is left, and the legend then says so in words instead of
// putting the dash before "token time".
INSTANTIATE_TEST_SUITE_P(ChildStyleCard, ChildStyleCardBarTest,
                         ::testing::Values(ChildCardBarCase{"BlueCappedAtTheWholeWidthGreenHalf",
                                                            {70, 50, u"1h 10m"_s, u"50m"_s},
                                                            100,
                                                            50,
                                                            u"50m token time"_s,
                                                            u"1h 10m free time"_s},
                                           ChildCardBarCase{"NothingLeftShowsOnlyTheTrack",
                                                            {0, 0, u"—"_s, u"—"_s},
                                                            0,
                                                            0,
                                                            u"No token time"_s,
                                                            u"No free time"_s},
                                           ChildCardBarCase{"FractionsAreCutNotRounded",
                                                            {20.9, 10.6, u"1m"_s, u"2m"_s},
                                                            31,
                                                            10,
                                                            u"2m token time"_s,
                                                            u"1m free time"_s}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ChildStyleCardTest, AChildWithoutAllowanceOrTokensHasNoTimeEitherWay) {
    AvatarFields fields;
    fields.id = u"mia"_s;
    fields.name = u"Mia"_s;
    // The same zero for all seven days, so the result does not depend on the weekday of the
    // fixture's start.
    const Day none(0, 0, 0);
    fields.allowances = Allowances(none, none, none, none, none, none, none);
    avatars.add(std::vector<Avatar>{Avatar(fields)});
    // Replaces the 6 given in SetUp(), so neither the allowance nor the balance has anything left.
    balances.add(ChildStyleCard::Balances{{u"mia"_s, ActivityReward(0, 0, 0, 0)}});
    sessions.add(std::vector<Session>{childCardSession(u"s1"_s, u"mac"_s, 1)});
    showCard();
    EXPECT_EQ(text(u"tid_token_time"_s), u"No token time"_s);
    EXPECT_EQ(text(u"tid_free_time"_s), u"No free time"_s);
    auto* bar = card->findChild<ChildTimeBar*>(u"tid_time_bar"_s);
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->bluePart(), 0);
}

struct ChildCardMultiplierCase {
    const char* name;
    double multiplier;
    bool finished;
    std::optional<QString> explainer;  // none: no chip
};

class ChildStyleCardMultiplierTest : public ChildStyleCardTest,
                                     public ::testing::WithParamInterface<ChildCardMultiplierCase> {};

TEST_P(ChildStyleCardMultiplierTest, ShowsTheChipOnlyForARunningSessionNotCountedOneToOne) {
    const ChildCardMultiplierCase& c = GetParam();
    Session running = childCardSession(u"s1"_s, u"mac"_s, 1, c.finished);
    // The call returns a changed copy, so its result has to be assigned back; without that the
    // session would have no multiplier.
    running = running.addNewHistoricalMultiplier(childCardNow().addSecs(-300), 60, u"note"_s, c.multiplier);
    sessions.add(std::vector<Session>{running});
    showCard();
    QWidget* chip = card->findChild<QWidget*>(u"tid_multiplier_Mia"_s);
    // Looks for the widget itself and not for its visibility: when no chip is due, none may be
    // built, not even a hidden one.
    if (!c.explainer) {
        EXPECT_FALSE(chip);
        return;
    }
    ASSERT_TRUE(chip);
    EXPECT_TRUE(chip->toolTip().contains(*c.explainer)) << chip->toolTip().toStdString();
    EXPECT_TRUE(chip->accessibleName().startsWith(running.getLastHistoricalMultiplier()->getTextMultiplier()));
}

// The explainer multiplies 30 minutes by the factor: 30 x 1.5 = 45 and 30 x 0.5 = 15. A factor of
// exactly 1 would explain nothing, and a finished session no longer counts time.
INSTANTIATE_TEST_SUITE_P(
    ChildStyleCard, ChildStyleCardMultiplierTest,
    ::testing::Values(ChildCardMultiplierCase{"OneAndAHalf", 1.5, false, u"30 minutes on the device count as 45"_s},
                      ChildCardMultiplierCase{"Half", 0.5, false, u"30 minutes on the device count as 15"_s},
                      ChildCardMultiplierCase{"ExactlyOne", 1, false, std::nullopt},
                      ChildCardMultiplierCase{"AFinishedSession", 1.5, true, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- A mode change on its way ------------------------------------------------------------

TEST_F(ChildStyleCardTest, APendingChangeForTheDeviceHidesSwitchModeAndTurnsTheIcon) {
    sessions.add(std::vector<Session>{childCardSession(u"s1"_s, u"mac"_s, 1)});
    // Sent for another child on the same computer: one change at a time per device.
    actions.add(std::vector<Action>{childCardChangeRequest(u"other_pc"_s), childCardChangeRequest(u"mac"_s)});
    showCard();
    // Two requests are open, and the one for this session's device comes second, so the card has
    // to look past the first.
    EXPECT_FALSE(shown(kChildCardSwitch));
    auto* turning = card->findChild<PendingModeButton*>(u"tid_cancel_switch_mode_Mia"_s);
    ASSERT_TRUE(turning);
    // isTurning() is the state and isAnimating() says whether the icon really moves; the two
    // differ while animations are reduced.
    EXPECT_TRUE(turning->isTurning());
    EXPECT_FALSE(turning->isAnimating()) << "still under reduce animations";
    EXPECT_EQ(turning->accessibleName(), u"Cancel the mode change"_s);

    // The same pointer is used through hide() and show(), so hiding the card must pause the button
    // and not rebuild it.
    card->hide();
    EXPECT_FALSE(turning->isTurning()) << "turns only while shown";
    card->show();
    EXPECT_TRUE(turning->isTurning());

    // Done on the device: it leaves the open list and the switch returns.
    actions.add(std::vector<Action>{});
    // The pending change is gone at once, while the switch is waited for, since its return may
    // need some events to run.
    EXPECT_FALSE(card->pendingModeChange());
    EXPECT_TRUE(waitUntil([&] { return shown(kChildCardSwitch); }));
    EXPECT_FALSE(card->findChild<PendingModeButton*>());
}

TEST_F(ChildStyleCardTest, TheIconTurnsOnScreenOnlyWhenAnimationsAreOn) {
    // This setting is shared by all widgets, so it is put back at the end; the test above counts
    // on reduced animations.
    KitMotion::setReduced(false);
    sessions.add(std::vector<Session>{childCardSession(u"s1"_s, u"mac"_s, 1)});
    actions.add(std::vector<Action>{childCardChangeRequest(u"mac"_s)});
    showCard();
    auto* turning = card->findChild<PendingModeButton*>();
    ASSERT_TRUE(turning);
    EXPECT_TRUE(turning->isAnimating());
    card->hide();
    EXPECT_FALSE(turning->isAnimating());
    KitMotion::setReduced(true);
}

TEST_F(ChildStyleCardTest, CancellingWritesTheRequestBackAsFailedAndNothingElse) {
    // Cancelling writes into the account's store, so the family has to be signed in and its
    // account id known before the click.
    signInFamily();
    // Puts the request into the store, so that the cancel has a document to change. The card
    // learns of the request from the actions list, which is fed separately.
    ASSERT_TRUE(testing_support::run(backend()
                                         .serverFirestore()
                                         ->doc(u"accounts/fam/actions/change1"_s)
                                         .set(childCardChangeRequest(u"mac"_s).forRequest())));
    sessions.add(std::vector<Session>{childCardSession(u"s1"_s, u"mac"_s, 1)});
    actions.add(std::vector<Action>{childCardChangeRequest(u"mac"_s)});
    showCard();
    QWidget* cancel = card->findChild<QWidget*>(u"tid_cancel_switch_mode_Mia"_s);
    ASSERT_TRUE(cancel);
    click(*cancel);

    // Filled by the poll below, so the checks after it read the very snapshot that ended the wait.
    platform::ValueMap stored;
    ASSERT_TRUE(waitUntil([&] {
        auto read = testing_support::run(backend().serverFirestore()->doc(u"accounts/fam/actions/change1"_s).get());
        if (!read || !read->exists()) return false;
        stored = read->data();
        // A missing field and a null one both mean that the request has not failed yet, so the
        // poll goes on for either.
        return stored.find(u"failedAt") && !stored.find(u"failedAt")->isNull();
    }));
    EXPECT_EQ(stored.value(u"failureReason"), platform::Value(u"The action was canceled"_s));
    // Exact equality works because the stamp comes from the test's clock, which still stands at
    // its start.
    EXPECT_EQ(stored.value(u"failedAt").asTimestamp(), childCardStamp(childCardNow()));
    // What the request asked for must survive the cancel, and doneAt stays null, so it reads as
    // failed and not as done.
    EXPECT_EQ(stored.value(u"action"), platform::Value(u"Change mode request"_s));
    EXPECT_TRUE(stored.value(u"doneAt").isNull());
    // The card itself changes nothing: the open list tells it.
    EXPECT_TRUE(card->pendingModeChange());
}

// ---- Device health --------------------------------------------------------------------

struct ChildCardHealthCase {
    const char* name;
    // Makes a new device for each run, so a row can start from a healthy one and change a single
    // field without touching the others.
    std::function<Device()> device;
    std::optional<QString> line;  // the line's title; none for no line
    // False for the row whose line holds no QLabel at all, neither icon nor title. The title is
    // still part of the line's object name.
    bool hasText = true;
};

class ChildStyleCardHealthTest : public ChildStyleCardTest,
                                 public ::testing::WithParamInterface<ChildCardHealthCase> {};

TEST_P(ChildStyleCardHealthTest, ShowsWhatNeedsDoing) {
    const ChildCardHealthCase& c = GetParam();
    const Device device = c.device();
    devices.add(std::vector<Device>{device});
    // Takes the id from the row's device. The iPad rows replace the Mac in the list, and a session
    // on "mac" would then name a device the card does not know.
    sessions.add(std::vector<Session>{childCardSession(u"s1"_s, device.id, 1)});
    showCard();
    // Collects the status lines by their common prefix, so an unexpected second line fails the
    // comparison as well.
    QStringList lines;
    for (QWidget* w : card->findChildren<QWidget*>())
        if (w->objectName().startsWith(u"tid_device_status_"_s)) lines.append(w->objectName());
    if (!c.line) {
        EXPECT_TRUE(lines.isEmpty()) << lines.join(u", "_s).toStdString();
        return;
    }
    ASSERT_EQ(lines, QStringList{u"tid_device_status_Mia_"_s + *c.line});
    QWidget* line = card->findChild<QWidget*>(lines.front());
    const auto labels = line->findChildren<QLabel*>();
    if (!c.hasText) {
        EXPECT_TRUE(labels.isEmpty());
        return;
    }
    ASSERT_EQ(labels.size(), 2);  // the icon and the title
    EXPECT_EQ(labels.at(1)->text(), *c.line);
    EXPECT_EQ(line->accessibleName(), *c.line);
}

INSTANTIATE_TEST_SUITE_P(ChildStyleCard, ChildStyleCardHealthTest,
                         ::testing::Values(ChildCardHealthCase{"Healthy", [] { return childCardMac(); }, std::nullopt},
                                           ChildCardHealthCase{"Offline",
                                                               [] {
                                                                   Device mac = childCardMac();
                                                                   // An hour without a sign of life, against a minute
                                                                   // for the healthy Mac. The limit lies somewhere
                                                                   // between the two and is not pinned down here.
                                                                   mac.desktopData->lastRunningAt =
                                                                       childCardStamp(childCardNow().addSecs(-3600));
                                                                   return mac;
                                                               },
                                                               u"Mia's Mac is offline"_s},
                                           ChildCardHealthCase{"Untracked",
                                                               [] {
                                                                   Device mac = childCardMac();
                                                                   mac.enableTimeTracking = false;
                                                                   return mac;
                                                               },
                                                               u"Time on Mia's Mac is not tracked"_s},
                                           ChildCardHealthCase{"NobodySignedIn",
                                                               [] {
                                                                   Device mac = childCardMac();
                                                                   mac.lastSignedAccountId.reset();
                                                                   return mac;
                                                               },
                                                               u"Nobody is signed in on Mia's Mac"_s, false},
                                           ChildCardHealthCase{"APhoneWithoutLocation", [] { return childCardIpad(); },
                                                               u"Allow location access on Mia's iPad"_s},
                                           ChildCardHealthCase{"APhoneWithLocationButNoScreenTimeRights",
                                                               [] {
                                                                   Device ipad = childCardIpad();
                                                                   // With location allowed, the missing screen-time
                                                                   // rights come up instead, and the test accepts just
                                                                   // that one line.
                                                                   ipad.mobileData->iosLocationPermission = true;
                                                                   return ipad;
                                                               },
                                                               u"Mia's iPad needs fixing"_s}),
                         [](const auto& info) { return std::string(info.param.name); });

struct ChildCardPinCase {
    const char* name;
    bool manager;
    bool pinsSet;
    std::optional<bool> proved;  // none: no PIN pad shown
    bool opened;
};

class ChildStyleCardPinTest : public ChildStyleCardTest, public ::testing::WithParamInterface<ChildCardPinCase> {};

TEST_P(ChildStyleCardPinTest, TheDeviceDetailOpensBehindTheParentsPin) {
    const ChildCardPinCase& c = GetParam();
    std::optional<QString> opened;
    std::optional<bool> padShown;
    // Keeps the id and not just a flag, so the test also sees which device was opened.
    Openers::current().deviceDetail = [&](QWidget*, const QString& id) { opened = id; };
    Openers::current().pinPad = [&](QWidget*, const Openers::PinPad& args) -> QCoro::Task<bool> {
        padShown = true;
        // Without a parent's PIN there is nothing to prove, so the pad must be skipped and not
        // shown with an empty set.
        EXPECT_FALSE(args.pins.isEmpty());
        EXPECT_EQ(args.avatar ? args.avatar->id : QString(), u"mia"_s);
        // The fallback is reached only if a pad appears in a row that expects none; the check on
        // padShown then fails the test.
        co_return c.proved.value_or(false);
    };
    manager.add(c.manager);
    if (c.pinsSet) adminPins = PinSet({u"1234"_s});
    Device mac = childCardMac();
    // A healthy Mac shows no status line, so it is made offline to give the test something to tap.
    mac.desktopData->lastRunningAt = childCardStamp(childCardNow().addSecs(-3600));
    devices.add(std::vector<Device>{mac});
    sessions.add(std::vector<Session>{childCardSession(u"s1"_s, u"mac"_s, 1)});
    showCard();
    QWidget* line = card->findChild<QWidget*>(u"tid_device_status_Mia_Mia's Mac is offline"_s);
    ASSERT_TRUE(line);
    click(*line);
    // Compares whether a pad appeared with whether the row expects one, so a pad shown to a
    // manager fails too.
    EXPECT_EQ(padShown.has_value(), c.proved.has_value());
    EXPECT_EQ(opened, c.opened ? std::optional<QString>(u"mac"_s) : std::nullopt);
}

// A manager skips the pad even though PINs are set. A wrong PIN and a closed pad both come back as
// false, and neither opens the detail.
INSTANTIATE_TEST_SUITE_P(ChildStyleCard, ChildStyleCardPinTest,
                         ::testing::Values(ChildCardPinCase{"AManagerGoesStraightIn", true, true, std::nullopt, true},
                                           ChildCardPinCase{"AChildWithTheRightPin", false, true, true, true},
                                           ChildCardPinCase{"AChildWithAWrongPinOrClosed", false, true, false, false},
                                           ChildCardPinCase{"NoParentPinSet", false, false, std::nullopt, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ChildStyleCardTest, WithoutTheirScreensTheControlsTakeNoTap) {
    Device mac = childCardMac();
    mac.desktopData->lastRunningAt = childCardStamp(childCardNow().addSecs(-3600));
    devices.add(std::vector<Device>{mac});
    sessions.add(std::vector<Session>{childCardSession(u"s1"_s, u"mac"_s, 1)});
    showCard();
    // Without an opener a tap area takes no focus, so the Tab key does not stop at something that
    // does nothing. The switch button stays in place but is disabled.
    EXPECT_EQ(card->findChild<QWidget*>(u"tid_sessions"_s)->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(card->findChild<QWidget*>(kChildCardModeLine)->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(card->findChild<QWidget*>(u"tid_device_status_Mia_Mia's Mac is offline"_s)->focusPolicy(), Qt::NoFocus);
    EXPECT_FALSE(card->findChild<QWidget*>(kChildCardSwitch)->isEnabled());
}

// ---- Keys and names ------------------------------------------------------------------------

TEST_F(ChildStyleCardTest, TapAreasTakeEnterAndSpaceAndAreNamed) {
    // One list for all three openers, so the final comparison covers the arguments, the order and
    // that no key press counts twice.
    std::vector<QString> calls;
    Openers::current().sessionsOverlay = [&](QWidget*, const QString& id) { calls.push_back(u"sessions "_s + id); };
    Openers::current().sessionDetail = [&](QWidget*, const QString& id) { calls.push_back(u"session "_s + id); };
    Openers::current().switchMode = [&](QWidget*, const Openers::SwitchMode& args) {
        calls.push_back(u"switch "_s + args.avatarId + u" to "_s + args.deviceId.value_or(QString()) + u" from "_s +
                        args.currentDeviceId.value_or(QString()) + (args.viewOnly ? u" view"_s : QString()));
    };
    // The session runs on the iPad while this computer is the Mac, so the target device and the
    // current one differ in the recorded call.
    sessions.add(std::vector<Session>{childCardSession(u"s1"_s, u"ipad"_s, 1)});
    selectedDevice.reset();
    showCard();

    QWidget* area = card->findChild<QWidget*>(u"tid_sessions"_s);
    QWidget* line = card->findChild<QWidget*>(kChildCardModeLine);
    QWidget* button = card->findChild<QWidget*>(kChildCardSwitch);
    ASSERT_TRUE(area && line && button);
    EXPECT_EQ(area->accessibleName(), u"Mia's sessions"_s);
    EXPECT_EQ(line->accessibleName(), u"Homework on Mia's iPad"_s);
    EXPECT_EQ(button->accessibleName(), button->toolTip());
    EXPECT_FALSE(button->accessibleName().isEmpty());

    // Return, Space and Enter are three separate key codes, Key_Enter being the one on the keypad.
    // Each control is tried with one of them.
    area->setFocus();
    QTest::keyClick(area, Qt::Key_Return);
    line->setFocus();
    QTest::keyClick(line, Qt::Key_Space);
    button->setFocus();
    QTest::keyClick(button, Qt::Key_Enter);
    testing_support::drainEvents();
    EXPECT_EQ(calls, (std::vector<QString>{u"sessions mia"_s, u"session s1"_s, u"switch mia to ipad from mac"_s}));
}

TEST_F(ChildStyleCardTest, AChildCannotOpenTheSessionDetail) {
    bool opened = false;
    Openers::current().sessionDetail = [&](QWidget*, const QString&) { opened = true; };
    // The opener is set, so the missing manager right is the only thing left to stop the tap.
    manager.add(false);
    sessions.add(std::vector<Session>{childCardSession(u"s1"_s, u"mac"_s, 1)});
    showCard();
    QWidget* line = card->findChild<QWidget*>(kChildCardModeLine);
    ASSERT_TRUE(line);
    click(*line);
    EXPECT_FALSE(opened);
}

TEST_F(ChildStyleCardTest, ViewModesLooksAtThisComputersModes) {
    std::optional<Openers::SwitchMode> asked;
    Openers::current().switchMode = [&](QWidget*, const Openers::SwitchMode& args) { asked = args; };
    sessions.add(std::vector<Session>{});
    showCard();
    QWidget* button = card->findChild<QWidget*>(kChildCardViewModes);
    ASSERT_TRUE(button);
    EXPECT_EQ(button->accessibleName(), u"Modes of Mia"_s);
    click(*button);
    ASSERT_TRUE(asked);
    // With no session to point at another device, the target and the current device are both this
    // computer. viewOnly asks for a look at the modes, not for a change.
    EXPECT_EQ(asked->deviceId, u"mac"_s);
    EXPECT_EQ(asked->currentDeviceId, u"mac"_s);
    EXPECT_TRUE(asked->viewOnly);
    EXPECT_TRUE(asked->closable);
}

TEST_F(ChildStyleCardTest, AnUpdateThatChangesNothingShownKeepsTheFocus) {
    // An empty opener is enough to let the area take the focus; without one it would have no focus
    // to keep.
    Openers::current().sessionsOverlay = [](QWidget*, const QString&) {};
    sessions.add(std::vector<Session>{childCardSession(u"s1"_s, u"mac"_s, 1)});
    showCard();
    QWidget* area = card->findChild<QWidget*>(u"tid_sessions"_s);
    area->setFocus();
    ASSERT_TRUE(area->hasFocus());
    rules.add(std::vector<ModeRule>{ModeRule::instance()});  // a rule for nobody
    // The update reaches the card, but nothing it shows has changed, so the old widget must still
    // be there and not an equal new one.
    EXPECT_EQ(card->findChild<QWidget*>(u"tid_sessions"_s), area);
    // A change that shows: the same control has the focus in the new build.
    Session longer = childCardSession(u"s1"_s, u"mac"_s, 1);
    // 30 minutes in place of 5, a difference that shows and so leads to new widgets.
    longer.secondsOnline = 1800;
    sessions.add(std::vector<Session>{longer});
    QWidget* again = card->findChild<QWidget*>(u"tid_sessions"_s);
    // Were it the same widget, the focus could simply have stayed, and the next check would prove
    // nothing. The old pointer is only compared, since its widget may already be deleted.
    ASSERT_NE(again, area);
    EXPECT_TRUE(again->hasFocus());
}

// ---- Over the real store -------------------------------------------------------------------

TEST_F(ChildStyleCardTest, TheRouteReadsTheLastSessionOfAnyDayFromTheStore) {
    signInFamily();
    // 4320 minutes is three days, so the session dates from 27 February. Today's list is fed
    // empty, and only the store can supply it.
    Session old = childCardSession(u"old"_s, u"mac"_s, 3 * 24 * 60, true);
    ASSERT_TRUE(
        testing_support::run(backend().serverFirestore()->doc(u"accounts/fam/sessions/old"_s).set(*old.forRequest())));
    ChildStyleCard::Dependencies d = dependencies();
    // dependencies() gives lastSession a prepared answer; this puts the route's own query back,
    // which is what the test is about.
    d.lastSession = FamilyCardRoutes::childStyleCard(container()).lastSession;
    sessions.add(std::vector<Session>{});
    showCard(std::move(d));
    // The answer comes from the store some time later, unlike the fed lists, so the test has to
    // wait for it.
    ASSERT_TRUE(waitUntil([&] { return card->session().has_value(); }));
    EXPECT_EQ(card->session()->id, u"old"_s);
    EXPECT_EQ(card->headerState(), UserCardHeaderType::NO_ACTIVE_SESSION);
}

}  // namespace
