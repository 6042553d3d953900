// The family cards over one family's live data (5 avatars, 10 devices, 30 modes, 50
// rules and a day of 2,000 sessions):
// - FamilyCardsChildCardsStreamUpdate: the five children's cards recomputed and
//   repainted after one update of today's sessions (one session's seconds change, as a
//   tracking tick makes them). Aim: under 16 ms for all five.
// - FamilyCardsLastSessionLookup: the "no session today" look-up of a child's last
//   session of any day (SessionService::getAvatarLastSession) beside years of history
//   at 1k, 10k, 100k and 1M records. Aim: 1M within 20 % of 1k. Seeding the 1M folder
//   takes a minute or two, once per run.
//
// Release build, offscreen, a shared 8-core machine, median of 3: 5.7 ms for the five
// cards; the look-up 265 us at 1k, 254 us at 10k, 275 us at 100k and 187 us at 1M (the
// declared index on avatarId and updatedAt serves it, so history costs nothing).
//
//   kestrova_bench --benchmark_filter=FamilyCards

#include "app/root/family_card_routes.h"
#include "app/services/calendar_service.h"
#include "app/services/log_service.h"
#include "app/services/selected_dependencies_service.h"
#include "app/services/session_service.h"
#include "app/services/time_bar_service.h"
#include "app/services/time_service.h"
#include "app/utils/value_stream_controller.h"
#include "bench/bench_support.h"
#include "bench/family_fixture.h"

#include <QApplication>
#include <QPixmap>
#include <QVBoxLayout>
#include <QWidget>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

void FamilyCardsChildCardsStreamUpdate(benchmark::State& state) {
    bench::FamilyFixture family;
    family.start();
    TimeBarService timeBar(family.time());
    CalendarService calendars;
    const FamilyCardRoutes::ChildStyleCardServices services{.hub = family.hub(),
                                                            .holder = family.holder(),
                                                            .sessions = family.sessions(),
                                                            .log = LogService::instance(),
                                                            .timeBar = timeBar,
                                                            .modeRules = family.modeRules(),
                                                            .calendars = calendars,
                                                            .actions = family.actions(),
                                                            .clock = family.time().clock()};
    // Today's sessions as the hub delivers them, from a stream the benchmark drives.
    const std::vector<Session> today = *family.hub().todaysSessions.currentValue();
    ValueStreamController<std::vector<Session>> sessions{today};
    std::vector<std::vector<Session>> updates{today, today};
    for (int generation = 0; generation < 2; ++generation)
        for (Session& session : updates[std::size_t(generation)])
            if (!session.finished) session.secondsOnline += 30 * (generation + 1);

    QWidget page;
    auto* column = new QVBoxLayout(&page);
    for (int avatar = 0; avatar < bench::FamilyFixture::kAvatars; ++avatar) {
        ChildStyleCard::Dependencies d = FamilyCardRoutes::childStyleCard(services);
        d.todaysSessions = liveSourceOf(sessions);
        column->addWidget(new ChildStyleCard(std::move(d), bench::FamilyFixture::avatarId(avatar), false, &page));
    }
    page.resize(420, 1400);
    int generation = 0;
    for (auto _ : state) {
        sessions.add(updates[std::size_t(generation++ % 2)]);
        const QPixmap painted = page.grab();
        benchmark::DoNotOptimize(painted);
        state.PauseTiming();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(FamilyCardsChildCardsStreamUpdate)->Unit(benchmark::kMillisecond)->UseRealTime();

// Wall time is the figure: the store answers from its own thread.
void FamilyCardsLastSessionLookup(benchmark::State& state) {
    bench::FamilyFixture family(bench::familyHistoryFolder(state.range(0)));
    family.start();
    const QString child = bench::FamilyFixture::avatarId(1);
    for (auto _ : state) {
        auto last = bench::settled(family.sessions().getAvatarLastSession(child));
        if (!last || !*last) state.SkipWithError("the child's last session was not found");
        benchmark::DoNotOptimize(last);
    }
}
BENCHMARK(FamilyCardsLastSessionLookup)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->ArgName("history")
    ->Arg(1'000)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(1'000'000);

}  // namespace
