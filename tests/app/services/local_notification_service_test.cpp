/*
 * Checks what LocalNotificationService sends to the desktop host and what it publishes from the
 * host's messages, with a fake channel that records calls and gives prepared replies. A typical
 * test sets the environment, texts or session data, calls the service, lets the event loop run,
 * and then reads the recorded calls by method name and arguments. Button presses travel the other
 * way: the fake host calls the app, and the service turns the message into an action for its
 * listeners. The later fixtures add an avatar, device, mode, session and rules, with times set
 * relative to now(). Calls reach the fake through the event loop, so events have to be processed
 * before the record is read.
 */
#include "app/services/local_notification_service.h"
#include "app/constants/generated_environment.h"
#include "app/extensions/date_time_extensions.h"
#include "app/extensions/int_extensions.h"
#include "app/main/globals_provider.h"
#include "app/model/avatar.h"
#include "app/model/device.h"
#include "app/model/profile.h"
#include "app/model/rule/mode_rule.h"
#include "app/model/session.h"
#include "app/model/user.h"
#include "app/services/log_service.h"
#include "app/services/mode_rule_service.h"
#include "app/services/time_bar_service.h"
#include "app/utils/secure_platform.h"
#include "platform/embedding/channel_names.h"
#include "tests/app/bridge/fake_host_channel.h"
#include "tests/app/support/scoped_texts.h"
#include "tests/support/app_test.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using bridge_testing::FakeHostChannel;
using platform::MethodReply;
using platform::Value;
using platform::ValueList;
using platform::ValueMap;
using testing_support::drainEvents;
using testing_support::run;

namespace {

// Base for the tests below. SetUp hands the container a hub that has the fake host attached, after
// the parent's own setup, and sets the build type to "prod" so that titles carry no prefix unless
// a test sets another environment.
class LocalNotificationServiceTest : public testing_support::AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        container().useHostChannels(hub);
        GeneratedEnvironment::set({{u"buildType"_s, u"prod"_s}});
    }
    // Asks the container afresh at each use. Tests that depend on state kept between calls, such
    // as the one-minute gap between warnings or the effect of dispose(), therefore need the
    // container to return the same object.
    LocalNotificationService& service() { return container().localNotificationService(); }

    // Sends the messages as if the host had called the app and returns the actions that came out.
    // The listener is registered before the first message and `listening` stays in scope until the
    // end, so nothing published during the wait is missed. The wait counts replies and not
    // actions: with five messages of which two are dropped, it still ends at five replies and
    // returns three actions.
    std::vector<DesktopNotificationAction> collectActions(const std::vector<Value>& arguments) {
        std::vector<DesktopNotificationAction> actions;
        auto listening = service().notificationActions([&](const auto& action) { actions.push_back(action); });
        int answered = 0;
        for (const Value& argument : arguments)
            host.callApp(u"notificationAction"_s, argument, [&](MethodReply) { ++answered; });
        testing_support::processEventsUntil([&] { return answered == int(arguments.size()); });
        return actions;
    }

    // Has to be declared before `host`, whose initializer uses it: members are constructed in
    // declaration order and destroyed in reverse, so the hub also outlives the fake.
    platform::ChannelHub hub;
    FakeHostChannel host{hub, platform::channels::notifications()};
};

// A complete request in which the type alone varies. The time is a fixed UTC instant, so the
// milliseconds expected by a test do not depend on the machine's time zone. The payload holds one
// text and one missing value, to show that a missing value is passed on and its key is kept.
ScheduledNotificationRequest reminderRequest(NotificationType type) {
    return ScheduledNotificationRequest{
        .notificationKey = u"act_a1_0900"_s,
        .title = u"Piano"_s,
        .body = u"Practice now"_s,
        .scheduledAt = QDateTime(QDate(2024, 3, 1), QTime(13, 0), QTimeZone::utc()),
        .type = type,
        .payload = {{u"activityId"_s, u"a1"_s}, {u"avatarId"_s, std::nullopt}},
        .parentScheduleId = u"schedule_a1"_s,
        .showCompleteAction = true,
    };
}

// ---- Titles ----

struct EnvPrefix {
    const char* name;
    // std::nullopt leaves the key out of the environment altogether, which is a different case
    // from a build type with some text in it.
    std::optional<Value> buildType;
    QString title;
};

// Combines the service fixture with a table row, so a row can check the static prefix function as
// well as a notification that is really sent.
class TitlePrefix : public LocalNotificationServiceTest, public ::testing::WithParamInterface<EnvPrefix> {};

