/*
 * Checks how sessions are parsed, written, copied and judged: their status, multiplier history,
 * charged tokens and durations. sessionDocument() gives a complete valid document, and the reading
 * tests change parts of a fresh copy to see the effect. Tests of computed values fill a Session by
 * hand and work with fixed times, mostly offsets from kNow, so their results do not depend on the
 * clock.
 */
#include "app/model/session.h"

#include "app/utils/app_time_zone.h"
#include "app/utils/loc_key.h"
#include "tests/app/model/records2_test_support.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <limits>

using namespace Qt::StringLiterals;
using platform::Timestamp;
using platform::Value;
using platform::ValueList;
using platform::ValueMap;

namespace {

Timestamp at(qint64 ms) { return Timestamp::fromMillisecondsSinceEpoch(ms); }

constexpr qint64 kNow = 1'714'550'400'000;  // 2024-05-01T08:00:00Z

// The keys stand in the order forRequest() writes them, and a test compares both lists, so a field
// added to the writer has to be added here at the same place. The 1.25 in discountedSeconds must
// be rounded on reading, to 1.3.
ValueMap sessionDocument() {
    return ValueMap{
        {u"id"_s, u"s1"_s},
        {u"avatarId"_s, u"a1"_s},
        {u"createdAt"_s, at(kNow - 600'000)},
        {u"deviceId"_s, u"d1"_s},
        {u"discountedSeconds"_s, 1.25},
        {u"finished"_s, false},
        {u"illegally"_s, false},
        {u"illegallyReason"_s, u""_s},
        {u"info"_s, ValueMap{{u"profileMplr"_s, 1.0}, {u"concurrencyMplr"_s, 1.0}, {u"illegalTimeMplr"_s, 1.0},
                             {u"note"_s, Value()}}},
        {u"profileId"_s, u"p1"_s},
        {u"secondsOffline"_s, 0.0},
        {u"secondsOnPoints"_s, 0.0},
        {u"secondsOnline"_s, 600.0},
        {u"timeInTokens"_s, 0.0},
        {u"updatedAt"_s, at(kNow)},
        {u"userId"_s, u"u1"_s},
        {u"paid"_s, false},
        {u"historicalMultipliers"_s, ValueList{}},
    };
}

ValueMap entry(const Value& multiplier, const QString& note, qint64 createdMs, qint64 startTime = 0) {
    return ValueMap{{u"startTime"_s, startTime},
                    {u"multiplier"_s, multiplier},
                    {u"note"_s, note},
                    {u"createdAt"_s, at(createdMs)}};
}

class SessionTest : public records2_test::LoggingTest {};

TEST_F(SessionTest, ReadsAndWritesTheWholeDocument) {
    const Session session = Session::fromDocumentSnapshot(u"s1"_s, sessionDocument(), log());
    ASSERT_FALSE(session.isPlaceholder());
    EXPECT_EQ(session.id, u"s1"_s);
    EXPECT_EQ(session.avatarId, u"a1"_s);
    EXPECT_EQ(session.secondsOnline, 600.0);
    EXPECT_EQ(session.discountedSeconds, 1.3);
    EXPECT_EQ(session.paid, std::optional<bool>(false));
    const auto written = session.forRequest();
    ASSERT_TRUE(written.hasValue());
    EXPECT_EQ(written->keys(), sessionDocument().keys());
    EXPECT_EQ((*written)[u"discountedSeconds"].asDouble(), 1.3);
    // 600.0 is a whole number but must be written as a double, since the value type keeps integers
    // and doubles apart.
    EXPECT_TRUE((*written)[u"secondsOnline"].isDouble());
    EXPECT_TRUE((*written)[u"info"][u"note"].isNull());
}

struct CounterCase {
    Value stored;
    double expected;
};

// LoggingTest already derives from Test, so the parameter comes through WithParamInterface;
// TestWithParam would bring in a second Test base.
class SessionCounterTest : public records2_test::LoggingTest, public ::testing::WithParamInterface<CounterCase> {};

TEST_P(SessionCounterTest, RoundsCountersToOneDecimalOnRead) {
    ValueMap document = sessionDocument();
    document.insert(u"secondsOnline"_s, GetParam().stored);
    const Session session = Session::fromDocumentSnapshot(u"s1"_s, document, log());
    EXPECT_DOUBLE_EQ(session.secondsOnline, GetParam().expected);
    EXPECT_DOUBLE_EQ(*session.forRequest()->value(u"secondsOnline").asDouble(), GetParam().expected);
}

// Halves move away from zero: 12.35 gives 12.4 and -12.35 gives -12.4. Text holding a number is
// parsed, so 7.25 as text gives 7.3, while null, other text and a boolean count as 0 and leave the
// session readable.
INSTANTIATE_TEST_SUITE_P(Counters, SessionCounterTest,
                         ::testing::Values(CounterCase{12.34, 12.3}, CounterCase{12.35, 12.4},
                                           CounterCase{-12.35, -12.4}, CounterCase{u"7.25"_s, 7.3},
                                           CounterCase{42, 42.0}, CounterCase{Value(), 0.0},
                                           CounterCase{u"ten"_s, 0.0}, CounterCase{true, 0.0}));

struct BrokenSessionCase {
    const char* name;
    std::function<void(ValueMap&)> damage;
};

class BrokenSessionTest : public records2_test::LoggingTest, public ::testing::WithParamInterface<BrokenSessionCase> {};

TEST_P(BrokenSessionTest, ReadsAsTheErrorSessionThatIsNeverWritten) {
    ValueMap document = sessionDocument();
    GetParam().damage(document);
    const Session session = Session::fromDocumentSnapshot(u"s9"_s, document, log());
    ASSERT_TRUE(session.isPlaceholder());
    EXPECT_EQ(session.id, u"s9"_s);
    EXPECT_TRUE(session.avatarId.isEmpty());
    // The cause of the failure is kept in illegallyReason and the log stays empty, so whoever
    // wants it reported has to read this field.
    EXPECT_TRUE(session.illegallyReason.startsWith(u"Error: "_s)) << session.illegallyReason.toStdString();
    EXPECT_EQ(session.createdAt, Timestamp{});
    EXPECT_EQ(session.info, session_info::SessionInfo{});
    EXPECT_FALSE(session.paid.has_value());
    EXPECT_EQ(session.getSessionStatusAt(at(kNow)), SessionStatusEnum::LIVE_OFFLINE);
    EXPECT_TRUE(loggedErrors().isEmpty());

    // Neither the stand-in nor any copy of it may replace the real document.
    EXPECT_FALSE(session.forRequest().hasValue());
    // copyWith() carries the placeholder state over, so plausible new values do not make the copy
    // writable.
    const Session edited = session.copyWith({.secondsOnline = 10.0, .updatedAt = at(kNow)});
    EXPECT_FALSE(edited.forRequest().hasValue());
}

// A history element that is no map spoils the whole session, unlike a map that fails to read,
// which is just left out. The names become part of the test names, so they must be unique and keep
// to letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Documents, BrokenSessionTest,
    ::testing::Values(BrokenSessionCase{"NoInfo", [](ValueMap& d) { d.remove(u"info"); }},
                      BrokenSessionCase{"NullAvatar", [](ValueMap& d) { d.insert(u"avatarId"_s, Value()); }},
                      BrokenSessionCase{"NumericDevice", [](ValueMap& d) { d.insert(u"deviceId"_s, 7); }},
                      BrokenSessionCase{"TextCreatedAt", [](ValueMap& d) { d.insert(u"createdAt"_s, u"today"_s); }},
                      BrokenSessionCase{"NoFinished", [](ValueMap& d) { d.remove(u"finished"); }},
                      BrokenSessionCase{"TextIllegally", [](ValueMap& d) { d.insert(u"illegally"_s, u"no"_s); }},
                      BrokenSessionCase{"TextPaid", [](ValueMap& d) { d.insert(u"paid"_s, u"yes"_s); }},
                      BrokenSessionCase{"NoUser", [](ValueMap& d) { d.remove(u"userId"); }},
                      BrokenSessionCase{"HistoryElementNotAMap",
                                        [](ValueMap& d) { d.insert(u"historicalMultipliers"_s, ValueList{1}); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SessionTest, LeavesOutHistoryEntriesThatFailToRead) {
    ValueMap document = sessionDocument();
    // The second entry lacks its other keys and the fourth has a multiplier that is no number, so
    // both are dropped and logged. The text 2 is parsed, which leaves 0.5 and 2.0 in their stored
    // order.
    document.insert(u"historicalMultipliers"_s,
                    ValueList{entry(0.5, u"half"_s, kNow - 1000), ValueMap{{u"multiplier"_s, 1}},
                              entry(u"2"_s, u"double"_s, kNow), entry(u"x"_s, u"bad"_s, kNow)});
    const Session session = Session::fromDocumentSnapshot(u"s1"_s, document, log());
    ASSERT_FALSE(session.isPlaceholder());
    ASSERT_EQ(session.historicalMultipliers.size(), 2u);
    EXPECT_EQ(session.historicalMultipliers[1].multiplier, 2.0);
    EXPECT_EQ(loggedErrors().size(), 2);
    EXPECT_EQ(session.getLastMultiplier(), 2.0);
}

struct StatusCase {
    bool finished;
    bool illegally;
    qint64 updatedAgoMs;
    SessionStatusEnum expected;
};

class SessionStatusTest : public ::testing::TestWithParam<StatusCase> {};

TEST_P(SessionStatusTest, FollowsTheAgeOfTheLastCharge) {
    Session session;
    session.finished = GetParam().finished;
    session.illegally = GetParam().illegally;
    session.updatedAt = at(kNow - GetParam().updatedAgoMs);
    EXPECT_EQ(session.getSessionStatusAt(at(kNow)), GetParam().expected);
}

// A session counts as live for less than 60 s after its last update: 59.9 s is live, exactly 60 s
// is offline. An update 30 s in the future is live too. Age goes before illegally, so an illegal
// session last updated an hour ago is offline.
INSTANTIATE_TEST_SUITE_P(
    Ages, SessionStatusTest,
    ::testing::Values(StatusCase{false, false, 59'900, SessionStatusEnum::LIVE},
                      StatusCase{false, false, 60'000, SessionStatusEnum::LIVE_OFFLINE},
                      StatusCase{false, false, -30'000, SessionStatusEnum::LIVE},
                      StatusCase{false, true, 1'000, SessionStatusEnum::LIVE_ILLEGAL},
                      StatusCase{false, true, 3'600'000, SessionStatusEnum::LIVE_OFFLINE},
                      StatusCase{true, false, 0, SessionStatusEnum::FINISHED_NORMAL},
                      StatusCase{true, true, 0, SessionStatusEnum::FINISHED_ILLEGAL}));

TEST(SessionEquality, IgnoresOnlyTheReason) {
    Session a;
    a.id = u"s"_s;
    Session b = a.copyWith({.illegallyReason = u"other"_s});
    EXPECT_EQ(a, b);
    EXPECT_NE(a, b.copyWith({.secondsOffline = 0.1}));
    EXPECT_NE(a, b.copyWith({.paid = false}));
}

TEST(SessionHistory, AddsAnEntryOnlyWhenTheMultiplierOrNoteChanges) {
    // startTime is a time of day in the app's zone, so the zone is fixed before a time is built
    // from it.
    AppTimeZone::set(QTimeZone::utc());
    const QDateTime now = AppTimeZone::at(QDate(2024, 5, 1), QTime(10, 0, 30));
    Session session;
    const Session first = session.addNewHistoricalMultiplier(now, 90, u"rule"_s, 0.5);
    ASSERT_EQ(first.historicalMultipliers.size(), 1u);
    // 90 s before 10:00:30 is 09:59:00, which is 9 times 3600 plus 59 times 60 = 35'940 seconds
    // into the day. createdAt stays at now, without the 90 s taken off.
    EXPECT_EQ(first.historicalMultipliers[0].startTime, 35'940);  // 09:59
    EXPECT_EQ(first.historicalMultipliers[0].createdAt, at(now.toMSecsSinceEpoch()));
    // The same note and multiplier give back an equal session even 20 s later, so repeated calls
    // do not lengthen the history.
    EXPECT_EQ(first.addNewHistoricalMultiplier(now.addSecs(20), 20, u"rule"_s, 0.5), first);
    EXPECT_EQ(first.addNewHistoricalMultiplier(now.addSecs(20), 20, u"other"_s, 0.5).historicalMultipliers.size(), 2u);
    EXPECT_EQ(first.addNewHistoricalMultiplier(now.addSecs(20), 20, u"rule"_s, 1).historicalMultipliers.size(), 2u);
}

TEST(SessionHistory, NewestEntryIsTheLatestCreated) {
    Session session;
    // The newest entry stands first here, so picking the last element would give 0.5; createdAt
    // decides, not position.
    session.historicalMultipliers = {HistoricalMultiplier{0, 0.0, u"late"_s, at(kNow)},
                                     HistoricalMultiplier{0, 0.5, u"early"_s, at(kNow - 5000)}};
    EXPECT_EQ(session.getLastMultiplier(), 0.0);
    EXPECT_EQ(session.getLastHistoricalMultiplier()->note, u"late"_s);
    // An empty history counts as the normal multiplier 1, not as the free 0.
    EXPECT_EQ(Session{}.getLastMultiplier(), 1.0);
    EXPECT_FALSE(Session{}.getLastHistoricalMultiplier().has_value());
}

struct MultiplierTextCase {
    std::vector<double> history;
    session_info::SessionInfo info;
    QString text;
    bool fromHistory;
};

class MultiplierTextTest : public ::testing::TestWithParam<MultiplierTextCase> {};

TEST_P(MultiplierTextTest, DescribesTheMultipliersThatApplied) {
    Session session;
    session.info = GetParam().info;
    for (double value : GetParam().history) session.historicalMultipliers.push_back({0, value, u"n"_s, at(kNow)});
    const auto text = session.getHistoricalMultiplier();
    EXPECT_EQ(text.first, GetParam().text);
    EXPECT_EQ(text.second, GetParam().fromHistory);
}

// Differing history entries show as a range from lowest to highest, equal ones as a single number.
// Without history the info's factors are multiplied: 2 times 0.5 times 1 is 1, which shows as a
// dash. A history of 1s also gives the dash, hiding the 3 in info, and the flag is false although
// entries exist.
INSTANTIATE_TEST_SUITE_P(
    Cases, MultiplierTextTest,
    ::testing::Values(MultiplierTextCase{{1, 0.5}, {}, u"0.50 - 1.00"_s, true},
                      MultiplierTextCase{{}, {2, 0.5, 1, std::nullopt}, u"—"_s, false},
                      MultiplierTextCase{{}, {1.5, 1, 1, std::nullopt}, u"1.50"_s, false},
                      MultiplierTextCase{{0.75, 0.75}, {}, u"0.75"_s, true},
                      MultiplierTextCase{{1, 1}, {3, 1, 1, std::nullopt}, u"—"_s, false}));

struct LabelCase {
    double multiplier;
    QString key;
    QString filledWith;
};

class MultiplierLabelTest : public ::testing::TestWithParam<LabelCase> {};

TEST_P(MultiplierLabelTest, UsesTheLabelOfItsRange) {
    records2_test::ScopedTexts texts({{u"multiplier_field::mult_0"_s, u"free"_s},
                                      {u"multiplier_field::mult_1"_s, u"normal"_s},
                                      {u"multiplier_field::mult_x_time"_s, u"{}x time"_s},
                                      {u"multiplier_field::mult_x_off"_s, u"{}% off"_s}});
    const HistoricalMultiplier entry{0, GetParam().multiplier, u""_s, {}};
    QString expected = LocKey(u"multiplier_field"_s, GetParam().key).text();
    expected.replace(u"{}"_s, GetParam().filledWith);
    EXPECT_EQ(entry.getTextMultiplier(), expected);
}

// Below 1 the label shows the percentage taken off: 1 - 0.75 gives 25. For -1e17 that is 1e19,
// beyond a signed 64-bit integer, and it must still print in full. NaN also ends up under this
// label.
INSTANTIATE_TEST_SUITE_P(Ranges, MultiplierLabelTest,
                         ::testing::Values(LabelCase{0, u"mult_0"_s, {}}, LabelCase{1, u"mult_1"_s, {}},
                                           LabelCase{2.0, u"mult_x_time"_s, u"2"_s},
                                           LabelCase{1.5, u"mult_x_time"_s, u"1.5"_s},
                                           LabelCase{0.75, u"mult_x_off"_s, u"25"_s},
                                           LabelCase{0.5, u"mult_x_off"_s, u"50"_s},
                                           LabelCase{-1e17, u"mult_x_off"_s, u"10000000000000000000"_s},
                                           LabelCase{std::numeric_limits<double>::quiet_NaN(), u"mult_x_off"_s,
                                                     u"NaN"_s}));

TEST(SessionFreeTime, IsFreeOnlyWhenNothingWasChargedUnderAZeroMultiplier) {
    Session session;
    session.secondsOnline = 0.4;
    session.secondsOnPoints = 0.4;
    EXPECT_FALSE(session.isFreeSession());  // no history: the last multiplier counts as 1
    session.historicalMultipliers = {HistoricalMultiplier{0, 0.0, u"free"_s, at(kNow)}};
    // Under the zero multiplier, 0.4 s online and 0.4 s on points leave the session free, yet 0.7
    // s offline on top is enough to end that.
    EXPECT_TRUE(session.isFreeSession());
    EXPECT_FALSE(session.copyWith({.secondsOffline = 0.7}).isFreeSession());
}

// recalculateSpentTokens() is a template over the avatar type, so these types need just the
// members it reads. get() ignores the date and gives one limit.
struct FakeDay {
    qint64 limitSeconds;
};
struct FakeAllowances {
    qint64 limit;
    FakeDay get(const QDateTime&) const { return {limit}; }
};
struct FakeAvatar {
    FakeAllowances allowances;
    double tokenTimeRate;
};

Session manual(double offline) {
    Session session;
    session.createdAt = at(kNow);
    session.secondsOffline = offline;
    return session;
}

TEST(SessionTokens, ChargesOnlyTimeBeyondTheFreeAllowance) {
    const FakeAvatar child{{3600}, 5};
    const std::vector<Session> sameDay{manual(1800), manual(1200)};
    // The day already holds 1800 + 1200 = 3000 s; with these 1200 s it reaches 4200, which is 600
    // above the 3600 s allowance. At 5 minutes a token, 600 / 300 = 2 tokens.
    const Session charged = manual(1200).recalculateSpentTokens(&child, sameDay);
    EXPECT_EQ(charged.secondsOnPoints, 600);
    EXPECT_EQ(charged.timeInTokens, 2);
    EXPECT_EQ(charged.paid, std::optional<bool>(false));

    // 3000 + 600 s is exactly the allowance, so nothing is charged and the session comes back as
    // it was; even its earlier 12 s on points are not reset.
    const Session within = manual(600).copyWith({.secondsOnPoints = 12.0});
    EXPECT_EQ(within.recalculateSpentTokens(&child, sameDay), within);
    EXPECT_EQ(manual(1200).recalculateSpentTokens<FakeAvatar>(nullptr, sameDay), manual(1200));

    // Dividing by a rate of 0 has no usable result, so the time has to cost no tokens.
    const FakeAvatar noPrice{{3600}, 0};
    EXPECT_EQ(manual(1200).recalculateSpentTokens(&noPrice, sameDay).timeInTokens, 0);
}

// Tokens are worked out in thousandths and seconds in tenths, as they are stored.
TEST(SessionTokens, ChargesInFixedPoint) {
    const FakeAvatar child{{3600}, 3};
    // 3599.9 + 0.1 s uses up the allowance exactly, leaving all 100 s of the new session to be
    // charged. 100 / 180 is 0.5555 and so on, kept to thousandths as 0.556.
    const std::vector<Session> sameDay{manual(3599.9), manual(0.1)};
    const Session charged = manual(100).recalculateSpentTokens(&child, sameDay);
    EXPECT_EQ(charged.secondsOnPoints, 100);
    EXPECT_EQ(charged.timeInTokens, 0.556);  // 100 s at 3 minutes a token
    const FakeAvatar negative{{3600}, -5};
    // 400 s lie beyond the allowance, yet a negative rate must not yield negative tokens.
    EXPECT_EQ(manual(4000).recalculateSpentTokens(&negative, {}).timeInTokens, 0);
}

TEST(SessionTimes, MeasuresDurationsAtMillisecondPrecision) {
    Session session;
    session.createdAt = at(kNow - 90'500);
    session.updatedAt = at(kNow);
    EXPECT_DOUBLE_EQ(session.getRealDurationSeconds(), 90.5);
    // Rounded to whole seconds with halves away from zero: 2.5 gives 3 and -2.5 gives -3, whereas
    // the duration above keeps its fraction.
    EXPECT_EQ(session.getSecondsSinceLastUpdate(at(kNow + 2'500)), 3.0);
    EXPECT_EQ(session.getSecondsSinceLastUpdate(at(kNow - 2'500)), -3.0);
    session.secondsOnline = 100;
    session.secondsOffline = 20;
    session.secondsOnPoints = 30;
    EXPECT_EQ(session.getCountedFreeTime(), 90);
}

TEST(SessionLookups, FindTheSessionsChildDeviceAndMode) {
    Session session;
    session.avatarId = u"a1"_s;
    session.deviceId = u"d2"_s;
    // The lookups take their result type from the hash, so plain integers serve here. d2 is not a
    // key, which gives no value.
    const QHash<QString, int> avatars{{u"a1"_s, 1}};
    EXPECT_EQ(session.getAvatar(avatars), std::optional<int>(1));
    EXPECT_EQ(session.getDevice(avatars), std::nullopt);
}

TEST_F(SessionTest, SurvivesARoundTripThroughTheStore) {
    const Session original = Session::fromDocumentSnapshot(u"s1"_s, sessionDocument(), log())
                                 .copyWith({.historicalMultipliers = std::vector<HistoricalMultiplier>{
                                                {35'940, 0.5, u"rule"_s, at(kNow)}}});
    const ValueMap stored = storeRoundTrip(u"accounts/acc/sessions/s1"_s, *original.forRequest());
    EXPECT_EQ(Session::fromDocumentSnapshot(u"s1"_s, stored, log()), original);
    // The kind is checked on the stored map, since a parsed session cannot tell whether 35'940 was
    // kept as an integer or a double.
    EXPECT_TRUE(stored.value(u"historicalMultipliers").asList()->front()[u"startTime"].isInteger());
}

}  // namespace
