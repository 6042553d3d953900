// What the application supervisor pays every few seconds: listing the user's running
// applications from /proc and naming them after the desktop entries, on this machine's
// real process table and application folders; and the installed list it sends every
// half hour.

#include "host/apps/apps_repository.h"
#include "host/apps/process_table.h"

#include "platform/core/clock.h"

#include <benchmark/benchmark.h>

namespace {

void BM_ProcessTableRead(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(ProcessTable::read().processes().size());
    state.counters["processes"] = double(ProcessTable::read().processes().size());
}
BENCHMARK(BM_ProcessTableRead)->Unit(benchmark::kMillisecond);

void BM_RunningApps(benchmark::State& state) {
    ProcessTerminator terminator(platform::Clock::system());
    const AppsRepository repository(terminator);
    for (auto _ : state) benchmark::DoNotOptimize(repository.runningApps());
    state.counters["apps"] = double(repository.running().size());
}
BENCHMARK(BM_RunningApps)->Unit(benchmark::kMillisecond);

void BM_InstalledApps(benchmark::State& state) {
    ProcessTerminator terminator(platform::Clock::system());
    const AppsRepository repository(terminator);
    for (auto _ : state) benchmark::DoNotOptimize(repository.installedApps());
    state.counters["entries"] = double(DesktopEntries::read(DesktopEntries::applicationFolders()).size());
}
BENCHMARK(BM_InstalledApps)->Unit(benchmark::kMillisecond);

}  // namespace
