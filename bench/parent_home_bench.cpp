// The parent's home page over one family's live values: built and painted, then
// re-sorted and painted again when the avatar list comes anew (in reverse order, so
// every card moves), beside years of history at 1k, 10k, 100k and 1M records. The page
// reads only the hub's live values, so history must cost nothing: each size under
// 50 ms, and 1M within 20 % of 1k.
//
//   kestrova_bench --benchmark_filter=ParentHome

#include "app/root/screen_routes.h"
#include "app/services/selected_dependencies_service.h"
#include "app/services/time_service.h"
#include "app/ui/mobile_main/dashboard_screen/activities_for_approval_widget.h"
#include "app/ui/mobile_main/dashboard_screen/goals_for_approval_widget.h"
#include "app/ui/mobile_main/dashboard_screen/mobile_parent_home.h"
#include "bench/bench_support.h"
#include "bench/family_fixture.h"

#include <QLabel>

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

// Wires the page to the hub the way the benchmark needs it: lists and selections come as live
// sources, the account is read when asked for, and what the run never uses is a stub. The lambdas
// hold the hub by reference, so it must outlive every page built from the result.
MobileParentHome::Dependencies parentHomeBenchDependencies(SelectedDependenciesService& hub) {
    MobileParentHome::Dependencies d;
    d.avatars = liveSourceOf(hub.liveAvatars);
    // The session value is dropped and only the fact of a change is passed on. The subscription is
    // returned, so its lifetime is in the caller's hands.
    d.lastSessionsChanged = [&hub](std::function<void()> changed) {
        return hub.lastSessionByAvatarDevice.subscribe(
            [changed](const std::optional<SelectedDependenciesService::LastSessionByDevice>&) { changed(); });
    };
    d.sortByLastSession = ScreenRoutes::sortAvatarsOnSelectedDevice(hub);
    d.account = [&hub] { return hub.currentAccount.currentValue(); };
    d.navigateToAvatarDetails = [](const QString&) {};
    // A bare label with the member's id stands in for the card, so the timings leave out the cost
    // of a real one. The Qt parent deletes it.
    d.makeMemberCard = [](const QString& id, QWidget* parent) -> QWidget* { return new QLabel(id, parent); };
    d.deviceWarnings = {.devices = liveSourceOf(hub.liveDevices),
                        .now = [] { return TimeService::now(); },
                        .thisDeviceId = [] { return std::optional<QString>(); },
                        .navigateToDevices = [](const platform::Value&) {}};
    d.pinWarning = {.selectedAvatar = liveSourceOf(hub.selectedAvatar),
                    .selectedUser = liveSourceOf(hub.selectedUser),
                    .chooseNewPin = {},
                    .updateUser = {},
                    .showToast = {}};
    // Avatars are read from the hub at each call, not copied here; a hub without a value yet gives
    // an empty list.
    d.makeActivitiesForApproval = [&hub](QWidget* parent) -> QWidget* {
        return new ActivitiesForApprovalWidget(
            {.todaysActivities = liveSourceOf(hub.todaysActivities),
             .avatars = [&hub] { return hub.liveAvatars.currentValue().value_or(std::vector<Avatar>()); },
             .selectedAvatar = [] { return std::optional<Avatar>(); },
             .rejectActivity = {},
             .approveActivity = {},
             .navigateToActivities = {},
             .showToast = {}},
            parent);
    };
    d.makeGoalsForApproval = [&hub](QWidget* parent) -> QWidget* {
        return new GoalsForApprovalWidget({.unlockedGoals = liveSourceOf(hub.liveUnlockedGoals),
                                           .avatars = [] { return std::vector<Avatar>(); },
                                           .selectedAvatarId = {},
                                           .approveGoal = {},
                                           .rejectGoal = {},
                                           .requestPage = {},
                                           .showToast = {}},
                                          parent);
    };
    return d;
}

// The fixture, its start and the reversed copy are made before the loop and stay untimed; the
// hub's own list keeps its order.
void ParentHomePaintAndResort(benchmark::State& state) {
    bench::application();
    bench::FamilyFixture family(bench::familyHistoryFolder(state.range(0)));
    family.start(true);
    SelectedDependenciesService& hub = family.hub();
    std::vector<Avatar> reversed = hub.liveAvatars.currentValue().value_or(std::vector<Avatar>());
    std::reverse(reversed.begin(), reversed.end());
    for (auto _ : state) {
        // A new page each round puts construction and destruction inside the measured time, and
        // stops a round from starting with the order the last one left.
        MobileParentHome home(parentHomeBenchDependencies(hub), bench::FamilyFixture::avatarId(0));
        home.resize(1280, 800);
        // Grabbing renders the widget into a pixmap without a window being shown, so layout and
        // painting are really paid for.
        benchmark::DoNotOptimize(home.grab());
        home.setListOfAvatars(reversed);
        benchmark::DoNotOptimize(home.grab());
        // Assigned, not added, so the counter reports the last round's cards, or 0 when no ids are
        // available.
        state.counters["members"] = double(home.shownIds() ? home.shownIds()->size() : 0);
    }
}
// Each argument reaches the body as state.range(0) and picks the history folder.
BENCHMARK(ParentHomePaintAndResort)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->ArgName("history")
    ->Arg(1'000)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(1'000'000);

}  // namespace
