/*
 * Checks what a single tick decides: charge the session, replace it with a new one, or stop it.
 * Most tests hand a complete set of records to TrackingTick::run() and read the outcome, with only
 * the rule service being real. The clock step cases run the whole service instead, because there
 * the engine has to measure the passed time itself. A tick returns the changed session in its
 * outcome, so a test that wants several in a row passes that session on to the next run.
 */
#include "app/services/tracking/tracking_tick.h"
#include "app/extensions/string_extensions.h"
#include "app/services/mode_rule_service.h"
#include "app/services/tracking/tracking_charge.h"
#include "tests/app/services/tracking/tracking_records.h"
#include "tests/app/services/tracking/tracking_world.h"
#include "tests/support/app_test.h"
#include "tests/support/fake_clock.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace tracking_tick_test {

using namespace tracking_records;

// One tick of a session of the child, at a chosen moment, over the real rule service.
class TrackingTickWorld {
public:
    explicit TrackingTickWorld(ModeRuleService& modeRules) : tick_(modeRules) {}

    // Without `elapsed`, the seconds that passed since the session's last tick are those
    // the wall clock shows.
    TrackingTick::Outcome run(const Session& session, const QDateTime& at, bool checkRestartConditions = true,
                              std::optional<double> elapsed = std::nullopt) {
        // The ticked session must be among today's as well. It is added to a copy, so that
        // repeated runs don't pile it up in `sessions`.
        std::vector<Session> today = sessions;
        today.push_back(session);
        const TrackingTick::Input input{
            account,
            avatar,
            mode,
            device,
            session,
            rules,
            today,
            activities,
            stampOf(at),
            elapsed.value_or(double(stampOf(at).millisecondsSinceEpoch() - session.updatedAt.millisecondsSinceEpoch()) /
                             1000),
            tokensLeft,
            online,
            inFront,
            checkRestartConditions};
        return tick_.run(input);
    }

    // The starting values describe an ordinary tick: an allowed mode, no rules, online, the
    // program not in front. A test changes only what its case is about.
    Account account = familyAccount();
    Avatar avatar = kidAvatar();
    Profile mode = schoolMode();
    Device device = macDevice();
    std::vector<ModeRule> rules;
    std::vector<Session> sessions;  // besides the ticked one
    std::vector<Activity> activities;
    double tokensLeft = 0;
    bool online = true;
    bool inFront = false;

private:
    TrackingTick tick_;
};

class TrackingTickTest : public testing_support::AppTest {
protected:
    TrackingTickTest() : AppTest(berlinTime(2024, 3, 13, 10)) {}
    void SetUp() override {
        AppTest::SetUp();
        // Comes after the base class's SetUp(), as the world takes its rule service from the
        // container.
        world_ = std::make_unique<TrackingTickWorld>(container().modeRuleService());
    }
    // Fixes the zone in which a day begins, so the results don't depend on the computer running
    // the tests.
    testing_support::ScopedAppTimeZone zone_{"Europe/Berlin"};
    std::unique_ptr<TrackingTickWorld> world_;
};

struct ClockCase {
    const char* name;
    // Decides whether the session goes on: up to 600 seconds either way it does, beyond that it is
    // replaced.
    qint64 wallSinceLastTick;  // on the wall clock; negative: it was set back
    // Decides how much is charged. It is kept apart from the wall clock, so that a clock set
    // forward or back changes no one's time.
    double elapsed;            // seconds that really passed
    bool restarts;
    double charged;
    double ruleMultiplier = 1;  // an allowing rule's multiplier, when not 1
};

class TrackingClockTest : public TrackingTickTest, public ::testing::WithParamInterface<ClockCase> {};

