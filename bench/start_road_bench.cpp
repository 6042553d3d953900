// The end of the start road on a locked computer, beside years of a family's history
// (`seedFamilyHistory`: past days' sessions, handled commands, old activities and
// settled transactions; four records in ten are sessions) at 1k, 10k, 100k and 1M
// records: the select-user screen made and painted once the hub's streams are ready,
// and a member tapped through to the painted mode list (time left today and the modes
// the member may use, 30 modes and 50 rules, over a day of 2,000 sessions). Aims: each
// under 100 ms, and 1M within 20 % of 1k. Seeding the 1M folder takes a minute or two,
// once per run.
//
// Debug build of the tests, offscreen, a shared 8-core machine (means of three runs):
// the list painted in 6.6 ms at 1k and 6.5 ms at 1M; a member to the painted list of 30
// modes in 17.3 ms at 1k and 16.6 ms at 1M. Nothing on this road reads the history.
//
//   kestrova_bench --benchmark_filter=StartRoad

#include "app/model/account.h"
#include "app/root/screen_routes.h"
#include "app/services/global_data_holder.h"
#include "app/services/mode_rule_service.h"
#include "app/services/profile_service.h"
#include "app/services/selected_dependencies_service.h"
#include "app/services/time_bar_service.h"
#include "app/services/time_service.h"
#include "app/ui/mobile_select_user/desktop_select_user_view.h"
#include "bench/bench_support.h"
#include "bench/family_fixture.h"
#include "platform/core/clock.h"

#include <QCoreApplication>
#include <QPixmap>

#include <benchmark/benchmark.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The screen's streams and steps over the family's hub, as its route fills them.
struct StartRoadScreen {
    explicit StartRoadScreen(bench::FamilyFixture& family) : family(family), timeBar(family.time()) {
        // The family's modes, each offered to every member, so the list has its 30 rows.
        QStringList everyone;
        for (const Avatar& avatar : *family.hub().liveAvatars.currentValue()) everyone.append(avatar.smartId());
        for (const Profile& mode : *family.hub().liveModes.currentValue())
            linkedModes.push_back(mode.copyWith({.linkedSmartIds = everyone}));
    }

    DesktopSelectUserView::Dependencies dependencies() {
        SelectedDependenciesService& hub = family.hub();
        const CorrectedClock& clock = family.time().clock();
        return {
            .account = liveSourceOf(hub.currentAccount),
            .selectedDevice = liveSourceOf(hub.selectedDevice),
            .avatars = liveSourceOf(hub.liveAvatars),
            .sortAvatars = ScreenRoutes::sortAvatarsOnSelectedDevice(hub),
            .forceLock = [] {},
            .pinOfUser = [](const QString&) { return std::optional<QString>(); },
            .selectedAvatar = [] { return std::optional<Avatar>(); },
            .todaysSessions = [&hub] { return hub.todaysSessions.currentValue().value_or(std::vector<Session>()); },
            .tokensOf = [](const QString&) { return 50.0; },
            .modeRules = [&hub](const QString& avatarId) { return hub.currentModeRules(avatarId); },
            .modes = [this] { return linkedModes; },
            .currentActivities = [&hub](const QString& avatarId) { return hub.currentActivities(avatarId); },
            .allowedModes = ScreenRoutes::allowedModesBy(family.profiles(), family.modeRules()),
            .timeLeftToday = ScreenRoutes::timeLeftTodayBy(timeBar),
            .modeFigures = ScreenRoutes::selectUserModeFigures(),
            .now = [&clock] { return clock.dateTimeNow(); },
            .clock = &platform::Clock::system(),
        };
    }

    // A child of the family, as the list shows it.
    Avatar child() const {
        for (const Avatar& avatar : *family.hub().liveAvatars.currentValue())
            if (avatar.id == bench::FamilyFixture::avatarId(1)) return avatar;
        std::abort();
    }

    bench::FamilyFixture& family;
    TimeBarService timeBar;
    std::vector<Profile> linkedModes;
};

void startRoadReady(bench::FamilyFixture& family) {
    family.holder().deviceId.add(u"d0"_s);
    family.start();
    while (!family.hub().selectedDevice.currentValue())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

// Each road in milliseconds of real time, at each size of the family's history.
void startRoadHistorySizes(benchmark::internal::Benchmark* road) {
    road->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->ArgName("history")
        ->Arg(1'000)
        ->Arg(10'000)
        ->Arg(100'000)
        ->Arg(1'000'000);
}

void StartRoadSelectUserPainted(benchmark::State& state) {
    bench::FamilyFixture family(bench::familyHistoryFolder(state.range(0)));
    startRoadReady(family);
    StartRoadScreen screen(family);
    for (auto _ : state) {
        auto view = std::make_unique<DesktopSelectUserView>(screen.dependencies());
        view->resize(1366, 768);
        if (view->isWaiting()) std::abort();
        const QPixmap painted = view->grab();
        benchmark::DoNotOptimize(painted);
        state.PauseTiming();
        state.counters["listed"] = double(view->listedIds().size());
        view.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(StartRoadSelectUserPainted)->Apply(startRoadHistorySizes);

void StartRoadMemberToModes(benchmark::State& state) {
    bench::FamilyFixture family(bench::familyHistoryFolder(state.range(0)));
    startRoadReady(family);
    StartRoadScreen screen(family);
    DesktopSelectUserView view(screen.dependencies());
    view.resize(1366, 768);
    const Avatar child = screen.child();
    for (auto _ : state) {
        view.onTapAvatar(child);
        if (view.pageState() != SelectUserPageState::SELECT_MODE) std::abort();
        const QPixmap painted = view.grab();
        benchmark::DoNotOptimize(painted);
        state.PauseTiming();
        state.counters["modes"] = double(view.allowedModes().size());
        view.onBack();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(StartRoadMemberToModes)->Apply(startRoadHistorySizes);

}  // namespace
