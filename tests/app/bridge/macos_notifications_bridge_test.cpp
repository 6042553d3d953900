/*
 * Drives the notification bridge against a faked host on a shared channel hub, in both directions.
 * A bridge call becomes a method call that the fake records and answers; the tests then look at
 * the arguments the host got, the bool the bridge returned and the entries in the log buffer. The
 * other way round, the fake calls the App's end, and the tests look at what listenActions hands on
 * and what the host is told. The fake's answers have to be set before the call, because a method
 * without one is answered with null, which the bridge reports as false.
 */
#include "app/bridge/macos_notifications_bridge.h"
#include "app/services/log_service.h"
#include "app/utils/secure_platform.h"
#include "platform/embedding/channel_names.h"
#include "tests/app/bridge/fake_host_channel.h"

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

// LogService is one instance shared by the whole process, so the entry counts in these tests hold
// only when its buffer is empty as a test starts.
class MacOSNotificationsBridgeTest : public ::testing::Test {
protected:
    // groupKey and payload are left unset so the tests can see how an absent value is sent. Tests
    // that need them filled change their own copy.
    static MacOSScheduledNotification reminder() {
        return MacOSScheduledNotification{.id = u"rem_1"_s,
                                          .title = u"Piano"_s,
                                          .body = u"Practice now"_s,
                                          .scheduledAtMilliseconds = 1'709'294'400'000,
                                          .channelKey = u"scheduled_activity_notifications"_s,
                                          .groupKey = std::nullopt,
                                          .payload = std::nullopt,
                                          .showCompleteAction = true,
                                          .completeLabel = u"Done"_s,
                                          .postpone15Label = u"15 min"_s,
                                          .postpone60Label = u"1 hour"_s};
    }
    // Refers to the live buffer, not a snapshot, so each call sees the entries logged up to that
    // moment.
    static const std::vector<LogLocalEntity>& logged() { return LogService::instance().buffer(); }

    // Declared first because host and bridge are both built on it; members are destroyed in
    // reverse, so it also outlives them.
    platform::ChannelHub hub;
    FakeHostChannel host{hub, platform::channels::notifications()};
    // The hub goes in as a pointer because the bridge also accepts null, the case of an App with
    // no host.
    MacOSNotificationsBridge bridge{LogService::instance(), &hub};
};

// The calls run one after another, so host.calls[i] belongs to the i-th bridge call. Six calls use
// five methods, since scheduleNotification is sent once without and once with a group and payload.
TEST_F(MacOSNotificationsBridgeTest, SendsEachCallWithTheHostsArguments) {
    auto withGroup = reminder();
    withGroup.groupKey = u"schedule_9"_s;
    // avatarId is null inside the payload; the check on the third call shows that such a key is
    // passed on with its null and not dropped.
    withGroup.payload = ValueMap{{u"activityId"_s, u"a1"_s}, {u"avatarId"_s, nullptr}};
    for (const QString& method : {u"showNotification"_s, u"scheduleNotification"_s, u"cancelNotification"_s,
                                  u"cancelSchedulesByChannelKey"_s, u"cancelSchedulesByGroupKey"_s})
        host.answer(method, MethodReply::success(true));
    EXPECT_TRUE(run(bridge.showNotification(u"apps_blocked"_s, u"Warning"_s, u"Chess is blocked"_s)));
    EXPECT_TRUE(run(bridge.scheduleNotification(reminder())));
    EXPECT_TRUE(run(bridge.scheduleNotification(withGroup)));
    EXPECT_TRUE(run(bridge.cancelNotification(u"rem_1"_s)));
    EXPECT_TRUE(run(bridge.cancelSchedulesByChannelKey()));
    EXPECT_TRUE(run(bridge.cancelSchedulesByGroupKey(u"schedule_9"_s)));

    // Stops the test on a wrong count, as args() indexes the vector without a bounds check.
    ASSERT_EQ(host.calls.size(), 6u);
    const auto args = [&](std::size_t i) { return host.calls[i].arguments; };
    EXPECT_TRUE(args(0).identicalTo(
        ValueMap{{u"id"_s, u"apps_blocked"_s}, {u"title"_s, u"Warning"_s}, {u"body"_s, u"Chess is blocked"_s}}));
    // All eleven keys are expected even though reminder() leaves two fields unset: groupKey and
    // payload travel as explicit nulls.
    const ValueMap planned{{u"id"_s, u"rem_1"_s},
                           {u"title"_s, u"Piano"_s},
                           {u"body"_s, u"Practice now"_s},
                           {u"scheduledAtMilliseconds"_s, qint64(1'709'294'400'000)},
                           {u"channelKey"_s, u"scheduled_activity_notifications"_s},
                           {u"groupKey"_s, nullptr},
                           {u"payload"_s, nullptr},
                           {u"showCompleteAction"_s, true},
                           {u"completeLabel"_s, u"Done"_s},
                           {u"postpone15Label"_s, u"15 min"_s},
                           {u"postpone60Label"_s, u"1 hour"_s}};
    EXPECT_TRUE(args(1).identicalTo(planned)) << args(1).toString().toStdString();
    // Keys in the order the host reads them.
    EXPECT_EQ(args(1).asMap()->keys(), planned.keys());
    // Only the two fields that differ from reminder() are checked here; the call before has
    // covered the rest.
    EXPECT_TRUE(args(2)[u"groupKey"].identicalTo(Value(u"schedule_9"_s)));
    EXPECT_TRUE(args(2)[u"payload"].identicalTo(ValueMap{{u"activityId"_s, u"a1"_s}, {u"avatarId"_s, nullptr}}));
    EXPECT_TRUE(args(3).identicalTo(ValueMap{{u"id"_s, u"rem_1"_s}}));
    // The test passed no argument to cancelSchedulesByChannelKey, so the channel key the host
    // receives is supplied by the bridge.
    EXPECT_TRUE(args(4).identicalTo(ValueMap{{u"channelKey"_s, u"scheduled_activity_notifications"_s}}));
    EXPECT_TRUE(args(5).identicalTo(ValueMap{{u"groupKey"_s, u"schedule_9"_s}}));
    EXPECT_EQ(host.methods(),
              (QStringList{u"showNotification"_s, u"scheduleNotification"_s, u"scheduleNotification"_s,
                           u"cancelNotification"_s, u"cancelSchedulesByChannelKey"_s, u"cancelSchedulesByGroupKey"_s}));
}