TEST_P(TitlePrefix, ShowsTheBuildTypeOutsideProduction) {
    ValueMap environment;
    if (GetParam().buildType) environment.insert(u"buildType"_s, *GetParam().buildType);
    // Replaces the "prod" environment from SetUp. In the row without a build type the map is
    // empty, and the expected title then starts with an empty pair of brackets.
    GeneratedEnvironment::set(environment);
    EXPECT_EQ(LocalNotificationService::withEnvPrefix(u"Time is up"_s), GetParam().title);

    host.answer(u"showNotification"_s, MethodReply::success(true));
    service().showMultiplatformNotification(u"Time is up"_s, u"Two minutes left"_s, u"ntf_tracking_warnings"_s);
    // Showing a notification gives the caller nothing to wait on, so the test processes events
    // until the fake has recorded a call. The ASSERT stops the test before calls[0] is read from
    // an empty list.
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return !host.calls.empty(); }));
    // Compares the whole argument map, not single entries, so the id, the prefixed title and the
    // untouched body are checked together. The prefix belongs to the title alone.
    EXPECT_TRUE(host.calls[0].arguments.identicalTo(ValueMap{
        {u"id"_s, u"ntf_tracking_warnings"_s}, {u"title"_s, GetParam().title}, {u"body"_s, u"Two minutes left"_s}}));
}

