/*
 * Drives NativeMethodsHandler from the App's end of the method channel and checks both the reply
 * and what reached the host behind it. Fakes stand in for the five facilities, recording calls and
 * returning answers the tests choose, while the hub, window and quit gate are real. A table runs
 * the methods with and without facilities; the later tests cover state that spans several calls,
 * such as the lock, the gate and work done after a reply. Those cases have to process events
 * before they look at the outcome.
 */
#include "host/native_methods_handler.h"
#include "host/main_window.h"
#include "host/process_memory.h"
#include "host/quit/quit_gate.h"
#include "platform/embedding/channel_names.h"
#include "platform/value/value_json.h"
#include "tests/support/test_support.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

using namespace platform;
using namespace Qt::StringLiterals;
using testing_support::run;

namespace {

// Counts every call, even one that changes nothing, so a test can tell a repeated lock from one
// the handler swallowed.
struct FakeScreenLock : ScreenLockFacility {
    bool isLocked() const override { return locked; }
    void lock() override {
        locked = true;
        ++locks;
    }
    void unlock() override {
        locked = false;
        ++unlocks;
    }
    void bringToFront() override { ++fronts; }
    bool locked = false;
    int locks = 0, unlocks = 0, fronts = 0;
};

struct FakeApplications : ApplicationsFacility {
    QString runningAppsJson() override { return u"[\"Editor\"]"_s; }
    QString installedAppsJson() override { return u"[]"_s; }
    Expected<void> terminateByName(const QString& name) override {
        // Recorded before the outcome is chosen, so a refused request still shows up in the list.
        terminated << name;
        if (refuse) return Error{u"permission-denied"_s, u"That process is protected."_s};
        // The handler is expected to turn this one error into a success, since an application that
        // does not run needs no ending.
        if (name == u"Nothing") return Error{u"not-found"_s, u"No application of that name runs."_s};
        return {};
    }
    // Once a test resets the id, getDeviceInfo answers null and fetchDeviceInfo drops its deviceId
    // key.
    std::optional<QString> platformId() override { return id; }
    std::optional<QString> id = u"4c4c4544"_s;
    QStringList terminated;
    bool refuse = false;
};

struct FakeWebRules : WebRulesFacility {
    Expected<void> setWebRules(const Value& rules) override {
        written.push_back(rules);
        return {};
    }
    bool isExtensionInstalled() override { return true; }
    std::vector<Value> written;
};

struct FakeRelaunch : RelaunchFacility {
    // Answers before returning, so the handler must cope with a callback that runs inside its own
    // call.
    void install(const QString& label, FacilityDone done) override {
        installed << label;
        done(Expected<void>{});
    }
    // Fails for every label. The App sees RELAUNCH_FAILED, not the facility's own "unavailable".
    void remove(const QString& label, FacilityDone done) override {
        done(Error{u"unavailable"_s, u"No user service manager for " + label});
    }
    QStringList installed;
};

struct FakePower : PowerFacility {
    // Holding is checked first, so `available` has no effect while `hold` is set; otherwise the
    // answer is given before this returns.
    void request(Action action, FacilityDone done) override {
        actions.push_back(action);
        if (hold)
            held = std::move(done);
        else if (available)
            done(Expected<void>{});
        else
            done(Error{errorCode, u"The login manager is not running."_s});
    }
    std::vector<Action> actions;
    bool available = true;
    bool hold = false;  // keeps the answer in `held` until the test gives it
    FacilityDone held;
    // Decides the code in the App's reply: "unavailable" becomes POWER_FAILED, while NO_LOGIND is
    // passed through unchanged.
    QString errorCode = u"unavailable"_s;
};

// The handler with every facility, as the App's end of the channel sees it.
class NativeMethodsTest : public ::testing::Test {
protected:
    // Replaces any handler made earlier. The new one is constructed before the assignment destroys
    // the old one, so for a moment both exist on the same hub.
    NativeMethodsHandler& handler(bool withFacilities = true) {
        HostFacilities facilities;
        // Without facilities the struct keeps its defaults, and methods that depend on one answer
        // "not implemented".
        if (withFacilities) facilities = {&lock, &applications, &webRules, &relaunch, &power};
        handler_ = std::make_unique<NativeMethodsHandler>(hub, window, gate, facilities);
        return *handler_;
    }
    // Returns only once the reply is in, so it suits tests that need just the answer. Tests that
    // look at the moment of the reply, or hold it back, use app.invokeMethodThen instead.
    MethodReply call(const QString& method, Value arguments = {}) {
        // Keeps a handler the test has already made, including one without facilities; otherwise
        // it builds one with all five.
        if (!handler_) handler();
        return run(app.invokeMethod(method, std::move(arguments)));
    }

