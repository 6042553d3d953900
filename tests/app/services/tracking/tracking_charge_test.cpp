/*
 * Checks the arithmetic of charging time in three steps: working out the multipliers that apply,
 * using them to split a stretch of seconds into charged and discounted ones, and turning paid
 * seconds into tokens. Tables of cases drive the first two steps, while single tests cover illegal
 * time, the multiplier history and refused prices. Each test hands records straight to
 * TrackingCharge and reads what it returns, so no store or running service is needed.
 */
#include "app/services/tracking/tracking_charge.h"
#include "tests/app/services/tracking/tracking_records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace tracking_charge_test {

using namespace tracking_records;

// A session of the child today whose newest multiplier is `multiplier` (none: no history).
Session runningSession(const QString& id, std::optional<double> multiplier, bool finished = false) {
    Session session = openSession(id, stampOf(berlinTime(2024, 3, 13, 9)));
    session.finished = finished;
    // None leaves the history empty, while 0 records an entry that makes the session free; the
    // sharing cases need both.
    if (multiplier)
        session = session.addNewHistoricalMultiplier(berlinTime(2024, 3, 13, 9, 1), 60, u"n"_s, *multiplier);
    return session;
}

// One row of inputs and expected multipliers. `succeeds` is false when nothing alters the rate,
// and even then a body with both multipliers at 1 is expected.
struct MultiplierCase {
    const char* name;
    double modeMultiplier;
    double avatarMultiplier;
    bool allowConcurrency;
    std::vector<std::optional<double>> running;  // newest multiplier of each unfinished session
    bool succeeds;
    double profileMplr;
    double concurrencyMplr;
};

class TrackingMultiplierTest : public ::testing::TestWithParam<MultiplierCase> {};

TEST_P(TrackingMultiplierTest, CombinesTheModeTheChildAndTheShareOfRunningSessions) {
    const auto& c = GetParam();
    Profile mode = schoolMode();
    mode.multiplier = c.modeMultiplier;
    mode.allowConcurrency = c.allowConcurrency;
    Avatar avatar = kidAvatar();
    avatar.multiplier = c.avatarMultiplier;
    std::vector<Session> sessions;
    for (size_t i = 0; i < c.running.size(); ++i) sessions.push_back(runningSession(QString::number(i), c.running[i]));
    // With {1, 2, 0.5} running the share must be 1/3; counting this session as well would give
    // 1/4.
    sessions.push_back(runningSession(u"done"_s, 1, true));  // finished: never counted

    const auto result = TrackingCharge::calculateMultiplier(mode, avatar, sessions);
    EXPECT_EQ(result.isSucceed, c.succeeds);
    ASSERT_TRUE(result.body);
    EXPECT_DOUBLE_EQ(result.body->profileMplr, c.profileMplr);
    EXPECT_DOUBLE_EQ(result.body->concurrencyMplr, c.concurrencyMplr);
    EXPECT_DOUBLE_EQ(result.body->illegalTimeMplr, 1);
}

