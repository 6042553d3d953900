/*
 * Checks the order and timing in which a value holder tells its listeners about changes. Plain
 * listeners run inside add, first the permanent ones and then the one-time ones; streams deliver
 * later through the event loop. Further tests fix what happens when listeners add, remove, publish
 * or throw during a pass, and when the controller goes before a subscription. The notifier at the
 * end delays its calls while a frame is in progress.
 */
#include "app/utils/safe_value_notifier.h"
#include "app/utils/value_stream_controller.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <thread>

using namespace Qt::StringLiterals;

namespace {

using Log = std::vector<QString>;
auto recorder(Log& log, const QString& name) {
    return [&log, name](const std::optional<QString>& v) { log.push_back(name + u'=' + v.value_or(u"<none>"_s)); };
}

TEST(ValueStreamController, ListenCallsAtOnceOnlyWithAValue) {
    ValueStreamController<QString> c;
    Log log;
    c.listen(recorder(log, u"a"_s));
    EXPECT_TRUE(log.empty());
    c.add(u"x"_s);
    c.listen(recorder(log, u"b"_s));
    EXPECT_EQ(log, (Log{u"a=x"_s, u"b=x"_s}));
}

TEST(ValueStreamController, EqualValuesNotifyNobody) {
    ValueStreamController<QString> c(u"x"_s);
    int calls = 0;
    c.listen([&](const auto&) { ++calls; });
    // Listening to a controller that has a value already calls once, so the count restarts here.
    calls = 0;
    c.add(u"x"_s);
    EXPECT_EQ(calls, 0);
    c.add(std::nullopt);  // absent after present reaches everybody
    c.add(std::nullopt);
    EXPECT_EQ(calls, 1);
}

TEST(ValueStreamController, NewListsAlwaysCountAsAChange) {
    ValueStreamController<std::vector<int>> c(std::vector<int>{1, 2});
    int calls = 0;
    c.listen([&](const auto&) { ++calls; });
    calls = 0;
    // The contents are equal, yet a new vector is reported; the comparison that silences equal
    // strings does not apply to lists.
    c.add(std::vector<int>{1, 2});
    EXPECT_EQ(calls, 1);
}

TEST(ValueStreamController, OneTimeListenersRunOnceAfterThePermanentOnes) {
    ValueStreamController<QString> c;
    Log log;
    c.oneTimeListen(recorder(log, u"once1"_s));
    c.oneTimeListen(recorder(log, u"once2"_s));
    c.listen(recorder(log, u"perm"_s));
    c.add(u"x"_s);
    c.add(u"y"_s);
    EXPECT_EQ(log, (Log{u"perm=x"_s, u"once1=x"_s, u"once2=x"_s, u"perm=y"_s}));
    EXPECT_EQ(c.oneTimeListenerCount(), 0);

    // With a value the one-time listener runs at once and is not kept.
    log.clear();
    c.oneTimeListen(recorder(log, u"now"_s));
    EXPECT_EQ(log, (Log{u"now=y"_s}));
    EXPECT_EQ(c.oneTimeListenerCount(), 0);
}

TEST(ValueStreamController, PassesUseACopyOfTheListeners) {
    ValueStreamController<QString> c;
    Log log;
    // Captured by reference because the id is known only after the listener that removes it is
    // registered; no value exists yet, so the callback cannot run before that.
    ValueStreamController<QString>::ListenerId second = 0;
    c.listen([&](const auto& v) {
        log.push_back(u"first=" + *v);
        c.removeListener(second);                 // still called by this pass
        if (*v == u"x") c.listen(recorder(log, u"late"_s));  // called at once, not again by the pass
    });
    second = c.listen(recorder(log, u"second"_s));
    c.add(u"x"_s);
    EXPECT_EQ(log, (Log{u"first=x"_s, u"late=x"_s, u"second=x"_s}));
    log.clear();
    // The earlier removal takes effect in this pass, and removing the same id again does nothing.
    c.add(u"y"_s);
    EXPECT_EQ(log, (Log{u"first=y"_s, u"late=y"_s}));
}

TEST(ValueStreamController, NestedAddNotifiesEverybodyWithTheNewerValueFirst) {
    ValueStreamController<int> c;
    std::vector<std::pair<char, int>> seen;
    c.listen([&](const auto& v) {
        seen.push_back({'a', *v});
        if (*v == 1) c.add(2);
    });
    c.listen([&](const auto& v) { seen.push_back({'b', *v}); });
    c.add(1);
    // The first listener hears 1 and publishes 2, which runs a full pass; then the outer pass goes
    // on and gives the second listener its older 1. The last value heard can therefore be stale,
    // while currentValue is 2.
    EXPECT_EQ(seen, (std::vector<std::pair<char, int>>{{'a', 1}, {'a', 2}, {'b', 2}, {'b', 1}}));
    EXPECT_EQ(c.currentValue(), 2);
}

TEST(ValueStreamController, AFailingListenerEndsThePassButKeepsTheValue) {
    ValueStreamController<int> c;
    int later = 0;
    c.listen([](const auto&) { throw std::runtime_error("boom"); });
    c.listen([&](const auto&) { ++later; });
    c.oneTimeListen([&](const auto&) { ++later; });
    // The value is stored before the pass, so it survives the exception. One-time listeners come
    // after the permanent ones and were not reached, so theirs is still registered.
    EXPECT_THROW(c.add(1), std::runtime_error);
    EXPECT_EQ(c.currentValue(), 1);
    EXPECT_EQ(later, 0);
    EXPECT_EQ(c.oneTimeListenerCount(), 1);
}

TEST(ValueStreamController, CancelForgetsTheValueAndTheListeners) {
    ValueStreamController<QString> c(u"x"_s);
    Log log;
    c.listen(recorder(log, u"old"_s));
    c.cancel();
    EXPECT_EQ(c.currentValue(), std::nullopt);
    c.listen(recorder(log, u"new"_s));
    // Equal to the value before cancel, but that one is forgotten, so this counts as a change; the
    // controller stays usable.
    c.add(u"x"_s);
    EXPECT_EQ(log, (Log{u"old=x"_s, u"new=x"_s}));
}

TEST(ValueStreamController, SubscriptionRemovesItsListenerAndMayOutliveTheController) {
    auto c = std::make_unique<ValueStreamController<int>>();
    platform::Subscription sub = c->subscribe([](const auto&) {});
    EXPECT_EQ(c->listenerCount(), 1);
    sub.cancel();
    EXPECT_EQ(c->listenerCount(), 0);
    platform::Subscription late = c->subscribe([](const auto&) {});
    // The subscription must not rely on a living controller: cancelling afterwards has nothing
    // left to remove.
    c.reset();
    late.cancel();  // no crash
}

TEST(ValueStreamController, StreamDeliversTheCurrentValueThenChangesLater) {
    ValueStreamController<QString> c(u"a"_s);
    ValueStream<QString> stream = c.asStream();
    EXPECT_EQ(c.listenerCount(), 1);  // registered before anybody subscribes
    // Nobody listens to the stream yet, but it is registered and already holds "a", so "b" is kept
    // for the later listener.
    c.add(u"b"_s);
    Log log;
    stream.listen(recorder(log, u"s"_s));
    c.add(u"c"_s);
    EXPECT_TRUE(log.empty());  // asynchronous
    testing_support::drainEvents();
    EXPECT_EQ(log, (Log{u"s=a"_s, u"s=b"_s, u"s=c"_s}));
    stream.cancel();
    EXPECT_EQ(c.listenerCount(), 0);
    c.add(u"d"_s);
    testing_support::drainEvents();
    EXPECT_EQ(log.size(), 3u);
}

#ifndef QT_NO_DEBUG
// Listeners are UI objects called synchronously: a value published from another
// thread would run them there.
TEST(ValueStreamControllerDeathTest, PublishingOffTheUiThreadStopsADebugBuild) {
    // This style starts the test binary anew for the child process, which matters because forking
    // a process that has threads is unreliable.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            ValueStreamController<int> published;
            std::thread worker([&] { published.add(1); });
            worker.join();
        },
        "off the UI thread");
}
#endif

TEST(SafeValueNotifier, DefersNotificationsMadeInsideAFrame) {
    SafeValueNotifier<bool> n(false);
    int calls = 0;
    n.addListener([&] { ++calls; });
    n.setValue(true);
    EXPECT_EQ(calls, 1);
    n.setValue(true);
    EXPECT_EQ(calls, 1);
    {
        UiFramePhase::Scope frame;
        // The value ends as it began, yet both changes count: one call before the frame and two
        // after it make three.
        n.setValue(false);
        n.setValue(true);
        EXPECT_EQ(calls, 1);
    }
    testing_support::drainEvents();
    EXPECT_EQ(calls, 3);  // one deferred call each, not merged
}

}  // namespace
