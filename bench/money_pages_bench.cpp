// The money and day pages over a family's growing history: the transactions page (its
// history tab) and the daily summaries page, each made, its first rows read from the
// store and painted; and the two reads of one day's preview. The history grows only
// before the days the pages show, so each must cost at 1M records what it costs at 1k.
// Targets: a page's first rows painted in under 30 ms at every size (1M at most 1.5 times
// 1k); the preview's reads in under 10 ms at 1M.
//
//   kestrova_bench --benchmark_filter=MoneyPages
//
// The store logs "No declared index fits a query" for a query that reads more rows than
// it returns.

#include "app/services/activity_service.h"
#include "app/services/corrected_clock.h"
#include "app/services/daily_summary_service.h"
#include "app/services/global_data_holder.h"
#include "app/services/selected_dependencies_service.h"
#include "app/services/session_service.h"
#include "app/services/time_service.h"
#include "app/services/transaction_service.h"
#include "app/ui/avatar_session/transactions_screen_mobile_web.h"
#include "app/ui/daily_summaries/daily_summaries_screen_mobile_web.h"
#include "bench/bench_support.h"
#include "bench/family_fixture.h"

#include <QCoreApplication>
#include <QPixmap>

#include <benchmark/benchmark.h>

#include <optional>

namespace {

AccountFacts moneyPagesFacts(bench::FamilyFixture& family) {
    return {.isSuperAdmin = liveSourceOf(family.holder().isSuperAdmin),
            .isManager = liveSourceOf(family.holder().isManager),
            .accountId = liveSourceOf(family.holder().accountId),
            .logError = {}};
}

AdvancedTableWidget::Dependencies moneyPagesTable(bench::FamilyFixture& family) {
    const CorrectedClock& clock = family.time().clock();
    return {.dateTimeNow = [&clock] { return clock.dateTimeNow(); }};
}

// Handles events until the table has shown the rows of its first answer, then paints
// the page; the number of rows shown.
qint64 moneyPagesFirstPaint(QWidget& page, AdvancedTableWidget* (*tableOf)(QWidget&)) {
    page.resize(1280, 800);
    page.show();
    for (;;) {
        AdvancedTableWidget* table = tableOf(page);
        if (table) {
            TableEngine& engine = table->engine();
            if (engine.shownItems() && !engine.isLoading() && !engine.isPassRunning() && !table->model().isFilling())
                break;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }
    const QPixmap painted = page.grab();
    benchmark::DoNotOptimize(painted);
    return qint64(tableOf(page)->engine().shownItems()->size());
}

void MoneyPagesTransactionsFirstPaint(benchmark::State& state) {
    bench::FamilyFixture family(bench::familyHistoryFolder(state.range(0)));
    family.start();
    SelectedDependenciesService& hub = family.hub();
    TransactionService& transactions = family.transactions();
    qint64 rows = 0;
    for (auto _ : state) {
        TransactionsScreenMobileWeb page({
            .facts = moneyPagesFacts(family),
            .account = liveSourceOf(hub.currentAccount),
            .avatars = liveSourceOf(hub.liveAvatars),
            .now = [&family] { return family.time().clock().now(); },
            .history =
                [&transactions](const std::optional<QString>& avatarId, const CustomDateRange& range,
                                const std::vector<ConcreteType>& types, qint64 limit,
                                TransactionsScreenMobileWeb::OnTransactions on) {
                    return transactions.transactionTableStream(avatarId, range, types, limit,
                                                               [on](const record_query::Records<Transaction>& read) {
                                                                   on(read ? *read : std::vector<Transaction>());
                                                               });
                },
            .recurring = {},
            .selectedAvatarId = {},
            .table = moneyPagesTable(family),
        });
        rows =
            moneyPagesFirstPaint(page, [](QWidget& w) { return static_cast<TransactionsScreenMobileWeb&>(w).table(); });
        state.PauseTiming();
        page.hide();
        state.ResumeTiming();
    }
    state.counters["rows"] = double(rows);
    family.leave();
}

void MoneyPagesDailySummariesFirstPaint(benchmark::State& state) {
    bench::FamilyFixture family(bench::familyHistoryFolder(state.range(0)));
    family.start();
    SelectedDependenciesService& hub = family.hub();
    DailySummaryService& summaries = family.dailySummaries();
    qint64 rows = 0;
    for (auto _ : state) {
        DailySummariesScreenMobileWeb page({
            .facts = moneyPagesFacts(family),
            .account = liveSourceOf(hub.currentAccount),
            .avatars = liveSourceOf(hub.liveAvatars),
            .now = [&family] { return family.time().clock().now(); },
            .summaries =
                [&summaries](const CustomDateRange& range, qint64 limit,
                             DailySummariesScreenMobileWeb::OnSummaries on) {
                    return summaries.dailySummaryTableStream(range, limit,
                                                             [on](const record_query::Records<DailySummary>& read) {
                                                                 on(read ? *read : std::vector<DailySummary>());
                                                             });
                },
            .openPreview = {},
            .table = moneyPagesTable(family),
        });
        rows = moneyPagesFirstPaint(page,
                                    [](QWidget& w) { return static_cast<DailySummariesScreenMobileWeb&>(w).table(); });
    }
    state.counters["rows"] = double(rows);
    family.leave();
}

// The preview's two one-time reads of one child's day in the history (the day before
// yesterday, where the newest records lie).
void MoneyPagesPreviewReads(benchmark::State& state) {
    bench::FamilyFixture family(bench::familyHistoryFolder(state.range(0)));
    family.start();
    const platform::Timestamp day{
        platform::Timestamp::fromDateTime(TimeService::nowAtDayStart()).seconds - 2 * 86400 + 43200, 0};
    const QString child = bench::FamilyFixture::avatarId(1);
    qint64 sessions = 0;
    qint64 approvals = 0;
    for (auto _ : state) {
        auto sessionsRead = bench::settled(family.sessions().getByAvatarAndDay(child, day));
        auto approvalsRead = bench::settled(family.activities().approvedOnDay(child, day));
        sessions = qint64(sessionsRead.size());
        approvals = qint64(approvalsRead.size());
    }
    state.counters["sessions"] = double(sessions);
    state.counters["approved"] = double(approvals);
    family.leave();
}

}  // namespace

BENCHMARK(MoneyPagesTransactionsFirstPaint)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Arg(1'000)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(1'000'000);
BENCHMARK(MoneyPagesDailySummariesFirstPaint)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Arg(1'000)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(1'000'000);
BENCHMARK(MoneyPagesPreviewReads)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Arg(1'000)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(1'000'000);
