/*
 * Checks how a child's day is gathered into one stored summary. The tests put sessions, activities
 * and movements into the fixture's store, settle the movements, run server::writeDailySummaries
 * for a family, a date and a time zone, and read the resulting document back. Movements have to be
 * settled before the summary is written, and the clock at that moment decides the day they belong
 * to. Other tests cover rewriting after a change, days with very many sessions, step conversions,
 * the choice of time zone and the pass over two days.
 */
#include "app/model/activity.h"
#include "app/model/daily_summary.h"
#include "app/model/record_log.h"
#include "server/reactions/daily_summaries.h"
#include "server/reactions/transaction_settlement.h"
#include "tests/server/reactions/reactions_test_support.h"
#include "tests/support/test_support.h"

using namespace Qt::StringLiterals;
using platform::Value;
using platform::ValueList;
using platform::ValueMap;
using testing_support::run;

namespace {

// Reading an activity requires a log. This one drops the messages, so a test has to notice a bad
// document through isPlaceholder instead.
class NoLog final : public RecordLog {
public:
    void error(const QString&, const ExtraInfo& = std::nullopt) override {}
};

class DailySummariesTest : public reactions_test::ReactionsFixture {
protected:
    // Builds an activity document for the avatar av1. Its reward of 1 gem and 2 tokens is only a
    // promise: the day's earnings come from settled movements, so the expected sums below leave it
    // out.
    ValueMap activity(const QDateTime& createdAt, const QString& status,
                      std::optional<QDateTime> completedAt = std::nullopt) {
        ValueMap data{{u"avatarMap"_s, ValueMap{{u"av1"_s, u"Ann"_s}}},
                      {u"belongSmartIds"_s, ValueList{Value(u"avat_av1"_s)}},
                      {u"createdAt"_s, platform::Timestamp::fromDateTime(createdAt)},
                      {u"instance"_s, ValueMap{{u"autoApproval"_s, false},
                                                {u"checklist"_s, ValueMap{}},
                                                {u"multiply"_s, 1},
                                                {u"name"_s, u"Dishes"_s},
                                                {u"quantity"_s, 1}}},
                      {u"reward"_s, ActivityReward(0, 1, 0, 2).forRequest()},
                      {u"status"_s, status}};
        // The field is left out, not stored as null, when the activity has not been completed.
        if (completedAt) data.insert(u"completedAt"_s, platform::Timestamp::fromDateTime(*completedAt));
        return data;
    }

