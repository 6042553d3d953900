/*
 * Checks the app's side of the method and event channels against a fake host on the same
 * ChannelHub, which records the calls it gets and answers as told. Lock requests are held back by
 * a debounce, so tests call sendPendingLockRequest themselves instead of waiting for the timer.
 * Other calls are compared by method name and argument; the fault tests then make the host reply
 * with an error, vanish or hang, and expect values instead of exceptions. Delivery passes through
 * the event loop, hence the drainEvents calls before the host's records are read.
 */
#include "app/bridge/desktop_native_bridge.h"
#include "app/constants/generated_environment.h"
#include "app/model/web_rules.h"
#include "app/services/log_service.h"
#include "platform/embedding/channel_names.h"
#include "tests/app/bridge/fake_host_channel.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using bridge_testing::FakeHostChannel;
using platform::MethodReply;
using platform::Value;
using testing_support::drainEvents;
using testing_support::run;

namespace {

class DesktopNativeBridgeTest : public ::testing::Test {
protected:
    // The build type is static and not part of the bridge, so it is set before the call that
    // depends on it; a "local" build neither locks nor installs the agent.
    static void useBuildType(const QString& type) { GeneratedEnvironment::set({{u"buildType"_s, type}}); }

    platform::ChannelHub hub;
    FakeHostChannel host{hub, platform::channels::methodChannel()};
    DesktopNativeBridge bridge{hub};
};

// ---- The lock debounce ----

struct LockBurst {
    // Becomes part of the gtest test name, so it may hold letters, digits and underscores only and
    // must be unique within the table.
    const char* name;
    QString buildType;
    std::vector<bool> requests;  // true: forceLock, false: forceUnlock
    QStringList sent;
};

class LockDebounce : public DesktopNativeBridgeTest, public ::testing::WithParamInterface<LockBurst> {};

TEST_P(LockDebounce, SendsOnlyTheLastRequestWhenTheTimerFires) {
    useBuildType(GetParam().buildType);
    for (bool lock : GetParam().requests) lock ? bridge.forceLock() : bridge.forceUnlock();
    drainEvents();
    // Nothing leaves before the 500 ms are up.
    EXPECT_TRUE(host.calls.empty());
    EXPECT_TRUE(bridge.isLockDebounceRunning());

    bridge.sendPendingLockRequest();  // what the timer does when it fires
    drainEvents();
    EXPECT_EQ(host.methods(), GetParam().sent);
    // Sending clears both the request and the timer, or the same request could go out twice.
    EXPECT_FALSE(bridge.pendingLockRequest().has_value());
    EXPECT_FALSE(bridge.isLockDebounceRunning());
}

// The last request decides, whatever came before: true, false, true, true, false sends just the
// unlock. What goes out is a pair, the lock or unlock and then the matching state of the minimise
// button. In a local build a lock sends nothing, but an unlock does.
INSTANTIATE_TEST_SUITE_P(
    Table, LockDebounce,
    ::testing::Values(
        LockBurst{"Lock", u"prod"_s, {true}, {u"forceLock"_s, u"disableMinimizeButton"_s}},
        LockBurst{"Unlock", u"prod"_s, {false}, {u"forceUnlock"_s, u"enableMinimizeButton"_s}},
        LockBurst{"UnlockCancelsLock", u"prod"_s, {true, false}, {u"forceUnlock"_s, u"enableMinimizeButton"_s}},
        LockBurst{"LockCancelsUnlock", u"stage"_s, {false, true}, {u"forceLock"_s, u"disableMinimizeButton"_s}},
        LockBurst{"BurstSendsTheLast",
                  u"prod"_s,
                  {true, false, true, true, false},
                  {u"forceUnlock"_s, u"enableMinimizeButton"_s}},
        LockBurst{"LocalBuildNeverLocks", u"local"_s, {true}, {}},
        LockBurst{"LocalBuildStillUnlocks", u"local"_s, {true, false}, {u"forceUnlock"_s, u"enableMinimizeButton"_s}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DesktopNativeBridgeTest, ARequestRestartsTheHalfSecondWait) {
    bridge.forceLock();
    // Holds true for a lock, false for an unlock and no value when nothing waits, so a pending
    // unlock is not taken for an empty slot.
    EXPECT_EQ(bridge.pendingLockRequest(), true);
    bridge.forceUnlock();
    EXPECT_EQ(bridge.pendingLockRequest(), false);
    EXPECT_TRUE(bridge.isLockDebounceRunning());
    EXPECT_EQ(DesktopNativeBridge::kLockDebounceMs, 500);
    // A timer that fires with nothing pending sends nothing.
    bridge.sendPendingLockRequest();
    bridge.sendPendingLockRequest();
    drainEvents();
    EXPECT_EQ(host.methods(), (QStringList{u"forceUnlock"_s, u"enableMinimizeButton"_s}));
}

TEST_F(DesktopNativeBridgeTest, ALockTheHostCannotDoIsLoggedNotThrown) {
    QStringList logged;
    bridge.setFailureLog([&](const QString& message, const platform::ValueMap&) { logged.append(message); });
    host.remove();
    bridge.forceLock();
    bridge.sendPendingLockRequest();
    // One lock request makes two host calls, forceLock and disableMinimizeButton, and each one
    // that fails is logged, so two lines are due.
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return logged.size() >= 2; }));
    EXPECT_TRUE(logged.front().contains(u"NOT_IMPLEMENTED"_s));
}