// ---- Answers ----

struct HostAnswer {
    // Becomes the last part of the gtest name, so it has to be unique in the table and made of
    // letters and digits.
    const char* name;
    // Runs before the call under test. It gets the bridge as well as the host because the timeout
    // case has to change the bridge itself.
    std::function<void(FakeHostChannel&, MacOSNotificationsBridge&)> arrange;
    bool result;
    QString loggedCode;  // empty: nothing logged
};

class HostAnswers : public MacOSNotificationsBridgeTest, public ::testing::WithParamInterface<HostAnswer> {};

// A successful reply that isn't the boolean true gives false without a log entry; a call that
// fails gives false with exactly one.
TEST_P(HostAnswers, OnlyTrueIsTrueAndEveryFailureIsLoggedAsFalse) {
    GetParam().arrange(host, bridge);
    EXPECT_EQ(run(bridge.scheduleNotification(reminder())), GetParam().result);
    if (GetParam().loggedCode.isEmpty()) {
        EXPECT_TRUE(logged().empty());
        return;
    }
    ASSERT_EQ(logged().size(), 1u);
    // Only the start is compared, because the host's own message may follow the code, as in
    // "INVALID_DATE: ...".
    EXPECT_TRUE(logged()[0].message.startsWith(u"Error scheduling macOS notification: "_s + GetParam().loggedCode))
        << logged()[0].message.toStdString();
    ASSERT_TRUE(logged()[0].extraInfo.has_value());
    // The log entry names the reminder and its channel, so a failure can be traced to one
    // notification.
    EXPECT_TRUE(logged()[0].extraInfo->value(u"id").identicalTo(Value(u"rem_1"_s)));
    EXPECT_TRUE(logged()[0].extraInfo->value(u"channelKey").identicalTo(Value(u"scheduled_activity_notifications"_s)));
}

// The first four rows are successful replies and log nothing, even the text "true", which isn't
// taken for the boolean. The last three are failures, each with its own code.
INSTANTIATE_TEST_SUITE_P(
    Table, HostAnswers,
    ::testing::Values(
        HostAnswer{"True",
                   [](auto& host, auto&) { host.answer(u"scheduleNotification"_s, MethodReply::success(true)); },
                   true,
                   {}},
        HostAnswer{"NotPermitted",
                   [](auto& host, auto&) { host.answer(u"scheduleNotification"_s, MethodReply::success(false)); },
                   false,
                   {}},
        HostAnswer{"Null",
                   [](auto& host, auto&) { host.answer(u"scheduleNotification"_s, MethodReply::success()); },
                   false,
                   {}},
        HostAnswer{"TextTrue",
                   [](auto& host, auto&) { host.answer(u"scheduleNotification"_s, MethodReply::success(u"true"_s)); },
                   false,
                   {}},
        HostAnswer{"DateInThePast",
                   [](auto& host, auto&) {
                       host.answer(u"scheduleNotification"_s,
                                   MethodReply::error(u"INVALID_DATE"_s,
                                                      u"Scheduled notification date must be in the future"_s));
                   },
                   false, u"INVALID_DATE"_s},
        HostAnswer{"NoHostHandler", [](auto& host, auto&) { host.remove(); }, false, u"NOT_IMPLEMENTED"_s},
        HostAnswer{"HostNeverAnswers",
                   [](auto& host, auto& bridge) {
                       // Both steps are needed: the fake keeps the call open and sends nothing,
                       // and the zero limit ends the wait at once instead of after the bridge's
                       // usual time. TIMEOUT therefore arises on the App's side.
                       host.hang(u"scheduleNotification"_s);
                       bridge.setCallTimeout(std::chrono::milliseconds(0));
                   },
                   false, u"TIMEOUT"_s}),
    [](const auto& info) { return std::string(info.param.name); });

