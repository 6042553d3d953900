/*
 * Drives the host end of the notifications channel from its app end, with a fake desktop
 * notification service on a private bus and a clock moved by hand. A request goes from call()
 * through the hub to the host, which asks the service to show a notice or keeps a reminder in a
 * schedule file. advanceTo() moves the clock and makes the host deliver what is due. Clicks travel
 * back as bus signals to the app's handler, which records them. Bus traffic is asynchronous, so
 * tests wait for a signal's effect before checking it. startHost() plays a restart over the same
 * file.
 */
#include "host/notifications/notifications_channel_host.h"
#include "host/notifications/desktop_notification_server.h"
#include "host/notifications/notification_schedule.h"
#include "platform/embedding/channel_names.h"
#include "platform/value/value_json.h"
#include "tests/host/private_session_bus.h"
#include "tests/host/support/private_bus.h"
#include "tests/support/manual_clock.h"
#include "tests/support/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace platform;
using namespace Qt::StringLiterals;
using testing_support::BusConnection;
using testing_support::FakeBusService;
using testing_support::run;
using testing_support::waitFor;

namespace {

// A fixed UTC moment makes due times exact to the millisecond and independent of the machine's
// clock and time zone.
const QDateTime kNotificationsTestStart(QDate(2026, 12, 16), QTime(10, 0), QTimeZone::utc());
const qint64 kNotificationsTestNowMs = kNotificationsTestStart.toMSecsSinceEpoch();

// A desktop notification service that keeps what it was asked to show.
class FakeNotificationServer {
public:
    // The callback captures this, so the object must stay at one address while the service is
    // registered; the tests hold it in a unique_ptr.
    FakeNotificationServer()
        : service(QString(DesktopNotificationServer::kService), QString(DesktopNotificationServer::kPath),
                  [this](const QDBusMessage& call) { return answer(call); }) {}

    // One entry per Notify call, replacements included, so the list is a log of requests and not
    // the set of notices now on screen.
    struct Shown {
        uint id;
        QString title;
        QString body;
        QStringList actions;
    };

    // Plays the two calls of the desktop notification interface that matter here. The argument
    // count is checked before any index is used, so a call of another shape gets the UnknownMethod
    // error at the end.
    QDBusMessage answer(const QDBusMessage& call) {
        const QList<QVariant> a = call.arguments();
        if (call.member() == u"Notify" && a.size() == 8) {
            const uint replaces = a[1].toUInt();
            // A non-zero second argument names a notice to replace, and the answer then repeats
            // that id. Otherwise ids count up from 1, because 0 means "replaces nothing" in this
            // protocol. For example, two fresh notices get 1 and 2, and replacing 1 answers 1
            // again.
            const uint id = replaces != 0 ? replaces : ++lastId;
            shown.push_back({id, a[3].toString(), a[4].toString(), a[5].toStringList()});
            return call.createReply(QVariant::fromValue(id));
        }
        if (call.member() == u"CloseNotification" && a.size() == 1) {
            closed.push_back(a[0].toUInt());
            // As a real service does, closing also announces itself by signal. Reason 3 is the
            // protocol's code for a notice closed through a CloseNotification call.
            service.emitSignal(QString(DesktopNotificationServer::kInterface), u"NotificationClosed"_s,
                               {a[0], QVariant::fromValue(3u)});
            return call.createReply();
        }
        return call.createErrorReply(u"org.freedesktop.DBus.Error.UnknownMethod"_s, u"unknown"_s);
    }

    // The id and action are sent without checking them against shown, which lets a test play a
    // click on another program's notice or on a button that was never offered.
    void click(uint id, const QString& action) {
        service.emitSignal(QString(DesktopNotificationServer::kInterface), u"ActionInvoked"_s,
                           {QVariant::fromValue(id), action});
    }

