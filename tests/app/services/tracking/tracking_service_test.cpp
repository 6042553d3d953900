/*
 * Runs the tracking service through whole starts, ticks and stops and checks what it leaves in the
 * store, on the host and in its own state. The clock moves only when a test advances it, while
 * store writes arrive later through the event loop, so tests wait for a stored result before
 * reading it. The recorder collects toasts, web rules, application lists and notifications, and
 * `locks_` the screen's changes. Later fixtures swap the device, the child or the starting time to
 * reach the shared computer, the PIN and midnight.
 */
#include "app/services/app_shared_preferences.h"
#include "app/utils/loc_key.h"
#include "tests/app/services/tracking/tracking_world.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace tracking_service_test {

using namespace tracking_records;
using testing_support::run;

// Reads the expected reason from the same text table as the service, so a reworded text doesn't
// break the tests.
QString trackingText(const QString& key) { return locText(u"service_tracking"_s, key); }

// Returns the first match, or null. The pointer leads into `actions`, so the vector has to outlive
// it: tests keep the entries in a local variable before they look inside one.
const Action* findAction(const std::vector<Action>& actions, const QString& kind) {
    for (const Action& action : actions)
        if (action.action == kind) return &action;
    return nullptr;
}

using TrackingServiceTest = TrackingWorldTest;

TEST_F(TrackingServiceTest, AStartOpensOneSessionAndWritesItsStartEntry) {
    ASSERT_TRUE(start());
    const auto& open = tracking().currentSession();
    ASSERT_TRUE(open);
    EXPECT_FALSE(tracking().sessionStopped.value());
    EXPECT_TRUE(tracking().isTicking());
    // Exactly one change so far, and it is an unlock: false opens the screens, true locks them.
    EXPECT_EQ(locks_, std::vector<bool>{false});
    EXPECT_EQ(open->avatarId, u"kid"_s);
    EXPECT_EQ(open->userId, u"kid-user"_s);
    EXPECT_EQ(open->deviceId, u"mac"_s);
    EXPECT_EQ(open->profileId, u"school"_s);
    EXPECT_TRUE(storedSession(open->id));

    const auto actions = storedActions();
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].action, u"Start"_s);
    EXPECT_EQ(actions[0].id, tracking().startActionId());
    EXPECT_TRUE(actions[0].doneAt);
    EXPECT_FALSE(actions[0].failedAt);
    EXPECT_EQ(actions[0].userId, u"kid-user"_s);

    // A second start while one runs changes nothing.
    auto again = tracking().startSession();
    // The second start reports false, and the counts below show that it wrote neither a session
    // nor an entry.
    EXPECT_FALSE(run(std::move(again)));
    EXPECT_EQ(storedSessions().size(), 1u);
    EXPECT_EQ(storedActions().size(), 1u);
}

// Three ticks of 20, 20 and 15 seconds, the first one online: 20 seconds count as online and 20 +
// 15 = 35 as offline.
TEST_F(TrackingServiceTest, EveryTickChargesTheSecondsSinceTheLastAndWritesTheSession) {
    ASSERT_TRUE(start());
    const QString id = tracking().currentSession()->id;
    tickAfter(20);
    // Set before the clock moves on; the whole interval goes to the state found at the tick.
    recorder_.online = false;
    tickAfter(20);
    tickAfter(15);
    const auto stored = storedSession(id);
    ASSERT_TRUE(stored);
    EXPECT_DOUBLE_EQ(stored->secondsOnline, 20);
    EXPECT_DOUBLE_EQ(stored->secondsOffline, 35);
    EXPECT_EQ(stored->updatedAt, tracking().currentSession()->updatedAt);

    // The web rules went once, with the session's ids; the application lists every tick.
    ASSERT_EQ(recorder_.webRules.size(), 1u);
    EXPECT_EQ(recorder_.webRules[0].sessionId, id);
    // Four for three ticks, because the start sends the lists once as well.
    EXPECT_EQ(recorder_.appLists.size(), 4u);
    EXPECT_EQ(recorder_.notified, 4);

    // While the screen is locked the tracking notifications are taken away instead.
    recorder_.locked = true;
    tickAfter(20);
    EXPECT_EQ(recorder_.notified, 4);
    // One for each of the three tracking notifications: errors, warnings and info.
    EXPECT_EQ(recorder_.cancelled.size(), 3);
}

