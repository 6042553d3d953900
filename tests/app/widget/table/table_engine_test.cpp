/*
 * Drives a table engine through its public calls and compares what it publishes with orders,
 * filters and counts worked out separately in the tests. A fixture plays the data source and the
 * clock: the engine's subscription stores its callback in push, the tests hand row lists to it,
 * move nowMs and call the timer methods themselves, then process events until the running pass has
 * ended. Published rows are indices into the delivered list, which the fixture turns back into
 * names. Other tests, run over tables of cases, check how single values are filtered, compared and
 * written as text. The order of calls matters: moving the clock does nothing until a timer method
 * is called, and work on a long list lands only while events are processed.
 */
#include "app/widget/table/table_engine.h"
#include "app/widget/table/typed_rows.h"
#include "app/widget/theme/kit_colors.h"

#include "app/constants/table_label.h"
#include "tests/support/test_support.h"

#include <QCoreApplication>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QThread>
#include <QTimeZone>

#include <atomic>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// Declared out of alphabetical order, so a sort by name and one by declaration differ.
KESTROVA_ENUM(EngineRowKind, zeta, alpha, mid)

namespace {

// It reads 08:53:20 UTC, 20 seconds into a minute. Offsets of a few milliseconds therefore stay in
// that minute, while 60'000 ms reaches the next one; the sort tests and the expected text of the
// Instant case rest on this.
constexpr qint64 kEngineStartMs = 1'760'000'000'000;  // a moment in October 2025

// The defaults make rows equal in everything except what a test sets, so an order or a filter
// result comes from the fields the test names. The name also serves as the selection id, so
// selection tests need distinct names.
struct EngineRow {
    QString name;
    EngineRowKind kind = EngineRowKind::alpha;
    qint64 atMs = kEngineStartMs;
    bool flag = false;
    std::vector<TableValue> tags;
    qint64 micros = 0;
};

EngineRow engineRow(const QString& name, EngineRowKind kind = EngineRowKind::alpha) {
    EngineRow r;
    r.name = name;
    r.kind = kind;
    return r;
}

std::vector<EngineRow> engineRows(const QStringList& names) {
    std::vector<EngineRow> rows;
    for (const QString& n : names) rows.push_back(engineRow(n));
    return rows;
}

// The filter type defaults to NONE, so a column takes part in filtering by type only when a test
// asks for it. Each column made here is sortable, yet none sorts at the start until a test gives
// it a defaultSortValue.
CellWidget engineColumn(const QString& label, CellWidget::ValueOf value, FilterTypeEnum type = FilterTypeEnum::NONE) {
    CellWidget c;
    c.columnName = label;
    c.getValue = std::move(value);
    c.filterType = type;
    c.sortable = true;
    return c;
}

CellWidget engineNameColumn() {
    return engineColumn(u"Name"_s, typed_table::valueOf<EngineRow>([](const EngineRow& r) { return r.name; }));
}
// Gives the value as an enum member rather than as text, so it sorts by declaration: zeta, then
// alpha, then mid. Sorted by name, alpha would come first.
CellWidget engineKindColumn(FilterTypeEnum type = FilterTypeEnum::ENUM) {
    return engineColumn(u"Kind"_s,
                        typed_table::valueOf<EngineRow>([](const EngineRow& r) { return TableValue::member(r.kind); }),
                        type);
}
CellWidget engineAtColumn(FilterTypeEnum type = FilterTypeEnum::DATE) {
    return engineColumn(
        u"At"_s, typed_table::valueOf<EngineRow>([](const EngineRow& r) { return TableValue::instantMs(r.atMs); }),
        type);
}

// An engine over a hand-fed stream and a clock the test moves.
class TableEngineTest : public ::testing::Test {
protected:
    // Builds and starts an engine that is already subscribed on return, so push is set and the
    // first entry of subscribedWith exists. Without a throttle argument the engine keeps its own,
    // which the tests take to be 1000 ms. The lambdas capture the fixture, so the engine must be
    // destroyed before it; a local unique_ptr in the test body sees to that.
    std::unique_ptr<TableEngine> make(std::vector<CellWidget> columns, std::optional<int> throttle = std::nullopt) {
        TableEngine::Settings settings;
        settings.columns = std::move(columns);
        settings.dataThrottleMs = throttle;
        settings.selectionId = typed_table::textOf<EngineRow>([](const EngineRow& r) { return r.name; });
        settings.itemsStream = typed_table::itemsStreamOf<EngineRow>(
            [this](const std::vector<TableFilterEntry>& filters, std::function<void(std::vector<EngineRow>)> onData) {
                subscribedWith.push_back(filters);
                push = std::move(onData);
                ++liveFeeds;
                // Ending the subscription clears push as well as counting down. On a new query the
                // old subscription must therefore end before the new one is opened: in the other
                // order, ending the old one would wipe the new callback and the next feed() would
                // fail its check on push.
                return std::optional<platform::Subscription>(platform::Subscription([this] {
                    --liveFeeds;
                    push = nullptr;
                }));
            });
        // The clock reads nowMs at each call, so adding to nowMs is enough to move the engine's
        // time. No real waiting is needed for the throttle, the search delay or the spinner.
        auto engine = std::make_unique<TableEngine>(std::move(settings), TableEngine::Dependencies{[this] {
                                                        return QDateTime::fromMSecsSinceEpoch(nowMs, QTimeZone::utc());
                                                    }});
        engine->start();
        return engine;
    }

    // Processes events until no pass is running, which lets work done on another thread or in
    // later turns land. A failed ASSERT leaves this helper but not the test that called it, so
    // later checks in that test still run.
    void settle(TableEngine& engine) {
        ASSERT_TRUE(testing_support::processEventsUntil([&] { return !engine.isPassRunning(); }));
    }
    // Delivers a list the way the data source would and waits for its pass. Tests that must look
    // at the engine while the pass runs, or while the list is held, call push directly instead.
    void feed(TableEngine& engine, std::vector<EngineRow> rows) {
        ASSERT_TRUE(push);
        push(std::move(rows));
        settle(engine);
    }
    // Reads the names in shown order by looking up each published index in the delivered rows. No
    // published list and an empty one both give an empty result here, so tests that care about the
    // difference check shownItems() itself.
    static QStringList shown(const TableEngine& engine) {
        QStringList names;
        if (!engine.shownItems()) return names;
        for (int row : *engine.shownItems()) names.append(typed_table::rowAt<EngineRow>(*engine.allItems(), row).name);
        return names;
    }

