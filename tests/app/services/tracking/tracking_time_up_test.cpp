#include "tests/app/services/tracking/tracking_world.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace Qt::StringLiterals;

namespace tracking_time_up_test {

using namespace tracking_records;

// What runs out, and when, for a child who starts at 10:00:00 with nothing used today.
struct TimeUpCase {
    const char* name;
    qint64 avatarLimit;
    qint64 avatarMax;
    qint64 modeLimit;
    double tokens;     // the child's balance, at one token a minute
    QString slotEnd;   // the mode's slot, from midnight
    qint64 ruleStart;  // a restricting rule from this second of the day, or 0
    qint64 endsAfter;  // seconds from the start
};

class TrackingTimeUpTest : public TrackingWorldTest, public ::testing::WithParamInterface<TimeUpCase> {
protected:
    Avatar avatarRecord() const override {
        Avatar avatar = kidAvatar();
        avatar.allowances = everyDay(GetParam().avatarLimit, GetParam().avatarMax);
        avatar.tokenTimeRate = 1;
        avatar.pointsObj = ActivityReward(0, 0, 0, GetParam().tokens);
        return avatar;
    }
    std::vector<Profile> modeRecords() const override {
        Profile mode = schoolMode();
        mode.allowances = everyDay(GetParam().modeLimit, GetParam().modeLimit);
        mode.timeSlots = {TimeSlot(TimeSlot::weekdayKeys(), u"00:00:00"_s, GetParam().slotEnd, u"morning"_s)};
        return {mode};
    }

    qint64 secondsSinceStart() { return (clock().monotonicMicros() - startedAt_) / 1'000'000; }

    qint64 startedAt_ = 0;
};

// The ticks run every 20 s, and the time-up timer's tick at its moment, until the
// session stops.
TEST_P(TrackingTimeUpTest, TheSessionStopsWhenTimeRunsOutAndIsChargedUpToThen) {
    if (GetParam().ruleStart != 0) {
        ModeRule rule = ruleFor(ModeRuleType::RESTRICTED, u"Lunch"_s, GetParam().ruleStart, 13 * 3600);
        ASSERT_TRUE(put(u"accounts/acc/mode_rule/lunch"_s, rule.forRequest()));
        ASSERT_TRUE(testing_support::processEventsUntil([&] { return tracking().listOfModeRules().size() == 1; }));
    }
    startedAt_ = clock().monotonicMicros();
    ASSERT_TRUE(start());
    const QString id = tracking().currentSession()->id;
    for (int round = 0; round < 20 && tracking().currentSession(); ++round) {
        if (const auto due = tracking().timeUpDueMicros()) {
            // Armed only for a moment before the next tick.
            EXPECT_LE(*due - clock().monotonicMicros(), 20'000'000);
            advance(std::chrono::microseconds(*due - clock().monotonicMicros()));
            auto tick = tracking().tick();
            testing_support::run(std::move(tick));
            settle();
        } else {
            tickAfter(20);
        }
    }
    ASSERT_FALSE(tracking().currentSession());
    EXPECT_EQ(secondsSinceStart(), GetParam().endsAfter);
    ASSERT_FALSE(locks_.empty());
    EXPECT_TRUE(locks_.back());
    EXPECT_FALSE(tracking().timeUpDueMicros());
    EXPECT_TRUE(stopReason());

    ASSERT_TRUE(testing_support::processEventsUntil([&] {
        const auto stored = storedSession(id);
        return stored && stored->finished;
    }));
    const auto stored = storedSession(id);
    EXPECT_DOUBLE_EQ(stored->secondsOnline + stored->secondsOffline, double(GetParam().endsAfter));
    // Tokens paid for exactly the seconds after the free ones.
    EXPECT_DOUBLE_EQ(stored->secondsOnPoints,
                     double(std::max<qint64>(0, GetParam().endsAfter - GetParam().avatarLimit)));
}

INSTANTIATE_TEST_SUITE_P(Ends, TrackingTimeUpTest,
                         ::testing::Values(
                             // On a tick's second: that tick stops it, rather than the one after.
                             TimeUpCase{"AllowanceOnATick", 7200, 60, 86400, 0, u"00:00:00"_s, 0, 60},
                             TimeUpCase{"AllowanceBetweenTicks", 7200, 50, 86400, 0, u"00:00:00"_s, 0, 50},
                             TimeUpCase{"ModeLimit", 7200, 10800, 45, 0, u"00:00:00"_s, 0, 45},
                             // 30 s free (the timer's tick ends them on time), then half a token lasts 30 s;
                             // the session goes on while the balance is not below zero.
                             TimeUpCase{"FreeTimeIntoTokens", 30, 10800, 86400, 0.5, u"00:00:00"_s, 0, 61},
                             TimeUpCase{"SlotEnd", 7200, 10800, 86400, 0, u"10:00:35"_s, 0, 35},
                             TimeUpCase{"RestrictingRule", 7200, 10800, 86400, 0, u"00:00:00"_s, 10 * 3600 + 27, 27}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace tracking_time_up_test
