// The state hub's start for one family: from selecting the account to every live
// value published, for an account of 5 avatars, 10 devices, 30 modes, 50 rules and a
// day of 2,000 sessions (with a pending transaction, users and open commands), on the
// embedded store in a fresh data folder; and the same start beside years of history
// (past days' sessions, handled commands, old activities and settled transactions), at
// 0, 1k, 10k, 100k and 1M records, which must cost what no history costs. Seeding the
// 1M folder takes a minute or two, once per run.
//
//   kestrova_bench --benchmark_filter=StateHub
//
// The store logs "No declared index fits a query" for a query that reads more rows
// than it returns.

#include "bench/family_fixture.h"

#include <benchmark/benchmark.h>

namespace {

void StateHubStartForAFamily(benchmark::State& state) {
    bench::FamilyFixture family;
    for (auto _ : state) {
        family.start();
        state.PauseTiming();
        state.counters["sessions"] = double(family.sessionsShown());
        family.leave();
        state.ResumeTiming();
    }
}
BENCHMARK(StateHubStartForAFamily)->Unit(benchmark::kMillisecond)->UseRealTime();

// Wall time is the figure (the store works on its own thread); the CPU column is the
// UI thread's share. Also waits for today's activities, which read the activities
// collection.
void StateHubStartForAFamilyWithHistory(benchmark::State& state) {
    bench::FamilyFixture family(bench::familyHistoryFolder(state.range(0)));
    for (auto _ : state) {
        family.start(true);
        state.PauseTiming();
        state.counters["sessions"] = double(family.sessionsShown());
        family.leave();
        state.ResumeTiming();
    }
}
BENCHMARK(StateHubStartForAFamilyWithHistory)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->ArgName("history")
    ->Arg(0)
    ->Arg(1'000)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(1'000'000);

}  // namespace
