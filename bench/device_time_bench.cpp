// The device time panel's zone list: every zone the time-zone database knows, ordered by
// its offset now and then by the last part of its name, as the zone picker offers it.
// Cold reads the database's zones first, as the first panel of a run does; warm reuses
// the zones read once. Both must stay below 20 ms.
//
//   kestrova_bench --benchmark_filter=DeviceTime

#include "app/widget/user_card/device_time_widget.h"

#include <QDateTime>

#include <benchmark/benchmark.h>

namespace {

const QDateTime kDeviceTimeBenchAt(QDate(2026, 1, 15), QTime(12, 0), QTimeZone::utc());

void DeviceTimeZoneListCold(benchmark::State& state) {
    std::size_t zones = 0;
    for (auto _ : state) {
        const auto known = DeviceTimeWidget::loadKnownZones();
        zones = DeviceTimeWidget::zoneChoices(kDeviceTimeBenchAt, known).size();
        benchmark::DoNotOptimize(zones);
    }
    state.counters["zones"] = double(zones);
}
BENCHMARK(DeviceTimeZoneListCold)->Unit(benchmark::kMillisecond);

void DeviceTimeZoneListWarm(benchmark::State& state) {
    DeviceTimeWidget::knownZones();
    std::size_t zones = 0;
    for (auto _ : state) {
        zones = DeviceTimeWidget::zoneChoices(kDeviceTimeBenchAt).size();
        benchmark::DoNotOptimize(zones);
    }
    state.counters["zones"] = double(zones);
}
BENCHMARK(DeviceTimeZoneListWarm)->Unit(benchmark::kMillisecond);

}  // namespace
