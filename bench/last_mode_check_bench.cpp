// The last-mode check as the modes list's switch and the mode editor run it: every
// member's allowed modes worked out to find whom a mode leaves without one, over one
// family's live data (5 avatars, 30 modes, 50 rules), and over the same family with
// 1,000 rules.
// Aims: under 10 ms with 50 rules, under 100 ms with 1,000.
//
// RelWithDebInfo build, offscreen, a shared 8-core machine: 0.026 ms with 50 rules and
// 0.64 ms with 1,000. The Debug build takes 0.17 ms and 3.5 ms.
//
//   kestrova_bench --benchmark_filter=LastModeCheck

#include "app/root/mode_editor_routes.h"
#include "app/services/selected_dependencies_service.h"
#include "app/ui/modes/last_mode_check_controller.h"
#include "bench/bench_support.h"
#include "bench/family_fixture.h"

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

// The fixture's rules, copied under new ids until there are `count`.
std::vector<ModeRule> lastModeCheckRules(const std::vector<ModeRule>& rules, int count) {
    std::vector<ModeRule> many;
    for (int i = 0; i < count && !rules.empty(); ++i) {
        ModeRule rule = rules[std::size_t(i) % rules.size()];
        rule.id = u"bench-rule-%1"_s.arg(i);
        many.push_back(rule);
    }
    return many;
}

void LastModeCheck(benchmark::State& state) {
    bench::FamilyFixture family;
    family.start();
    SelectedDependenciesService& hub = family.hub();
    const LastModeCheckController controller(ModeEditorRoutes::allowedModeIdsBy(family.profiles(), family.modeRules()));
    const std::vector<Avatar> avatars = hub.liveAvatars.currentValue().value_or(std::vector<Avatar>{});
    const std::vector<Profile> modes = hub.liveModes.currentValue().value_or(std::vector<Profile>{});
    const std::vector<ModeRule> rules =
        lastModeCheckRules(hub.liveModeRules.currentValue().value_or(std::vector<ModeRule>{}), int(state.range(0)));
    const std::optional<Device> device = hub.selectedDevice.currentValue();
    if (avatars.size() != std::size_t(bench::FamilyFixture::kAvatars) || modes.empty()) {
        state.SkipWithError("the family did not arrive");
        return;
    }
    std::size_t mode = 0;
    for (auto _ : state) {
        // A different mode each time, as a parent goes down the list.
        const auto affected =
            controller.getAffectedAvatars(modes[mode++ % modes.size()], device, avatars, rules, modes, std::nullopt);
        benchmark::DoNotOptimize(affected);
    }
    state.counters["rules"] = double(rules.size());
}

BENCHMARK(LastModeCheck)->Arg(bench::FamilyFixture::kRules)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
