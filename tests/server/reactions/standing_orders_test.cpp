/*
 * Checks how a standing order, a movement with recurring calendars, becomes single pending
 * movements, one for each moment its calendars name. The first group of tests works on the store:
 * it sets the clock, writes an order, runs the orders and reads back the runs, sometimes settling
 * them to see the balance. Two things keep a run from being written twice: a bookmark for the
 * order under standing_order_runs, and a run id made from the order's id and the moment. The
 * second group is a table of cases for the function that lists the moments, without any store.
 */
#include "server/reactions/standing_orders.h"
#include "app/model/calendar/calendar.h"
#include "platform/auth/auth_store.h"
#include "tests/server/reactions/reactions_test_support.h"
#include "tests/support/test_support.h"

using namespace Qt::StringLiterals;
using platform::Timestamp;
using platform::Value;
using platform::ValueList;
using platform::ValueMap;
using testing_support::run;

namespace {

// Has to be the time zone the fixture writes on the account, since occurrences are counted in the
// family's days.
const QTimeZone kOrdersHelsinki{"Europe/Helsinki"};

// A time on the family's wall clock in March 2026 (two hours ahead of UTC).
QDateTime helsinkiAt(int day, int hour, int minute = 0) {
    // The offset is taken from the zone and not fixed, so from summer time on 29 March it is three
    // hours.
    return QDateTime(QDate(2026, 3, day), QTime(hour, minute), kOrdersHelsinki);
}

// Daily without an end. With the default slot an occurrence falls at the family's midnight, unless
// the calendar starts later that day.
Calendar dailyFrom(const QDateTime& start, std::vector<CalendarTimeSlot> slots = {CalendarTimeSlot::instance()}) {
    return Calendar(std::nullopt, std::nullopt, Timestamp::fromDateTime(start), std::nullopt, std::move(slots),
                    RecurrenceType::DAILY, {});
}

// Adds three steps to the fixture: build an order, run the orders at the clock's time, and list
// what they wrote.
class StandingOrdersTest : public reactions_test::ReactionsFixture {
protected:
    // A standing order of "fam" for av1, made at `createdAt`: 2 tokens on `calendars`.
    ValueMap order(const std::vector<Calendar>& calendars, const QDateTime& createdAt) {
        ValueMap data = movement(u"tokens-add"_s, 2);
        data.insert(u"createdAt"_s, Timestamp::fromDateTime(createdAt));
        data.insert(u"description"_s, u"Weekly allowance"_s);
        data.insert(u"createdByAvatarId"_s, u"parent1"_s);
        ValueList stored;
        for (const Calendar& calendar : calendars) stored.push_back(calendar.forRequest());
        // This list is what makes the movement an order; with no `calendars` it would stay empty
        // and the result would be a plain movement.
        data.insert(u"recurringCalendars"_s, stored);
        return data;
    }

    // Returns -1 on an error, which no expected count can equal, so the caller's own check fails
    // too.
    int runOrders() {
        auto written = run(reactions->runStandingOrdersAt(clock.now()));
        EXPECT_TRUE(written) << written.error().message.toStdString();
        return written ? *written : -1;
    }