    ChannelHub hub;
    MainWindow window;
    int terminations = 0;
    // Terminating only counts here, so a test can see the gate let a quit through and carry on.
    QuitGate gate{[this] { ++terminations; }};
    FakeScreenLock lock;
    FakeApplications applications;
    FakeWebRules webRules;
    FakeRelaunch relaunch;
    FakePower power;
    MethodChannel app{hub, channels::methodChannel(), ChannelSide::App};
    // Declared last so that it is destroyed first, before the hub, window, gate and fakes it was
    // given.
    std::unique_ptr<NativeMethodsHandler> handler_;
};

TEST(NativeMethodsTable, HoldsTheTwentyThreeMethodsOnce) {
    const QStringList names = NativeMethodsHandler::methodNames();
    EXPECT_EQ(names.size(), 23);
    // A set drops duplicates, so a name listed twice would make this smaller than 23 even with the
    // list's length right.
    EXPECT_EQ(QSet<QString>(names.begin(), names.end()).size(), 23);
}

// What each method answers with every facility and without any: a value, null, or
// "not implemented" where the facility is missing; never no answer.
struct MethodAnswerCase {
    const char* method;
    Value argument;
    MethodReply withFacilities;
    MethodReply withoutFacilities;
};

class MethodAnswerTest : public NativeMethodsTest, public ::testing::WithParamInterface<MethodAnswerCase> {};

// Runs each row twice on one fixture, first with facilities and then without, with a fresh handler
// each time. The fakes keep their state between the two passes.
TEST_P(MethodAnswerTest, AnswersExactlyOnce) {
    const MethodAnswerCase& c = GetParam();
    for (const bool withFacilities : {true, false}) {
        handler(withFacilities);
        const MethodReply reply = call(QString::fromLatin1(c.method), c.argument);
        const MethodReply& expected = withFacilities ? c.withFacilities : c.withoutFacilities;
        EXPECT_EQ(reply.kind, expected.kind)
            << c.method << (withFacilities ? " with" : " without") << " facilities " << reply.errorCode.toStdString();
        // A null expectation is not compared, so a kAnswerNull row checks only that the call
        // succeeded. A row that needs a particular value has to name it.
        if (expected.isSuccess() && !expected.value.isNull()) {
            EXPECT_EQ(reply.value, expected.value) << c.method;
        }
        // Only the code is compared, which is why the error rows in the table leave the message
        // empty.
        if (expected.isError()) {
            EXPECT_EQ(reply.errorCode, expected.errorCode) << c.method;
        }
        // Some methods act only after their reply, as the minimise button does. Letting that work
        // run here keeps it from spilling into the next pass, where the handler is replaced.
        testing_support::drainEvents();
    }
}

const MethodReply kAnswerNull = MethodReply::success();
// Also the answer to an unknown name: noSuchMethod expects it in both columns.
const MethodReply kAnswerMissing = MethodReply::notImplemented();

// A missing facility takes precedence over a bad argument: terminateApp with 12 is INVALID_ARGS
// when the facility is there, but "not implemented" when it is not. The window methods and
// checkSudo need no facility, so both their columns are alike.
INSTANTIATE_TEST_SUITE_P(
    Methods, MethodAnswerTest,
    ::testing::Values(
        MethodAnswerCase{"forceLock", {}, kAnswerNull, kAnswerMissing},
        MethodAnswerCase{"forceUnlock", {}, kAnswerNull, kAnswerMissing},
        MethodAnswerCase{"getDeviceInfo", {}, MethodReply::success(u"4c4c4544"_s), kAnswerMissing},
        MethodAnswerCase{"getRunningApps", {}, MethodReply::success(u"[\"Editor\"]"_s), kAnswerMissing},
        MethodAnswerCase{"getInstalledApps", {}, MethodReply::success(u"[]"_s), kAnswerMissing},
        MethodAnswerCase{"terminateApp", u"Editor"_s, kAnswerNull, kAnswerMissing},
        MethodAnswerCase{"terminateApp", 12, MethodReply::error(u"INVALID_ARGS"_s, {}), kAnswerMissing},
        MethodAnswerCase{"checkSudo", {}, MethodReply::success(false), MethodReply::success(false)},
        MethodAnswerCase{"setWebRules", ValueMap{{u"manageMode"_s, u"blocked"_s}}, kAnswerNull, kAnswerMissing},
        MethodAnswerCase{"isVantorelInstalled", {}, MethodReply::success(true), kAnswerMissing},
        MethodAnswerCase{"moveWindowsToFront", {}, kAnswerNull, kAnswerNull},
        MethodAnswerCase{"createMonitoringBackgroundProcess", u"com.kestrova.agent"_s, kAnswerNull, kAnswerMissing},
        MethodAnswerCase{
            "createMonitoringBackgroundProcess", {}, MethodReply::error(u"INVALID_ARGS"_s, {}), kAnswerMissing},
        MethodAnswerCase{"stopMonitoringBackgroundProcess", u"com.kestrova.agent"_s,
                         MethodReply::error(u"RELAUNCH_FAILED"_s, {}), kAnswerMissing},
        MethodAnswerCase{"sleepDevice", {}, kAnswerNull, kAnswerMissing},
        MethodAnswerCase{"disableMinimizeButton", {}, kAnswerNull, kAnswerNull},
        MethodAnswerCase{"enableMinimizeButton", {}, kAnswerNull, kAnswerNull},
        MethodAnswerCase{"minimizeWindow", {}, kAnswerNull, kAnswerNull},
        MethodAnswerCase{"hideWindow", {}, kAnswerNull, kAnswerNull},
        MethodAnswerCase{"noSuchMethod", {}, kAnswerMissing, kAnswerMissing}),
    [](const auto& info) {
        // Test names must be unique within a suite, and some methods have two rows. A row with an
        // argument gets its index, so the terminateApp rows become terminateApp_5 and
        // terminateApp_6. Two rows of one method without arguments would collide.
        return std::string(info.param.method) + (info.param.argument.isNull() ? "" : "_" + std::to_string(info.index));
    });

// The handler passes every request on without asking whether the screen is already in that state:
// an unlock while unlocked counts 1, and two locks in a row count 2.
TEST_F(NativeMethodsTest, LockingWhileLockedAssertsTheLockAgainAndUnlockingAlwaysUnlocks) {
    EXPECT_TRUE(call(u"forceUnlock"_s).isSuccess());
    EXPECT_EQ(lock.unlocks, 1);  // a lock window left over is closed all the same
    call(u"forceLock"_s);
    call(u"forceLock"_s);
    EXPECT_EQ(lock.locks, 2);  // the screen lock keeps its first frame and covers
    EXPECT_TRUE(lock.locked);
}

// While unlocked the call does nothing to the lock, though the table shows it still answers with
// success.
TEST_F(NativeMethodsTest, BringsItsWindowsToTheFrontOnlyWhileLocked) {
    call(u"moveWindowsToFront"_s);
    EXPECT_EQ(lock.fronts, 0);
    call(u"forceLock"_s);
    call(u"moveWindowsToFront"_s);
    EXPECT_EQ(lock.fronts, 1);
}

TEST_F(NativeMethodsTest, LosingTheFocusWhileLockedTakesTheFrontBack) {
    // Made explicitly because the first signal below is emitted before any call() that would
    // create the handler.
    handler();
    // What the platform reports when another application takes the focus.
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_EQ(lock.fronts, 0);
    call(u"forceLock"_s);
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    // Regaining the focus must not count: of the two signals sent while locked, only Inactive adds
    // to fronts.
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(lock.fronts, 1);
}

TEST_F(NativeMethodsTest, TerminationByNameGoesToTheApplicationsFacilityAndItsRefusalIsReported) {
    EXPECT_TRUE(call(u"terminateApp"_s, u"Editor"_s).isSuccess());
    EXPECT_TRUE(call(u"terminateApp"_s, u"Nothing"_s).isSuccess());  // none runs: nothing to end
    // Cleared so that the last check sees only the refused request.
    applications.terminated.clear();
    applications.refuse = true;
    const MethodReply refused = call(u"terminateApp"_s, u"Editor"_s);
    // The facility's "permission-denied" does not reach the App; the handler reports its own code
    // instead.
    EXPECT_EQ(refused.errorCode, u"TERMINATE_FAILED"_s);
    EXPECT_EQ(applications.terminated, QStringList{u"Editor"_s});
}

TEST_F(NativeMethodsTest, WebRulesArePassedOnAsTheyCame) {
    const Value rules = ValueMap{{u"manageMode"_s, u"allowed"_s}, {u"blockedDomains"_s, ValueList{u"a.example"_s}}};
    call(u"setWebRules"_s, rules);
    // Null is passed on as a value of its own, not rejected as terminateApp rejects a wrong
    // argument.
    call(u"setWebRules"_s, {});
    ASSERT_EQ(webRules.written.size(), 2u);
    EXPECT_EQ(webRules.written[0], rules);
    EXPECT_TRUE(webRules.written[1].isNull());
}

// getDeviceInfo answers with the bare id, fetchDeviceInfo with a JSON object as text, so the
// second has to be parsed before its keys can be checked.
TEST_F(NativeMethodsTest, DeviceInfoNamesThisComputerAndLeavesOutAnUnreadableId) {
    const MethodReply withId = call(u"fetchDeviceInfo"_s);
    auto parsed = parseJson(*withId.value.asText());
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->asMap()->value(u"deviceId"), Value(u"4c4c4544"_s));
    EXPECT_EQ(parsed->asMap()->value(u"platform"), Value(u"darwin"_s));