// ---- What each call sends ----

struct SentCall {
    const char* name;
    std::function<void(DesktopNativeBridge&)> invoke;
    QString method;
    Value argument;
};

class CallsSent : public DesktopNativeBridgeTest, public ::testing::WithParamInterface<SentCall> {};

TEST_P(CallsSent, WithTheHostsMethodNameAndArgument) {
    // A local build would send no call for createMonitoringBackgroundProcess, and its row would
    // wait in vain.
    useBuildType(u"prod"_s);
    GetParam().invoke(bridge);
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return !host.calls.empty(); }));
    // One call has arrived; running the rest of the events lets an unwanted second one show up in
    // the size check.
    drainEvents();
    ASSERT_EQ(host.calls.size(), 1u);
    EXPECT_EQ(host.calls[0].method, GetParam().method);
    EXPECT_TRUE(host.calls[0].arguments.identicalTo(GetParam().argument))
        << host.calls[0].arguments.toString().toStdString();
}

// Wraps a call so that its result type vanishes and all rows share one std::function type. The
// task object is destroyed when the lambda returns, without being awaited, so the table also shows
// that the call reaches the host regardless.
template <typename Call>
std::function<void(DesktopNativeBridge&)> dropped(Call call) {
    return [call](DesktopNativeBridge& bridge) {
        auto task = call(bridge);
        Q_UNUSED(task);
    };
}

// Used once for the call and once for the expected argument, so both sides are built alike and a
// difference can be put down to the bridge.
WebRules desktopBridgeRules() {
    WebRules rules(WebManageMode::RESTRICT_SOME_WEBSITES, {u"games.example"_s}, {}, {}, {});
    rules.avatarId = u"av1"_s;
    return rules;
}

