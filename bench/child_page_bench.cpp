// The sessions panel of one child beside years of a family's history (`seedFamilyHistory`)
// at 1k, 10k, 100k and 1M records: opening the panel to its first painted day groups, and
// grouping 1,000 sessions into days. Aims: opening under 100 ms and 1M within 20 % of 1k;
// grouping under 5 ms. The panel asks for the child's newest 1,000 sessions of eight days
// through the (avatarId, createdAt descending) index, so the history beyond the range is
// never read.
//
// Debug build of the tests, offscreen, a shared 8-core machine under load (load 7-14):
// opened in 77 ms at 1k (600 sessions in the range), 123 ms at 10k and 117 ms at 100k
// (1,000 sessions each, the limit): flat in the history once the range is full; the cost
// follows the rows shown (a card's texts per session). 1M was not measured (its seeding
// did not finish within the run's time). Grouping 1,000 sessions: 4.4 ms.
//
// Release build (-O3), same machine under load (load 11): opened in 28.6 ms at 1k (600
// sessions in the range), 45.8 ms at 10k, 46.6 ms at 100k and 37.6 ms at 1M (1,000 each);
// five repetitions gave medians of 19.3 ms at 1k and 42.3 ms at 1M. Of an opening with
// 1,000 sessions, about 26 ms is the query and the reading of its records, 8 ms the
// cards' texts and 1 ms the grouping. So 1M against 1k compares 1,000 rows with 600:
// the cost follows the rows shown, which the limit holds at 1,000, and is flat from 10k
// to 1M. Grouping 1,000 sessions: 0.9 ms.
//
//   kestrova_bench --benchmark_filter=ChildPage

#include "app/extensions/timestamp_extensions.h"
#include "app/services/corrected_clock.h"
#include "app/services/global_data_holder.h"
#include "app/services/selected_dependencies_service.h"
#include "app/services/session_service.h"
#include "app/services/time_service.h"
#include "app/ui/mobile_main/dashboard_screen/mobile_avatar_sessions_overlay.h"
#include "bench/family_fixture.h"

#include <QCoreApplication>
#include <QPixmap>

#include <benchmark/benchmark.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

MobileAvatarSessionsOverlay::Dependencies childPageOverlay(bench::FamilyFixture& family) {
    GlobalDataHolder& holder = family.holder();
    SelectedDependenciesService& hub = family.hub();
    SessionService& sessions = family.sessions();
    const CorrectedClock& clock = family.time().clock();
    return {
        .facts = {.isSuperAdmin = liveSourceOf(holder.isSuperAdmin),
                  .isManager = liveSourceOf(holder.isManager),
                  .accountId = liveSourceOf(holder.accountId),
                  .logError = {}},
        .modes = liveSourceOf(hub.liveModes),
        .avatars = liveSourceOf(hub.liveAvatars),
        .devices = liveSourceOf(hub.liveDevices),
        .loggedAvatar = liveSourceOf(holder.loggedAvatar),
        .now = [&clock] { return clock.now(); },
        .newestSessions =
            [&sessions](const QString& avatarId, const platform::Timestamp& start, const platform::Timestamp& end,
                        qint64 limit, MobileAvatarSessionsOverlay::OnSessions onSessions) {
                return sessions.newestAvatarSessionsStream(avatarId, start, end, limit, std::move(onSessions));
            },
    };
}

void ChildPageSessionsOverlayOpened(benchmark::State& state) {
    bench::FamilyFixture family(bench::familyHistoryFolder(state.range(0)));
    family.start();
    qint64 shown = 0;
    for (auto _ : state) {
        auto overlay =
            std::make_unique<MobileAvatarSessionsOverlay>(childPageOverlay(family), bench::FamilyFixture::avatarId(1));
        overlay->resize(620, 700);
        while (!overlay->groups() || !overlay->initialized())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        // The groups reach the list at the refresh of this turn.
        QCoreApplication::processEvents();
        const QPixmap painted = overlay->grab();
        benchmark::DoNotOptimize(painted);
        state.PauseTiming();
        shown = 0;
        for (const auto& group : *overlay->groups()) shown += qint64(group.sessions.size());
        overlay.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    state.counters["sessions"] = double(shown);
    family.leave();
}
BENCHMARK(ChildPageSessionsOverlayOpened)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->ArgName("history")
    ->Arg(1'000)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(1'000'000);

void ChildPageGroupThousandSessions(benchmark::State& state) {
    const platform::Timestamp now = TimeService::now();
    std::vector<Session> sessions;
    for (int i = 0; i < 1000; ++i) {
        Session s;
        s.id = u"s%1"_s.arg(i);
        s.createdAt = platform::Timestamp{now.seconds - qint64(i) * 600, 0};
        s.secondsOnline = 600;
        s.secondsOnPoints = 120;
        sessions.push_back(s);
    }
    const QDateTime reference = TimestampExtensions::toDateTime(now);
    for (auto _ : state) {
        auto groups = MobileAvatarSessionsOverlay::groupByDay(sessions, reference);
        benchmark::DoNotOptimize(groups);
    }
}
BENCHMARK(ChildPageGroupThousandSessions)->Unit(benchmark::kMillisecond);

}  // namespace