// The 30 seconds since the start are charged although no regular tick ran. The next test shows the
// other side, where 100 seconds without a tick are left out.
TEST_F(TrackingServiceTest, AStopSoonAfterTheStartChargesOneLastTick) {
    ASSERT_TRUE(start());
    const QString id = tracking().currentSession()->id;
    // Both ids are copied now, because the stop empties the current session and the start entry's
    // id.
    const QString startId = *tracking().startActionId();
    advanceSeconds(30);
    ASSERT_TRUE(stop(u"User stops session"_s));

    EXPECT_FALSE(tracking().currentSession());
    EXPECT_FALSE(tracking().isTicking());
    EXPECT_TRUE(tracking().sessionStopped.value());
    EXPECT_EQ(locks_.back(), true);
    // The stop keeps the moment of the lock; the idle checks of a later start count from it.
    EXPECT_EQ(AppSharedPreferences::instance().getLastLockTimeStamp(), now().toMSecsSinceEpoch());
    EXPECT_EQ(recorder_.cancelled,
              (QStringList{u"ntf_tracking_errors"_s, u"ntf_tracking_warnings"_s, u"ntf_tracking_info"_s}));
    // The rules go again, without the session's ids.
    ASSERT_EQ(recorder_.webRules.size(), 2u);
    EXPECT_FALSE(recorder_.webRules[1].sessionId);

    // The finished session reaches the store only after stop() has returned, so reading it at once
    // could find the unfinished one.
    ASSERT_TRUE(testing_support::processEventsUntil([&] {
        const auto stored = storedSession(id);
        return stored && stored->finished;
    }));
    EXPECT_DOUBLE_EQ(storedSession(id)->secondsOnline, 30);
    // Two entries are awaited, the start's and the stop's; the second names the first as its
    // parent.
    const auto actions = actionsWhen(2);
    const Action* stopEntry = findAction(actions, u"Stop"_s);
    ASSERT_TRUE(stopEntry);
    EXPECT_EQ(stopEntry->reason, u"User stops session"_s);
    EXPECT_EQ(stopEntry->parentId, startId);
    EXPECT_FALSE(tracking().startActionId());
}

// Only the 20 seconds of the tick remain; the 100 seconds after it are not added by the stop.
TEST_F(TrackingServiceTest, AStopLongAfterTheStartKeepsWhatTheTicksCharged) {
    ASSERT_TRUE(start());
    const QString id = tracking().currentSession()->id;
    tickAfter(20);
    advanceSeconds(100);
    ASSERT_TRUE(stop(std::nullopt));
    ASSERT_TRUE(testing_support::processEventsUntil([&] {
        const auto stored = storedSession(id);
        return stored && stored->finished;
    }));
    EXPECT_DOUBLE_EQ(storedSession(id)->secondsOnline, 20);
    // That something is absent can be checked only after the queued work has run, else a late
    // entry would go unnoticed.
    testing_support::drainEvents();
    EXPECT_FALSE(findAction(storedActions(), u"Stop"_s));  // no reason, no entry
}

// The session is put straight into the store, as if left over from an earlier run, so the service
// lists it without having it open. The stop finds it through the child's and device's ids in that
// list.
TEST_F(TrackingServiceTest, AStopWithoutAnOpenSessionClosesThisComputersUnfinishedOne) {
    Session left = openSession(u"left"_s, stampOf(berlinTime(2024, 3, 13, 9)));
    ASSERT_TRUE(put(u"accounts/acc/sessions/left"_s, *left.forRequest()));
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return tracking().sessions().size() == 1; }));
    ASSERT_TRUE(stop(u"Computer locked"_s));
    ASSERT_TRUE(testing_support::processEventsUntil([&] {
        const auto stored = storedSession(u"left"_s);
        return stored && stored->finished;
    }));
    // Waits for the service's own list too. While that still showed the session unfinished, the
    // second stop could find something to close.
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return tracking().sessions().front().finished; }));
    auto none = tracking().stopSession(u"Computer locked"_s);
    // Nothing is left to close, and the stop says so by returning false.
    EXPECT_FALSE(run(std::move(none)));
}