// One cancel succeeds and one is refused, so a single log entry also shows that the successful one
// logged nothing.
TEST_F(MacOSNotificationsBridgeTest, ACancelTheHostRefusesIsLoggedWithItsCodeAndMessage) {
    host.answer(u"cancelNotification"_s, MethodReply::success(true));
    host.answer(u"cancelSchedulesByGroupKey"_s, MethodReply::error(u"INVALID_ARGS"_s, u"Group key is required"_s));
    EXPECT_TRUE(run(bridge.cancelNotification(u"x"_s)));
    EXPECT_FALSE(run(bridge.cancelSchedulesByGroupKey(u""_s)));
    ASSERT_EQ(logged().size(), 1u);
    EXPECT_EQ(logged()[0].message,
              u"Error cancelling macOS scheduled notifications by group: INVALID_ARGS: Group key is required"_s);
}

// Checks two separate reasons for not sending: the wrong edition although a hub is there, and no
// hub although the edition is right.
TEST_F(MacOSNotificationsBridgeTest, OutsideTheDesktopEditionNothingIsSent) {
    SecurePlatform::setEdition(u"web"_s);
    EXPECT_FALSE(run(bridge.showNotification(u"k"_s, u"t"_s, u"b"_s)));
    EXPECT_FALSE(run(bridge.scheduleNotification(reminder())));
    EXPECT_FALSE(run(bridge.cancelSchedulesByChannelKey()));
    MacOSNotificationsBridge withoutHost(LogService::instance(), nullptr);
    // Set back before the last call, so that the null hub alone can explain its false result. The
    // edition is static state, so this is also the value left behind after the test.
    SecurePlatform::setEdition(u"desktop"_s);
    EXPECT_FALSE(run(withoutHost.cancelNotification(u"k"_s)));
    // Gives a call that was queued the chance to reach the fake; without it the empty list could
    // just mean "not yet".
    drainEvents();
    EXPECT_TRUE(host.calls.empty());
    EXPECT_TRUE(logged().empty());
}

// ---- The host's calls ----

TEST_F(MacOSNotificationsBridgeTest, ActionMapsReachTheStreamAndEveryCallIsAnsweredWithNull) {
    std::vector<ValueMap> actions;
    auto listening = bridge.listenActions([&](const ValueMap& action) { actions.push_back(action); });
    std::vector<MethodReply> replies;
    const auto keep = [&](MethodReply reply) { replies.push_back(std::move(reply)); };
    // A click with no button and an empty payload is still an action and has to reach the
    // listener.
    const ValueMap click{{u"keyButtonPressed"_s, nullptr}, {u"payload"_s, ValueMap{}}};
    const ValueMap postpone{{u"keyButtonPressed"_s, u"act_postpone_15_min"_s},
                            {u"payload"_s, ValueMap{{u"activityId"_s, u"a1"_s}}}};
    host.callApp(u"notificationAction"_s, click, keep);
    host.callApp(u"notificationAction"_s, ValueList{Value(u"act_complete"_s)}, keep);  // not a map: ignored
    host.callApp(u"somethingElse"_s, postpone, keep);                                  // not an action: ignored
    host.callApp(u"notificationAction"_s, postpone, keep);
    // Waits for the answers to the ignored calls too; one left unanswered would keep the count at
    // 3 and fail here.
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return replies.size() == 4; }));

    // Of the four calls the first and the last get through, in the order they were sent.
    ASSERT_EQ(actions.size(), 2u);
    EXPECT_EQ(actions[0], click);
    EXPECT_EQ(actions[1], postpone);
    for (const MethodReply& reply : replies) {
        EXPECT_TRUE(reply.isSuccess());
        EXPECT_TRUE(reply.value.isNull());
    }
}

}  // namespace