    // The runs of order `id`, by their creation time on the family's wall clock.
    QStringList runsOf(const QString& id) {
        // Runs carry the id of their order in "meta", so neither the order itself nor other
        // movements match. The query still finds them after the order is deleted.
        auto runs = run(db().collection(u"accounts/fam/transactions"_s)
                            .where(u"meta.recurrentTransactionId"_s, u"==", Value(id))
                            .get());
        EXPECT_TRUE(runs);
        QStringList moments;
        for (const auto& document : runs->docs())
            moments.append(document.data()
                               .value(u"createdAt")
                               .asTimestamp()
                               ->toDateTime()
                               .toTimeZone(kOrdersHelsinki)
                               .toString(u"dd HH:mm"_s));
        // Text of the form "dd HH:mm" sorts by time only within one month; for runs that span two
        // months only their number is meaningful.
        moments.sort();
        return moments;
    }
};

TEST_F(StandingOrdersTest, EachOccurrenceWritesOnePendingMovementThatSettlingApplies) {
    startReactions();
    // The clock starts at 12:00 UTC, which is 14:00 for the family, so this names the same moment
    // in their time.
    clock.set(helsinkiAt(10, 14));
    put(u"accounts/fam/transactions/o1"_s, order({dailyFrom(helsinkiAt(8, 0))}, helsinkiAt(7, 20)));

    // The order was made on the evening of the 7th and its calendar starts on the 8th, so the
    // midnights of the 8th, 9th and 10th are due.
    EXPECT_EQ(runOrders(), 3);
    EXPECT_EQ(runsOf(u"o1"_s), (QStringList{u"08 00:00"_s, u"09 00:00"_s, u"10 00:00"_s}));

    // The family's midnight, named in UTC.
    const QString runPath = u"accounts/fam/transactions/o1_20260309T220000Z"_s;
    // The id follows from the order and the moment alone. Midnight of the 10th in Helsinki is
    // 22:00 UTC on the 9th, hence the earlier date in the name.
    EXPECT_EQ(server::standingOrderRunId(u"o1"_s, helsinkiAt(10, 0)), u"o1_20260309T220000Z"_s);
    const ValueMap runData = get(runPath);
    const ValueMap orderData = get(u"accounts/fam/transactions/o1"_s);
    // What a run takes over from its order unchanged. The fields checked below differ, because
    // they make the run a single movement of its own.
    for (const char16_t* key : {u"accountId", u"action", u"avatarMap", u"avatarId", u"given", u"description",
                                u"createdByAvatarId", u"linkedSessionId"})
        EXPECT_EQ(runData.value(key), orderData.value(key)) << QString::fromUtf16(key).toStdString();
    // The time of the occurrence and not of the pass, which ran at 14:00; a run written late still
    // belongs to its own day.
    EXPECT_EQ(runData.value(u"createdAt"), Value(Timestamp::fromDateTime(helsinkiAt(10, 0))));
    EXPECT_TRUE(runData.value(u"doneAt").isNull());
    // If the run kept the order's calendars, it would count as a standing order itself and would
    // not be settled.
    EXPECT_EQ(runData.value(u"recurringCalendars"), Value(ValueList{}));
    EXPECT_EQ(runData.value(u"meta").asMap()->value(u"recurrentTransactionId"), Value(u"o1"_s));

    // Settling pays the runs and never the order itself.
    auto settled = run(reactions->settlePendingMovements());
    ASSERT_TRUE(settled);
    EXPECT_EQ(*settled, 3);
    EXPECT_DOUBLE_EQ(tokensOf(), 10 + 3 * 2);
    const ValueMap standing = get(u"accounts/fam/transactions/o1"_s);
    EXPECT_TRUE(standing.value(u"doneAt").isNull());
    EXPECT_TRUE(standing.value(u"success").isNull());
    // Its kinds, as its runs get them, for the lists that filter orders by them.
    EXPECT_EQ(standing.value(u"concreteTypes"), Value(ValueList{Value(u"TOKENS"_s)}));
    // Settling has written the kinds on both, though it set "doneAt" on the run alone.
    EXPECT_EQ(get(runPath).value(u"concreteTypes"), standing.value(u"concreteTypes"));
    EXPECT_TRUE(get(runPath).value(u"doneAt").isTimestamp());

    // The next day's occurrence comes with the next day, once.
    clock.set(helsinkiAt(11, 0, 5));
    // Five minutes past midnight the occurrence of the 11th is already due; the second call finds
    // it done.
    EXPECT_EQ(runOrders(), 1);
    EXPECT_EQ(runOrders(), 0);
    startReactions();  // as after a restart: what ran is read from the store
    EXPECT_EQ(runOrders(), 0);
    EXPECT_EQ(runsOf(u"o1"_s).size(), 4);
}

TEST_F(StandingOrdersTest, AnOrderCatchesUpOnAtMostAMonthAndNeverOnDaysBeforeItWasMade) {
    startReactions();
    clock.set(helsinkiAt(10, 14));
    // Left alone for two months: only the last 31 days' occurrences.
    put(u"accounts/fam/transactions/old"_s,
        order({dailyFrom(helsinkiAt(10, 0).addDays(-60))}, helsinkiAt(10, 0).addDays(-60)));
    // Made today on a calendar that began on the 1st: today's occurrence only, though
    // it fell at midnight, before the order was written.
    put(u"accounts/fam/transactions/new"_s, order({dailyFrom(helsinkiAt(1, 0))}, helsinkiAt(10, 13)));

    // The long-idle order gives 31 runs, today's and those of the 30 days before it, and the new
    // order gives one.
    EXPECT_EQ(runOrders(), 31 + 1);
    const QStringList old = runsOf(u"old"_s);
    ASSERT_EQ(old.size(), server::kStandingOrderCatchUpDays);
    // The oldest run still written. Midnight of 8 February in Helsinki gives
    // "old_20260207T220000Z"; the name is spelled out here so that it is also checked apart from
    // standingOrderRunId.
    EXPECT_EQ(get(u"accounts/fam/transactions/old_"_s +
                  helsinkiAt(10, 0).addDays(-30).toUTC().toString(u"yyyyMMdd'T'HHmmss'Z'"_s))
                  .value(u"action"),
              Value(u"tokens-add"_s));
    // One day further back lies outside the catch-up window.
    EXPECT_FALSE(
        exists(u"accounts/fam/transactions/"_s + server::standingOrderRunId(u"old"_s, helsinkiAt(10, 0).addDays(-31))));
    EXPECT_EQ(runsOf(u"new"_s), QStringList{u"10 00:00"_s});
}

TEST_F(StandingOrdersTest, ADeletedOrderStopsAndADeletedRunIsNotWrittenAgain) {
    startReactions();
    clock.set(helsinkiAt(10, 14));
    put(u"accounts/fam/transactions/o1"_s, order({dailyFrom(helsinkiAt(9, 0))}, helsinkiAt(9, 0)));
    put(u"accounts/fam/transactions/o2"_s, order({dailyFrom(helsinkiAt(9, 0))}, helsinkiAt(9, 0)));
    // Two orders with two days each, the 9th and the 10th.
    EXPECT_EQ(runOrders(), 4);

    // A parent removes one run of o1 and the whole of o2.
    ASSERT_TRUE(run(
        db().doc(u"accounts/fam/transactions/"_s + server::standingOrderRunId(u"o1"_s, helsinkiAt(9, 0))).remove()));
    ASSERT_TRUE(run(db().doc(u"accounts/fam/transactions/o2"_s).remove()));
    clock.set(helsinkiAt(12, 9));
    EXPECT_EQ(runOrders(), 2);  // o1's 11th and 12th
    // The removed run of the 9th stays away: the pass goes on from where the order got to and does
    // not fill gaps before that.
    EXPECT_EQ(runsOf(u"o1"_s), (QStringList{u"10 00:00"_s, u"11 00:00"_s, u"12 00:00"_s}));
    // Deleting an order ends its future runs but leaves those already written.
    EXPECT_EQ(runsOf(u"o2"_s), (QStringList{u"09 00:00"_s, u"10 00:00"_s}));
}

TEST_F(StandingOrdersTest, ARunAlreadySettledIsNeverWrittenOverWhenTheBookmarkIsLost) {
    startReactions();
    clock.set(helsinkiAt(10, 14));
    put(u"accounts/fam/transactions/o1"_s, order({dailyFrom(helsinkiAt(9, 0))}, helsinkiAt(9, 0)));
    EXPECT_EQ(runOrders(), 2);
    ASSERT_TRUE(run(reactions->settlePendingMovements()));
    // Two runs of 2 tokens on top of 10.
    EXPECT_DOUBLE_EQ(tokensOf(), 14);

    // Without its bookmark the order looks as if it had never run, so the 9th and 10th come up
    // again.
    ASSERT_TRUE(run(db().doc(u"accounts/fam/standing_order_runs/o1"_s).remove()));
    // Both moments lead to the ids of runs that exist, and those are left as they are.
    EXPECT_EQ(runOrders(), 0);
    auto settled = run(reactions->settlePendingMovements());
    ASSERT_TRUE(settled);
    // Had a run been written over, it would be pending again and the 4 tokens would be paid a
    // second time.
    EXPECT_EQ(*settled, 0);
    EXPECT_DOUBLE_EQ(tokensOf(), 14);
}

TEST_F(StandingOrdersTest, WhatIsNoStandingOrderWritesNothing) {
    startReactions();
    clock.set(helsinkiAt(10, 14));
    put(u"accounts/fam/transactions/single"_s, movement(u"tokens-add"_s, 1));
    ValueMap noAvatar = order({dailyFrom(helsinkiAt(9, 0))}, helsinkiAt(9, 0));
    noAvatar.insert(u"avatarId"_s, Value());
    // Both places that name an avatar are emptied, so the order has nobody to pay.
    noAvatar.insert(u"avatarMap"_s, ValueMap{});
    put(u"accounts/fam/transactions/noAvatar"_s, noAvatar);
    ValueMap unreadable = order({dailyFrom(helsinkiAt(9, 0))}, helsinkiAt(9, 0));
    // A text where a timestamp belongs, so there is no telling from when the order counts.
    unreadable.insert(u"createdAt"_s, u"yesterday"_s);
    put(u"accounts/fam/transactions/unreadable"_s, unreadable);

    // runOrders() also expects the pass to succeed, so an order that cannot be used is passed over
    // and does not fail the others.
    EXPECT_EQ(runOrders(), 0);
    auto single = run(server::runStandingOrder(db(), u"accounts/fam/transactions/single"_s, clock.now()));
    ASSERT_TRUE(single);
    // Asked directly for a movement without calendars, the call reports 0 runs; only a path that
    // is no transaction is an error.
    EXPECT_EQ(*single, 0);
    auto outside = run(server::runStandingOrder(db(), u"accounts/fam/avatars/av1"_s, clock.now()));
    ASSERT_FALSE(outside);
    EXPECT_EQ(outside.error().code, u"invalid-argument"_s);
}

TEST_F(StandingOrdersTest, TheRunsAreWrittenAndSettledByThePeriodicPasses) {
    // Set before the reactions are built, since the passes read the clock soon after they start.
    clock.set(helsinkiAt(10, 14));
    put(u"accounts/fam/transactions/o1"_s, order({dailyFrom(helsinkiAt(10, 0))}, helsinkiAt(10, 0)));
    // startReactions() turns the schedule off, so this test builds the reactions itself.
    server::ReactionOptions options;
    options.scheduleSummaries = true;  // the passes run once soon after the start
    reactions = std::make_unique<server::Reactions>(backend->authStore(), *backend->serverFirestore(), clock, options);
    // Reaching 12 takes two passes, one that writes the run and one that settles its 2 tokens.
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return tokensOf() == 12; }));
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return reactions->running() == 0; }));
    EXPECT_EQ(runsOf(u"o1"_s), QStringList{u"10 00:00"_s});
}