    applications.id.reset();
    EXPECT_TRUE(call(u"getDeviceInfo"_s).value.isNull());
    parsed = parseJson(*call(u"fetchDeviceInfo"_s).value.asText());
    ASSERT_TRUE(parsed);
    // Compares the whole key list in order, so a deviceId present but null would fail too.
    EXPECT_EQ(parsed->asMap()->keys(), (QList<QString>{u"name"_s, u"platformVersion"_s, u"platform"_s}));
    EXPECT_FALSE(parsed->asMap()->value(u"platformVersion").asText()->isEmpty());
}

TEST_F(NativeMethodsTest, MemoryUsageIsThisProcessInWholeKib) {
    const MethodReply reply = call(u"requestMemoryUsage"_s);
    ASSERT_TRUE(reply.value.isInteger());
    EXPECT_GT(*reply.value.asInteger(), 1000);  // a Qt program with widgets takes more than a MiB
}

// VmHWM comes first and is also in kB, so the key itself has to match, not just the shape of the
// line. A missing line, another unit or a negative number gives no value rather than zero.
TEST(ResidentMemory, ReadsTheStatusLineAndNothingElse) {
    EXPECT_EQ(residentMemoryKibFromStatus("Name:\tkestrova\nVmHWM:\t  900 kB\nVmRSS:\t    1023 kB\n"), 1023);
    EXPECT_EQ(residentMemoryKibFromStatus("Name:\tkestrova\n"), std::nullopt);
    EXPECT_EQ(residentMemoryKibFromStatus("VmRSS:\t  12 MB\n"), std::nullopt);
    EXPECT_EQ(residentMemoryKibFromStatus("VmRSS:\t  -5 kB\n"), std::nullopt);
}