    const QTimeZone helsinki{"Europe/Helsinki"};
    // Must be the date in Helsinki at the fixture's starting clock: movements settled without
    // setting the clock are expected in this day's sums, and the pass over the families is
    // expected to write it.
    const QDate today{2026, 3, 10};
    // Helsinki is two hours ahead of UTC in March: its day began at 22:00 UTC.
    QDateTime local(int day, int hour, int minute = 0) {
        return QDateTime(QDate(2026, 3, day), QTime(hour, minute), helsinki);
    }
};

// Both sessions fall on 9 March in UTC, at 22:30 and 21:30, so a day cut in UTC would count
// neither on the 10th. Cut in Helsinki time, exactly one of them counts.
TEST_F(DailySummariesTest, TheDayIsSummedInTheFamilysTimeZone) {
    startReactions();
    put(u"accounts/fam/sessions/early"_s, session(local(10, 0, 30), true, 0, std::nullopt));  // 22:30 UTC the day before
    put(u"accounts/fam/sessions/yesterday"_s, session(local(9, 23, 30), true, 0, std::nullopt));
    put(u"accounts/fam/activities/a1"_s, activity(local(10, 8), u"Due"_s));
    put(u"accounts/fam/activities/a2"_s, activity(local(10, 9), u"Approval Required"_s, local(10, 11)));
    // Still due, but created yesterday, so it adds neither to the created nor to the opening
    // count.
    put(u"accounts/fam/activities/old"_s, activity(local(9, 9), u"Due"_s));
    NoLog log;
    // Makes sure that the documents built above read as real activities, so that a wrong count
    // cannot come from malformed test data.
    for (const QString& id : {u"a1"_s, u"a2"_s})
        ASSERT_FALSE(Activity::fromDocumentSnapshot(id, get(u"accounts/fam/activities/"_s + id), log).isPlaceholder());
    // Settled today: 5 tokens earned, 1 gem spent; the stored balance then is 15 tokens, 3 gems.
    put(u"accounts/fam/transactions/t1"_s, movement(u"tokens-add"_s, 5));
    // The amounts of movement come in the order tokens, gems, money, unlike those of
    // ActivityReward, which start with the bank balance and end with the tokens.
    put(u"accounts/fam/transactions/t2"_s, movement(u"gems-remove"_s, 0, 1));
    for (const QString& id : {u"t1"_s, u"t2"_s})
        ASSERT_TRUE(run(server::settleTransaction(db(), u"accounts/fam/transactions/"_s + id)));

    auto written = run(server::writeDailySummaries(db(), u"fam"_s, today, helsinki));
    ASSERT_TRUE(written) << written.error().message.toStdString();
    EXPECT_EQ(*written, 1);

    const QString id = server::dailySummaryId(u"av1"_s, today);
    EXPECT_EQ(id, u"av1_2026-03-10"_s);
    auto summary = DailySummary::fromDocumentSnapshot(id, get(u"accounts/fam/dailysummary/"_s + id));
    ASSERT_TRUE(summary) << summary.error().message.toStdString();
    // The date is stored as the instant the local day began, 22:00 UTC on 9 March, and not as
    // midnight UTC.
    EXPECT_EQ(summary->date.toDateTime(), local(10, 0).toUTC());
    EXPECT_EQ(summary->countOfSessions, 1);
    EXPECT_EQ(summary->secondsOnPoints, 300);
    EXPECT_EQ(summary->spentSeconds, 3300);  // the free part of 3600 counted seconds
    // The balance before the day's movements: 15 tokens less the 5 earned, and 3 gems plus the 1
    // spent.
    EXPECT_EQ(summary->start, ActivityReward(0, 4, 2, 10));
    EXPECT_EQ(summary->earned, ActivityReward(0, 0, 0, 5));
    // Spending is kept as a positive amount.
    EXPECT_EQ(summary->spent, ActivityReward(0, 1, 0, 0));
    EXPECT_EQ(summary->activities.created, 2);
    EXPECT_EQ(summary->activities.opening, 1);
    EXPECT_EQ(summary->activities.forApproval, 1);
    // The same activity a2 counts twice, as waiting for approval and as completed, because it has
    // a completion time.
    EXPECT_EQ(summary->activities.completed, 1);
    EXPECT_EQ(summary->avatarMap, (ValueMap{{u"av1"_s, u"Ann"_s}}));
    EXPECT_EQ(summary->lastSessionDeviceId, u"dev1"_s);
}

TEST_F(DailySummariesTest, AnUnchangedDayIsNotWrittenAgain) {
    startReactions();
    put(u"accounts/fam/sessions/s1"_s, session(local(10, 9), true, 0, std::nullopt));
    auto first = run(server::writeDailySummaries(db(), u"fam"_s, today, helsinki));
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, 1);
    auto second = run(server::writeDailySummaries(db(), u"fam"_s, today, helsinki));
    ASSERT_TRUE(second);
    // The count is of documents written, so 0 shows that the second run left the equal summary
    // alone.
    EXPECT_EQ(*second, 0);

    // One more session makes the summary differ, and the same document is written again with a
    // count of 2.
    put(u"accounts/fam/sessions/s2"_s, session(local(10, 15), true, 0, std::nullopt));
    auto third = run(server::writeDailySummaries(db(), u"fam"_s, today, helsinki));
    ASSERT_TRUE(third);
    EXPECT_EQ(*third, 1);
    EXPECT_EQ(get(u"accounts/fam/dailysummary/av1_2026-03-10"_s).value(u"countOfSessions"), Value(2));
}

// A busy day is read a page at a time: every session counts once, also where several
// share one instant of creation across a page's end.
TEST_F(DailySummariesTest, ADayOfManySessionsCountsEachOnce) {
    startReactions();
    constexpr int kSessions = 601;
    // Three sessions share each second. A page of 100, for example, would end after the first of
    // the three at second 33: going on after that time would lose two sessions, and starting again
    // at it would count one twice.
    for (int i = 0; i < kSessions; ++i)
        put(u"accounts/fam/sessions/s%1"_s.arg(i, 4, 10, QChar(u'0')),
            session(local(10, 9).addSecs(i / 3), true, 0, std::nullopt));
    auto written = run(server::writeDailySummaries(db(), u"fam"_s, today, helsinki));
    ASSERT_TRUE(written) << written.error().message.toStdString();
    auto summary = DailySummary::fromDocumentSnapshot(u"av1_2026-03-10"_s, get(u"accounts/fam/dailysummary/av1_2026-03-10"_s));
    ASSERT_TRUE(summary) << summary.error().message.toStdString();
    EXPECT_EQ(summary->countOfSessions, kSessions);
    EXPECT_EQ(summary->secondsOnPoints, 300 * kSessions);
    EXPECT_EQ(summary->spentSeconds, 3300 * kSessions);
}