// Which moments a set of calendars names, from `from` to `to` on the family's clock.
struct OccurrenceCase {
    // Becomes part of the test's name, so it has to be unique in the table and made of letters,
    // digits and underscores.
    const char* name;
    std::vector<Calendar> calendars;
    // Included in the range: a midnight equal to `from` is among the expected moments.
    QDateTime from;
    QDateTime to;
    QStringList expected;  // "dd HH:mm" on the family's clock
};

// Has no back end behind it, because the moments are worked out from the calendars and the range
// alone.
class StandingOrderOccurrencesTest : public ::testing::TestWithParam<OccurrenceCase> {};

// A slot from 18:00 to 19:00 names 18:00, so a range ending on the 3rd at 17:00 has only the 2nd,
// while one ending at 18:30 has both days. A calendar started on the 2nd at 14:37 names that time
// first and midnight from the 3rd on. Two calendars that name the same moment give it once.
TEST_P(StandingOrderOccurrencesTest, NamesTheFirstCoveredMomentOfEachPickedDay) {
    const OccurrenceCase& c = GetParam();
    QStringList moments;
    for (const QDateTime& moment : server::standingOrderOccurrences(c.calendars, c.from, c.to))
        moments.append(moment.toTimeZone(kOrdersHelsinki).toString(u"dd HH:mm"_s));
    // Compared without sorting, so the order in which the moments are returned is checked as well.
    EXPECT_EQ(moments, c.expected);
}