TEST_F(TrackingServiceTest, AClockJumpClosesTheSessionAndOpensANewOne) {
    ASSERT_TRUE(start());
    const QString first = tracking().currentSession()->id;
    tickAfter(20);
    // 700 seconds lie beyond the 600 a single tick accepts, so the session is replaced instead of
    // charged.
    tickAfter(700);
    ASSERT_TRUE(tracking().currentSession());
    EXPECT_NE(tracking().currentSession()->id, first);
    // The new session's ids go to the host after the stop's rules without ids.
    ASSERT_EQ(recorder_.webRules.size(), 3u);
    EXPECT_EQ(recorder_.webRules[0].sessionId, first);
    EXPECT_FALSE(recorder_.webRules[1].sessionId);
    EXPECT_EQ(recorder_.webRules[2].sessionId, tracking().currentSession()->id);
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return storedSession(first)->finished; }));
    EXPECT_DOUBLE_EQ(storedSession(first)->secondsOnline, 20);  // the jump is not charged
    // Three entries: the first start, the stop and the new session's start.
    const auto actions = actionsWhen(3);
    const Action* stopEntry = findAction(actions, u"Stop"_s);
    ASSERT_TRUE(stopEntry);
    EXPECT_EQ(stopEntry->reason, trackingText(u"action_time_correction"_s));
}

// The rule has no hours of its own and so holds all day. It must have reached the service before
// the tick, which is why the test waits for the list of rules first.
TEST_F(TrackingServiceTest, ARestrictingRuleStopsTheSessionWithItsName) {
    ASSERT_TRUE(start());
    ModeRule bedtime = ruleFor(ModeRuleType::RESTRICTED, u"Bedtime"_s);
    ASSERT_TRUE(put(u"accounts/acc/mode_rule/bedtime"_s, bedtime.forRequest()));
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return tracking().listOfModeRules().size() == 1; }));
    tickAfter(20);
    EXPECT_FALSE(tracking().currentSession());
    EXPECT_TRUE(tracking().sessionStopped.value());
    const auto actions = actionsWhen(2);
    const Action* stopEntry = findAction(actions, u"Stop"_s);
    ASSERT_TRUE(stopEntry);
    EXPECT_EQ(stopEntry->reason, u"Bedtime"_s);

    // A start is then refused: a failed entry, a toast, locked screens, no session.
    const std::size_t before = storedSessions().size();
    EXPECT_FALSE(start());
    EXPECT_EQ(storedSessions().size(), before);
    EXPECT_EQ(locks_.back(), true);
    ASSERT_EQ(recorder_.toasts.size(), 1);
    bool failedStart = false;
    // The wait's own result is dropped, since the flag is checked below. The flag is needed
    // because the store already holds the first, successful "Start" entry.
    testing_support::processEventsUntil([&] {
        for (const Action& action : storedActions())
            if (action.action == u"Start"_s && action.failedAt) failedStart = true;
        return failedStart;
    });
    EXPECT_TRUE(failedStart);
}

// The second 20 seconds pass without a device and stay uncharged, so the stored session keeps the
// 20 of the first tick.
TEST_F(TrackingServiceTest, ATickWithoutTheDeviceStopsTheSessionAndSaysWhatIsMissing) {
    ASSERT_TRUE(start());
    const QString id = tracking().currentSession()->id;
    tickAfter(20);
    holder().deviceId.add(std::nullopt);  // the hub then shows no device
    tickAfter(20);
    EXPECT_FALSE(tracking().currentSession());
    const auto actions = actionsWhen(2);
    const Action* stopEntry = findAction(actions, u"Stop"_s);
    ASSERT_TRUE(stopEntry);
    // The expected text includes the blank after "device"; the comparison is exact.
    EXPECT_EQ(stopEntry->reason, u"Some required items are null in tick(), NullableParams: [device ]"_s);
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return storedSession(id)->finished; }));
    EXPECT_DOUBLE_EQ(storedSession(id)->secondsOnline, 20);
}

// The test itself never calls stop: signing out at the holder is enough to end the session and
// write the reason.
TEST_F(TrackingServiceTest, SigningTheChildOutStopsTheSession) {
    ASSERT_TRUE(start());
    const QString id = tracking().currentSession()->id;
    auto signOut = holder().avatarSignOut();
    run(std::move(signOut));
    EXPECT_FALSE(tracking().currentSession());
    const auto actions = actionsWhen(2);
    const Action* stopEntry = findAction(actions, u"Stop"_s);
    ASSERT_TRUE(stopEntry);
    EXPECT_EQ(stopEntry->reason, trackingText(u"stop_session_action_user_logout"_s));
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return storedSession(id)->finished; }));
}

// The argument counts the tries left. With 3 the failed start plans another one; the test then
// makes that call by hand with 2, after the device is back, instead of waiting for the timer.
TEST_F(TrackingServiceTest, AStartWithoutTheDeviceIsRetriedUntilItArrivesOrTheTriesRunOut) {
    holder().deviceId.add(std::nullopt);  // the hub then shows no device
    auto first = tracking().startSession(3);
    EXPECT_FALSE(run(std::move(first)));
    EXPECT_TRUE(tracking().isStartRetryScheduled());

    holder().deviceId.add(u"mac"_s);
    auto retry = tracking().startSession(2);
    EXPECT_TRUE(run(std::move(retry)));
}