    qint64 nowMs = kEngineStartMs;
    // Holds the engine's data callback while a subscription lives and is null otherwise, hence the
    // checks before it is called.
    std::function<void(std::vector<EngineRow>)> push;
    // One entry for each subscription, holding the filters it was opened with. Its size tells
    // whether a change of filters led to a new query.
    std::vector<std::vector<TableFilterEntry>> subscribedWith;
    int liveFeeds = 0;
};

TEST_F(TableEngineTest, StartsWithDefaultsInPriorityOrderAndSubscribesOnceUntilDestroyed) {
    // The columns are passed as Name, At, but the number in each default sort is its priority: At
    // has 0 and Name has 1, so At becomes the primary key. The fed rows share one moment, so they
    // tie on At and the second key puts a before b.
    CellWidget name = engineNameColumn();
    name.defaultSortValue = std::pair{1, SortTypeEnum::ASC};
    CellWidget at = engineAtColumn();
    at.defaultSortValue = std::pair{0, SortTypeEnum::DESC};
    auto engine = make({name, at});
    ASSERT_EQ(engine->activeSorts().size(), 2u);
    EXPECT_EQ(engine->activeSorts()[0], (TableSortEntry{u"At"_s, SortTypeEnum::DESC}));
    EXPECT_EQ(engine->activeSorts()[1], (TableSortEntry{u"Name"_s, SortTypeEnum::ASC}));
    EXPECT_TRUE(engine->activeFilters().empty());
    ASSERT_EQ(subscribedWith.size(), 1u);
    EXPECT_TRUE(subscribedWith[0].empty());
    EXPECT_TRUE(engine->isLoading());
    feed(*engine, engineRows({u"b"_s, u"a"_s}));
    EXPECT_FALSE(engine->isLoading());
    EXPECT_EQ(shown(*engine), (QStringList{u"a"_s, u"b"_s}));
    EXPECT_EQ(liveFeeds, 1);
    engine.reset();
    EXPECT_EQ(liveFeeds, 0);
}

TEST_F(TableEngineTest, ColumnsGiveFlexAndFilterColourFromTheirLabel) {
    CellWidget c;
    // A width of 0.85 gives a flex of 85, and a column with no width set gives 100. The colour
    // needs both a filter type and a label that has one: the user label alone gives none, and
    // neither does the label Other with a filter.
    c.width = 0.85;
    EXPECT_EQ(c.flex(), 85);
    EXPECT_EQ(CellWidget().flex(), 100);
    c.columnName = TableLabel::USER();
    EXPECT_FALSE(c.filterColor());
    c.filterType = FilterTypeEnum::ENUM;
    EXPECT_EQ(c.filterColor(), KitColors::kPrimary);
    c.columnName = u"Other"_s;
    EXPECT_FALSE(c.filterColor());
}

// Data events with equal row counts closer than the throttle are held; another count
// is applied at once and drops the held one.
TEST_F(TableEngineTest, ThrottleHoldsSameLengthEventsAndAppliesOthersAtOnce) {
    auto engine = make({engineNameColumn()});
    feed(*engine, engineRows({u"a0"_s, u"b0"_s}));  // 0 ms
    nowMs += 400;
    push(engineRows({u"a400"_s, u"b400"_s}));
    EXPECT_TRUE(engine->isDataHeld());
    nowMs += 300;  // 700 ms: replaces the held list, which is still due at 1000 ms
    push(engineRows({u"a700"_s, u"b700"_s}));
    // This brings the clock to 999 ms, one short of the due time. The list that arrived at 700 ms
    // replaced the held rows but did not move the due time, which still counts from the list
    // applied at 0 ms.
    nowMs += 299;
    engine->onDataTimer();
    EXPECT_TRUE(engine->isDataHeld());
    nowMs += 1;  // 1000 ms
    engine->onDataTimer();
    settle(*engine);
    EXPECT_EQ(shown(*engine), (QStringList{u"a700"_s, u"b700"_s}));

    nowMs += 100;
    push(engineRows({u"x"_s, u"y"_s}));
    EXPECT_TRUE(engine->isDataHeld());
    nowMs += 100;  // another count: at once, and the held list is dropped
    feed(*engine, engineRows({u"z"_s}));
    EXPECT_FALSE(engine->isDataHeld());
    EXPECT_EQ(shown(*engine), (QStringList{u"z"_s}));
    // Long after the dropped list would have been due, the timer must find nothing to apply. If x
    // and y had been kept, they would now replace the newer z.
    nowMs += 5000;
    engine->onDataTimer();
    settle(*engine);
    EXPECT_EQ(shown(*engine), (QStringList{u"z"_s}));
}

// Same-length lists every 300 ms must still reach the screen at least once a throttle.
TEST_F(TableEngineTest, SteadyStreamFasterThanTheThrottleIsNotHeldForEver) {
    auto engine = make({engineNameColumn()});
    feed(*engine, engineRows({u"0"_s}));
    // The timer runs before the push in each turn, as the order decides the result. At 1200 ms it
    // applies list 3 and only then does list 4 arrive; the other way round, 4 would have replaced
    // 3 first. Lists 4 to 6 stay held, since the loop ends at 1800 ms, less than a throttle after
    // 1200 ms.
    for (int i = 1; i <= 6; ++i) {
        nowMs += 300;
        engine->onDataTimer();
        push(engineRows({QString::number(i)}));
    }
    settle(*engine);
    // Held first at 300 ms, due at 1000 ms; the list of 900 ms was applied at 1200 ms.
    EXPECT_EQ(shown(*engine), (QStringList{u"3"_s}));
}

TEST_F(TableEngineTest, ClockSetBackNeverHoldsLongerThanTheThrottle) {
    auto engine = make({engineNameColumn()});
    feed(*engine, engineRows({u"a"_s}));
    // The last list now seems to have been applied an hour in the future. A due time counted from
    // it would be an hour and a second away; the hold must instead end within 1000 ms of the push,
    // which the next step of the clock checks.
    nowMs -= 3'600'000;  // the corrected clock jumps an hour back
    push(engineRows({u"b"_s}));
    EXPECT_TRUE(engine->isDataHeld());
    nowMs += 1000;
    engine->onDataTimer();
    settle(*engine);
    EXPECT_EQ(shown(*engine), (QStringList{u"b"_s}));
}

TEST_F(TableEngineTest, SearchMatchesAnyColumnTextLowerCased) {
    // Gives an absent value for each row, so the search also meets cells with nothing to match and
    // must still find CAB through the Name column.
    CellWidget nothing = engineColumn(u"Nothing"_s, [](const TableRows&, int) { return TableValue(); });
    auto engine = make({engineNameColumn(), nothing});
    feed(*engine, engineRows({u"CAB"_s, u""_s, u"xyz"_s}));
    engine->onTextSearch(u"  aB "_s);
    EXPECT_EQ(engine->searchText(), u"ab"_s);
    // The search runs 300 ms after the typing: at 299 ms the timer must start no pass, and one
    // millisecond later it must. The text itself is trimmed and lower-cased at once, which is why
    // searchText() is already checked above.
    nowMs += 299;
    engine->onSearchTimer();
    EXPECT_FALSE(engine->isPassRunning());
    nowMs += 1;
    engine->onSearchTimer();
    settle(*engine);
    EXPECT_EQ(shown(*engine), (QStringList{u"CAB"_s}));
    // Only the case changed: no new pass.
    const int generation = engine->filterGeneration();
    engine->onTextSearch(u"AB"_s);
    nowMs += 300;
    engine->onSearchTimer();
    EXPECT_EQ(engine->filterGeneration(), generation);
    // Spaces alone are trimmed to no search, so the three rows come back.
    engine->onTextSearch(u"   "_s);
    nowMs += 300;
    engine->onSearchTimer();
    settle(*engine);
    EXPECT_EQ(shown(*engine).size(), 3);
}

TEST_F(TableEngineTest, EnumFiltersOfTwoColumnsMustBothPassAndValuesOfOneAreAlternatives) {
    CellWidget name = engineNameColumn();
    name.filterType = FilterTypeEnum::ENUM;
    auto engine = make({name, engineKindColumn()});
    feed(*engine, {engineRow(u"a"_s, EngineRowKind::zeta), engineRow(u"b"_s, EngineRowKind::alpha),
                   engineRow(u"a"_s, EngineRowKind::alpha)});
    // Kind alpha keeps rows 1 and 2, Name a keeps rows 0 and 2, so only index 2 passes both. The
    // second call replaces the whole filter list: the Name filter is gone, and alpha or zeta on
    // the one Kind column lets the three rows through.
    engine->setActiveFilters({{u"Kind"_s, TableValue::member(EngineRowKind::alpha)}, {u"Name"_s, TableValue(u"a"_s)}});
    settle(*engine);
    EXPECT_EQ(subscribedWith.size(), 1u);  // local filters need no new query
    ASSERT_EQ(engine->shownItems()->size(), 1u);
    EXPECT_EQ(engine->shownItems()->front(), 2);
    engine->setActiveFilters(
        {{u"Kind"_s, TableValue::member(EngineRowKind::alpha)}, {u"Kind"_s, TableValue::member(EngineRowKind::zeta)}});
    settle(*engine);
    EXPECT_EQ(engine->shownItems()->size(), 3u);
}

// Search texts are made only for rows the column filters keep; a wider filter later
// reaches rows whose texts were never made, across several slices.
TEST_F(TableEngineTest, SearchWithAFilterThatWidensFindsRowsTheFirstPassSkipped) {
    auto engine = make({engineNameColumn(), engineKindColumn()});
    std::vector<EngineRow> rows;
    for (int i = 0; i < 350; ++i)
        rows.push_back(engineRow(u"Row %1%2"_s.arg(i).arg(i % 2 ? u" Odd"_s : QString()),
                                 i % 3 == 0 ? EngineRowKind::zeta : EngineRowKind::alpha));
    feed(*engine, rows);
    engine->setActiveFilters({{u"Kind"_s, TableValue::member(EngineRowKind::zeta)}});
    engine->onTextSearch(u"ODD"_s);
    nowMs += 300;
    engine->onSearchTimer();
    settle(*engine);
    // Works out the expected names from the row numbers alone. Odd numbers carry the searched word
    // and multiples of three are zeta, so the narrow filter leaves 58 rows (3, 9, up to 345) and
    // the wide one 175.
    const auto expected = [&](bool zetaOnly) {
        QStringList names;
        for (int i = 0; i < 350; ++i)
            if (i % 2 && (!zetaOnly || i % 3 == 0)) names.append(rows[std::size_t(i)].name);
        return names;
    };
    EXPECT_EQ(shown(*engine), expected(true));
    // The search stays in force while the filter goes. Rows such as number 1, an odd alpha row,
    // were skipped by the filter before and must now get their search text and be found.
    engine->setActiveFilters({});
    settle(*engine);
    EXPECT_EQ(shown(*engine), expected(false));
}

TEST_F(TableEngineTest, DatabaseFiltersResubscribeOnlyWhenTheyChangeByValue) {
    auto engine = make({engineNameColumn(), engineAtColumn(FilterTypeEnum::DATE_DB)});
    feed(*engine, engineRows({u"a"_s}));
    // A DATE_DB filter belongs to the query, so setting it opens a second subscription that
    // receives the range, and the engine is loading again until that one delivers. Setting an
    // equal range later must not open a third, because filters are compared by value.
    const TableFilterEntry range{u"At"_s, TableDateRange{kEngineStartMs - 10, kEngineStartMs}};
    engine->setActiveFilters({range});
    ASSERT_EQ(subscribedWith.size(), 2u);
    EXPECT_EQ(subscribedWith[1], std::vector<TableFilterEntry>{range});
    EXPECT_TRUE(engine->isLoading());
    EXPECT_EQ(liveFeeds, 1);
    feed(*engine, engineRows({u"b"_s, u"c"_s}));
    engine->setActiveFilters({range});
    settle(*engine);
    EXPECT_EQ(subscribedWith.size(), 2u);
    EXPECT_EQ(shown(*engine), (QStringList{u"b"_s, u"c"_s}));
}

TEST_F(TableEngineTest, NewDayRecomputesDefaultFiltersReplacesTheUsersAndResubscribes) {
    CellWidget at = engineAtColumn(FilterTypeEnum::DATE_DB);
    // The range is computed from the clock at each call, so it shows whether the engine asks again
    // on a new day or reuses the range of its start.
    at.defaultFilterValues = [this] {
        return std::vector<TableFilterValue>{TableDateRange{nowMs - 86'400'000, nowMs}};
    };
    // Set before the engine is made, so that the engine starts on 9 October at 23:59:30. Adding 20
    // seconds gives 23:59:50, still the same day and no new query; adding 60 more gives 00:00:50
    // on the 10th.
    nowMs = QDateTime(QDate(2025, 10, 9), QTime(23, 59, 30), QTimeZone::utc()).toMSecsSinceEpoch();
    auto engine = make({engineNameColumn(), at});
    engine->setActiveFilters({{u"At"_s, TableDateRange{1, 2}}, {u"Name"_s, TableValue(u"a"_s)}});
    ASSERT_EQ(subscribedWith.size(), 2u);
    nowMs += 20'000;
    engine->refreshOnDateChange();
    EXPECT_EQ(subscribedWith.size(), 2u);
    nowMs += 60'000;  // past midnight
    engine->refreshOnDateChange();
    ASSERT_EQ(subscribedWith.size(), 3u);
    // The user's range on At gives way to the new default, while the filter on Name, a column
    // without defaults, is kept. The order counts in this comparison: the recomputed default comes
    // after the kept filter.
    const std::vector<TableFilterEntry> expected{{u"Name"_s, TableValue(u"a"_s)},
                                                 {u"At"_s, TableDateRange{nowMs - 86'400'000, nowMs}}};
    EXPECT_EQ(engine->activeFilters(), expected);
}

// One case of the value test: a row value against one column's filter values.
struct FilterValueCase {
    const char* name;
    TableValue value;
    std::vector<TableFilterValue> filters;
    bool passes;
};

class TableFilterValueTest : public ::testing::TestWithParam<FilterValueCase> {};

TEST_P(TableFilterValueTest, DecidesWhetherTheRowPasses) {
    std::vector<const TableFilterValue*> filters;
    // The loop variable must stay a reference. Its address then points into the test parameter,
    // which outlives the call; a copy would leave each pointer dangling after its turn.
    for (const TableFilterValue& f : GetParam().filters) filters.push_back(&f);
    EXPECT_EQ(TableEngine::filterCompareValues(GetParam().value, filters), GetParam().passes);
}

constexpr qint64 kFilterMinuteMicros = 60'000'000;

// Durations are compared in whole milliseconds with both ends included. 20 minutes and 900
// microseconds is cut to 1'200'000 ms, exactly the end, and passes; with 1000 microseconds it is
// 1'200'001 ms and fails. In the duration list, 1 minute is outside but 15 minutes (900'000 ms) is
// inside, and one element is enough. Numbers and booleans meet a text filter through their text
// form, while a date against a text value fails.
INSTANTIATE_TEST_SUITE_P(
    Values, TableFilterValueTest,
    ::testing::Values(
        FilterValueCase{"DurationAtTheEndByWholeMs",
                        TableValue::durationMicros(20 * kFilterMinuteMicros + 900),
                        {TableDurationRange{600'000, 1'200'000}},
                        true},
        FilterValueCase{"DurationJustPastTheEnd",
                        TableValue::durationMicros(20 * kFilterMinuteMicros + 1000),
                        {TableDurationRange{600'000, 1'200'000}},
                        false},
        FilterValueCase{"DurationListAnyElement",
                        TableValue(std::vector<TableValue>{TableValue::durationMicros(kFilterMinuteMicros),
                                                           TableValue::durationMicros(15 * kFilterMinuteMicros)}),
                        {TableDurationRange{600'000, 1'200'000}},
                        true},
        FilterValueCase{"DateAtTheEnd", TableValue::instantMs(5000), {TableDateRange{1000, 5000}}, true},
        FilterValueCase{"DateBeforeTheStart", TableValue::instantMs(999), {TableDateRange{1000, 5000}}, false},
        FilterValueCase{
            "AbsentEndIsOpen", TableValue::instantMs(9'999'999), {TableDateRange{1000, std::nullopt}}, true},
        FilterValueCase{"AbsentStartIsOpen", TableValue::instantMs(-5), {TableDateRange{std::nullopt, 0}}, true},
        FilterValueCase{"DateListAnyElement",
                        TableValue(std::vector<TableValue>{TableValue::instantMs(1), TableValue::instantMs(3000)}),
                        {TableDateRange{1000, 5000}},
                        true},
        FilterValueCase{"DateAgainstAnEnumValue", TableValue::instantMs(1), {TableValue(u"x"_s)}, false},
        FilterValueCase{"TagListAnyElementChosen",
                        TableValue(std::vector<TableValue>{TableValue(u"music"_s), TableValue(u"sport"_s)}),
                        {TableValue(u"art"_s), TableValue(u"sport"_s)},
                        true},
        FilterValueCase{"TagListNoneChosen",
                        TableValue(std::vector<TableValue>{TableValue(u"music"_s)}),
                        {TableValue(u"art"_s)},
                        false},
        FilterValueCase{"EnumMemberAmong",
                        TableValue::member(EngineRowKind::mid),
                        {TableValue::member(EngineRowKind::zeta), TableValue::member(EngineRowKind::mid)},
                        true},
        FilterValueCase{"EnumMemberNotAmong",
                        TableValue::member(EngineRowKind::mid),
                        {TableValue::member(EngineRowKind::alpha)},
                        false},
        FilterValueCase{"NumberByTextForm", TableValue(3), {TableValue(u"3"_s)}, true},
        FilterValueCase{"BoolByTextForm", TableValue(true), {TableValue(u"true"_s)}, true},
        FilterValueCase{"NullNeverAText", TableValue(), {TableValue(u""_s)}, false}),
    [](const auto& info) { return std::string(info.param.name); });

struct SortValueCase {
    const char* name;
    TableValue lower;
    TableValue higher;
};

class TableSortValueTest : public ::testing::TestWithParam<SortValueCase> {};

// Both directions are checked because a comparison that gave the same sign whichever way round
// would pass a single check and still break a sort.
TEST_P(TableSortValueTest, OrdersTheTwoBothWays) {
    EXPECT_LT(TableEngine::sortCompareValues(GetParam().lower, GetParam().higher), 0);
    EXPECT_GT(TableEngine::sortCompareValues(GetParam().higher, GetParam().lower), 0);
}

std::vector<TableValue> sortInstants(std::initializer_list<qint64> minutes) {
    std::vector<TableValue> list;
    for (qint64 m : minutes) list.push_back(TableValue::instantMs(m * 60'000));
    return list;
}

// Instants compare by minute: 59'999 ms lies in minute 0 and 60'000 ms in minute 1, so one
// millisecond separates them here. Date lists compare by their average: minutes 1 and 5 average 3,
// below 4, though their latest and their sum are above it. An empty date list sorts after a filled
// one, as an absent value does after a present one. Values of different kinds are ranked by kind,
// so the number 7 precedes the text 7.
INSTANTIATE_TEST_SUITE_P(
    Values, TableSortValueTest,
    ::testing::Values(
        SortValueCase{"FalseBeforeTrue", TableValue(false), TableValue(true)},
        SortValueCase{"EnumByDeclaration", TableValue::member(EngineRowKind::zeta),
                      TableValue::member(EngineRowKind::alpha)},
        SortValueCase{"UpperCaseBeforeLowerCase", TableValue(u"Zed"_s), TableValue(u"apple"_s)},
        SortValueCase{"NumbersByValue", TableValue(2.5), TableValue(10)},
        SortValueCase{"InstantsAMinuteApart", TableValue::instantMs(59'999), TableValue::instantMs(60'000)},
        SortValueCase{"DurationsByLength", TableValue::durationMicros(1), TableValue::durationMicros(2)},
        SortValueCase{"DateListsByAverageMinute", TableValue(sortInstants({1, 5})), TableValue(sortInstants({4}))},
        SortValueCase{"EmptyDateListLast", TableValue(sortInstants({100})), TableValue(std::vector<TableValue>{})},
        SortValueCase{"TextListsByTextForm", TableValue(std::vector<TableValue>{TableValue(u"a"_s)}),
                      TableValue(std::vector<TableValue>{TableValue(u"b"_s)})},
        SortValueCase{"AbsentAfterAValue", TableValue(u"x"_s), TableValue()},
        SortValueCase{"MixedKindsRankedByKind", TableValue(7), TableValue(u"7"_s)}),
    [](const auto& info) { return std::string(info.param.name); });

// Both moments fall in minute 1, which runs from 60'000 to 119'999 ms, so a second sort key gets
// to decide between such rows.
TEST(TableSortValue, InstantsInTheSameMinuteAreEqual) {
    EXPECT_EQ(TableEngine::sortCompareValues(TableValue::instantMs(60'000), TableValue::instantMs(119'999)), 0);
}

TEST_F(TableEngineTest, SortsByDateNewestFirstThenByNameWithinAMinute) {
    CellWidget at = engineAtColumn();
    at.defaultSortValue = std::pair{0, SortTypeEnum::DESC};
    CellWidget name = engineNameColumn();
    name.defaultSortValue = std::pair{1, SortTypeEnum::ASC};
    auto engine = make({name, at});
    std::vector<EngineRow> rows = engineRows({u"c"_s, u"b"_s, u"a"_s, u"d"_s});
    // Three rows share the minute 08:53 and tie on the date key, so the ascending name orders them
    // a, b, c. Row d is a full minute later and comes first, as the date runs newest first.
    rows[0].atMs = rows[1].atMs = kEngineStartMs + 10;
    rows[2].atMs = kEngineStartMs + 20;  // the same minute as c and b
    rows[3].atMs = kEngineStartMs + 60'000;
    feed(*engine, rows);
    EXPECT_EQ(shown(*engine), (QStringList{u"d"_s, u"a"_s, u"b"_s, u"c"_s}));
}

// The value is a function of the row's index, not of its content. The engine's column and the
// expected order can thus each compute it on their own.
struct SortKindCase {
    const char* name;
    std::function<TableValue(int)> value;
};

// Takes the parameter through WithParamInterface because the fixture already derives from the test
// base class; TestWithParam would bring in that base a second time.
class TableSortKindTest : public TableEngineTest,
                          public ::testing::WithParamInterface<std::tuple<SortKindCase, SortTypeEnum, int>> {};

// The keys are made slice by slice during the pass and the plain kinds compared as
// numbers, and a long list is sorted in runs merged over several turns; the one published
// list must still be the order the comparison defines, ties broken by the second key.
TEST_P(TableSortKindTest, PublishesOnceInTheOrderOfTheComparison) {
    const auto& [kind, direction, kRows] = GetParam();
    // The column holds its own copy of the value function, and it ignores the rows it is given. It
    // must depend on nothing but the index, since the sort may call it away from the UI thread.
    CellWidget value = engineColumn(u"Value"_s, [f = kind.value](const TableRows&, int row) { return f(row); });
    value.defaultSortValue = std::pair{0, direction};
    CellWidget name = engineNameColumn();
    name.defaultSortValue = std::pair{1, SortTypeEnum::ASC};
    auto engine = make({value, name});
    int publications = 0;
    QObject::connect(engine.get(), &TableEngine::published, [&] { ++publications; });
    std::vector<EngineRow> rows;
    for (int i = 0; i < kRows; ++i)
        rows.push_back(engineRow(QString::number((i * 37) % kRows).rightJustified(4, u'0')));
    feed(*engine, rows);
    EXPECT_EQ(publications, 1);

    std::vector<int> order(kRows);
    for (int i = 0; i < kRows; ++i) order[std::size_t(i)] = i;
    // Builds the expected order from the public comparison alone. Descending reverses only the
    // first key: names still break ties upwards, and absent values, which sort last when
    // ascending, come first. The zero padding of the names makes their text order match their
    // number order, so 0020 comes before 0037.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        int c = TableEngine::sortCompareValues(kind.value(a), kind.value(b));
        if (direction == SortTypeEnum::DESC) c = -c;
        if (c != 0) return c < 0;
        return rows[std::size_t(a)].name < rows[std::size_t(b)].name;
    });
    ASSERT_TRUE(engine->shownItems());
    EXPECT_EQ(*engine->shownItems(), order);
}

// Eight kinds, two directions and two lengths give 32 tests. Instants step by 30 seconds, so
// 08:53:20 and 08:53:50 tie by minute while 08:54:20 does not. Durations run from -20'000 to
// 19'000 microseconds to cover negative keys, and numbers mix integers with halves. In
// InstantThenAbsent the first absent value is at row 96, and in NumberThenText the first text is
// at row 100, after many plain keys have been made.
INSTANTIATE_TEST_SUITE_P(
    Kinds, TableSortKindTest,
    ::testing::Combine(
        ::testing::Values(
            SortKindCase{"Instant",
                         [](int i) { return TableValue::instantMs(kEngineStartMs + qint64(i * 7919 % 50) * 30'000); }},
            SortKindCase{"Duration",
                         [](int i) { return TableValue::durationMicros(qint64(i * 31 % 40) * 1000 - 20'000); }},
            SortKindCase{"Bool", [](int i) { return TableValue(i % 3 == 0); }},
            SortKindCase{"Number", [](int i) { return i % 2 ? TableValue(i % 9) : TableValue(double(i % 9) - 0.5); }},
            SortKindCase{"Text", [](int i) { return TableValue(QString::number(i % 13)); }},
            SortKindCase{"InstantOrAbsent",
                         [](int i) { return i % 4 ? TableValue::instantMs(qint64(i % 5) * 60'000) : TableValue(); }},
            // Plain kinds at first, so the keys start as numbers and fall back to values.
            SortKindCase{
                "InstantThenAbsent",
                [](int i) { return i % 97 == 96 ? TableValue() : TableValue::instantMs(qint64(i % 5) * 60'000); }},
            SortKindCase{"NumberThenText",
                         [](int i) { return i % 101 == 100 ? TableValue(u"x"_s) : TableValue(i % 9); }}),
        ::testing::Values(SortTypeEnum::ASC, SortTypeEnum::DESC),
        ::testing::Values(350, int(TableEngine::kSortAtOnceRows) * 3 + 7)),
    [](const auto& info) {
        // Gives names such as InstantDescendingInSlices. They stay distinct only while the two
        // lengths fall on different sides of kSortAtOnceRows; otherwise two tests would share a
        // name, which the test library rejects.
        return std::string(std::get<0>(info.param).name) +
               (std::get<1>(info.param) == SortTypeEnum::DESC ? "Descending" : "Ascending") +
               (std::get<2>(info.param) > int(TableEngine::kSortAtOnceRows) ? "InSlices" : "AtOnce");
    });

TEST_F(TableEngineTest, MixedAndAbsentValuesStillPublishASortedList) {
    // Numbers rank before texts and texts before absent values. The smallest number is 1, at row
    // 1, so that row leads, and the last row must be one of the absent ones, whose index divides
    // by three.
    CellWidget odd = engineColumn(u"Odd"_s, [](const TableRows&, int row) {
        switch (row % 3) {
        case 0: return TableValue();
        case 1: return TableValue(row);
        default: return TableValue(QString::number(row));
        }
    });
    odd.defaultSortValue = std::pair{0, SortTypeEnum::ASC};
    auto engine = make({odd});
    std::vector<EngineRow> rows(300);
    feed(*engine, rows);
    ASSERT_TRUE(engine->shownItems());
    EXPECT_EQ(engine->shownItems()->size(), 300u);
    EXPECT_EQ(engine->shownItems()->front(), 1);
    EXPECT_EQ(engine->shownItems()->back() % 3, 0);
}

TEST_F(TableEngineTest, SortCycleAppendsTheTappedColumnAsTheLastKey) {
    CellWidget name = engineNameColumn();
    name.defaultSortValue = std::pair{0, SortTypeEnum::ASC};
    auto engine = make({name, engineKindColumn()});
    std::vector<EngineRow> rows = {engineRow(u"b"_s, EngineRowKind::alpha), engineRow(u"a"_s, EngineRowKind::zeta),
                                   engineRow(u"c"_s, EngineRowKind::zeta)};
    feed(*engine, rows);
    // A tap moves a column's key to the end and steps it from none to ascending, descending and
    // none again. Names are unique here, so Kind changes nothing while Name is ahead of it. The
    // rows are checked without settling, as a list this short is sorted within the tap.
    engine->desktopOnTapSort(u"Kind"_s);
    EXPECT_EQ(engine->activeSorts().back(), (TableSortEntry{u"Kind"_s, SortTypeEnum::ASC}));
    EXPECT_EQ(shown(*engine), (QStringList{u"a"_s, u"b"_s, u"c"_s}));
    // The primary key moves to the end: now kind first.
    engine->desktopOnTapSort(u"Name"_s);
    EXPECT_EQ(engine->activeSorts().front().label, u"Kind"_s);
    // With the keys now Kind ascending and Name descending, the zeta rows c and a come first,
    // since zeta is declared first, and the alpha row b follows.
    EXPECT_EQ(engine->activeSorts().back(), (TableSortEntry{u"Name"_s, SortTypeEnum::DESC}));
    EXPECT_EQ(shown(*engine), (QStringList{u"c"_s, u"a"_s, u"b"_s}));
    engine->desktopOnTapSort(u"Kind"_s);
    EXPECT_EQ(engine->sortOf(u"Kind"_s), SortTypeEnum::DESC);
    engine->desktopOnTapSort(u"Kind"_s);
    EXPECT_EQ(engine->sortOf(u"Kind"_s), SortTypeEnum::NONE);
    settle(*engine);
    EXPECT_EQ(shown(*engine), (QStringList{u"c"_s, u"b"_s, u"a"_s}));
    engine->desktopOnTapSort(u"Unknown"_s);  // no such column: ascending entry, no effect
    EXPECT_EQ(shown(*engine), (QStringList{u"c"_s, u"b"_s, u"a"_s}));
}

// Rows named by a shuffled number, so neither the delivered nor the name order is sorted.
std::vector<EngineRow> engineLongRows(int count) {
    std::vector<EngineRow> rows;
    for (int i = 0; i < count; ++i) {
        // Multiplying by 7919, a prime, gives each row a different number as long as the count is
        // not a multiple of it; with 10 rows, row 1 becomes 00009. The product is an int, so the
        // count must stay below about 271'000. The five-digit padding keeps text order equal to
        // number order.
        EngineRow r = engineRow(QString::number((i * 7919) % count).rightJustified(5, u'0'));
        // The kinds repeat as zeta, alpha, mid by position, so a third of the rows, give or take
        // one, has each kind. The tests that count kinds rely on this.
        r.kind = EngineRowKind(i % 3);
        rows.push_back(std::move(r));
    }
    return rows;
}

QStringList engineSortedNames(const std::vector<EngineRow>& rows, bool descending) {
    QStringList names;
    for (const EngineRow& r : rows) names.append(r.name);
    std::sort(names.begin(), names.end());
    if (descending) std::reverse(names.begin(), names.end());
    return names;
}

// A tap on a long list sorts in slices: the shown rows stay until the sort publishes, and
// a newer tap takes over from an older one still sorting.
TEST_F(TableEngineTest, LongSortAfterATapPublishesOnceAndANewerTapWins) {
    auto engine = make({engineNameColumn(), engineKindColumn()});
    const std::vector<EngineRow> rows = engineLongRows(int(TableEngine::kSortAtOnceRows) * 2);
    feed(*engine, rows);
    // No column sorts by default, so this is the delivered order. The first tap must leave it on
    // screen while its sort is still running.
    const QStringList delivered = shown(*engine);
    int publications = 0;
    QObject::connect(engine.get(), &TableEngine::published, [&] { ++publications; });
    engine->desktopOnTapSort(u"Name"_s);
    EXPECT_EQ(engine->sortOf(u"Name"_s), SortTypeEnum::ASC);
    // A tap's sort counts as a running pass too, so settle() waits for it as it does for new data.
    EXPECT_TRUE(engine->isPassRunning());
    EXPECT_EQ(shown(*engine), delivered);
    engine->desktopOnTapSort(u"Name"_s);
    settle(*engine);
    EXPECT_EQ(publications, 1);
    EXPECT_EQ(shown(*engine), engineSortedNames(rows, true));
}

// The spinner replaces the shown rows while a slow pass runs: a tap's sort of those rows,
// still running, must not bring them back.
TEST_F(TableEngineTest, SpinnerDropsATapSortOfTheRowsItReplaced) {
    auto engine = make({engineNameColumn()});
    const int count = int(TableEngine::kSortAtOnceRows) * 3;
    feed(*engine, engineLongRows(count));
    // Records the row count at each publication, or nothing when no list is shown. The spinner
    // must come first as nothing, then the new list with one row more than the old. An entry equal
    // to count would mean that the tap's sort had brought the replaced rows back.
    std::vector<std::optional<std::size_t>> published;
    QObject::connect(engine.get(), &TableEngine::published, [&] {
        published.push_back(engine->shownItems() ? std::optional(engine->shownItems()->size()) : std::nullopt);
    });
    push(engineLongRows(count + 1));  // its pass runs
    engine->desktopOnTapSort(u"Name"_s);
    nowMs += TableEngine::kSpinnerDelayMs;
    engine->onSpinnerTimer();
    settle(*engine);
    EXPECT_EQ(published, (std::vector<std::optional<std::size_t>>{std::nullopt, std::size_t(count + 1)}));
    EXPECT_EQ(shown(*engine), engineSortedNames(engineLongRows(count + 1), false));
}

// Holds a worker's sort at each comparison until opened, so that a test acts while a
// pass is surely still sorting, however fast the machine.
struct EngineSortGate {
    std::atomic<bool> open = false;
    void hold() const {
        // The UI thread must pass straight through, because it is the one that opens the gate;
        // waiting here would hang the test for good.
        if (QThread::currentThread() == QCoreApplication::instance()->thread()) return;
        while (!open.load()) QThread::yieldCurrentThread();
    }
};

// A tap while a pass sorts a long list: the pass publishes its rows sorted by the new keys.
TEST_F(TableEngineTest, TapWhileALongPassSortsSortsItsRowsByTheNewKeys) {
    // The counter, and the gate below, are captured by reference in the comparator and used from a
    // worker. They are declared before the engine so that they are destroyed after it, and the
    // counter is atomic because two threads touch it.
    std::atomic<int> comparisons = 0;
    CellWidget kind = engineKindColumn();
    kind.defaultSortValue = std::pair{0, SortTypeEnum::ASC};
    EngineSortGate gate;
    kind.sortComparator = [&comparisons, &gate](const TableValue& a, const TableValue& b) {
        ++comparisons;
        gate.hold();
        return TableEngine::sortCompareValues(a, b);
    };
    auto engine = make({engineNameColumn(), kind});
    std::vector<EngineRow> rows = engineLongRows(int(TableEngine::kSortAtOnceRows) * 3);
    ASSERT_TRUE(push);
    // Pushed without settling: the closed gate keeps the sort from ending, so waiting for the pass
    // here could not succeed.
    push(rows);
    // Opened before the engine goes, whose end waits for its work.
    const auto openAtEnd = qScopeGuard([&gate] { gate.open = true; });
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return comparisons > 0; }));
    ASSERT_TRUE(engine->isPassRunning());  // its sort has begun
    // Adds Name after the default key Kind. The running pass began with Kind alone, so its rows
    // must still come out ordered by kind and then by name.
    engine->desktopOnTapSort(u"Name"_s);
    gate.open = true;
    settle(*engine);
    // The expected order compares kinds by their number, which follows the declaration, and names
    // within a kind.
    std::stable_sort(rows.begin(), rows.end(), [](const EngineRow& a, const EngineRow& b) {
        return a.kind != b.kind ? int(a.kind) < int(b.kind) : a.name < b.name;
    });
    QStringList expected;
    for (const EngineRow& r : rows) expected.append(r.name);
    EXPECT_EQ(shown(*engine), expected);
}

// A search while the last pass sorts a long list starts a newer pass: only its rows publish.
TEST_F(TableEngineTest, NewerPassDropsAnOlderPassStillSorting) {
    std::atomic<int> comparisons = 0;
    CellWidget name = engineNameColumn();
    name.defaultSortValue = std::pair{0, SortTypeEnum::ASC};
    EngineSortGate gate;
    name.sortComparator = [&comparisons, &gate](const TableValue& a, const TableValue& b) {
        ++comparisons;
        gate.hold();
        return TableEngine::sortCompareValues(a, b);
    };
    auto engine = make({name});
    ASSERT_TRUE(push);
    const std::vector<EngineRow> rows = engineLongRows(int(TableEngine::kSortAtOnceRows) * 3);
    push(rows);
    // Declared after the engine, so it runs first when the test leaves early through a failed
    // ASSERT. Without it the engine's destruction would wait for a worker that the gate still
    // holds.
    const auto openAtEnd = qScopeGuard([&gate] { gate.open = true; });
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return comparisons > 0; }));
    ASSERT_TRUE(engine->isPassRunning());
    // Counting starts while the older pass is held in its sort, so a single publication at the end
    // shows that this pass never landed.
    int publications = 0;
    QObject::connect(engine.get(), &TableEngine::published, [&] { ++publications; });
    engine->onTextSearch(u"0001"_s);
    nowMs += TableEngine::kSearchDebounceMs;
    engine->onSearchTimer();
    gate.open = true;
    settle(*engine);
    EXPECT_EQ(publications, 1);
    std::vector<EngineRow> found;
    std::copy_if(rows.begin(), rows.end(), std::back_inserter(found),
                 [](const EngineRow& r) { return r.name.contains(u"0001"_s); });
    // The count holds only while the list has at most 10'001 rows; a longer one could also contain
    // 10001, which matches the search too. A larger kSortAtOnceRows would need this number
    // revised.
    EXPECT_EQ(found.size(), 11u);  // 00001 and 00010 to 00019
    EXPECT_EQ(shown(*engine), engineSortedNames(found, false));
}

TEST_F(TableEngineTest, OvertakenPassNeverPublishesAndSlowPassShowsTheSpinnerUntilItPublishes) {
    auto engine = make({engineNameColumn()});
    std::vector<EngineRow> rows;
    for (int i = 0; i < 1000; ++i) rows.push_back(engineRow(i % 2 ? u"odd"_s : u"even"_s));
    feed(*engine, rows);
    int publications = 0;
    QObject::connect(engine.get(), &TableEngine::published, [&] { ++publications; });
    engine->onTextSearch(u"odd"_s);
    nowMs += 300;
    engine->onSearchTimer();
    engine->onTextSearch(u"even"_s);
    nowMs += 300;
    engine->onSearchTimer();  // overtakes the "odd" pass before any slice ran
    // The spinner's 500 ms count from the start of the newer pass. At this point the older one
    // began 799 ms ago, so counting from it would already show the spinner. No events have been
    // processed in between, so the pass cannot have landed on its own.
    nowMs += 499;
    engine->onSpinnerTimer();
    EXPECT_FALSE(engine->isLoading());
    nowMs += 1;
    engine->onSpinnerTimer();
    EXPECT_TRUE(engine->isLoading());
    EXPECT_FALSE(engine->shownItems());
    settle(*engine);
    EXPECT_FALSE(engine->isLoading());
    EXPECT_EQ(publications, 2);  // the spinner and the "even" rows
    EXPECT_EQ(shown(*engine).size(), 500);
    EXPECT_EQ(shown(*engine).front(), u"even"_s);
    nowMs += 1000;
    engine->onSpinnerTimer();  // after publishing the spinner never comes back
    EXPECT_FALSE(engine->isLoading());
}

TEST_F(TableEngineTest, SelectAllFollowsTheVisibleRowsAndSelectionSurvivesFilters) {
    CellWidget name = engineNameColumn();
    name.filterType = FilterTypeEnum::ENUM;
    auto engine = make({name});
    EXPECT_EQ(engine->selectAllVisibleValue(), Qt::Unchecked);
    engine->toggleSelectAllVisible();  // nothing shown: nothing happens
    EXPECT_TRUE(engine->selectedIds().isEmpty());
    feed(*engine, engineRows({u"a"_s, u"b"_s, u"c"_s}));
    // Rows are selected by id. With a ticked, one of three visible rows is selected, which gives
    // the partial state; after the filter leaves only a on screen, the same selection reads as
    // fully checked.
    engine->toggleRowSelection(u"a"_s, true);
    EXPECT_EQ(engine->selectAllVisibleValue(), Qt::PartiallyChecked);
    engine->toggleRowSelection(u"b"_s, true);
    engine->setActiveFilters({{u"Name"_s, TableValue(u"a"_s)}});
    settle(*engine);
    EXPECT_EQ(engine->selectAllVisibleValue(), Qt::Checked);
    // The indices refer to the delivered list, so b, at index 1, is still reported though the
    // filter hides it.
    EXPECT_EQ(engine->selectedEntities(), (std::vector<int>{0, 1}));
    engine->toggleSelectAllVisible();  // all visible selected: removes the visible ones only
    EXPECT_EQ(engine->selectedIds(), QSet<QString>{u"b"_s});
    // Two rows follow three, so the throttle applies the list at once although the clock has not
    // moved. A list of equal length would have been held, and b would not yet be pruned.
    feed(*engine, engineRows({u"a"_s, u"c"_s}));  // b left the list: pruned
    EXPECT_TRUE(engine->selectedIds().isEmpty());
}

// A long list is filtered, searched and sorted on a worker thread, off the UI thread, and
// lands once.
TEST_F(TableEngineTest, LongListIsWorkedOffTheUiThreadAndLandsOnce) {
    std::atomic<int> onUi = 0;
    std::atomic<int> offUi = 0;
    QThread* ui = QThread::currentThread();
    CellWidget name = engineNameColumn();
    name.defaultSortValue = std::pair{0, SortTypeEnum::DESC};
    // Counts each read of a value by the thread that made it. The counters are atomic because
    // workers may add to them, and the UI thread is captured by value for the comparison. Not a
    // single read may happen on the UI thread, publishing included.
    name.getValue = [&, ui](const TableRows& rows, int row) {
        ++(QThread::currentThread() == ui ? onUi : offUi);
        return TableValue(typed_table::rowAt<EngineRow>(rows, row).name);
    };
    auto engine = make({name});
    int publications = 0;
    QObject::connect(engine.get(), &TableEngine::published, [&] { ++publications; });
    const std::vector<EngineRow> rows = engineLongRows(TableEngine::kWorkOnUiRows * 3);
    feed(*engine, rows);
    EXPECT_EQ(onUi, 0);
    EXPECT_GT(offUi, 0);
    EXPECT_EQ(publications, 1);
    EXPECT_EQ(shown(*engine), engineSortedNames(rows, true));
}

// A long list over an empty table hands over a first page at once (the first rows as
// delivered, sorted among themselves), then the whole list sorted; a list that follows
// one on screen is published once.
TEST_F(TableEngineTest, LongListOverAnEmptyTableShowsAFirstPageThenTheWhole) {
    CellWidget name = engineNameColumn();
    name.defaultSortValue = std::pair{0, SortTypeEnum::ASC};
    auto engine = make({name});
    std::vector<QStringList> published;
    // Keeps the names as they stood at each publication, since the first page is replaced before
    // feed() returns.
    QObject::connect(engine.get(), &TableEngine::published, [&] { published.push_back(shown(*engine)); });
    const std::vector<EngineRow> rows = engineLongRows(TableEngine::kFirstPageFrom);
    feed(*engine, rows);
    ASSERT_EQ(published.size(), 2u);
    // The first page holds the first rows as delivered, not the smallest names of the whole list,
    // so it is expected to differ in content from the start of the final order.
    const std::vector<EngineRow> first(rows.begin(), rows.begin() + TableEngine::kFirstPageRows);
    EXPECT_EQ(published[0], engineSortedNames(first, false));
    EXPECT_EQ(published[1], engineSortedNames(rows, false));
    EXPECT_FALSE(engine->isLoading());
    published.clear();
    nowMs += 2000;
    feed(*engine, engineLongRows(TableEngine::kFirstPageFrom + 1));
    EXPECT_EQ(published.size(), 1u);
}

// The selection's counts are kept: a tick on a shown row counts at once; selecting all
// shown rows of a long list is counted on a worker and lands with the ids.
TEST_F(TableEngineTest, SelectionCountsAreKeptAndALongSelectAllLandsWithItsIds) {
    auto engine = make({engineNameColumn(), engineKindColumn()});
    const int count = TableEngine::kWorkOnUiRows * 3;
    feed(*engine, engineLongRows(count));
    engine->setActiveFilters({{u"Kind"_s, TableValue::member(EngineRowKind::zeta)}});
    settle(*engine);
    const int shownCount = int(engine->shownItems()->size());
    // Kinds repeat every three rows and the count is a multiple of three, so the zeta filter shows
    // exactly a third.
    ASSERT_EQ(shownCount, count / 3);
    engine->toggleSelectAllVisible();
    EXPECT_TRUE(engine->isSelectionCounting());
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return !engine->isSelectionCounting(); }));
    EXPECT_EQ(engine->selectAllVisibleValue(), Qt::Checked);
    EXPECT_EQ(engine->shownSelectedCount(), shownCount);
    EXPECT_EQ(engine->selectedIds().size(), shownCount);
    EXPECT_EQ(int(engine->selectedEntities().size()), shownCount);
    const int first = engine->shownItems()->front();
    engine->toggleShownRowSelection(engine->shownList(), first, false);
    EXPECT_FALSE(engine->isSelectionCounting());
    EXPECT_EQ(engine->shownSelectedCount(), shownCount - 1);
    EXPECT_EQ(engine->selectAllVisibleValue(), Qt::PartiallyChecked);
    // The binary search relies on selectedEntities() being in ascending order. It checks that
    // unticking removed the row from the indices as well as from the count.
    EXPECT_FALSE(std::binary_search(engine->selectedEntities().begin(), engine->selectedEntities().end(), first));
    // A filter that shows other rows counts the ones selected among them.
    engine->setActiveFilters({});
    settle(*engine);
    EXPECT_EQ(engine->shownSelectedCount(), shownCount - 1);
    EXPECT_EQ(engine->selectAllVisibleValue(), Qt::PartiallyChecked);
}

// A choice column's distinct values are kept with how many rows hold each: the elements
// of list values each count, and a number is one value whatever its form.
TEST_F(TableEngineTest, ChoiceColumnsKeepTheirDistinctValuesWithCounts) {
    CellWidget tags =
        engineColumn(u"Tags"_s, typed_table::valueOf<EngineRow>([](const EngineRow& r) { return TableValue(r.tags); }),
                     FilterTypeEnum::ENUM);
    // Gives the integer 3 or the double 3.0 depending on the flag. Their text forms differ, 3 and
    // 3.0, yet they must be kept as one distinct value, so distinct values cannot simply be told
    // apart by text.
    CellWidget size = engineColumn(u"Size"_s, typed_table::valueOf<EngineRow>([](const EngineRow& r) {
                                       return r.flag ? TableValue(3) : TableValue(3.0);
                                   }),
                                   FilterTypeEnum::ENUM);
    auto engine = make({engineNameColumn(), engineKindColumn(), tags, size});
    std::vector<EngineRow> rows = engineRows({u"a"_s, u"b"_s, u"c"_s});
    // The value math is held by two rows and art by one. Row c has an empty list and adds nothing
    // to the counts.
    rows[0].tags = {TableValue(u"art"_s), TableValue(u"math"_s)};
    rows[1].tags = {TableValue(u"math"_s)};
    rows[1].kind = EngineRowKind::zeta;
    rows[2].flag = true;
    feed(*engine, rows);
    using Counts = TableEngine::ValueCounts;
    ASSERT_TRUE(engine->distinctValues(u"Tags"_s));
    EXPECT_EQ(*engine->distinctValues(u"Tags"_s), (Counts{{TableValue(u"art"_s), 1}, {TableValue(u"math"_s), 2}}));
    EXPECT_EQ(*engine->distinctValues(u"Kind"_s),
              (Counts{{TableValue::member(EngineRowKind::alpha), 2}, {TableValue::member(EngineRowKind::zeta), 1}}));
    EXPECT_EQ(engine->distinctValues(u"Size"_s)->size(), 1u);
    // In the popup's order: members by their declaration.
    ASSERT_TRUE(engine->sortedDistinctValues(u"Kind"_s));
    EXPECT_EQ(*engine->sortedDistinctValues(u"Kind"_s),
              (std::vector<TableValue>{TableValue::member(EngineRowKind::zeta), TableValue::member(EngineRowKind::alpha)}));
    EXPECT_FALSE(engine->distinctValues(u"Name"_s));  // not a choice column

    // A long list is counted on a worker: absent until it lands.
    QSignalSpy counted(engine.get(), &TableEngine::distinctValuesChanged);
    push(engineLongRows(TableEngine::kWorkOnUiRows * 2));
    EXPECT_FALSE(engine->distinctValues(u"Kind"_s));
    ASSERT_TRUE(counted.wait(10'000));
    // The one extra zeta assumes that the row count leaves a remainder of 1 when divided by three:
    // ten rows would give 4 zeta, 3 alpha and 3 mid. A new kWorkOnUiRows that breaks this needs
    // other expected counts.
    EXPECT_EQ(*engine->distinctValues(u"Kind"_s),
              (Counts{{TableValue::member(EngineRowKind::zeta), TableEngine::kWorkOnUiRows * 2 / 3 + 1},
                      {TableValue::member(EngineRowKind::alpha), TableEngine::kWorkOnUiRows * 2 / 3},
                      {TableValue::member(EngineRowKind::mid), TableEngine::kWorkOnUiRows * 2 / 3}}));
}

}  // namespace

namespace {

class TableInstantTextTest : public ::testing::TestWithParam<qint64> {};

// The search text of an instant reads as the UTC date and time to the millisecond.
TEST_P(TableInstantTextTest, MatchesTheCalendar) {
    const qint64 ms = GetParam();
    EXPECT_EQ(TableValue::instantMs(ms).textForm(),
              QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc()).toString(u"yyyy-MM-dd HH:mm:ss.zzz'Z'"_s));
}

// The negative values check that times before 1970 round down: -1 must read as 23:59:59.999 on 31
// December 1969, and -86'400'001 as the same time a day earlier. The others cover a leap day, the
// years 1900 and 2099, and an ordinary moment with milliseconds, 08:55:23.456 on 9 October 2025.
INSTANTIATE_TEST_SUITE_P(Instants, TableInstantTextTest,
                         ::testing::Values(qint64(0), qint64(-1), qint64(951'782'400'000) /* 29 Feb 2000 */,
                                           qint64(1'760'000'123'456), qint64(-86'400'001),
                                           qint64(4'102'444'799'999) /* end of 2099 */,
                                           qint64(-2'208'988'800'000) /* 1900 */));

}  // namespace

namespace {

TEST_F(TableEngineTest, SearchLowerCasesTextsBeyondAscii) {
    auto engine = make({engineNameColumn()});
    feed(*engine, engineRows({u"ÉCOLE Zoë"_s, u"Straße"_s, u"plain"_s}));
    // Both the typed text and the row's text must be lowered with full Unicode rules. Lowering
    // ASCII letters alone would leave the capital É in the row, and the first search would find
    // nothing. Each search replaces the previous one, so one engine serves the three cases.
    for (const auto& [search, expected] : std::vector<std::pair<QString, QString>>{
             {u"école"_s, u"ÉCOLE Zoë"_s}, {u"ZOË"_s, u"ÉCOLE Zoë"_s}, {u"straße"_s, u"Straße"_s}}) {
        engine->onTextSearch(search);
        nowMs += 300;
        engine->onSearchTimer();
        settle(*engine);
        EXPECT_EQ(shown(*engine), QStringList{expected}) << search.toStdString();
    }
}

}  // namespace

namespace {

// Holds a value and its text form as displayed, with the case kept; the search form is derived
// from it in the test rather than listed.
struct ValueTextCase {
    const char* name;
    TableValue value;
    QString text;
};

class TableValueTextTest : public ::testing::TestWithParam<ValueTextCase> {};

// What search and the ENUM filter compare a value by.
TEST_P(TableValueTextTest, WritesTheTextForm) { EXPECT_EQ(GetParam().value.textForm(), GetParam().text); }

// A search compares the text form lower-cased, whichever way the bytes are written.
TEST_P(TableValueTextTest, WritesTheSearchTextAsTheLowerCasedForm) {
    // Starts with a character already in the buffer, so the check fails if the call overwrites the
    // buffer instead of adding to it.
    QByteArray searchText = "x";
    GetParam().value.appendSearchText(searchText);
    EXPECT_EQ(searchText, "x" + GetParam().text.toLower().toUtf8());
}

// Whole doubles keep a trailing .0, which tells them from integers, and negative zero loses its
// sign. 100000.0 becomes 1e+05 while the larger 123456.0 keeps its digits, so size alone does not
// bring in the exponent. The duration of 3723 seconds is 1 hour, 2 minutes and 3 seconds with six
// decimals, and a negative one has its sign in front of the hours. A list writes each element in
// its own text form between brackets.
INSTANTIATE_TEST_SUITE_P(
    Values, TableValueTextTest,
    ::testing::Values(
        ValueTextCase{"Null", TableValue(), u""_s}, ValueTextCase{"True", TableValue(true), u"true"_s},
        ValueTextCase{"Integer", TableValue(3), u"3"_s}, ValueTextCase{"WholeDouble", TableValue(3.0), u"3.0"_s},
        ValueTextCase{"Fraction", TableValue(2.5), u"2.5"_s}, ValueTextCase{"Tenth", TableValue(0.1), u"0.1"_s},
        ValueTextCase{"NegativeWholeDouble", TableValue(-7.0), u"-7.0"_s},
        ValueTextCase{"NegativeZero", TableValue(-0.0), u"0.0"_s},
        ValueTextCase{"LargestWholeWithoutExponent", TableValue(99999.0), u"99999.0"_s},
        ValueTextCase{"WholeWithExponent", TableValue(100000.0), u"1e+05"_s},
        ValueTextCase{"LongWhole", TableValue(123456.0), u"123456.0"_s},
        ValueTextCase{"Duration", TableValue::durationMicros(3'723'000'000), u"1:02:03.000000"_s},
        ValueTextCase{"NegativeDuration", TableValue::durationMicros(-1'500'000), u"-0:00:01.500000"_s},
        ValueTextCase{"NegativeInteger", TableValue(qint64(-42)), u"-42"_s},
        ValueTextCase{"Text", TableValue(u"AbC-Z"_s), u"AbC-Z"_s},
        ValueTextCase{"TextBeyondAscii", TableValue(u"ÉCOLE Zoë"_s), u"ÉCOLE Zoë"_s},
        ValueTextCase{"Instant", TableValue::instantMs(kEngineStartMs + 7), u"2025-10-09 08:53:20.007Z"_s},
        ValueTextCase{"EnumMember", TableValue::member(EngineRowKind::mid), u"EngineRowKind.mid"_s},
        ValueTextCase{"List", TableValue(std::vector<TableValue>{TableValue(u"a"_s), TableValue(2)}), u"[a, 2]"_s}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