// NaN compares false with everything, so a plain check for negative values would let it through
// and spoil the product.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// In BothMultiply 0.5 * 3 gives 1.5; in NegativeCountsAsOne -2 is taken as 1, so 1 * 2 gives 2. In
// FreeOrUnstartedDoNotShare only the first of three sessions counts, which leaves the share at 1.
// The last argument turns each name into part of the test's name, so names must be unique and hold
// only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, TrackingMultiplierTest,
    ::testing::Values(MultiplierCase{"NoEffect", 1, 1, true, {1}, false, 1, 1},
                      MultiplierCase{"HalfTimeMode", 0.5, 1, false, {1, 1}, true, 0.5, 1},
                      MultiplierCase{"BothMultiply", 0.5, 3, false, {}, true, 1.5, 1},
                      MultiplierCase{"NegativeCountsAsOne", -2, 2, false, {}, true, 2, 1},
                      MultiplierCase{"NotANumberCountsAsOne", kNaN, 1, false, {}, false, 1, 1},
                      MultiplierCase{"ZeroStaysZero", 0, 1, false, {}, true, 0, 1},
                      MultiplierCase{"ThreeRunningShareTime", 1, 1, true, {1, 2, 0.5}, true, 1, 1.0 / 3},
                      MultiplierCase{"FreeOrUnstartedDoNotShare", 1, 1, true, {1, 0, std::nullopt}, false, 1, 1},
                      MultiplierCase{"NoConcurrencyNoShare", 1, 1, false, {1, 1, 1}, false, 1, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// Unlike the ordinary calculation, a session without history and a free one both count here, so
// two sessions give a share of 1/2. The illegal rates multiply to 2 * 1.5 = 3, and the profile
// multiplier stays at 1.
TEST(TrackingIllegalMultiplierTest, CountsEveryUnfinishedSessionAndUsesTheIllegalMultipliers) {
    Profile mode = schoolMode();
    mode.illegalMultiplier = 2;
    mode.allowConcurrency = true;
    Avatar avatar = kidAvatar();
    avatar.illegalMultiplier = 1.5;
    const std::vector<Session> sessions{runningSession(u"a"_s, std::nullopt), runningSession(u"b"_s, 0)};
    const auto result = TrackingCharge::calculateIllegalMultiplier(mode, avatar, sessions);
    ASSERT_TRUE(result.isSucceed);
    EXPECT_DOUBLE_EQ(result.body->profileMplr, 1);
    EXPECT_DOUBLE_EQ(result.body->concurrencyMplr, 0.5);
    EXPECT_DOUBLE_EQ(result.body->illegalTimeMplr, 3);
}

// The first three numbers of `info` are the profile, concurrency and illegal multipliers, in that
// order.
struct ChargeCase {
    const char* name;
    session_info::SessionInfo info;
    bool illegal;
    bool appInFront;
    bool freeUseInFrontAllowed;
    double charged;
    double discounted;
    double lastMultiplier;
};

class TrackingChargeTest : public ::testing::TestWithParam<ChargeCase> {};

TEST_P(TrackingChargeTest, ChargesTwentySecondsAndKeepsWhatWasLeftUncharged) {
    const auto& c = GetParam();
    Session session = openSession(u"s"_s, stampOf(berlinTime(2024, 3, 13, 9)));
    session.illegally = c.illegal;
    // Starting from 5 rather than 0 shows that the discount is added to the earlier total and does
    // not replace it.
    session.discountedSeconds = 5;
    const TrackingCharge::Context context{berlinTime(2024, 3, 13, 9, 0, 20), c.appInFront, c.freeUseInFrontAllowed};

    const auto charged = TrackingCharge::recalculateSpentTime(c.info, session, 20, std::nullopt, context);
    EXPECT_NEAR(charged.seconds, c.charged, 1e-9);
    EXPECT_NEAR(charged.session.discountedSeconds, 5 + c.discounted, 1e-9);
    EXPECT_DOUBLE_EQ(charged.session.getLastMultiplier(), c.lastMultiplier);
}

// SharedByThree charges 20 * 1/3 and discounts the other 40/3 seconds. Above a rate of 1 the
// discount stops at 0 and does not go negative: double time charges 40. Illegal time uses the
// illegal multiplier with the share, so 0.5 * 3 = 1.5 charges 30.
INSTANTIATE_TEST_SUITE_P(
    Cases, TrackingChargeTest,
    ::testing::Values(ChargeCase{"AppInFrontIsFree", {0.5, 1, 1, {}}, false, true, true, 0, 20, 0},
                      ChargeCase{
                          "AppInFrontCountsWhenTheFamilySaysSo", {0.5, 1, 1, {}}, false, true, false, 10, 10, 0.5},
                      ChargeCase{"SharedByThree", {1, 1.0 / 3, 1, {}}, false, false, true, 20.0 / 3, 40.0 / 3, 1.0 / 3},
                      ChargeCase{"DoubleTimeDiscountsNothing", {2, 1, 1, {}}, false, false, true, 40, 0, 2},
                      ChargeCase{"IllegalTimeAtItsOwnRate", {1, 1, 0, {}}, true, false, true, 0, 20, 0},
                      ChargeCase{"IllegalSharedByTwo", {1, 0.5, 3, {}}, true, false, true, 30, 0, 1.5}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TrackingChargeNotesTest, RecordsTheMultiplierInForceAndItsNoteOnce) {
    Session session = openSession(u"s"_s, stampOf(berlinTime(2024, 3, 13, 9)));
    const TrackingCharge::Context context{berlinTime(2024, 3, 13, 9, 0, 20), false, true};
    const session_info::SessionInfo half{0.5, 1, 1, {}};
    auto first = TrackingCharge::recalculateSpentTime(half, session, 20, u"Homework"_s, context);
    // The second charge must take the session returned by the first, as that copy holds the
    // history entry; the same multiplier and note then add no other.
    auto second = TrackingCharge::recalculateSpentTime(half, first.session, 20, u"Homework"_s, context);
    ASSERT_EQ(second.session.historicalMultipliers.size(), 1u);
    EXPECT_EQ(second.session.historicalMultipliers[0].note, TrackingCharge::note(u"regular"_s, u"Homework"_s));
    // The entry starts at 09:00:00, where the 20 charged seconds began, not at 09:00:20 when they
    // were charged.
    EXPECT_EQ(second.session.historicalMultipliers[0].startTime, 9 * 3600);
    EXPECT_DOUBLE_EQ(second.session.info.profileMplr, 0.5);
}

TEST(TrackingTokensTest, ConvertsAllPaidSecondsAtTheChildsPrice) {
    Session session = openSession(u"s"_s, stampOf(berlinTime(2024, 3, 13, 9)));
    session.secondsOnPoints = 750;
    Avatar avatar = kidAvatar();
    const auto tokens = TrackingCharge::timeToTokens(avatar, session);
    ASSERT_TRUE(tokens.isSucceed);
    // 750 paid seconds at 300 seconds a token make 2.5 tokens, so fractions are kept.
    EXPECT_DOUBLE_EQ(*tokens.body, 2.5);

    // A price of zero or less cannot be divided by sensibly, so it yields a failed result with a
    // message instead of a token count.
    for (double rate : {0.0, -1.0}) {
        avatar.tokenTimeRate = rate;
        const auto refused = TrackingCharge::timeToTokens(avatar, session);
        EXPECT_FALSE(refused.isSucceed);
        EXPECT_EQ(refused.message, u"spent time can not be recalculate"_s);
    }
}

}  // namespace tracking_charge_test