INSTANTIATE_TEST_SUITE_P(Table, TitlePrefix,
                         ::testing::Values(EnvPrefix{"Prod", Value(u"prod"_s), u"Time is up"_s},
                                           EnvPrefix{"Stage", Value(u"stage"_s), u"[stage] Time is up"_s},
                                           EnvPrefix{"NoBuildType", std::nullopt, u"[] Time is up"_s}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Planning and removing ----

TEST_F(LocalNotificationServiceTest, PlansARemindersOnItsTypesChannelWithTheButtonTexts) {
    // Three different texts, so a label sent under the wrong button's name makes a comparison
    // below fail.
    testing_support::ScopedTexts texts(u"notifications_service"_s, {{u"activity_complete"_s, u"Done"_s},
                                                                    {u"activity_postpone_15_min"_s, u"Later"_s},
                                                                    {u"activity_postpone_1_hour"_s, u"In an hour"_s}});
    // A build type other than "prod" makes the prefix visible, which shows that planned reminders
    // get it just as immediate notifications do.
    GeneratedEnvironment::set({{u"buildType"_s, u"stage"_s}});
    host.answer(u"scheduleNotification"_s, MethodReply::success(true));
    EXPECT_TRUE(run(service().scheduleNotification(reminderRequest(NotificationType::SCHEDULED))));
    EXPECT_TRUE(run(service().scheduleNotification(reminderRequest(NotificationType::POSTPONED))));

    ASSERT_EQ(host.calls.size(), 2u);
    const Value& planned = host.calls[0].arguments;
    EXPECT_TRUE(planned[u"title"].identicalTo(Value(u"[stage] Piano"_s)));
    EXPECT_TRUE(planned[u"body"].identicalTo(Value(u"Practice now"_s)));
    // 13:00 UTC on 1 March 2024 is 1,709,298,000 seconds after the Unix epoch. The host is sent
    // milliseconds, hence the factor of 1000, and the value needs a 64-bit integer.
    EXPECT_TRUE(planned[u"scheduledAtMilliseconds"].identicalTo(Value(qint64(1'709'298'000'000))));
    EXPECT_TRUE(planned[u"channelKey"].identicalTo(Value(u"scheduled_activity_notifications"_s)));
    EXPECT_TRUE(planned[u"groupKey"].identicalTo(Value(u"schedule_a1"_s)));
    // The missing avatarId arrives as an explicit null under its key. Dropping the key instead
    // would fail this comparison.
    EXPECT_TRUE(planned[u"payload"].identicalTo(ValueMap{{u"activityId"_s, u"a1"_s}, {u"avatarId"_s, nullptr}}));
    EXPECT_TRUE(planned[u"showCompleteAction"].identicalTo(Value(true)));
    EXPECT_TRUE(planned[u"completeLabel"].identicalTo(Value(u"Done"_s)));
    EXPECT_TRUE(planned[u"postpone15Label"].identicalTo(Value(u"Later"_s)));
    EXPECT_TRUE(planned[u"postpone60Label"].identicalTo(Value(u"In an hour"_s)));
    // Both requests are equal apart from their type, so the different channel key can come from
    // nothing else.
    EXPECT_TRUE(host.calls[1].arguments[u"channelKey"].identicalTo(Value(u"postponed_activity_notifications"_s)));
}

// Covers two ways to fail: the host answers with an error, or the request has no valid time.
// Callers get false in both cases, and the log entry is where the reason can be found.
TEST_F(LocalNotificationServiceTest, ARefusedReminderIsFalseAndLoggedNeverThrown) {
    host.answer(u"scheduleNotification"_s,
                MethodReply::error(u"INVALID_DATE"_s, u"Scheduled notification date must be in the future"_s));
    EXPECT_FALSE(run(service().scheduleNotification(reminderRequest(NotificationType::SCHEDULED))));
    auto noTime = reminderRequest(NotificationType::SCHEDULED);
    // A default-constructed QDateTime is null and invalid, so there is no instant to convert to
    // milliseconds.
    noTime.scheduledAt = QDateTime();
    EXPECT_FALSE(run(service().scheduleNotification(noTime)));
    EXPECT_EQ(host.calls.size(), 1u);  // a reminder without a time never reaches the host
    const auto& log = LogService::instance().buffer();
    // One entry for each failure, in the order they happened: the first carries the host's error
    // code, the second the service's own failure text. The count is exact, so an additional log
    // entry from either call would break the test.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_TRUE(log[0].message.contains(u"INVALID_DATE"_s));
    EXPECT_TRUE(log[1].message.startsWith(u"Failed to schedule notification: "_s));
}

// The first two calls are not waited for, while the last two are run to completion. The recorded
// order must still be the order of the calls, because a removal that overtook a later notification
// with the same id, or the reverse, would leave the wrong thing on screen.
TEST_F(LocalNotificationServiceTest, RemovesByKeyChannelAndGroupInProgramOrder) {
    service().cancelNotification(u"ntf_tracking_warnings"_s);
    service().showMultiplatformNotification(u"Warning"_s, u"Chess is blocked"_s, u"apps_blocked"_s);
    run(service().cancelSchedulesByChannelKey());
    run(service().cancelSchedulesByGroupKey(u"schedule_a1"_s));
    drainEvents();
    EXPECT_EQ(host.methods(), (QStringList{u"cancelNotification"_s, u"showNotification"_s,
                                           u"cancelSchedulesByChannelKey"_s, u"cancelSchedulesByGroupKey"_s}));
    EXPECT_TRUE(host.calls[0].arguments.identicalTo(ValueMap{{u"id"_s, u"ntf_tracking_warnings"_s}}));
    // cancelSchedulesByChannelKey() was called without an argument, so this also pins down its
    // default: the channel of scheduled reminders, not the one for postponed reminders.
    EXPECT_TRUE(
        host.calls[2].arguments.identicalTo(ValueMap{{u"channelKey"_s, u"scheduled_activity_notifications"_s}}));
    EXPECT_TRUE(host.calls[3].arguments.identicalTo(ValueMap{{u"groupKey"_s, u"schedule_a1"_s}}));
}

// Both calls pass the same texts and key and differ in childDevice alone. One recorded
// notification out of two calls shows that this flag decides whether the host is reached.
TEST_F(LocalNotificationServiceTest, AnUntrackedDeviceShowsNothing) {
    DeviceFields untracked;
    untracked.childDevice = false;
    service().showNotificationUntracked(Device(untracked), u"t"_s, u"b"_s, u"ntf_tracking_errors"_s);
    DeviceFields tracked;
    tracked.childDevice = true;
    service().showNotificationUntracked(Device(tracked), u"t"_s, u"b"_s, u"ntf_tracking_errors"_s);
    drainEvents();
    EXPECT_EQ(host.methods(), QStringList{u"showNotification"_s});
}

// Removals are included on purpose: the final check wants no host call of any kind. Planning must
// also finish with false here instead of waiting for a host that is not asked.
TEST_F(LocalNotificationServiceTest, OutsideTheDesktopEditionNothingReachesTheHost) {
    SecurePlatform::setEdition(u"web"_s);
    EXPECT_FALSE(run(service().scheduleNotification(reminderRequest(NotificationType::SCHEDULED))));
    service().showMultiplatformNotification(u"t"_s, u"b"_s, u"k"_s);
    service().cancelNotification(u"k"_s);
    run(service().cancelSchedulesByChannelKey());
    drainEvents();
    EXPECT_TRUE(host.calls.empty());
}

// ---- Buttons pressed ----

TEST_F(LocalNotificationServiceTest, ButtonsArriveAsActionsAndMalformedOnesAreDropped) {
    // Five messages, of which the third and fourth are malformed: a number as the button key, and
    // a list as the payload. The last one has no payload at all, which is accepted. A bad message
    // must not stop the ones after it, and the fifth proves that.
    const auto actions = collectActions({
        ValueMap{{u"keyButtonPressed"_s, nullptr}, {u"payload"_s, ValueMap{}}},  // a plain click
        ValueMap{{u"keyButtonPressed"_s, u"act_complete"_s},
                 {u"payload"_s, ValueMap{{u"activityId"_s, u"a1"_s}, {u"count"_s, 5}, {u"gone"_s, nullptr}}}},
        ValueMap{{u"keyButtonPressed"_s, 3}, {u"payload"_s, ValueMap{}}},
        ValueMap{{u"keyButtonPressed"_s, u"act_postpone_1_hour"_s}, {u"payload"_s, ValueList{}}},
        ValueMap{{u"keyButtonPressed"_s, u"act_postpone_15_min"_s}},
    });
    using Payload = std::map<QString, std::optional<QString>>;
    // Three of five remain, in sending order. A null button key is a click on the notification
    // itself and gives an action without a button. Payload values become text, so the number 5
    // turns into "5", while null stays a missing value under its key.
    ASSERT_EQ(actions.size(), 3u);
    EXPECT_EQ(actions[0], (DesktopNotificationAction{std::nullopt, Payload{}}));
    EXPECT_EQ(actions[1], (DesktopNotificationAction{
                              u"act_complete"_s,
                              Payload{{u"activityId"_s, u"a1"_s}, {u"count"_s, u"5"_s}, {u"gone"_s, std::nullopt}}}));
    // An absent payload is std::nullopt, whereas the plain click above has an empty map. Listeners
    // can tell the two apart, so they should not be merged.
    EXPECT_EQ(actions[2], (DesktopNotificationAction{u"act_postpone_15_min"_s, std::nullopt}));

    const auto& log = LogService::instance().buffer();
    // One entry per dropped message, again in sending order: the message is the same for both and
    // the reason in extraInfo tells them apart.
    ASSERT_EQ(log.size(), 2u);
    for (const auto& entry : log) EXPECT_EQ(entry.message, u"Ignoring malformed desktop notification action"_s);
    EXPECT_TRUE(log[0].extraInfo->value(u"reason").identicalTo(Value(u"Invalid keyButtonPressed"_s)));
    EXPECT_TRUE(log[1].extraInfo->value(u"reason").identicalTo(Value(u"Invalid payload"_s)));
}

// The message is well formed, the same plain click that gives an action in the test above, so the
// empty result comes from dispose() and not from the validation.
TEST_F(LocalNotificationServiceTest, AfterDisposeNoActionIsPublished) {
    service().dispose();
    EXPECT_TRUE(collectActions({ValueMap{{u"keyButtonPressed"_s, nullptr}, {u"payload"_s, ValueMap{}}}}).empty());
}

TEST_F(LocalNotificationServiceTest, TheContainerMakesOneServiceOverTheHostsChannel) {
    // Compares addresses from two separate accessor calls. A container that built a service per
    // call would fail here.
    EXPECT_EQ(&container().localNotificationService(), &service());
}

// ---- The notices about the running session ----

class TrackingNotices : public LocalNotificationServiceTest {
protected:
    // Builds the quiet starting point: a tracked device and a legal session, so a test needs to
    // change just the facts it is about. It runs before SetUp, and so fills in data without
    // touching the service.
    TrackingNotices() {
        avatar.id = u"av1"_s;
        avatar.name = u"Mia"_s;
        DeviceFields fields;
        fields.id = u"dev1"_s;
        fields.platform = u"darwin"_s;
        fields.childDevice = true;
        device = Device(fields);
        mode.id = u"mode1"_s;
        mode.name = u"Homework"_s;
        session.avatarId = u"av1"_s;
        // A session well past its first seconds: no start notice.
        session.createdAt = platform::Timestamp::fromDateTime(now().addSecs(-600));
        session.updatedAt = platform::Timestamp::fromDateTime(now());
    }

    // Hands the state over directly, so the rules are not evaluated to find it and a test can pick
    // any state. The facts are put together from the members at each call, which lets a test
    // change a member between two ticks. Draining at the end means the calls can be read straight
    // away.
    void tick(UserCardHeaderType state) {
        service().raiseTrackingNotices(
            LocalNotificationService::TrackingFacts{avatar, session, device, matched, 10.0, sessions, mode,
                                                    container().timeBarService(), user},
            state);
        drainEvents();
    }
    // An access pass that ends `seconds` from now.
    void passEndsIn(qint64 seconds) {
        ModeRule pass;
        pass.name = u"Temporary Access Pass"_s;
        pass.modes = {u"ALL"_s};
        // The end is computed from now() when this is called. After the clock has been advanced
        // the pass has correspondingly less time left, unless the function is called again.
        pass.calendars = {Calendar(std::nullopt, std::nullopt, platform::Timestamp::fromDateTime(now()),
                                   platform::Timestamp::fromDateTime(now().addSecs(seconds)), {},
                                   RecurrenceType::ONE_OFF, {})};
        // Replaces the earlier rules instead of adding to them, so one pass at most is in play.
        matched = {pass};
    }
    // The notices shown under `key` and the removals of it, in the order sent.
    QStringList traffic(const QString& key) const {
        // Keeps repeats and order, and so can tell one removal from two. A key without traffic
        // gives an empty list.
        QStringList seen;
        for (const auto& call : host.calls)
            if (call.arguments[u"id"].identicalTo(Value(key))) seen.append(call.method);
        return seen;
    }
    // Returns the first matching notification, or nullptr if there is none. The pointer leads into
    // host.calls, so it must not be used after that list has been cleared or has changed.
    const platform::MethodCall* shown(const QString& key) const {
        for (const auto& call : host.calls)
            if (call.method == u"showNotification" && call.arguments[u"id"].identicalTo(Value(key))) return &call;
        return nullptr;
    }

    Avatar avatar;
    Device device;
    Profile mode;
    Session session;
    std::vector<Session> sessions;
    std::vector<ModeRule> matched;
    User user = User::getInstance(u"u1"_s, UserType::ACCOUNT_MANAGER);
};

struct WarningMark {
    const char* name;
    // Measured from now(); zero is the very moment of the end, and a negative value lies after it.
    qint64 secondsLeft;
    bool shown;
};

class WarningMarks : public TrackingNotices, public ::testing::WithParamInterface<WarningMark> {};

TEST_P(WarningMarks, AWarningComesAtFiveMinuteMarksAndInTheLastFiveMinutes) {
    passEndsIn(GetParam().secondsLeft);
    tick(UserCardHeaderType::USER_TEMPORARY_ACCESS_PASS_ENDS_SOON_WARNING);
    EXPECT_EQ(shown(LocalNotificationService::trackingWarningsKey()) != nullptr, GetParam().shown);
}

// The rows sit on both sides of each limit. 25 * 60 + 30 is 1530 seconds, which is 25 whole
// minutes and a remainder, and still counts as a mark; 23 minutes is no multiple of five. At 299
// seconds the last five minutes have begun, where the multiple no longer matters. Zero still
// warns, one second past the end does not.
INSTANTIATE_TEST_SUITE_P(Table, WarningMarks,
                         ::testing::Values(WarningMark{"TwentyFiveMinutes", 25 * 60 + 30, true},
                                           WarningMark{"TwentyThreeMinutes", 23 * 60, false},
                                           WarningMark{"FiveMinutes", 5 * 60, true},
                                           WarningMark{"FourMinutesFiftyNine", 4 * 60 + 59, true},
                                           WarningMark{"NoTimeLeft", 0, true}, WarningMark{"PastTheEnd", -1, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Timeline in seconds: a warning at 0, a second one held back at 30, the removal also at 30, and a
// new warning at 61. The limit applies to showing alone, since a warning whose cause is gone must
// not stay on screen for the rest of the minute.
TEST_F(TrackingNotices, AtMostOneWarningAMinuteButItGoesWhenTheStateDoes) {
    const QString key = LocalNotificationService::trackingWarningsKey();
    passEndsIn(10 * 60);
    tick(UserCardHeaderType::USER_TEMPORARY_ACCESS_PASS_ENDS_SOON_WARNING);
    ASSERT_NE(shown(key), nullptr);

    // Forgets the first warning, so that shown() looks at the next tick alone.
    host.calls.clear();
    advance(std::chrono::seconds(30));
    // Four minutes left is inside the last five, where a warning is due, so the minute limit is
    // what holds it back.
    passEndsIn(4 * 60);
    tick(UserCardHeaderType::USER_TEMPORARY_ACCESS_PASS_ENDS_SOON_WARNING);
    EXPECT_EQ(shown(key), nullptr);  // less than a minute after the last one

    tick(UserCardHeaderType::ALL_GOOD);
    EXPECT_TRUE(traffic(key).contains(u"cancelNotification"_s));  // removed at once all the same

    host.calls.clear();
    // 30 + 31 makes 61 seconds since the warning that was shown. The pass is not renewed here: of
    // its 240 seconds 209 remain, still inside the last five minutes.
    advance(std::chrono::seconds(31));
    tick(UserCardHeaderType::USER_TEMPORARY_ACCESS_PASS_ENDS_SOON_WARNING);
    EXPECT_NE(shown(key), nullptr);
}

TEST_F(TrackingNotices, AFreeSessionHasNoTimeWarning) {
    // The call returns the changed session, so the result has to be assigned back.
    session = session.addNewHistoricalMultiplier(now(), 60, u"free"_s, 0);
    tick(UserCardHeaderType::MODE_TIME_ENDS_SOON_WARNING);
    EXPECT_EQ(shown(LocalNotificationService::trackingWarningsKey()), nullptr);
    // The exact list matters: the info notice is removed once and not shown, as this session is
    // too old for a start notice.
    EXPECT_EQ(traffic(LocalNotificationService::trackingInfoKey()), QStringList{u"cancelNotification"_s});
}

// ---- The start notice names token time only where there is some ----

struct StartNoticeCase {
    const char* name;
    // Both in seconds. The distance between them is the room left for token time: 3600 and 7200
    // leave an hour, while equal values leave none.
    qint64 limit, max;
    double tokens;
    qint64 tokenSecondsNamed;  // 0: the body has no token clause
};

// GoogleTest finds this overload through the namespace of the type, so it must stay next to the
// struct. Failures then print the row's name instead of the raw bytes of the object.
void PrintTo(const StartNoticeCase& c, std::ostream* os) { *os << c.name; }

class StartNotice : public TrackingNotices, public ::testing::WithParamInterface<StartNoticeCase> {};

TEST_P(StartNotice, SaysTheTokenTimeOnlyWhenThereIsSome) {
    testing_support::ScopedTexts texts(u"service_tracking"_s,
                                       {{u"start_session_notification_subtitle"_s, u"Left {}, and {} with tokens"_s},
                                        {u"start_session_notification_subtitle_no_tokens"_s, u"Left {}"_s}});
    const StartNoticeCase& c = GetParam();
    const Day day(c.limit, c.max, 600);
    // The same day seven times, so the outcome does not depend on the weekday on which the test
    // runs.
    avatar.allowances = Allowances(day, day, day, day, day, day, day);
    avatar.tokenTimeRate = 1;  // a token buys a minute
    // A session in its first seconds: the start notice is due.
    session.createdAt = platform::Timestamp::fromDateTime(now().addSecs(-3));
    // Goes past tick(), which has a fixed amount of 10 tokens, because the number of tokens varies
    // by row here.
    service().raiseTrackingNotices(
        LocalNotificationService::TrackingFacts{avatar, session, device, matched, c.tokens, sessions, mode,
                                                container().timeBarService(), user},
        UserCardHeaderType::ALL_GOOD);
    drainEvents();
    const auto* notice = shown(LocalNotificationService::trackingInfoKey());
    ASSERT_NE(notice, nullptr);
    // Built with the same formatter as the service uses for durations, so the test is about which
    // clause appears and with how many seconds, not about how hours and minutes are written.
    QString expected = u"Left "_s + IntExtensions::formatSecondsToHm(c.limit);
    if (c.tokenSecondsNamed > 0)
        expected += u", and "_s + IntExtensions::formatSecondsToHm(c.tokenSecondsNamed) + u" with tokens"_s;
    EXPECT_EQ(notice->arguments[u"body"].toString(), expected);
}

// Ten tokens at one minute each give 600 seconds, which fits into the 3600 seconds between limit
// and maximum. With the maximum equal to the limit, the same ten tokens buy nothing today. A
// negative balance must drop the clause too, not name a negative time.
INSTANTIATE_TEST_SUITE_P(Table, StartNotice,
                         ::testing::Values(StartNoticeCase{"FreeTimeAndTokens", 3600, 7200, 10, 600},
                                           StartNoticeCase{"NoTokens", 3600, 7200, 0, 0},
                                           StartNoticeCase{"TokensButNoRoomForThemToday", 3600, 3600, 10, 0},
                                           StartNoticeCase{"TokensInDebt", 3600, 7200, -5, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TrackingNotices, TheErrorNoticeShowsOnlyWhileTheSessionIsIllegal) {
    testing_support::ScopedTexts texts(u"service_tracking"_s,
                                       {{u"MODE_DISABLED_notification_title"_s, u"{} is switched off"_s},
                                        {u"MODE_DISABLED_notification_subtitle"_s, u"Choose another mode"_s}});
    const QString key = LocalNotificationService::trackingErrorsKey();
    session.createdAt = platform::Timestamp::fromDateTime(now().addSecs(-20));  // the blocker has not taken over
    session.illegally = true;
    tick(UserCardHeaderType::MODE_DISABLED);
    ASSERT_NE(shown(key), nullptr);
    // The mode's name fills the placeholder of the title; the subtitle has none and is passed on
    // as it is.
    EXPECT_TRUE(shown(key)->arguments[u"title"].identicalTo(Value(u"Homework is switched off"_s)));
    EXPECT_TRUE(shown(key)->arguments[u"body"].identicalTo(Value(u"Choose another mode"_s)));

    // Starts a new record, so the check that nothing is shown covers the legal tick alone.
    host.calls.clear();
    session.illegally = false;
    tick(UserCardHeaderType::ALL_GOOD);
    EXPECT_EQ(shown(key), nullptr);
    EXPECT_TRUE(traffic(key).contains(u"cancelNotification"_s));
}

TEST_F(TrackingNotices, AnUntrackedDeviceRemovesTheWarningAndTheErrorAndShowsNothing) {
    DeviceFields fields;
    fields.platform = u"darwin"_s;
    fields.childDevice = false;
    device = Device(fields);
    session.illegally = true;
    // Five minutes left is a warning mark, as the table above shows, so the missing warning is
    // down to the device.
    passEndsIn(5 * 60);
    tick(UserCardHeaderType::USER_TEMPORARY_ACCESS_PASS_ENDS_SOON_WARNING);
    // This loop would also pass with no calls at all, so the two checks after it demand that both
    // removals were really sent.
    for (const auto& call : host.calls) EXPECT_EQ(call.method, u"cancelNotification"_s);
    EXPECT_TRUE(traffic(LocalNotificationService::trackingWarningsKey()).contains(u"cancelNotification"_s));
    EXPECT_TRUE(traffic(LocalNotificationService::trackingErrorsKey()).contains(u"cancelNotification"_s));
}

// ---- Only the rules in force name an end ----

struct SwitchedOffRuleCase {
    const char* name;
    QString ruleName;
    ModeRuleType type;
    // The two ends differ within a row, so the text of the notice reveals which rule it was taken
    // from.
    qint64 enforcedEndsInSeconds;
    qint64 switchedOffEndsInSeconds;
};

void PrintTo(const SwitchedOffRuleCase& c, std::ostream* os) { *os << c.name; }

class SwitchedOffRules : public TrackingNotices, public ::testing::WithParamInterface<SwitchedOffRuleCase> {
protected:
    // A rule of the case's kind for every avatar, mode and device, from an hour ago
    // until `seconds` from now, that outranks the other rule when `priority` is higher.
    ModeRule caseRule(qint64 seconds, qint64 priority, bool enabled) const {
        ModeRule rule = ModeRule::instance();
        // The priority doubles as the id, so the two rules of a test get the distinct ids r5 and
        // r1.
        rule.id = u"r%1"_s.arg(priority);
        rule.name = GetParam().ruleName;
        rule.ruleType = GetParam().type;
        rule.priority = priority;
        rule.enabled = enabled;
        // Fifteen minutes in seconds. The enforced access pass ends in ten, which is inside this
        // span.
        rule.warning = 15 * 60;
        rule.avatars = rule.modes = rule.devices = QStringList{u"ALL"_s};
        rule.calendars = {Calendar(std::nullopt, std::nullopt, platform::Timestamp::fromDateTime(now().addSecs(-3600)),
                                   platform::Timestamp::fromDateTime(now().addSecs(seconds)), {}, RecurrenceType::DAILY,
                                   {})};
        return rule;
    }
};

// Unlike tick(), this takes the full route: the service gets the rules and has to work out the
// state itself through the mode rule service before it raises a notice.
TEST_P(SwitchedOffRules, TheNoticeNamesTheEndOfTheRuleInForce) {
    testing_support::ScopedTexts texts(
        u"service_tracking"_s,
        {{u"USER_TEMPORARILY_BLOCKED_notification_title"_s, u"Blocked until {}"_s},
         {u"USER_TEMPORARY_ACCESS_PASS_ENDS_SOON_WARNING_notification_subtitle"_s, u"{} left"_s}});
    const SwitchedOffRuleCase& c = GetParam();
    // The switched-off rule ranks first: only skipping it finds the other one's end.
    const std::vector<ModeRule> rules{caseRule(c.switchedOffEndsInSeconds, 5, false),
                                      caseRule(c.enforcedEndsInSeconds, 1, true)};
    session.createdAt = platform::Timestamp::fromDateTime(now().addSecs(-20));
    // The block makes the session illegal and is reported under the error key; the access pass
    // leaves it legal and is reported under the warning key. The branches below follow the same
    // split.
    session.illegally = c.type == ModeRuleType::RESTRICTED;
    service().handleAppTrackingNotifications(u"acc1"_s, avatar, session, device, rules, 10.0, sessions, mode,
                                             container().modeRuleService(), container().timeBarService(), user);
    drainEvents();

    const QDateTime end = now().addSecs(c.enforcedEndsInSeconds);
    if (c.type == ModeRuleType::RESTRICTED) {
        const auto* notice = shown(LocalNotificationService::trackingErrorsKey());
        ASSERT_NE(notice, nullptr);
        EXPECT_EQ(notice->arguments[u"title"].toString(),
                  u"Blocked until "_s + TZDateTimeExtensions::toFriendlyTime(end));
    } else {
        const auto* notice = shown(LocalNotificationService::trackingWarningsKey());
        ASSERT_NE(notice, nullptr);
        // Ten and four minutes are both times at which a warning is due, so picking the wrong rule
        // would still show a notice. The body is what gives it away: it has to name ten minutes.
        EXPECT_EQ(notice->arguments[u"body"].toString(),
                  IntExtensions::formatSecondsToHm(c.enforcedEndsInSeconds) + u" left"_s);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, SwitchedOffRules,
                         ::testing::Values(SwitchedOffRuleCase{"TemporaryBlock", u"User Temporarily Blocked"_s,
                                                               ModeRuleType::RESTRICTED, 3 * 3600, 6 * 3600},
                                           SwitchedOffRuleCase{"AccessPass", u"Temporary Access Pass"_s,
                                                               ModeRuleType::ALLOWED, 10 * 60, 4 * 60}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Nothing to name: a text of its own, never the missing-value mark ----

struct NothingToNameCase {
    const char* name;
    UserCardHeaderType state;
    bool illegal;
    // The argument of the host call that holds the text under test, "title" or "body".
    const char* field;
    QString expected;
};

void PrintTo(const NothingToNameCase& c, std::ostream* os) { *os << c.name; }

class NothingToName : public TrackingNotices, public ::testing::WithParamInterface<NothingToNameCase> {};

TEST_P(NothingToName, TheNoticeSaysSoInItsOwnWords) {
    // The texts with placeholders are registered next to the ones without, so a wrong choice would
    // appear as a different string and not as a missing text.
    testing_support::ScopedTexts texts(
        u"service_tracking"_s,
        {{u"USER_TEMPORARILY_BLOCKED_notification_title"_s, u"Blocked until {}"_s},
         {u"USER_TEMPORARILY_BLOCKED_notification_title_infinite"_s, u"You are blocked"_s},
         {u"MODE_TIME_SLOT_ENDS_SOON_WARNING_notification_subtitle2"_s, u"Again {} at {}"_s},
         {u"MODE_TIME_SLOT_ENDS_SOON_WARNING_notification_subtitle_none"_s, u"Not again in the coming days"_s}});
    const NothingToNameCase& c = GetParam();
    // A block with no end date, and a mode without any slot in the coming days.
    ModeRule block = ModeRule::instance();
    block.ruleType = ModeRuleType::RESTRICTED;
    block.avatars = block.modes = block.devices = QStringList{u"ALL"_s};
    matched = {block};
    mode.timeSlots.clear();
    session.createdAt = platform::Timestamp::fromDateTime(now().addSecs(-20));
    session.illegally = c.illegal;
    tick(c.state);
    // An illegal session is reported under the error key, a legal one under the warning key, so
    // the flag of the row also decides where to look.
    const QString key =
        c.illegal ? LocalNotificationService::trackingErrorsKey() : LocalNotificationService::trackingWarningsKey();
    const auto* notice = shown(key);
    ASSERT_NE(notice, nullptr);
    const QString text = notice->arguments[QString::fromLatin1(c.field)].toString();
    EXPECT_EQ(text, c.expected);
    EXPECT_FALSE(text.contains(u"?"_s));
}

INSTANTIATE_TEST_SUITE_P(
    Table, NothingToName,
    ::testing::Values(NothingToNameCase{"UserBlockWithoutAnEnd", UserCardHeaderType::USER_TEMPORARILY_BLOCKED, true,
                                        "title", u"You are blocked"_s},
                      NothingToNameCase{"NoSlotInTheComingDays", UserCardHeaderType::MODE_TIME_SLOT_ENDS_SOON_WARNING,
                                        false, "body", u"Not again in the coming days"_s}),
    [](const auto& info) { return std::string(info.param.name); });

// Leaves out the account, the session and the user in turn, with everything else present. The
// record must be empty, so not even a removal may be sent in these cases.
TEST_F(TrackingNotices, NothingWithoutAnAccountAUserOrASession) {
    ModeRuleService& rules = container().modeRuleService();
    TimeBarService& bar = container().timeBarService();
    service().handleAppTrackingNotifications(std::nullopt, avatar, session, device, {}, 1, {}, mode, rules, bar, user);
    service().handleAppTrackingNotifications(u"acc1"_s, avatar, std::nullopt, device, {}, 1, {}, mode, rules, bar,
                                             user);
    service().handleAppTrackingNotifications(u"acc1"_s, avatar, session, device, {}, 1, {}, mode, rules, bar,
                                             std::nullopt);
    drainEvents();
    EXPECT_TRUE(host.calls.empty());
    // The counter-check: the same arguments with nothing left out do reach the host, so the
    // silence before was caused by the missing values.
    service().handleAppTrackingNotifications(u"acc1"_s, avatar, session, device, {}, 1, {}, mode, rules, bar, user);
    drainEvents();
    EXPECT_FALSE(host.calls.empty());
}

}  // namespace
