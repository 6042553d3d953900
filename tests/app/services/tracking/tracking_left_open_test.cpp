#include "app/main/globals_provider.h"
#include "app/services/log_service.h"
#include "tests/app/services/tracking/tracking_world.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace tracking_left_open_test {

using namespace tracking_records;
using testing_support::run;

// The child's mode shares the time among the child's running sessions, so a session
// wrongly counted as running halves every tick of the real one.
class TrackingLeftOpenTest : public TrackingWorldTest {
protected:
    std::vector<Profile> modeRecords() const override {
        Profile shared = schoolMode();
        shared.allowConcurrency = true;
        return {shared};
    }

    // An earlier run of the App on this computer over the same store.
    std::unique_ptr<TrackingService> earlierRun() {
        GlobalsProvider& services = container();
        auto earlier = std::make_unique<TrackingService>(
            services.logService(), holder(), services.actionService(), services.sessionService(), hub(),
            services.timeService(), services.modeRuleService(), services.appSharedPreferences(), clock());
        earlier->setEnforcement(&recorder_);
        earlier->setNotifications(&recorder_);
        earlier->setSignals(&recorder_);
        earlier->setScreens(&recorder_);
        return earlier;
    }
    void tickRun(TrackingService& service, qint64 seconds) {
        advanceSeconds(seconds);
        run(service.tick());
    }
    // Waits until the store and the live list of today's sessions hold `session` as given.
    void waitStored(const Session& session) {
        ASSERT_TRUE(testing_support::processEventsUntil([&] {
            const auto stored = storedSession(session.id);
            if (!stored || stored->updatedAt != session.updatedAt) return false;
            for (const Session& listed : tracking().sessions())
                if (listed.id == session.id && listed.updatedAt == session.updatedAt) return true;
            return false;
        }));
    }
    double chargedToday() {
        double charged = 0;
        for (const Session& session : storedSessions()) charged += session.secondsOnline + session.secondsOffline;
        return charged;
    }
};

TEST_F(TrackingLeftOpenTest, ASessionLeftOpenByAKilledRunIsClosedAndTheNextRunChargesInFull) {
    Session left;
    {
        auto killed = earlierRun();
        ASSERT_TRUE(run(killed->toggleSession(false)));
        tickRun(*killed, 20);
        tickRun(*killed, 20);
        left = *killed->currentSession();
        waitStored(left);
        // Killed: the run ends without stopping its session.
    }
    ASSERT_FALSE(storedSession(left.id)->finished);
    EXPECT_DOUBLE_EQ(chargedToday(), 40);

    advanceSeconds(90);  // the App starts again a while later
    ASSERT_TRUE(start());
    const QString id = tracking().currentSession()->id;
    ASSERT_NE(id, left.id);
    for (int tick = 0; tick < 3; ++tick) tickAfter(20);

    const auto open = storedSession(id);
    ASSERT_TRUE(open);
    EXPECT_DOUBLE_EQ(open->secondsOnline, 60);
    EXPECT_DOUBLE_EQ(open->discountedSeconds, 0);
    EXPECT_DOUBLE_EQ(chargedToday(), 100);

    // The session left open is closed where its last tick left it: nothing added, nothing lost.
    const auto closed = storedSession(left.id);
    ASSERT_TRUE(closed);
    EXPECT_TRUE(closed->finished);
    EXPECT_DOUBLE_EQ(closed->secondsOnline, 40);
    EXPECT_EQ(closed->updatedAt, left.updatedAt);
}

// At start-up today's sessions may come in after the session opened.
TEST_F(TrackingLeftOpenTest, ASessionLeftOpenThatIsListedOnlyAfterTheStartIsClosedAtTheNextTick) {
    ASSERT_TRUE(start());
    const QString id = tracking().currentSession()->id;
    Session left = openSession(u"left"_s, stampOf(berlinTime(2024, 3, 13, 9, 30)));
    left = left.addNewHistoricalMultiplier(berlinTime(2024, 3, 13, 9, 35), 300, u"regular"_s, 1)
               .copyWith({.secondsOnline = 300, .updatedAt = stampOf(berlinTime(2024, 3, 13, 9, 35))});
    ASSERT_TRUE(put(u"accounts/acc/sessions/left"_s, *left.forRequest()));
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return tracking().sessions().size() == 2; }));

    tickAfter(20);
    tickAfter(20);

    EXPECT_DOUBLE_EQ(storedSession(id)->secondsOnline, 40);
    const auto closed = storedSession(u"left"_s);
    ASSERT_TRUE(closed);
    EXPECT_TRUE(closed->finished);
    EXPECT_DOUBLE_EQ(closed->secondsOnline, 300);
    EXPECT_EQ(closed->updatedAt, left.updatedAt);
}

TEST_F(TrackingLeftOpenTest, AnOpenSessionOnTheChildsOtherComputerStillSharesTheTime) {
    Session elsewhere = openSession(u"elsewhere"_s, stampOf(berlinTime(2024, 3, 13, 9, 50)));
    elsewhere.deviceId = u"pc"_s;
    elsewhere = elsewhere.addNewHistoricalMultiplier(berlinTime(2024, 3, 13, 9, 55), 300, u"regular"_s, 1)
                    .copyWith({.secondsOnline = 300, .updatedAt = stampOf(berlinTime(2024, 3, 13, 9, 59))});
    ASSERT_TRUE(put(u"accounts/acc/sessions/elsewhere"_s, *elsewhere.forRequest()));
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return tracking().sessions().size() == 1; }));

    ASSERT_TRUE(start());
    const QString id = tracking().currentSession()->id;
    tickAfter(20);
    tickAfter(20);

    const auto open = storedSession(id);
    ASSERT_TRUE(open);
    EXPECT_DOUBLE_EQ(open->secondsOnline, 20);
    EXPECT_DOUBLE_EQ(open->discountedSeconds, 20);
    EXPECT_FALSE(storedSession(u"elsewhere"_s)->finished);
}

}  // namespace tracking_left_open_test