// Takes "WallStepForward" as an example: the wall clock shows 320 seconds, 20 really passed, and a
// session that had 100 ends with 120.
TEST_P(TrackingClockTest, ChargesWhatReallyPassedUpToTenMinutesAndNeverTakesTimeBack) {
    const auto& c = GetParam();
    const QDateTime now = berlinTime(2024, 3, 13, 10);
    if (c.ruleMultiplier != 1) {
        ModeRule rule = ruleFor(ModeRuleType::ALLOWED, u"Odd rate"_s);
        rule.multiplier = c.ruleMultiplier;
        // A full day of base and allowed time keeps the rule's limits out of the way, leaving only
        // its multiplier to act.
        rule.userBaseTime = 86400;
        rule.maxAllowedTime = 86400;
        world_->rules = {rule};
    }
    Session session = openSession(u"s"_s, stampOf(now.addSecs(-3600)));
    session.updatedAt = stampOf(now.addSecs(-c.wallSinceLastTick));
    // Starts above 0, so that time wrongly taken back would show as less than 100.
    session.secondsOnline = 100;

    const auto outcome = world_->run(session, now, true, c.elapsed);
    if (c.restarts) {
        EXPECT_EQ(outcome.kind, TrackingTick::Kind::Restart);
        EXPECT_EQ(outcome.restart, TrackingRestart::clockJumped);
        EXPECT_EQ(outcome.reason(), locText(u"service_tracking"_s, u"action_time_correction"_s));
        return;
    }
    ASSERT_EQ(outcome.kind, TrackingTick::Kind::Charged);
    EXPECT_DOUBLE_EQ(outcome.session.secondsOnline, 100 + c.charged);
    // The last update follows the corrected clock even backwards: in "BackTenMinutes" it goes from
    // 10:10 to 10:00, and the next tick measures from there.
    EXPECT_EQ(outcome.session.updatedAt, stampOf(now));
}

// 600 and -600 are the last values that still charge; 601 and -601 restart. A negative passed
// time, -3, charges 0, and a multiplier of 0.5 turns 20 seconds into 10.
INSTANTIATE_TEST_SUITE_P(
    Cases, TrackingClockTest,
    ::testing::Values(ClockCase{"OneTick", 20, 20, false, 20}, ClockCase{"TenMinutes", 600, 600, false, 600},
                      ClockCase{"JumpForward", 601, 20, true, 0}, ClockCase{"WallStepForward", 320, 20, false, 20},
                      ClockCase{"WallStepBack", -10, 20, false, 20}, ClockCase{"BackTenMinutes", -600, 20, false, 20},
                      ClockCase{"JumpBack", -601, 20, true, 0}, ClockCase{"NoTimeReallyPassed", 20, -3, false, 0},
                      // A rule's multiplier below 0 counts as 0: nothing is charged, nothing taken back.
                      ClockCase{"NegativeRuleMultiplier", 20, 20, false, 0, -1},
                      ClockCase{"HalfRuleMultiplier", 20, 20, false, 10, 0.5}),
    [](const auto& info) { return std::string(info.param.name); });

// The same clock changes on the running engine, which measures each tick itself: time
// passes `realSeconds` between ticks while the corrected clock also moves by `wallStep`,
// because the computer's clock is set or because the server sends a new offset.
struct ClockStepCase {
    const char* name;
    int ticks;
    qint64 realSeconds;
    // Added once per tick, on top of the real seconds; negative values set the clock back.
    qint64 wallStep;
    bool restarts;
    double charged;  // by the first session
    bool serverOffset = false;
};

class TrackingClockStepTest : public TrackingWorldTest, public ::testing::WithParamInterface<ClockStepCase> {};

TEST_P(TrackingClockStepTest, SettingTheClockIsNeitherUseNorFreeTime) {
    const auto& c = GetParam();
    ASSERT_TRUE(start());
    const QString first = tracking().currentSession()->id;
    // The offset is stored as a total, not as a step, so it has to grow by `wallStep` with every
    // tick.
    qint64 offset = 0;
    for (int i = 0; i < c.ticks; ++i) {
        // Moves real time and the wall clock together; the step that follows moves the corrected
        // clock alone.
        advanceSeconds(c.realSeconds);
        if (c.serverOffset)
            preferences().setCorrectionTimeOffset(offset += c.wallStep);
        else
            clock().stepWall(std::chrono::seconds(c.wallStep));
        auto task = tracking().tick();
        testing_support::run(std::move(task));
        settle();
    }
    ASSERT_TRUE(tracking().currentSession());
    EXPECT_EQ(tracking().currentSession()->id != first, c.restarts);
    if (!c.restarts) {
        EXPECT_DOUBLE_EQ(tracking().currentSession()->secondsOnline, c.charged);
        return;
    }
    EXPECT_DOUBLE_EQ(storedSession(first)->secondsOnline, c.charged);
    // The new session doesn't inherit the jump: it starts from 0.
    EXPECT_DOUBLE_EQ(tracking().currentSession()->secondsOnline, 0);
}