INSTANTIATE_TEST_SUITE_P(
    Table, CallsSent,
    ::testing::Values(
        SentCall{
            "EnableMinimize", dropped([](auto& b) { return b.enableMinimizeButton(); }), u"enableMinimizeButton"_s, {}},
        SentCall{"DisableMinimize",
                 dropped([](auto& b) { return b.disableMinimizeButton(); }),
                 u"disableMinimizeButton"_s,
                 {}},
        SentCall{"DeviceInfo", dropped([](auto& b) { return b.fetchDeviceInfo(); }), u"fetchDeviceInfo"_s, {}},
        SentCall{"RunningApps", dropped([](auto& b) { return b.fetchRunningApps(); }), u"getRunningApps"_s, {}},
        SentCall{"InstalledApps", dropped([](auto& b) { return b.fetchInstalledApps(); }), u"getInstalledApps"_s, {}},
        SentCall{"TerminateSendsTheBareName", dropped([](auto& b) { return b.terminateApp(u"Safari"_s); }),
                 u"terminateApp"_s, Value(u"Safari"_s)},
        SentCall{"ExtensionCheck", dropped([](auto& b) { return b.isVantorelInstalled(); }), u"isVantorelInstalled"_s,
                 Value(nullptr)},
        SentCall{"WebRules", dropped([](auto& b) { return b.setWebRules(desktopBridgeRules()); }), u"setWebRules"_s,
                 Value(desktopBridgeRules().toChannelArgs())},
        SentCall{
            "WindowsToFront", dropped([](auto& b) { return b.moveWindowsToFront(); }), u"moveWindowsToFront"_s, {}},
        SentCall{"HideWindow", dropped([](auto& b) { return b.hideWindow(); }), u"hideWindow"_s, {}},
        SentCall{"Quit", dropped([](auto& b) { return b.quit(); }), u"quit"_s, {}},
        SentCall{"Restart", dropped([](auto& b) { return b.restartDevice(); }), u"restartDevice"_s, {}},
        SentCall{"Shutdown", dropped([](auto& b) { return b.shutdownDevice(); }), u"shutdownDevice"_s, {}},
        SentCall{"InstallAgent", dropped([](auto& b) { return b.createMonitoringBackgroundProcess(); }),
                 u"createMonitoringBackgroundProcess"_s, Value(u"com.tessaline"_s)},
        SentCall{"RemoveAgent", dropped([](auto& b) { return b.stopMonitoringBackgroundProcess(); }),
                 u"stopMonitoringBackgroundProcess"_s, Value(u"com.tessaline"_s)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DesktopNativeBridgeTest, ALocalBuildInstallsNoAgentButStillRemovesIt) {
    useBuildType(u"local"_s);
    // Reports success although nothing is sent, so a caller need not treat a local build as a
    // failure.
    EXPECT_TRUE(run(bridge.createMonitoringBackgroundProcess()));
    EXPECT_TRUE(run(bridge.stopMonitoringBackgroundProcess()));
    drainEvents();
    ASSERT_EQ(host.calls.size(), 1u);
    EXPECT_EQ(host.calls[0].method, u"stopMonitoringBackgroundProcess"_s);
    EXPECT_TRUE(host.calls[0].arguments.identicalTo(Value(u"com.tessaline"_s)));
}

// The JSON is not parsed or reformatted on the way, and an empty text is still a success: the
// error side is kept for failed calls.
TEST_F(DesktopNativeBridgeTest, FetchesGiveTheHostsTextAsItIs) {
    const QString running = uR"(["Safari","Notes"])"_s;
    host.answer(u"getRunningApps"_s, MethodReply::success(running));
    host.answer(u"fetchDeviceInfo"_s, MethodReply::success(u""_s));  // the host could not encode the record
    auto apps = run(bridge.fetchRunningApps());
    ASSERT_TRUE(apps);
    EXPECT_EQ(*apps, running);
    auto info = run(bridge.fetchDeviceInfo());
    ASSERT_TRUE(info);
    EXPECT_EQ(*info, u""_s);
}

// ---- Failures become values ----

enum class HostFault { ErrorReply, NoHandler, NeverAnswers, NotAText };

struct FaultCase {
    const char* name;
    HostFault fault;
    QString code;
};

class HostFaults : public DesktopNativeBridgeTest, public ::testing::WithParamInterface<FaultCase> {
protected:
    // The error and number replies are tied to the one method, while removing the handler and the
    // zero time-out affect every call of the fixture. It may run more than once in a test, as it
    // does below for two methods.
    void arrange(const QString& method) {
        switch (GetParam().fault) {
        case HostFault::ErrorReply: host.answer(method, MethodReply::error(u"WRITE_FAILED"_s, u"disk full"_s)); break;
        case HostFault::NoHandler: host.remove(); break;
        case HostFault::NeverAnswers:
            host.hang(method);
            // With no time allowed the call gives up at once, so the test need not sit through the
            // normal limit.
            bridge.setCallTimeout(std::chrono::milliseconds(0));
            break;
        // A success reply whose value is a number; a fetch expects a text and turns it into
        // BAD_REPLY.
        case HostFault::NotAText: host.answer(method, MethodReply::success(42)); break;
        }
    }
};

TEST_P(HostFaults, AFetchGivesTheErrorInsteadOfAText) {
    arrange(u"getInstalledApps"_s);
    auto apps = run(bridge.fetchInstalledApps());
    ASSERT_FALSE(apps);
    EXPECT_EQ(apps.error().code, GetParam().code);
}

TEST_P(HostFaults, TheExtensionCountsAsMissingAndWebRulesAreDroppedQuietly) {
    arrange(u"isVantorelInstalled"_s);
    arrange(u"setWebRules"_s);
    // Neither call hands an error to its caller: the check falls back to false, and setWebRules
    // returns normally and writes no log line.
    EXPECT_FALSE(run(bridge.isVantorelInstalled()));
    run(bridge.setWebRules(desktopBridgeRules()));
    EXPECT_TRUE(LogService::instance().buffer().empty());
}

INSTANTIATE_TEST_SUITE_P(Table, HostFaults,
                         ::testing::Values(FaultCase{"ErrorReply", HostFault::ErrorReply, u"WRITE_FAILED"_s},
                                           FaultCase{"NoHandler", HostFault::NoHandler, u"NOT_IMPLEMENTED"_s},
                                           FaultCase{"NeverAnswers", HostFault::NeverAnswers, u"TIMEOUT"_s},
                                           FaultCase{"NotAText", HostFault::NotAText, u"BAD_REPLY"_s}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DesktopNativeBridgeTest, TheExtensionIsThereOnlyWhenTheHostSaysTrue) {
    host.answer(u"isVantorelInstalled"_s, MethodReply::success(true));
    EXPECT_TRUE(run(bridge.isVantorelInstalled()));
    // Only a real boolean true counts. The text "true" and the number 1 are refused along with
    // false and null, since no conversion is made.
    for (const Value& answer : {Value(false), Value(nullptr), Value(u"true"_s), Value(1)}) {
        host.answer(u"isVantorelInstalled"_s, MethodReply::success(answer));
        EXPECT_FALSE(run(bridge.isVantorelInstalled())) << answer.toString().toStdString();
    }
}

TEST_F(DesktopNativeBridgeTest, ALateAnswerAfterTheTimeOutIsDropped) {
    host.hang(u"quit"_s);
    bridge.setCallTimeout(std::chrono::milliseconds(0));
    auto quit = run(bridge.quit());
    ASSERT_FALSE(quit);
    EXPECT_EQ(quit.error().code, u"TIMEOUT"_s);
    // The host still holds the call, since giving up on the bridge's side does not take it back.
    ASSERT_EQ(host.open.size(), 1u);
    host.open[0].success();  // the host wakes up: nobody is resumed twice
    drainEvents();
}

// ---- Events ----

TEST_F(DesktopNativeBridgeTest, EventsArriveAsTextsAndAnythingElseIsDropped) {
    QStringList seen;
    auto listening = bridge.nativeEventsStream([&](const QString& event) { seen.append(event); });
    platform::EventChannel hostEvents(hub, platform::channels::eventStream(), platform::ChannelSide::Host);
    hostEvents.send(u"screenIsLocked"_s);
    // Sent between two texts, so that the second one proves a dropped event does not end the
    // stream.
    hostEvents.send(Value(7));
    hostEvents.send(u"willPowerOff"_s);
    drainEvents();
    EXPECT_EQ(seen, (QStringList{u"screenIsLocked"_s, u"willPowerOff"_s}));
    listening.cancel();
    // Sent after cancel, so the list must stay at two entries.
    hostEvents.send(u"screenIsUnlocked"_s);
    drainEvents();
    EXPECT_EQ(seen.size(), 2);
}

}  // namespace