// With no tries left the failure is final: a toast, no further retry, and the child is signed out.
TEST_F(TrackingServiceTest, TheLastFailedTryToStartSignsTheChildOut) {
    holder().deviceId.add(std::nullopt);  // the hub then shows no device
    auto last = tracking().startSession(0);
    EXPECT_FALSE(run(std::move(last)));
    EXPECT_FALSE(tracking().isStartRetryScheduled());
    EXPECT_EQ(recorder_.toasts, QStringList{u"Could NOT start session. Retry count exceeded"_s});
    EXPECT_FALSE(holder().avatarId.currentValue());
}

TEST_F(TrackingServiceTest, AStopCancelsAStartStillWaitingToBeRetried) {
    // A retry that fired after the stop would open a session and unlock the screens
    // that the stop has just locked.
    holder().deviceId.add(std::nullopt);  // the hub then shows no device
    auto first = tracking().startSession(3);
    EXPECT_FALSE(run(std::move(first)));
    ASSERT_TRUE(tracking().isStartRetryScheduled());
    ASSERT_TRUE(stop(u"Computer locked"_s));
    EXPECT_FALSE(tracking().isStartRetryScheduled());
    // The stop locks the screens even though no session had been opened.
    EXPECT_EQ(locks_.back(), true);
}

TEST_F(TrackingServiceTest, AStopWhileTheStartEntryIsBeingWrittenNamesThatStart) {
    auto starting = tracking().toggleSession(false);  // waits for the store to take the "Start" entry
    // The session is already open while the start still waits for its entry, and the stop falls
    // into this gap.
    ASSERT_TRUE(tracking().currentSession());
    ASSERT_TRUE(stop(u"Computer locked"_s));
    EXPECT_TRUE(run(std::move(starting)));
    EXPECT_FALSE(tracking().startActionId());  // the stop cleared it for good

    const auto actions = actionsWhen(2);
    const Action* startEntry = findAction(actions, u"Start"_s);
    const Action* stopEntry = findAction(actions, u"Stop"_s);
    ASSERT_TRUE(startEntry && stopEntry);
    // The stop's entry must name the start's id although that write had not been confirmed when
    // the stop began.
    EXPECT_EQ(stopEntry->parentId, startEntry->id);
}

struct IntervalCase {
    const char* text;
    qint64 seconds;
};

class TrackingIntervalTest : public ::testing::TestWithParam<IntervalCase> {};

// Values outside the range are not moved to its edge: 4 becomes 20, not 5, and 301 becomes 20, not
// 300. Fractions, words and an empty text give the same 20.
TEST_P(TrackingIntervalTest, TheTablesIntervalIsKeptBetweenFiveSecondsAndFiveMinutes) {
    EXPECT_EQ(TrackingService::tickSecondsFrom(QString::fromLatin1(GetParam().text)), GetParam().seconds);
}

INSTANTIATE_TEST_SUITE_P(Cases, TrackingIntervalTest,
                         ::testing::Values(IntervalCase{"15", 15}, IntervalCase{"5", 5}, IntervalCase{"300", 300},
                                           IntervalCase{"4", 20}, IntervalCase{"301", 20}, IntervalCase{"0", 20},
                                           IntervalCase{"-15", 20}, IntervalCase{"1.5", 20}, IntervalCase{"soon", 20},
                                           IntervalCase{"", 20}, IntervalCase{"service_tracking::tick_interval", 20}));

// The child's computer is shared; it signs the child out after five idle minutes.
class TrackingSharedComputerTest : public TrackingWorldTest, public ::testing::WithParamInterface<qint64> {
protected:
    Device deviceRecord() const override {
        Device device = macDevice();
        DesktopData desktop;
        desktop.shared = true;
        desktop.logoutTimeoutSeconds = 300;
        device.desktopData = desktop;
        return device;
    }
};

// With 299 idle seconds the session opens and the child stays; with 301 there is neither session
// nor child. start() returns true in both cases, so its result alone doesn't tell whether a
// session is open.
TEST_P(TrackingSharedComputerTest, SignsTheChildOutOnlyAfterTheTimeout) {
    const qint64 idle = GetParam();
    // The setting is in milliseconds, hence the factor 1000 on the idle seconds.
    AppSharedPreferences::instance().setLastLockTimeStamp(now().toMSecsSinceEpoch() - idle * 1000);
    EXPECT_TRUE(start());  // handled either way
    EXPECT_EQ(tracking().currentSession().has_value(), idle <= 300);
    EXPECT_EQ(holder().avatarId.currentValue().has_value(), idle <= 300);
}