// Steps are worked back from the tokens of settled conversions at the family's 200 steps a token:
// 2 and 1.5 tokens give 400 and 300 steps. The 3.5 tokens are expected as 4. Yesterday's 4 tokens
// would add 800 steps if they were counted.
TEST_F(DailySummariesTest, TheDaysStepConversionsAreItsSteps) {
    startReactions();
    put(u"accounts/fam"_s,
        {{u"name"_s, u"Family"_s}, {u"timezone"_s, u"Europe/Helsinki"_s}, {u"stepsPerToken"_s, 200}});
    // Settled yesterday (not counted), then twice today; an exchange is no steps.
    clock.set(local(9, 20));
    put(u"accounts/fam/transactions/yesterday"_s, movement(u"steps"_s, 4));
    ASSERT_TRUE(run(server::settleTransaction(db(), u"accounts/fam/transactions/yesterday"_s)));
    clock.set(local(10, 9));
    put(u"accounts/fam/transactions/s1"_s, movement(u"steps"_s, 2));
    put(u"accounts/fam/transactions/other"_s, movement(u"tokens-add"_s, 7));
    clock.set(local(10, 11));
    put(u"accounts/fam/transactions/s2"_s, movement(u"STEPS"_s, 1.5));
    // The pass settles the three waiting movements with the clock at 11:00. Yesterday's is settled
    // already and is not among them.
    auto settled = run(reactions->settlePendingMovements());
    ASSERT_TRUE(settled);
    EXPECT_EQ(*settled, 3);

    ASSERT_TRUE(run(server::writeDailySummaries(db(), u"fam"_s, today, helsinki)));
    auto summary =
        DailySummary::fromDocumentSnapshot(u"av1_2026-03-10"_s, get(u"accounts/fam/dailysummary/av1_2026-03-10"_s));
    ASSERT_TRUE(summary) << summary.error().message.toStdString();
    // Equality has to disregard updatedAt: the expected value has none, while the next line
    // requires one. That is why the time is checked separately.
    EXPECT_EQ(summary->steps, (StepsReward{.totalSteps = 700, .convertedSteps = 700, .tokens = 4}));
    ASSERT_TRUE(summary->steps.updatedAt);
    EXPECT_EQ(summary->steps.updatedAt->toDateTime(), local(10, 11).toUTC());
    // A conversion moves no balance, so it earns nothing here.
    EXPECT_EQ(summary->earned, ActivityReward(0, 0, 0, 7));

    // A day without conversions has none.
    ASSERT_TRUE(run(server::writeDailySummaries(db(), u"fam"_s, today.addDays(1), helsinki)));
    // A summary is written even for a day on which nothing happened.
    auto empty =
        DailySummary::fromDocumentSnapshot(u"av1_2026-03-11"_s, get(u"accounts/fam/dailysummary/av1_2026-03-11"_s));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->steps, StepsReward{});
    EXPECT_FALSE(empty->steps.updatedAt);
}

// An unknown zone name, a value that is not text and a missing field all give UTC, so a badly set
// up family still has a defined day.
TEST_F(DailySummariesTest, TheFamilysZoneFallsBackToUtc) {
    EXPECT_EQ(server::accountTimeZone({{u"timezone"_s, u"Europe/Helsinki"_s}}), helsinki);
    EXPECT_EQ(server::accountTimeZone({{u"timezone"_s, u"Mars/Olympus"_s}}), QTimeZone::utc());
    EXPECT_EQ(server::accountTimeZone({{u"timezone"_s, 3}}), QTimeZone::utc());
    EXPECT_EQ(server::accountTimeZone({}), QTimeZone::utc());
}

TEST_F(DailySummariesTest, ThePassCoversTodayAndYesterdayOfEveryFamily) {
    startReactions();
    auto written = run(reactions->writeDailySummariesAt(clock.now()));
    ASSERT_TRUE(written);
    // One child times two days.
    EXPECT_EQ(*written, 2);
    EXPECT_TRUE(exists(u"accounts/fam/dailysummary/av1_2026-03-09"_s));
    EXPECT_TRUE(exists(u"accounts/fam/dailysummary/av1_2026-03-10"_s));
}

}  // namespace