// The limit applies to step and real time together: 20 + 580 = 600 still goes on, 20 + 590 = 610
// restarts. Ten steps of -30 leave each tick at -10 on the wall clock, yet all 10 * 20 = 200
// seconds are charged.
INSTANTIATE_TEST_SUITE_P(Cases, TrackingClockStepTest,
                         ::testing::Values(ClockStepCase{"Steady", 3, 20, 0, false, 60},
                                           ClockStepCase{"FiveMinutesAhead", 1, 20, 300, false, 20},
                                           ClockStepCase{"ANewServerOffset", 1, 20, 580, false, 20, true},
                                           ClockStepCase{"TenStepsOfThirtySecondsBack", 10, 20, -30, false, 200},
                                           ClockStepCase{"JumpAhead", 2, 20, 590, true, 20},
                                           ClockStepCase{"ServerOffsetJump", 2, 20, 590, true, 20, true}),
                         [](const auto& info) { return std::string(info.param.name); });

struct DayCase {
    const char* name;
    QDateTime createdAt;
    QDateTime tickedAt;
    bool newDay;
};

class TrackingNewDayTest : public TrackingTickTest, public ::testing::WithParamInterface<DayCase> {};

// The day of the session's creation is compared with the day of the tick, both in Berlin. A change
// of day replaces the session however few seconds have passed.
TEST_P(TrackingNewDayTest, ANewDayInTheFamilyZoneStartsANewSession) {
    const auto& c = GetParam();
    clock().set(c.tickedAt);
    Session session = openSession(u"s"_s, stampOf(c.createdAt));
    const auto outcome = world_->run(session, c.tickedAt);
    if (c.newDay) {
        EXPECT_EQ(outcome.kind, TrackingTick::Kind::Restart);
        EXPECT_EQ(outcome.restart, TrackingRestart::dayChanged);
        EXPECT_EQ(outcome.reason(), locText(u"service_tracking"_s, u"action_day_changed"_s));
    } else {
        ASSERT_EQ(outcome.kind, TrackingTick::Kind::Charged);
        // secsTo() counts seconds that really passed, so 01:59:50 to 03:00:10 across the lost hour
        // makes 20, not 3620.
        EXPECT_DOUBLE_EQ(outcome.session.secondsOnline, double(c.createdAt.secsTo(c.tickedAt)));
    }
}

// The repeated hour is given in milliseconds since the epoch, because a wall time between 02:00
// and 03:00 occurs twice that night: the case goes from 02:59:50 in summer time to 02:00:10 in
// winter time. "MidnightInUtcOnly" passes midnight in UTC while Berlin is already at 01:00, and
// must not restart.
INSTANTIATE_TEST_SUITE_P(
    Cases, TrackingNewDayTest,
    ::testing::Values(
        DayCase{"Midnight", berlinTime(2024, 3, 12, 23, 59, 50), berlinTime(2024, 3, 13, 0, 0, 10), true},
        DayCase{"BeforeSpringForward", berlinTime(2024, 3, 30, 23, 59, 50), berlinTime(2024, 3, 31, 0, 0, 10), true},
        DayCase{"AcrossTheLostHour", berlinTime(2024, 3, 31, 1, 59, 50), berlinTime(2024, 3, 31, 3, 0, 10), false},
        DayCase{"AcrossTheRepeatedHour", QDateTime::fromMSecsSinceEpoch(1729990790000, QTimeZone("Europe/Berlin")),
                QDateTime::fromMSecsSinceEpoch(1729990810000, QTimeZone("Europe/Berlin")), false},
        DayCase{"MidnightInUtcOnly", berlinTime(2024, 3, 13, 0, 59, 50), berlinTime(2024, 3, 13, 1, 0, 10), false}),
    [](const auto& info) { return std::string(info.param.name); });