    FakeBusService service;
    uint lastId = 0;
    std::vector<Shown> shown;
    std::vector<uint> closed;
};

class NotificationsChannelTest : public ::testing::Test {
public:
    // A full, valid reminder request; `changes` replace keys (a delete sentinel leaves one out).
    static ValueMap reminder(const QString& id, qint64 atMillis, ValueMap changes = {});

protected:
    // The service must own its bus name before a test sends its first request, otherwise the host
    // would find no service. The app's handler is likewise set before the host starts.
    void SetUp() override {
        ASSERT_TRUE(testing_support::PrivateBus::instance().isRunning()) << "dbus-daemon did not start";
        server = std::make_unique<FakeNotificationServer>();
        ASSERT_TRUE(server->service.isRegistered());
        // Keeps each call the host makes towards the app, and answers with success so that the
        // host's call completes.
        app.setMethodCallHandler([this](const MethodCall& call, MethodResult result) {
            actions.push_back({call.method, call.arguments});
            result.success();
        });
        startHost();
    }

    // (Re)starts the host end over the schedule file, as a new start of the program does.
    void startHost() {
        // The old host works on *schedule by reference, so it has to go before the next line
        // destroys that schedule.
        host.reset();
        // The fresh object knows nothing but what load() reads, so whatever survives this call
        // must have been written to the file. A failed load ends startHost() early and leaves host
        // null.
        schedule = std::make_unique<NotificationSchedule>(schedulePath());
        ASSERT_TRUE(schedule->load());
        host = std::make_unique<NotificationsChannelHost>(hub, desktop, *schedule, clock, [this] { ++fronts; });
    }

    QString schedulePath() const { return QDir(folder.path()).filePath(u"scheduled_notifications.json"_s); }

    MethodReply call(const QString& method, Value arguments = {}) {
        return run(app.invokeMethod(method, std::move(arguments)));
    }

    // Moves the clock and lets the host show what is due.
    void advanceTo(qint64 millis) {
        // The clock counts in microseconds while the channel and the tests count in milliseconds.
        // Moving it alone shows nothing; deliverDue() is what makes the host look at the schedule
        // again.
        clock.setMicros(millis * 1000);
        host->deliverDue();
    }
    // Waits for at least this many requests, so it does not prove that no further one follows.
    bool waitForShown(size_t count) {
        return waitFor([&] { return server->shown.size() >= count; });
    }