TEST_F(NativeMethodsTest, QuitRepliesFirstAndThenPassesTheGate) {
    std::vector<QString> order;
    handler();
    app.invokeMethodThen(u"quit"_s, {}, [&](const MethodReply&) { order.push_back(u"reply"_s); });
    // Stops as soon as the termination is counted. Had it come before the reply, `order` would
    // still be empty at the check below.
    testing_support::processEventsUntil([&] { return terminations == 1; });
    EXPECT_EQ(order, std::vector<QString>{u"reply"_s});
    EXPECT_EQ(terminations, 1);
    // A quit from the App opens the gate for good, unlike selfRestart, which ends the program with
    // the gate still closed.
    EXPECT_TRUE(gate.terminationAllowed());
}

TEST_F(NativeMethodsTest, ASignalWaitingForTheAppIsDeliveredWhenItListensOnTheEventStream) {
    handler();
    // With the App running but nobody on the event stream, the gate can neither ask the App nor
    // end the program, so the signal has to wait.
    gate.setAppRunning(true);
    gate.requestTerminationBySignal();
    EXPECT_TRUE(gate.signalWaiting());

    std::vector<Value> events;
    EventChannel stream(hub, channels::eventStream(), ChannelSide::App);
    // Listening is what releases the waiting signal. It arrives as quitMenuClick, a question to
    // the App, so terminations stays at 0.
    const Subscription listening = stream.listen([&](const Value& event) { events.push_back(event); });
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return !events.empty(); }));
    EXPECT_EQ(events, std::vector<Value>{Value(u"quitMenuClick"_s)});
    EXPECT_EQ(terminations, 0);

    // Listening, a signal is asked at once.
    gate.requestTerminationBySignal();
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return events.size() == 2; }));
    EXPECT_EQ(terminations, 0);
}

// shutdownDevice and restartDevice open the gate for the session's end; sleep does not.
struct PowerCase {
    const char* method;
    PowerFacility::Action action;
    bool opensTheGate;
};

class PowerMethodTest : public NativeMethodsTest, public ::testing::WithParamInterface<PowerCase> {};