// Nothing forbids the mode any more, so the flagged session gives way to a legal one. The 20
// seconds since its last update are dropped and it stays at 100.
TEST_F(TrackingTickTest, ASessionFlaggedIllegalIsReplacedOnceTheRulesAllowItAndChargedNothingMore) {
    Session session = openSession(u"s"_s, stampOf(berlinTime(2024, 3, 13, 9)));
    session.illegally = true;
    session.updatedAt = stampOf(berlinTime(2024, 3, 13, 9, 59, 40));
    session.secondsOnline = 100;

    const auto outcome = world_->run(session, berlinTime(2024, 3, 13, 10));
    EXPECT_EQ(outcome.kind, TrackingTick::Kind::Restart);
    // The text is filled in twice, and the order counts: first the old state, then the new one.
    EXPECT_EQ(outcome.reason(),
              StringExtensions::inject(
                  StringExtensions::inject(locText(u"service_tracking"_s, u"action_restart_session_legality"_s),
                                           u"disallowed"_s),
                  u"allowed"_s));
    EXPECT_DOUBLE_EQ(outcome.session.secondsOnline, 100);
}

TEST_F(TrackingTickTest, TimeBeyondTheAllowanceIsPaidInTokens) {
    world_->avatar.allowances = everyDay(3600, 7200);
    world_->tokensLeft = 10;
    // The morning has used the whole hour of allowance, so every second of the ticked session is
    // paid.
    world_->sessions = {usedSession(u"morning"_s, stampOf(berlinTime(2024, 3, 13, 8)), 3600)};
    Session session = openSession(u"s"_s, stampOf(berlinTime(2024, 3, 13, 9, 59)));
    session.secondsOnline = 40;
    session.secondsOnPoints = 40;
    session.updatedAt = stampOf(berlinTime(2024, 3, 13, 9, 59, 40));
    // Set to show that a new charge clears it: what was settled before doesn't cover the 20
    // seconds added now.
    session.paid = true;

    // 40 + 20 = 60 seconds, all on tokens, and at 300 seconds a token that makes 0.2 tokens.
    const auto outcome = world_->run(session, berlinTime(2024, 3, 13, 10));
    ASSERT_EQ(outcome.kind, TrackingTick::Kind::Charged);
    EXPECT_DOUBLE_EQ(outcome.session.secondsOnline, 60);
    EXPECT_DOUBLE_EQ(outcome.session.secondsOnPoints, 60);
    EXPECT_DOUBLE_EQ(outcome.session.timeInTokens, 60.0 / 300);  // 5 minutes a token
    EXPECT_EQ(outcome.session.paid, false);

    world_->tokensLeft = -0.5;  // no debt allowed: the tick stops the session
    // Uses the original `session` again, not the outcome, so the total is 60 once more and not 80.
    const auto stopped = world_->run(session, berlinTime(2024, 3, 13, 10));
    EXPECT_EQ(stopped.kind, TrackingTick::Kind::Stop);
    // The seconds up to the stop were used: the stop charges them.
    EXPECT_DOUBLE_EQ(stopped.session.secondsOnline, 60);
    EXPECT_DOUBLE_EQ(stopped.session.secondsOnPoints, 60);
    // The last tick of a stop charges whatever the rules say.
    const auto last = world_->run(session, berlinTime(2024, 3, 13, 10), false);
    EXPECT_EQ(last.kind, TrackingTick::Kind::Charged);
    EXPECT_DOUBLE_EQ(last.session.secondsOnline, 60);
}

// Three sessions with multiplier 1 divide the 20 seconds: this one is charged 20 / 3 and the other
// 40 / 3 are noted as discounted. Being offline, the share goes to the offline seconds and the
// online ones stay 0.
TEST_F(TrackingTickTest, ThreeRunningSessionsShareATick) {
    world_->mode.allowConcurrency = true;
    world_->online = false;
    const platform::Timestamp nine = stampOf(berlinTime(2024, 3, 13, 9));
    for (const QString& id : {u"a"_s, u"b"_s}) {
        Session other = openSession(id, nine);
        other.historicalMultipliers.push_back(HistoricalMultiplier{9 * 3600, 1, u"n"_s, nine});
        world_->sessions.push_back(other);
    }
    Session session = openSession(u"s"_s, nine);
    // The same entry as in the other two sessions, so the three weigh equally.
    session.historicalMultipliers.push_back(HistoricalMultiplier{9 * 3600, 1, u"n"_s, nine});
    session.updatedAt = stampOf(berlinTime(2024, 3, 13, 9, 59, 40));

    const auto outcome = world_->run(session, berlinTime(2024, 3, 13, 10));
    ASSERT_EQ(outcome.kind, TrackingTick::Kind::Charged);
    EXPECT_NEAR(outcome.session.secondsOffline, 20.0 / 3, 1e-9);
    EXPECT_NEAR(outcome.session.discountedSeconds, 40.0 / 3, 1e-9);
    EXPECT_DOUBLE_EQ(outcome.session.secondsOnline, 0);
}