    // Members are built from top to bottom and destroyed in reverse. The host is therefore gone
    // before the schedule, hub, clock and desktop it refers to, and the folder outlives them all.
    QTemporaryDir folder;
    std::unique_ptr<FakeNotificationServer> server;
    BusConnection client;
    DesktopNotificationServer desktop{client.connection()};
    testing_support::ManualClock clock{kNotificationsTestStart};
    ChannelHub hub;
    MethodChannel app{hub, channels::notifications(), ChannelSide::App};
    std::unique_ptr<NotificationSchedule> schedule;
    std::unique_ptr<NotificationsChannelHost> host;
    std::vector<std::pair<QString, Value>> actions;
    // Counts the runs of the callback handed to the host, which a click on a notice sets off.
    int fronts = 0;
};

// Static and public so that the parameter tables and the tests without the fixture can build
// requests too. The groupKey and payload start out as present but null, which is a different
// request from one that lacks the key.
ValueMap NotificationsChannelTest::reminder(const QString& id, qint64 atMillis, ValueMap changes) {
    ValueMap arguments{{u"id"_s, id},
                       {u"title"_s, u"Homework"_s},
                       {u"body"_s, u"Time for maths"_s},
                       {u"scheduledAtMilliseconds"_s, atMillis},
                       {u"channelKey"_s, u"scheduled_activity_notifications"_s},
                       {u"groupKey"_s, Value()},
                       {u"payload"_s, Value()},
                       {u"showCompleteAction"_s, true},
                       {u"completeLabel"_s, u"Done"_s},
                       {u"postpone15Label"_s, u"In 15 minutes"_s},
                       {u"postpone60Label"_s, u"In an hour"_s}};
    // Changes are applied one by one over the defaults. {completeLabel: deleteField()} drops that
    // key, {completeLabel: Value()} would keep it with a null, and an unknown key would simply be
    // added.
    for (const auto& [key, value] : changes) {
        if (value.isSentinel())
            arguments.remove(key);  // a delete sentinel: the key is left out
        else
            arguments.insert(key, value);
    }
    return arguments;
}

// The service numbers notices with its own uint ids, so the host has to map the clicked number
// back to the app's notice. A plain click reports a null button, and a notice without a payload
// reports an empty map instead of null.
TEST_F(NotificationsChannelTest, ShowsANoticeAtOnceAndItsClickReachesTheAppWithAnEmptyPayload) {
    const MethodReply reply = call(u"showNotification"_s,
                                   ValueMap{{u"id"_s, u"n1"_s}, {u"title"_s, u"Time"_s}, {u"body"_s, u"5 min left"_s}});
    EXPECT_EQ(reply.value, Value(true));
    // No wait is needed: the successful reply comes only after the service has taken the request.
    ASSERT_EQ(server->shown.size(), 1u);
    EXPECT_EQ(server->shown[0].title, u"Time"_s);
    EXPECT_EQ(server->shown[0].body, u"5 min left"_s);

    server->click(server->shown[0].id, u"default"_s);
    ASSERT_TRUE(waitFor([&] { return actions.size() == 1; }));
    EXPECT_EQ(actions[0].first, u"notificationAction"_s);
    EXPECT_EQ(actions[0].second, Value(ValueMap{{u"keyButtonPressed"_s, Value()}, {u"payload"_s, ValueMap{}}}));
    EXPECT_EQ(fronts, 1);
}

// The name becomes the suffix of the generated test name, so it must be unique and hold letters,
// digits or underscores only.
struct NotificationArgumentCase {
    const char* name;
    const char* method;
    Value arguments;
    const char* code;
    const char* message;
};

class NotificationArgumentTest : public NotificationsChannelTest,
                                 public ::testing::WithParamInterface<NotificationArgumentCase> {};

// Besides the exact code and message, a refused request must leave no trace: nothing stored in the
// schedule and nothing sent to the service.
TEST_P(NotificationArgumentTest, IsRefusedWithTheMethodsMessageAndChangesNothing) {
    const NotificationArgumentCase& c = GetParam();
    const MethodReply reply = call(QString::fromLatin1(c.method), c.arguments);
    EXPECT_EQ(reply.errorCode, QString::fromLatin1(c.code));
    EXPECT_EQ(reply.errorMessage, QString::fromLatin1(c.message));
    EXPECT_TRUE(schedule->pending().empty());
    EXPECT_TRUE(server->shown.empty());
}

// One minute after the test start, far enough ahead that a request using it is never refused for
// its date.
const qint64 kNotificationsLater = kNotificationsTestNowMs + 60'000;

// INVALID_ARGS covers missing or wrongly typed values, INVALID_DATE a well-formed moment that is
// not ahead of the clock. The complete label is required even when its button is switched off.
// 1e20 is a number but lies beyond the range of a 64-bit integer (about 9.2e18), so it must be
// refused before any conversion. One millisecond ago and exactly now are both refused, which makes
// the limit strict. Where changes set the moment, the 0 passed to reminder() is overwritten.
INSTANTIATE_TEST_SUITE_P(
    Refusals, NotificationArgumentTest,
    ::testing::Values(
        NotificationArgumentCase{"ShowWithoutBody", "showNotification",
                                 ValueMap{{u"id"_s, u"n"_s}, {u"title"_s, u"t"_s}}, "INVALID_ARGS",
                                 "Invalid notification arguments"},
        NotificationArgumentCase{"ShowWithAList", "showNotification", ValueList{u"n"_s}, "INVALID_ARGS",
                                 "Invalid notification arguments"},
        NotificationArgumentCase{"ScheduleWithoutCompleteLabelThatIsNotShown", "scheduleNotification",
                                 NotificationsChannelTest::reminder(u"r"_s, kNotificationsLater,
                                                                    {{u"showCompleteAction"_s, false},
                                                                     {u"completeLabel"_s, Value::deleteField()}}),
                                 "INVALID_ARGS", "Invalid scheduled notification arguments"},
        NotificationArgumentCase{
            "ScheduleWithATextMoment", "scheduleNotification",
            NotificationsChannelTest::reminder(u"r"_s, 0, {{u"scheduledAtMilliseconds"_s, u"tomorrow"_s}}),
            "INVALID_ARGS", "Invalid scheduled notification arguments"},
        NotificationArgumentCase{"ScheduleBeyondTheYear9999", "scheduleNotification",
                                 NotificationsChannelTest::reminder(u"r"_s, 0, {{u"scheduledAtMilliseconds"_s, 1e20}}),
                                 "INVALID_ARGS", "Invalid scheduled notification arguments"},
        NotificationArgumentCase{"ScheduleForThePast", "scheduleNotification",
                                 NotificationsChannelTest::reminder(u"r"_s, kNotificationsTestNowMs - 1),
                                 "INVALID_DATE", "Scheduled notification date must be in the future"},
        NotificationArgumentCase{"ScheduleForExactlyNow", "scheduleNotification",
                                 NotificationsChannelTest::reminder(u"r"_s, kNotificationsTestNowMs), "INVALID_DATE",
                                 "Scheduled notification date must be in the future"},
        NotificationArgumentCase{"CancelWithoutId", "cancelNotification", ValueMap{}, "INVALID_ARGS",
                                 "Notification ID is required"},
        NotificationArgumentCase{"CancelByChannelWithANumber", "cancelSchedulesByChannelKey",
                                 ValueMap{{u"channelKey"_s, 3}}, "INVALID_ARGS", "Channel key is required"},
        NotificationArgumentCase{"CancelByGroupWithout", "cancelSchedulesByGroupKey", Value(), "INVALID_ARGS",
                                 "Group key is required"}),
    [](const auto& info) { return std::string(info.param.name); });

// A method the host does not know gets the separate "not implemented" reply, not an error code.
TEST_F(NotificationsChannelTest, AnUnknownMethodIsNotImplemented) {
    EXPECT_TRUE(call(u"requestPermission"_s).isNotImplemented());
}

TEST_F(NotificationsChannelTest, AReminderWaitsInAnOwnerOnlyFileAndIsShownAtItsTimeWithItsButtons) {
    const qint64 at = kNotificationsTestNowMs + 10 * 60'000;
    EXPECT_EQ(call(u"scheduleNotification"_s, reminder(u"r1"_s, at)).value, Value(true));
    // The mask picks out reading by the group and reading or writing by others; none of these bits
    // may be set, since reminder texts are personal.
    EXPECT_EQ(QFile(schedulePath()).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther),
              QFile::Permissions{});
    // A positive wait means something is pending. After the last reminder is delivered the value
    // is -1, which stands for "nothing to wait for" and cannot be mistaken for "due now", that is
    // 0.
    EXPECT_GT(host->remainingWaitMs(), 0);