INSTANTIATE_TEST_SUITE_P(Idle, TrackingSharedComputerTest, ::testing::Values(299, 301));

// The child's avatar asks for the PIN after a minute's lock.
class TrackingIdleLockTest : public TrackingWorldTest {
protected:
    Avatar avatarRecord() const override {
        Avatar avatar = kidAvatar();
        avatar.autoLockOnDevice = true;
        avatar.autoLockTimeoutSeconds = 60;
        return avatar;
    }
};

// Three starts against a timeout of 60 seconds: 30 idle seconds ask for nothing, 61 ask and the
// right PIN opens a session, 61 again with a wrong one sign the child out.
TEST_F(TrackingIdleLockTest, AWrongOrMissingPinSignsTheChildOutAndTheRightOneStarts) {
    AppSharedPreferences::instance().setLastLockTimeStamp(now().toMSecsSinceEpoch() - 30'000);
    ASSERT_TRUE(start());  // not idle long enough: no PIN
    EXPECT_EQ(recorder_.pinAsked, 0);
    ASSERT_TRUE(stop(u"Computer locked"_s));

    // Counted from the stop just made, which stored a new lock time.
    advanceSeconds(61);
    ASSERT_TRUE(start());
    EXPECT_EQ(recorder_.pinAsked, 1);
    EXPECT_FALSE(tracking().pinPopupShown());
    ASSERT_TRUE(stop(u"Computer locked"_s));

    advanceSeconds(61);
    recorder_.pinAnswer = false;
    EXPECT_TRUE(start());  // handled: the child is signed out instead
    EXPECT_EQ(recorder_.pinAsked, 2);
    EXPECT_FALSE(tracking().currentSession());
    EXPECT_FALSE(holder().avatarId.currentValue());
    EXPECT_FALSE(tracking().pinPopupShown());
}

// The child is on tokens late in the evening, having used the day's allowance.
class TrackingMidnightTest : public TrackingWorldTest {
protected:
    // Twenty seconds before midnight, so the first tick of 20 seconds lands exactly on the new
    // day.
    TrackingMidnightTest() : TrackingWorldTest(berlinTime(2024, 3, 13, 23, 59, 40)) {}
    Avatar avatarRecord() const override {
        Avatar avatar = kidAvatar();
        // One hour of allowance, which the evening's session of 3600 seconds uses up; whatever
        // follows that day costs tokens.
        avatar.allowances = everyDay(3600, 7200);
        avatar.debitTokens = 100;
        return avatar;
    }
};

// The session opened at 23:59:40 is closed at midnight with its 20 seconds on tokens. The new one
// gets two ticks, 40 seconds, and none on tokens; had the evening's hour still counted, all 40
// would have been paid.
TEST_F(TrackingMidnightTest, YesterdaysTimeNeverCountsAgainstTheNewDay) {
    // The hub renews its list of today's sessions up to a minute after midnight (and
    // not at all here): until then it still holds yesterday's.
    ASSERT_TRUE(put(u"accounts/acc/sessions/evening"_s,
                    *usedSession(u"evening"_s, stampOf(berlinTime(2024, 3, 13, 20)), 3600).forRequest()));
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return tracking().sessions().size() == 1; }));
    ASSERT_TRUE(start());
    const QString lastNight = tracking().currentSession()->id;
    tickAfter(20);  // 00:00:00
    ASSERT_TRUE(tracking().currentSession());
    ASSERT_NE(tracking().currentSession()->id, lastNight);
    // The service leaves out yesterday's sessions itself, without waiting for the hub's renewed
    // list.
    EXPECT_TRUE(tracking().sessions().empty());
    tickAfter(20);
    tickAfter(20);

    const Session today = *tracking().currentSession();
    EXPECT_DOUBLE_EQ(today.secondsOnline, 40);
    EXPECT_DOUBLE_EQ(today.secondsOnPoints, 0);
    EXPECT_DOUBLE_EQ(today.timeInTokens, 0);
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return storedSession(lastNight)->finished; }));
    EXPECT_DOUBLE_EQ(storedSession(lastNight)->secondsOnPoints, 20);  // the evening's last seconds, on tokens
}

}  // namespace tracking_service_test
