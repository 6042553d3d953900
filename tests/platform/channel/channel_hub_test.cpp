/*
 * Connects App and Host ends of named channels through one in-process hub and checks how calls,
 * replies and events travel between them. Replies are not delivered inside the call, so the tests
 * run the event loop before they look at results. Method calls end in one reply, while events
 * reach only those listening.
 */
#include "platform/channel/channel_hub.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

using namespace platform;
using namespace Qt::StringLiterals;
using testing_support::drainEvents;
using testing_support::processEventsUntil;

namespace {

class ChannelHubTest : public ::testing::Test {
protected:
    // Declared before the channels, which are built on it, so it is also destroyed after them.
    ChannelHub hub;
    MethodChannel app{hub, u"kestrova/methodChannel"_s, ChannelSide::App};
    MethodChannel host{hub, u"kestrova/methodChannel"_s, ChannelSide::Host};
};

TEST_F(ChannelHubTest, RepliesArriveAsynchronouslyAndInOrder) {
    host.setMethodCallHandler([](const MethodCall& call, MethodResult result) { result.success(call.arguments); });
    std::vector<Value> replies;
    for (int i = 0; i < 5; ++i)
        app.invokeMethodThen(u"echo"_s, i, [&](MethodReply reply) { replies.push_back(reply.value); });
    // The callbacks write to the local vector, so they have to run before the test ends.
    EXPECT_TRUE(replies.empty());  // nothing is answered inside the call
    ASSERT_TRUE(processEventsUntil([&] { return replies.size() == 5; }));
    EXPECT_EQ(replies, (std::vector<Value>{0, 1, 2, 3, 4}));
}

TEST_F(ChannelHubTest, ErrorsAndNotImplementedReachTheCaller) {
    // One handler produces both outcomes: "fail" carries a code and a message back, and another
    // name is answered as not implemented.
    host.setMethodCallHandler([](const MethodCall& call, MethodResult result) {
        if (call.method == u"fail")
            result.error(u"WRITE_FAILED"_s, u"disk full"_s);
        else
            result.notImplemented();
    });
    auto failed = testing_support::run(app.invokeMethod(u"fail"_s));
    EXPECT_TRUE(failed.isError());
    EXPECT_EQ(failed.errorCode, u"WRITE_FAILED"_s);
    EXPECT_EQ(failed.errorMessage, u"disk full"_s);
    EXPECT_TRUE(testing_support::run(app.invokeMethod(u"unknown"_s)).isNotImplemented());
}

TEST_F(ChannelHubTest, ACallWithNoHandlerIsNotImplemented) {
    // No handler is set on the host end, and the caller still gets an answer instead of waiting
    // for one.
    EXPECT_TRUE(testing_support::run(app.invokeMethod(u"anything"_s)).isNotImplemented());
}

TEST_F(ChannelHubTest, OnlyTheFirstReplyIsDelivered) {
    // The first answer wins: success(1) is delivered, and both the second success and the late
    // error are dropped.
    host.setMethodCallHandler([](const MethodCall&, MethodResult result) {
        result.success(1);
        result.success(2);
        result.error(u"LATE"_s, u"too late"_s);
    });
    int replies = 0;
    Value value;
    app.invokeMethodThen(u"m"_s, {}, [&](MethodReply reply) {
        ++replies;
        value = reply.value;
    });
    // Drains everything rather than waiting for the first reply, so that a surplus reply would be
    // counted too.
    drainEvents();
    EXPECT_EQ(replies, 1);
    EXPECT_EQ(value, Value(1));
}

TEST_F(ChannelHubTest, AHandlerThatDropsTheCallStillAnswersIt) {
    // The result goes away unanswered when the handler returns, and the caller then gets NO_REPLY.
    // Without that the awaited call would not finish.
    host.setMethodCallHandler([](const MethodCall&, MethodResult) {});
    auto reply = testing_support::run(app.invokeMethod(u"m"_s));
    EXPECT_TRUE(reply.isError());
    EXPECT_EQ(reply.errorCode, u"NO_REPLY"_s);
}

TEST_F(ChannelHubTest, ALaterReplyIsDeliveredOnce) {
    std::optional<MethodResult> pending;
    // The copy kept here outlives the handler, so its return does not count as dropping the call.
    host.setMethodCallHandler([&](const MethodCall&, MethodResult result) { pending = result; });
    int replies = 0;
    app.invokeMethodThen(u"m"_s, {}, [&](MethodReply) { ++replies; });
    ASSERT_TRUE(processEventsUntil([&] { return pending.has_value(); }));
    drainEvents();
    // The handler has returned by now, and neither a reply nor NO_REPLY may have come while the
    // copy is held.
    EXPECT_EQ(replies, 0);
    pending->success(u"done"_s);
    // Dropping the last copy after it was answered must not add a NO_REPLY, so the count stays at
    // 1.
    pending.reset();
    drainEvents();
    EXPECT_EQ(replies, 1);
}

TEST_F(ChannelHubTest, CallsGoBothWays) {
    // A channel name of its own keeps this pair apart from the fixture's. Here the App end handles
    // the call and the Host end makes it.
    MethodChannel appNotifications{hub, u"kestrova/macos/notifications"_s, ChannelSide::App};
    MethodChannel hostNotifications{hub, u"kestrova/macos/notifications"_s, ChannelSide::Host};
    QString seen;
    appNotifications.setMethodCallHandler([&](const MethodCall& call, MethodResult result) {
        seen = call.method;
        result.success();
    });
    auto reply = testing_support::run(hostNotifications.invokeMethod(u"notificationAction"_s));
    EXPECT_TRUE(reply.isSuccess());
    EXPECT_EQ(seen, u"notificationAction"_s);
}

TEST(EventChannel, EventsReachListenersInOrderAndAreDroppedWithoutThem) {
    ChannelHub hub;
    EventChannel host(hub, u"kestrova/eventStream"_s, ChannelSide::Host);
    EventChannel app(hub, u"kestrova/eventStream"_s, ChannelSide::App);

    host.send(u"beforeListening"_s);
    // Drained before anyone listens, so this event is dropped and not kept for the later listener.
    drainEvents();

    std::vector<Value> seen;
    {
        // The subscription lasts as long as this block, and leaving it ends the listening. The
        // events are therefore drained inside the block.
        Subscription subscription = app.listen([&](const Value& event) { seen.push_back(event); });
        host.send(u"screenIsLocked"_s);
        host.send(u"screenIsUnlocked"_s);
        drainEvents();
    }
    host.send(u"afterCancel"_s);
    drainEvents();
    EXPECT_EQ(seen, (std::vector<Value>{u"screenIsLocked"_s, u"screenIsUnlocked"_s}));
}

TEST(EventChannel, AListenerMayCancelItselfWhileRunning) {
    ChannelHub hub;
    EventChannel host(hub, u"e"_s, ChannelSide::Host);
    EventChannel app(hub, u"e"_s, ChannelSide::App);
    int calls = 0;
    // Declared apart from listen(), because the callback captures it and cancels through it.
    Subscription subscription;
    subscription = app.listen([&](const Value&) {
        ++calls;
        subscription.cancel();
    });
    host.send(1);
    // Both events are sent before the loop runs; the cancel during the first must keep the second
    // from the listener.
    host.send(2);
    drainEvents();
    EXPECT_EQ(calls, 1);
}

}  // namespace