    // The two steps pin the border: one millisecond early shows nothing, the due moment itself
    // does.
    advanceTo(at - 1);
    EXPECT_TRUE(server->shown.empty());
    advanceTo(at);
    ASSERT_TRUE(waitForShown(1));
    EXPECT_EQ(server->shown[0].title, u"Homework"_s);
    // The protocol sends actions as one flat list of key and label in turn, so these eight strings
    // are four actions. "default" is the click on the notice itself and needs no label.
    EXPECT_EQ(server->shown[0].actions,
              (QStringList{u"default"_s, QString(), u"act_complete"_s, u"Done"_s, u"act_postpone_15_min"_s,
                           u"In 15 minutes"_s, u"act_postpone_1_hour"_s, u"In an hour"_s}));
    EXPECT_TRUE(schedule->pending().empty());
    EXPECT_EQ(host->remainingWaitMs(), -1);
}

// A reminder less than a second ahead is moved to one second from the request. Asked for at +500
// ms, it is still waiting at +999 and appears at +1000.
TEST_F(NotificationsChannelTest, AReminderDueWithinASecondIsShownASecondFromNow) {
    EXPECT_EQ(call(u"scheduleNotification"_s, reminder(u"r1"_s, kNotificationsTestNowMs + 500)).value, Value(true));
    advanceTo(kNotificationsTestNowMs + 999);
    EXPECT_TRUE(server->shown.empty());
    advanceTo(kNotificationsTestNowMs + 1000);
    EXPECT_TRUE(waitForShown(1));
}