// `interval` counts weeks from the one `start` lies in. With 2, Mon and Wed from Monday the 2nd
// give the 2nd, 4th, 16th and 18th; the week of the 9th is skipped.
Calendar weeklyFrom(const QDateTime& start, QStringList days, qint64 interval = 1) {
    return Calendar(std::nullopt, std::nullopt, Timestamp::fromDateTime(start), std::nullopt,
                    {CalendarTimeSlot::instance()}, RecurrenceType::WEEKLY, std::move(days), interval);
}

// What `entries` holds depends on `type`: "5" is a day of the month for MONTHLY, "7-3" is 7 March
// for ANNUALLY, "06-03-2026" is a full date for ONE_OFF, and WEEKDAYS takes day names. `end` is
// exclusive: with the 4th as the end, the 2nd and 3rd are the last days named.
Calendar listed(RecurrenceType type, const QDateTime& start, QStringList entries,
                std::optional<QDateTime> end = std::nullopt) {
    return Calendar(std::nullopt, std::nullopt, Timestamp::fromDateTime(start),
                    end ? std::optional(Timestamp::fromDateTime(*end)) : std::nullopt, {CalendarTimeSlot::instance()},
                    type, std::move(entries));
}

// 2 March 2026 is a Monday.
INSTANTIATE_TEST_SUITE_P(
    Calendars, StandingOrderOccurrencesTest,
    ::testing::Values(
        OccurrenceCase{"DailyAtMidnight",
                       {dailyFrom(helsinkiAt(2, 0))},
                       helsinkiAt(2, 0),
                       helsinkiAt(4, 12),
                       {u"02 00:00"_s, u"03 00:00"_s, u"04 00:00"_s}},
        OccurrenceCase{"StartedInTheDayFirstRunsAtTheStart",
                       {dailyFrom(helsinkiAt(2, 14, 37))},
                       helsinkiAt(1, 0),
                       helsinkiAt(3, 12),
                       {u"02 14:37"_s, u"03 00:00"_s}},
        OccurrenceCase{"ASlotNamesItsStart",
                       {dailyFrom(helsinkiAt(2, 0), {CalendarTimeSlot(std::nullopt, 18 * 3600, 19 * 3600)})},
                       helsinkiAt(2, 0),
                       helsinkiAt(3, 18, 30),
                       {u"02 18:00"_s, u"03 18:00"_s}},
        OccurrenceCase{"NotYetDueToday",
                       {dailyFrom(helsinkiAt(2, 0), {CalendarTimeSlot(std::nullopt, 18 * 3600, 19 * 3600)})},
                       helsinkiAt(2, 0),
                       helsinkiAt(3, 17),
                       {u"02 18:00"_s}},
        OccurrenceCase{"EveryOtherWeekOnMondayAndWednesday",
                       {weeklyFrom(helsinkiAt(2, 0), {u"Mon"_s, u"Wed"_s}, 2)},
                       helsinkiAt(2, 0),
                       helsinkiAt(18, 23),
                       {u"02 00:00"_s, u"04 00:00"_s, u"16 00:00"_s, u"18 00:00"_s}},
        OccurrenceCase{"MonthlyAndAnnually",
                       {listed(RecurrenceType::MONTHLY, helsinkiAt(1, 0), {u"5"_s}),
                        listed(RecurrenceType::ANNUALLY, helsinkiAt(1, 0), {u"7-3"_s})},
                       helsinkiAt(1, 0),
                       helsinkiAt(31, 23),
                       {u"05 00:00"_s, u"07 00:00"_s}},
        OccurrenceCase{"OneOffOnItsDate",
                       {listed(RecurrenceType::ONE_OFF, helsinkiAt(6, 0), {u"06-03-2026"_s})},
                       helsinkiAt(1, 0),
                       helsinkiAt(31, 23),
                       {u"06 00:00"_s}},
        OccurrenceCase{"TheEndDateIsNotIncluded",
                       {listed(RecurrenceType::WEEKDAYS, helsinkiAt(2, 0),
                               {u"Mon"_s, u"Tue"_s, u"Wed"_s, u"Thu"_s, u"Fri"_s}, helsinkiAt(4, 0))},
                       helsinkiAt(1, 0),
                       helsinkiAt(31, 23),
                       {u"02 00:00"_s, u"03 00:00"_s}},
        OccurrenceCase{"TwoCalendarsOnOneMomentRunOnce",
                       {dailyFrom(helsinkiAt(2, 0)), weeklyFrom(helsinkiAt(2, 0), {u"Mon"_s})},
                       helsinkiAt(2, 0),
                       helsinkiAt(2, 23),
                       {u"02 00:00"_s}},
        OccurrenceCase{"NothingInAnEmptyRange", {dailyFrom(helsinkiAt(2, 0))}, helsinkiAt(5, 0), helsinkiAt(4, 0), {}}),
    [](const ::testing::TestParamInfo<OccurrenceCase>& info) { return std::string(info.param.name); });

}  // namespace