TEST_P(PowerMethodTest, AsksTheLoginManagerAndOpensTheGateOnlyForTheSessionsEnd) {
    const PowerCase& c = GetParam();
    EXPECT_TRUE(call(QString::fromLatin1(c.method)).isSuccess());
    EXPECT_EQ(power.actions, std::vector<PowerFacility::Action>{c.action});
    // The fake has already answered with success here, so this is the gate's state after the
    // request went through.
    EXPECT_EQ(gate.terminationAllowed(), c.opensTheGate);
}

// Runs for sleepDevice too, whose gate is never opened, so the closing checks hold for all three
// actions.
TEST_P(PowerMethodTest, ReportsALoginManagerThatIsNotThereWithItsOwnCodeWhenItHasOne) {
    power.available = false;
    MethodReply reply = call(QString::fromLatin1(GetParam().method));
    EXPECT_EQ(reply.errorCode, u"POWER_FAILED"_s);
    EXPECT_FALSE(reply.errorMessage.isEmpty());
    power.errorCode = u"NO_LOGIND"_s;
    reply = call(QString::fromLatin1(GetParam().method));
    EXPECT_EQ(reply.errorCode, u"NO_LOGIND"_s);

    // Nothing is ending the session: a quit still goes to the App first.
    EXPECT_FALSE(gate.terminationAllowed());
    gate.requestTermination();
    EXPECT_EQ(terminations, 0);
}

// Covers the time between asking for a power-off and its answer. The gate must be open by then, or
// the session's end would be held up by a question to the App; a failure must close it again.
TEST_F(NativeMethodsTest, TheGateLetsTheSessionsEndThroughWhileAPowerOffIsUnderWay) {
    power.hold = true;
    std::optional<MethodReply> reply;
    handler();
    // call() would wait for a reply that cannot come until the test gives the held answer.
    app.invokeMethodThen(u"shutdownDevice"_s, {}, [&](const MethodReply& r) { reply = r; });
    testing_support::processEventsUntil([&] { return bool(power.held); });
    ASSERT_TRUE(power.held);

    gate.requestTermination();  // the session's end asks before logind has answered
    EXPECT_EQ(terminations, 1);

    power.held(Error{u"NO_LOGIND"_s, u"The login manager is not running."_s});
    testing_support::processEventsUntil([&] { return reply.has_value(); });
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->errorCode, u"NO_LOGIND"_s);
    // The failure has closed the gate again, so this request goes to the App and the count stays
    // at 1.
    gate.requestTermination();
    EXPECT_EQ(terminations, 1);
}

INSTANTIATE_TEST_SUITE_P(Actions, PowerMethodTest,
                         ::testing::Values(PowerCase{"shutdownDevice", PowerFacility::Action::PowerOff, true},
                                           PowerCase{"restartDevice", PowerFacility::Action::Reboot, true},
                                           PowerCase{"sleepDevice", PowerFacility::Action::Suspend, false}),
                         [](const auto& info) { return std::string(info.param.method); });

TEST_F(NativeMethodsTest, SelfRestartEndsTheProgramToStartAgainWithoutOpeningTheGate) {
    call(u"selfRestart"_s);
    // The termination may come after the reply that call() waited for, so events are processed
    // until it is counted.
    testing_support::processEventsUntil([&] { return terminations == 1; });
    EXPECT_EQ(terminations, 1);
    EXPECT_TRUE(gate.restartRequested());
    EXPECT_FALSE(gate.terminationAllowed());
}

TEST_F(NativeMethodsTest, TheMinimiseButtonChangesOnlyAfterTheReply) {
    window.show();
    handler();
    // Starts as true so that the check below passes only if the callback ran and saw the button
    // still off.
    bool flagAtReply = true;
    bool replied = false;
    app.invokeMethodThen(u"enableMinimizeButton"_s, {}, [&](const MethodReply&) {
        replied = true;
        flagAtReply = window.windowFlags().testFlag(Qt::WindowMinimizeButtonHint);
    });
    // Waits for the flag, not the reply, because the change is the later of the two.
    testing_support::processEventsUntil([&] { return window.windowFlags().testFlag(Qt::WindowMinimizeButtonHint); });
    EXPECT_TRUE(replied);
    EXPECT_FALSE(flagAtReply);
    EXPECT_EQ(lock.fronts, 0);  // unlocked: nothing else happens

    // Locked: the window, mapped anew by the change, is brought to the front again, which
    // takes the keyboard and mouse back.
    lock.locked = true;
    call(u"disableMinimizeButton"_s);
    // call() returns at the reply, before the flag has changed; the pending change runs here.
    testing_support::drainEvents();
    EXPECT_FALSE(window.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_EQ(lock.fronts, 1);
}

}  // namespace