// Each run continues from the session the last one returned, 20 seconds later. The first two
// charge 40 seconds but leave one multiplier entry, since the rate didn't change.
TEST_F(TrackingTickTest, WithoutMultipliersARegularEntryIsAddedOnceAndTheAppInFrontIsFree) {
    Session session = openSession(u"s"_s, stampOf(berlinTime(2024, 3, 13, 9, 59)));
    session.updatedAt = stampOf(berlinTime(2024, 3, 13, 9, 59, 40));
    auto first = world_->run(session, berlinTime(2024, 3, 13, 10)).session;
    auto second = world_->run(first, berlinTime(2024, 3, 13, 10, 0, 20)).session;
    ASSERT_EQ(second.historicalMultipliers.size(), 1u);
    EXPECT_EQ(second.historicalMultipliers[0].note, TrackingCharge::note(u"regular"_s, TrackingCharge::sessionLabel()));
    EXPECT_DOUBLE_EQ(second.secondsOnline, 40);

    // With the program in front the multiplier falls to 0: the 20 seconds count as discounted and
    // the total stays at 40.
    world_->inFront = true;
    const auto front = world_->run(second, berlinTime(2024, 3, 13, 10, 0, 40)).session;
    EXPECT_DOUBLE_EQ(front.secondsOnline, 40);
    EXPECT_DOUBLE_EQ(front.discountedSeconds, 20);
    EXPECT_DOUBLE_EQ(front.getLastMultiplier(), 0);

    // The account's feature ends the free use, so the same situation is charged again: 40 + 20 =
    // 60.
    world_->account = familyAccount({u"disable_free_use_in_front"_s});
    const auto counted = world_->run(front, berlinTime(2024, 3, 13, 10, 1)).session;
    EXPECT_DOUBLE_EQ(counted.secondsOnline, 60);
}

TEST_F(TrackingTickTest, RulesStopRestrictOrChargeAtTheirOwnRate) {
    Session session = openSession(u"s"_s, stampOf(berlinTime(2024, 3, 13, 9, 59)));
    session.updatedAt = stampOf(berlinTime(2024, 3, 13, 9, 59, 40));

    // The window from 09:00 to 11:00 covers the tick at 10:00, and the stop gives the rule's name
    // as its reason.
    world_->rules = {ruleFor(ModeRuleType::RESTRICTED, u"Homework first"_s, 9 * 3600, 11 * 3600)};
    const auto stopped = world_->run(session, berlinTime(2024, 3, 13, 10));
    EXPECT_EQ(stopped.kind, TrackingTick::Kind::Stop);
    EXPECT_EQ(stopped.validation.reason, TrackingRefusal::restrictedByRule);
    EXPECT_EQ(stopped.reason(), u"Homework first"_s);

    ModeRule pass = ruleFor(ModeRuleType::ALLOWED, u"Reading"_s);
    // Half rate turns the 20 seconds into 10. With no base time all 10 are paid, and at one minute
    // a token they cost 10 / 60 of a token.
    pass.multiplier = 0.5;
    pass.userBaseTime = 0;  // every second is paid
    pass.maxAllowedTime = 3600;
    pass.minutesPerToken = 1;
    world_->rules = {pass};
    world_->tokensLeft = 5;
    const auto charged = world_->run(session, berlinTime(2024, 3, 13, 10));
    ASSERT_EQ(charged.kind, TrackingTick::Kind::Charged);
    EXPECT_DOUBLE_EQ(charged.session.secondsOnline, 10);
    EXPECT_DOUBLE_EQ(charged.session.secondsOnPoints, 10);
    EXPECT_DOUBLE_EQ(charged.session.timeInTokens, 10.0 / 60);
    // The note carries the rule's name where a charge without a rule has the session's label.
    EXPECT_EQ(charged.session.historicalMultipliers.back().note, TrackingCharge::note(u"regular"_s, u"Reading"_s));
}

}  // namespace tracking_tick_test
