// The economy's lists that grow with a family's history, each the first list a screen
// shows, beside 1k, 10k, 100k and 1M records of past sessions, commands, activities and
// settled movements, and a tenth as many daily summaries (seeded once per size, the 1M
// folder in a few minutes): one child's completed activities of a week, the
// activities a child created in a week, the newest movements of one child, the pending
// movements (all the shown balance reads) and the newest daily summaries. The history
// grows only before the measured days, so every size shows the same rows ("rows"), and
// each list must cost at 1M what it costs at 1k.
//
//   kestrova_bench --benchmark_filter=Economy
//
// The store logs "No declared index fits a query" for a query that reads more rows
// than it returns.

#include "app/extensions/custom_date_range.h"
#include "app/services/activity_service.h"
#include "app/services/daily_summary_service.h"
#include "app/services/time_service.h"
#include "app/services/transaction_service.h"
#include "bench/family_fixture.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <functional>
#include <optional>

namespace {

using Opener = std::function<std::optional<platform::Subscription>(bench::FamilyFixture&, const CustomDateRange&,
                                                                   std::function<void(qint64)>)>;

CustomDateRange& economyWeek() {
    static CustomDateRange week;
    const platform::Timestamp dayStart = platform::Timestamp::fromDateTime(TimeService::nowAtDayStart());
    week.setTempStartDate(platform::Timestamp{dayStart.seconds - 9 * 86400, 0});
    week.setTempEndDate(dayStart);
    week.onSaveFilter();
    return week;
}

// Wall time from opening the list to its first rows (the store works on its own thread).
void economyFirstList(benchmark::State& state, const Opener& open) {
    bench::FamilyFixture family(bench::familyHistoryFolder(state.range(0)));
    family.start();
    const CustomDateRange& week = economyWeek();
    qint64 rows = 0;
    for (auto _ : state) {
        std::optional<qint64> shown;
        auto listening = open(family, week, [&shown](qint64 count) { shown = count; });
        if (!listening) {
            state.SkipWithError("no stream");
            return;
        }
        while (!shown) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        rows = *shown;
    }
    state.counters["rows"] = double(rows);
    family.leave();
}

std::optional<platform::Subscription> active(platform::Subscription subscription) {
    if (!subscription.isActive()) return std::nullopt;
    return subscription;
}

void EconomyCompletedActivitiesOfAWeek(benchmark::State& state) {
    economyFirstList(state, [](bench::FamilyFixture& family, const CustomDateRange& week, auto shown) {
        return active(family.activities().completedActivities(
            bench::FamilyFixture::avatarId(1), week, [shown](const auto& list) { shown(qint64(list.size())); }));
    });
}

void EconomyActivitiesCreatedInAWeek(benchmark::State& state) {
    economyFirstList(state, [](bench::FamilyFixture& family, const CustomDateRange& week, auto shown) {
        return active(family.activities().activitiesCreatedBy(
            bench::FamilyFixture::avatarId(1), week, [shown](const auto& list) { shown(qint64(list.size())); }));
    });
}

void EconomyNewestMovementsOfAChild(benchmark::State& state) {
    economyFirstList(state, [](bench::FamilyFixture& family, const CustomDateRange&, auto shown) {
        static CustomDateRange open;
        return family.transactions().transactionTableStream(bench::FamilyFixture::avatarId(1), open,
                                                            {ConcreteType::TOKENS}, 50, [shown](const auto& records) {
                                                                if (records) shown(qint64(records->size()));
                                                            });
    });
}

void EconomyPendingMovements(benchmark::State& state) {
    economyFirstList(state, [](bench::FamilyFixture& family, const CustomDateRange&, auto shown) {
        return family.transactions().unprocessedTransactions([shown](const auto& records) {
            if (records) shown(qint64(records->size()));
        });
    });
}

void EconomyNewestDailySummaries(benchmark::State& state) {
    economyFirstList(state, [](bench::FamilyFixture& family, const CustomDateRange&, auto shown) {
        static CustomDateRange open;
        return family.dailySummaries().dailySummaryTableStream(open, 30, [shown](const auto& records) {
            if (records) shown(qint64(records->size()));
        });
    });
}

#define ECONOMY_HISTORY(name)           \
    BENCHMARK(name)                     \
        ->Unit(benchmark::kMillisecond) \
        ->UseRealTime()                 \
        ->ArgName("history")            \
        ->Arg(1'000)                    \
        ->Arg(10'000)                   \
        ->Arg(100'000)                  \
        ->Arg(1'000'000)

ECONOMY_HISTORY(EconomyCompletedActivitiesOfAWeek);
ECONOMY_HISTORY(EconomyActivitiesCreatedInAWeek);
ECONOMY_HISTORY(EconomyNewestMovementsOfAChild);
ECONOMY_HISTORY(EconomyPendingMovements);
ECONOMY_HISTORY(EconomyNewestDailySummaries);

}  // namespace
