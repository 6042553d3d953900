// The sessions page beside years of a family's history (`seedFamilyHistory`) at 1k, 10k,
// 100k and 1M records, with the fixture's day of 2,000 sessions: from the page made to
// its first rows painted, for today (the default range) and for the last twelve months.
// Aims: under 30 ms at every size, 1M within 1.5x of 1k. The page asks for the newest
// 500 sessions of its range through the createdAt index, newest first, so a query stops
// at the limit and the history beyond it is never read.
//
// Debug build of the tests (line tables, no optimisation), offscreen, a shared 8-core
// machine under load; indicative only. First run (load moderate): today 41.9 ms at 1k,
// 40.6 ms at 10k, 39.1 ms at 100k and 71.8 ms at 1M; the last twelve months 113 ms at
// 1k (the first, cold run), 49.5 ms at 10k, 53.7 ms at 100k and 107 ms at 1M, 500 rows
// each. The UI thread's own time was 27-30 ms at every size. Three repetitions under
// heavier load: today median 89.6 ms at 1k against 70.8 ms at 1M; a year 99.3 ms at 1k
// against 121 ms at 1M (1.22x); UI thread 31-33 ms throughout. So the cost follows the
// 500 rows shown, not the history; the rest of the wall time is the store's worker
// and the machine's load. The year's figure includes the first query for today, which
// the new range replaces.
//
//   kestrova_bench --benchmark_filter=SessionsPage

#include "app/extensions/custom_date_range.h"
#include "app/services/corrected_clock.h"
#include "app/services/global_data_holder.h"
#include "app/services/selected_dependencies_service.h"
#include "app/services/session_service.h"
#include "app/services/time_service.h"
#include "app/ui/sessions/sessions_screen_mobile_web.h"
#include "app/utils/loc_key.h"
#include "app/widget/table/date_popup.h"
#include "bench/family_fixture.h"

#include <QCoreApplication>
#include <QPixmap>

#include <benchmark/benchmark.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

SessionsScreenMobileWeb::Dependencies sessionsPageBenchDependencies(bench::FamilyFixture& family) {
    GlobalDataHolder& holder = family.holder();
    SelectedDependenciesService& hub = family.hub();
    SessionService& sessions = family.sessions();
    const CorrectedClock& clock = family.time().clock();
    SessionsScreenMobileWeb::Dependencies d;
    d.facts = {.isSuperAdmin = liveSourceOf(holder.isSuperAdmin),
               .isManager = liveSourceOf(holder.isManager),
               .accountId = liveSourceOf(holder.accountId),
               .logError = {}};
    d.avatars = liveSourceOf(hub.liveAvatars);
    d.modes = liveSourceOf(hub.liveModes);
    d.devices = liveSourceOf(hub.liveDevices);
    d.selectedAvatar = liveSourceOf(hub.selectedAvatar);
    d.now = [&clock] { return clock.now(); };
    d.sessionsTable = [&sessions](const std::optional<QString>& avatarId,
                                  const std::optional<platform::Timestamp>& start,
                                  const std::optional<platform::Timestamp>& end, qint64 limit,
                                  SessionsScreenMobileWeb::OnSessions onSessions) {
        return sessions.sessionsTableStream(avatarId, start, end, limit, std::move(onSessions));
    };
    d.table.dateTimeNow = [&clock] { return clock.dateTimeNow(); };
    return d;
}

// range(1): 0 today, 1 the last twelve months.
void SessionsPageFirstRowsPainted(benchmark::State& state) {
    bench::FamilyFixture family(bench::familyHistoryFolder(state.range(0)));
    family.start();
    const bool year = state.range(1) == 1;
    const QString created = locText(u"global"_s, u"created"_s);
    qint64 shown = 0;
    for (auto _ : state) {
        auto page = std::make_unique<SessionsScreenMobileWeb>(sessionsPageBenchDependencies(family));
        page->resize(1200, 800);
        while (!page->table()) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        if (year) {
            // The parent picks the last twelve months: the query starts again with them.
            std::vector<TableFilterEntry> filters;
            for (const TableFilterEntry& entry : page->table()->engine().activeFilters())
                if (entry.label != created) filters.push_back(entry);
            const auto range =
                CustomDateRange::fromSelectionType(DateSelectionType::last_12_months, family.time().clock().now());
            filters.push_back({created, DatePopup::toFilterValue(*range)});
            page->table()->engine().setActiveFilters(std::move(filters));
        }
        AdvancedTableWidget& table = *page->table();
        while (table.engine().isLoading() || !table.engine().shownItems() || table.model().rowCount() == 0 ||
               table.model().isFilling())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        const QPixmap painted = page->grab();
        benchmark::DoNotOptimize(painted);
        state.PauseTiming();
        shown = table.engine().allCount();
        page.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    state.counters["rows"] = double(shown);
    family.leave();
}
BENCHMARK(SessionsPageFirstRowsPainted)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->ArgNames({"history", "year"})
    ->ArgsProduct({{1'000, 10'000, 100'000, 1'000'000}, {0, 1}});

}  // namespace