// Button titles are shared by the whole schedule, while showCompleteAction belongs to the single
// reminder. So r1 takes the postpone titles sent with r2, yet still has no complete button
// although r2 asked for one.
TEST_F(NotificationsChannelTest, EveryReminderShowsTheButtonTitlesOfTheLatestRequest) {
    call(u"scheduleNotification"_s,
         reminder(u"r1"_s, kNotificationsTestNowMs + 60'000, {{u"showCompleteAction"_s, false}}));
    call(u"scheduleNotification"_s,
         reminder(u"r2"_s, kNotificationsTestNowMs + 120'000,
                  {{u"postpone15Label"_s, u"Later"_s}, {u"postpone60Label"_s, u"Much later"_s}}));
    // At +60 s only r1 is due; r2 waits until +120 s, so the first notice shown must be r1.
    advanceTo(kNotificationsTestNowMs + 60'000);
    ASSERT_TRUE(waitForShown(1));
    EXPECT_EQ(server->shown[0].actions, (QStringList{u"default"_s, QString(), u"act_postpone_15_min"_s, u"Later"_s,
                                                     u"act_postpone_1_hour"_s, u"Much later"_s}));
}

TEST_F(NotificationsChannelTest, AWaitingReminderOutlivesARestartOfTheProgram) {
    call(u"scheduleNotification"_s,
         reminder(u"r1"_s, kNotificationsTestNowMs + 60'000, {{u"payload"_s, ValueMap{{u"activityId"_s, u"a1"_s}}}}));
    startHost();
    ASSERT_EQ(schedule->pending().size(), 1u);
    // One second past the due time: a reminder whose moment has passed is still delivered, not
    // dropped.
    advanceTo(kNotificationsTestNowMs + 61'000);
    ASSERT_TRUE(waitForShown(1));

    // The button's key must come back unchanged, together with the payload that was read from the
    // file after the restart.
    server->click(server->shown[0].id, u"act_postpone_15_min"_s);
    ASSERT_TRUE(waitFor([&] { return actions.size() == 1; }));
    EXPECT_EQ(actions[0].second, Value(ValueMap{{u"keyButtonPressed"_s, u"act_postpone_15_min"_s},
                                                {u"payload"_s, ValueMap{{u"activityId"_s, u"a1"_s}}}}));
}

TEST_F(NotificationsChannelTest, AReminderDueWhileNoServiceRunsIsKeptAndShownOnceOneDoes) {
    call(u"scheduleNotification"_s,
         reminder(u"r1"_s, kNotificationsTestNowMs + 60'000, {{u"payload"_s, ValueMap{{u"activityId"_s, u"a1"_s}}}}));
    server.reset();  // the desktop's notification service went away (or is not up yet)
    advanceTo(kNotificationsTestNowMs + 60'000);
    ASSERT_TRUE(waitFor([&] { return schedule->pending().size() == 1; }));
    // The clock stands exactly on the old due time, so the new one is that time plus the retry
    // delay. The reminder is rescheduled, not left overdue.
    EXPECT_EQ(schedule->pending()[0].atMillis,
              kNotificationsTestNowMs + 60'000 + NotificationsChannelHost::kRetryWithoutServiceMs);

    // Kept across a restart too, and shown once a service runs again.
    startHost();
    // This is a new service on the same bus name, started after the host, so the host must notice
    // a service that appears later.
    server = std::make_unique<FakeNotificationServer>();
    advanceTo(kNotificationsTestNowMs + 60'000 + NotificationsChannelHost::kRetryWithoutServiceMs);
    ASSERT_TRUE(waitForShown(1));
    EXPECT_EQ(server->shown[0].title, u"Homework");
    server->click(server->shown[0].id, QString(DesktopNotificationServer::kDefaultAction));
    ASSERT_TRUE(waitFor([&] { return actions.size() == 1; }));
    // The payload has by now gone through the failed delivery, the file and a restart, and must
    // still be whole.
    EXPECT_EQ(actions[0].second[u"payload"], Value(ValueMap{{u"activityId"_s, u"a1"_s}}));
}

// Entries whose value is not a text, here a number and a null, are dropped without refusing the
// request. A payload that is not a map at all becomes an empty map.
TEST_F(NotificationsChannelTest, ThePayloadKeepsItsTextsOnly) {
    call(u"scheduleNotification"_s,
         reminder(u"r1"_s, kNotificationsTestNowMs + 60'000,
                  {{u"payload"_s, ValueMap{{u"activityId"_s, u"a1"_s}, {u"count"_s, 3}, {u"none"_s, Value()}}}}));
    ASSERT_EQ(schedule->pending().size(), 1u);
    EXPECT_EQ(schedule->pending()[0].payload, (ValueMap{{u"activityId"_s, u"a1"_s}}));
    call(u"scheduleNotification"_s,
         reminder(u"r2"_s, kNotificationsTestNowMs + 60'000, {{u"payload"_s, ValueList{u"a1"_s}}}));
    // Both reminders are due at the same moment, and r2 stays behind r1, hence index 1. The null
    // groupKey in the request is stored as no group at all.
    EXPECT_EQ(schedule->pending()[1].payload, ValueMap{});
    EXPECT_FALSE(schedule->pending()[1].groupKey.has_value());
}

// One reminder is shown at +1 minute while three wait until +1 hour. Group g1 holds the shown one
// and a waiting one, which brings out the difference between cancelling by key and by id.
TEST_F(NotificationsChannelTest, CancelsByKeyTakeOnlyWaitingRemindersAndCancelByIdTakesTheShownOneToo) {
    const qint64 soon = kNotificationsTestNowMs + 60'000;
    const qint64 later = kNotificationsTestNowMs + 3'600'000;
    call(u"scheduleNotification"_s, reminder(u"shown"_s, soon, {{u"groupKey"_s, u"g1"_s}}));
    call(u"scheduleNotification"_s, reminder(u"waitingInGroup"_s, later, {{u"groupKey"_s, u"g1"_s}}));
    call(u"scheduleNotification"_s, reminder(u"otherGroup"_s, later, {{u"groupKey"_s, u"g2"_s}}));
    call(u"scheduleNotification"_s, reminder(u"otherChannel"_s, later, {{u"channelKey"_s, u"tracking"_s}}));
    advanceTo(soon);
    ASSERT_TRUE(waitForShown(1));

    EXPECT_EQ(call(u"cancelSchedulesByGroupKey"_s, ValueMap{{u"groupKey"_s, u"g1"_s}}).value, Value(true));
    // A key that matches nothing is no error: the answer is still true and the list is unchanged.
    EXPECT_EQ(call(u"cancelSchedulesByChannelKey"_s, ValueMap{{u"channelKey"_s, u"nobody"_s}}).value, Value(true));
    std::vector<QString> waiting;
    for (const auto& n : schedule->pending()) waiting.push_back(n.id);
    EXPECT_EQ(waiting, (std::vector<QString>{u"otherGroup"_s, u"otherChannel"_s}));
    EXPECT_TRUE(server->closed.empty());  // the shown one of the group stays

    // otherGroup goes because it uses the default channel key of reminder(); otherChannel was
    // scheduled under "tracking" and stays.
    call(u"cancelSchedulesByChannelKey"_s, ValueMap{{u"channelKey"_s, u"scheduled_activity_notifications"_s}});
    ASSERT_EQ(schedule->pending().size(), 1u);
    EXPECT_EQ(schedule->pending()[0].id, u"otherChannel"_s);

    EXPECT_EQ(call(u"cancelNotification"_s, ValueMap{{u"id"_s, u"shown"_s}}).value, Value(true));
    ASSERT_TRUE(waitFor([&] { return server->closed.size() == 1; }));
    // The app cancels by its own text id, and the host has to translate that into the number the
    // service gave out.
    EXPECT_EQ(server->closed[0], server->shown[0].id);

    EXPECT_EQ(call(u"cancelAllNotifications"_s).value, Value(true));
    EXPECT_TRUE(schedule->pending().empty());
    startHost();
    EXPECT_TRUE(schedule->pending().empty());  // the file agrees
}

// Closing a notice needs the service's number, which is known only from its answer. The host must
// therefore remember the cancellation and send the close when the number arrives; otherwise the
// notice would stay on screen.
TEST_F(NotificationsChannelTest, ANoticeCancelledBeforeTheServiceGaveItsIdIsClosedOnceItDoes) {
    const qint64 soon = kNotificationsTestNowMs + 60'000;
    call(u"scheduleNotification"_s, reminder(u"r1"_s, soon));
    advanceTo(soon);  // asks the service; its answer has not been read yet
    EXPECT_EQ(call(u"cancelNotification"_s, ValueMap{{u"id"_s, u"r1"_s}}).value, Value(true));
    ASSERT_TRUE(waitForShown(1));
    ASSERT_TRUE(waitFor([&] { return server->closed.size() == 1; }));
    EXPECT_EQ(server->closed[0], server->shown[0].id);
}

TEST_F(NotificationsChannelTest, ClicksOnOtherProgramsNotificationsOrUnknownButtonsAreNotPassedOn) {
    call(u"showNotification"_s, ValueMap{{u"id"_s, u"n1"_s}, {u"title"_s, u"t"_s}, {u"body"_s, u"b"_s}});
    ASSERT_EQ(server->shown.size(), 1u);
    // The fake has given out a single id so far, so this number belongs to no notice of the host.
    server->click(server->shown[0].id + 100, u"default"_s);
    server->click(server->shown[0].id, u"act_delete_everything"_s);
    // Signals from one sender arrive in order, so once this valid click is recorded the two before
    // it have been handled. Exactly one recorded action then proves they were ignored.
    server->click(server->shown[0].id, u"default"_s);  // the marker
    ASSERT_TRUE(waitFor([&] { return !actions.empty(); }));
    testing_support::drainEvents();
    EXPECT_EQ(actions.size(), 1u);
}

// The file breaks off in the middle of a JSON object. startHost() asserts that load() succeeds, so
// a damaged file counts as an empty schedule and not as a failed start, and new reminders can be
// saved afterwards.
TEST_F(NotificationsChannelTest, ADamagedScheduleFileIsKeptAsideAndTheProgramGoesOn) {
    host.reset();
    QFile file(schedulePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{\"pending\": [ {\"id\": ");
    file.close();
    startHost();
    EXPECT_TRUE(schedule->pending().empty());
    EXPECT_TRUE(QFile::exists(schedulePath() + u".damaged"_s));
    EXPECT_EQ(call(u"scheduleNotification"_s, reminder(u"r1"_s, kNotificationsLater)).value, Value(true));
}

// Bodies of 1 MiB fill the file until a request is refused; the limit has to be reached within ten
// of them. The size is checked before the file is replaced, so the earlier reminders survive: if
// the fifth were refused, four must load after the restart.
TEST_F(NotificationsChannelTest, AReminderThatWouldOutgrowTheFileIsRefusedAndTheWaitingOnesStayReadable) {
    const QString longBody(1024 * 1024, u'x');
    int accepted = 0;
    MethodReply reply;
    for (int i = 0; i < 10; ++i) {
        reply =
            call(u"scheduleNotification"_s, reminder(u"r%1"_s.arg(i), kNotificationsLater, {{u"body"_s, longBody}}));
        if (!reply.isSuccess()) break;
        ++accepted;
    }
    EXPECT_EQ(reply.errorCode, u"SCHEDULE_ERROR"_s);
    EXPECT_GT(accepted, 0);
    EXPECT_LE(QFileInfo(schedulePath()).size(), NotificationSchedule::kMaximumFileBytes);

    startHost();
    EXPECT_EQ(qsizetype(schedule->pending().size()), accepted);
}

TEST_F(NotificationsChannelTest, AnOversizedScheduleFileIsKeptAsideLikeADamagedOne) {
    host.reset();
    QFile file(schedulePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A single byte over the limit is enough. Such a file is set aside, and loading still reports
    // success with an empty schedule.
    file.write(QByteArray(NotificationSchedule::kMaximumFileBytes + 1, ' '));
    file.close();
    startHost();
    EXPECT_TRUE(schedule->pending().empty());
    EXPECT_TRUE(QFile::exists(schedulePath() + u".damaged"_s));
}

// Builds the host by hand because the fixture would register a service. Without one, a reminder is
// refused at once instead of being accepted with nobody to show it; one accepted earlier is kept
// and retried.
TEST(NotificationsWithoutAServer, ShowAndScheduleFailClearly) {
    ASSERT_TRUE(testing_support::PrivateBus::instance().isRunning());
    QTemporaryDir folder;
    BusConnection client;
    DesktopNotificationServer desktop(client.connection());
    NotificationSchedule schedule(QDir(folder.path()).filePath(u"scheduled.json"_s));
    testing_support::ManualClock clock(kNotificationsTestStart);
    ChannelHub hub;
    NotificationsChannelHost host(hub, desktop, schedule, clock, [] {});
    MethodChannel app(hub, channels::notifications(), ChannelSide::App);

    const MethodReply shown = run(app.invokeMethod(
        u"showNotification"_s, ValueMap{{u"id"_s, u"n"_s}, {u"title"_s, u"t"_s}, {u"body"_s, u"b"_s}}));
    EXPECT_EQ(shown.errorCode, u"NOTIFICATION_ERROR"_s);
    EXPECT_EQ(shown.errorMessage, DesktopNotificationServer::unavailableMessage());
    const MethodReply scheduled = run(
        app.invokeMethod(u"scheduleNotification"_s, NotificationsChannelTest::reminder(u"r"_s, kNotificationsLater)));
    EXPECT_EQ(scheduled.errorCode, u"SCHEDULE_ERROR"_s);
    EXPECT_TRUE(schedule.pending().empty());
}

// A daemon the bus starts at the first notification counts as a service; one that then
// fails to start (it crashes) means "no service yet": the reminder is kept and retried.
TEST(NotificationsWithADaemonStartedOnDemand, AcceptTheReminderAndKeepItWhenTheDaemonFailsToStart) {
    QTemporaryDir services;
    QFile file(services.filePath(u"org.freedesktop.Notifications.service"_s));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The shell kills itself with SIGSEGV, so the process ends without ever taking the bus name.
    // The file is complete before the bus below starts with its folder.
    file.write("[D-BUS Service]\nName=org.freedesktop.Notifications\nExec=/bin/sh -c 'kill -SEGV $$'\n");
    file.close();
    host_testing::PrivateSessionBus bus({services.path()});
    ASSERT_TRUE(bus.isConnected());

    QTemporaryDir folder;
    DesktopNotificationServer desktop(bus.connect(u"host"_s));
    // Nothing owns the name yet; being startable by the bus is enough to count as available.
    EXPECT_TRUE(desktop.isAvailable());
    NotificationSchedule schedule(QDir(folder.path()).filePath(u"scheduled.json"_s));
    testing_support::ManualClock clock(kNotificationsTestStart);
    ChannelHub hub;
    NotificationsChannelHost host(hub, desktop, schedule, clock, [] {});
    MethodChannel app(hub, channels::notifications(), ChannelSide::App);

    const MethodReply scheduled = run(
        app.invokeMethod(u"scheduleNotification"_s, NotificationsChannelTest::reminder(u"r"_s, kNotificationsLater)));
    ASSERT_TRUE(scheduled.isSuccess()) << scheduled.errorMessage.toStdString();

    // The two steps of advanceTo() by hand, since this test has no fixture.
    clock.setMicros(kNotificationsLater * 1000);
    host.deliverDue();
    // Taken off the list to be shown, then put back for a later try once the start failed.
    ASSERT_TRUE(waitFor([&] { return schedule.pending().size() == 1; }, 10'000));
    EXPECT_EQ(schedule.pending()[0].id, u"r");
    // The retry counts from the delivery attempt, which the clock places at the due time itself.
    EXPECT_EQ(schedule.pending()[0].atMillis, kNotificationsLater + NotificationsChannelHost::kRetryWithoutServiceMs);
}

}  // namespace
