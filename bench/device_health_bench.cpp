// A device's heartbeat chart: the window's query and its slots over a device that has
// sent heartbeats for years, and the 48 hour chart drawn and hovered.
//
// HeartbeatWindow/N: the 2,880 heartbeats of the last 48 hours of one computer beside N
// older ones of the family's devices (most of them of that computer) in the document
// file; the live query from subscribing to its first list, then the slots. Its cost
// must not grow with N (1M within 1.5 times 1k).
// HeartbeatChartPaint: 2,880 new points handed to the chart and the chart grabbed (< 16 ms);
// HeartbeatChartHover: one hover step, the selection redrawn and the whole chart grabbed
// (< 2 ms; a hover repaints only the area around the old and new selection, less).
//
//   kestrova_bench --benchmark_filter=Heartbeat

#include "app/dialogs/device/heartbeat_chart.h"
#include "app/services/app_shared_preferences.h"
#include "app/services/firestore_provider.h"
#include "app/services/heartbeat_metrics_service.h"
#include "app/services/log_service.h"
#include "app/widget/charts/level_line_chart.h"
#include "bench/bench_support.h"
#include "platform/backend/document_indexes.h"
#include "platform/backend/embedded_backend.h"

#include <QCoreApplication>
#include <QDir>
#include <QPixmap>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

using namespace Qt::StringLiterals;
using platform::Timestamp;
using platform::ValueMap;

namespace {

constexpr qint64 kHeartbeatBenchNowMinute = 29'000'000;  // a minute in 2025
constexpr qint64 kHeartbeatWindowMinutes = 48 * 60;
constexpr int kHeartbeatBenchDevices = 10;

bench::SeedDocument heartbeatBenchDocument(qint64 i) {
    // The window's heartbeats first, one a minute back from the current minute; then the
    // history before it, nine in ten of the computer's own, one a minute further back.
    const bool inWindow = i < kHeartbeatWindowMinutes;
    const qint64 minute = kHeartbeatBenchNowMinute - 1 - i;
    const QString device = inWindow || i % 10 != 0 ? u"d0"_s : u"d%1"_s.arg(1 + i % (kHeartbeatBenchDevices - 1));
    return {u"device_healthcheck/%1_%2"_s.arg(device).arg(minute),
            ValueMap{{u"deviceId"_s, device},
                     {u"accountId"_s, u"a1"_s},
                     {u"avatarId"_s, u"v1"_s},
                     {u"isDeviceLocked"_s, i % 3 == 0},
                     {u"lastHeartBeatAt"_s, Timestamp{minute * 60 + 7, 0}}}};
}

QString heartbeatHistoryFolder(qint64 history) {
    static std::map<qint64, std::unique_ptr<bench::TemporaryFolder>> folders;
    auto& folder = folders[history];
    if (!folder) {
        folder = std::make_unique<bench::TemporaryFolder>();
        auto indexes = platform::documentIndexes();
        if (!indexes) std::abort();
        const QString file =
            QDir(folder->path()).filePath(QString::fromUtf16(platform::EmbeddedBackend::kDocumentStoreFile));
        bench::seedDocuments(file, std::move(*indexes), kHeartbeatWindowMinutes + history, heartbeatBenchDocument);
    }
    return folder->path();
}

void HeartbeatWindow(benchmark::State& state) {
    bench::application();
    const QString folder = heartbeatHistoryFolder(state.range(0));
    platform::EmbeddedBackend backend(folder);
    if (!backend.open()) std::abort();
    AppSharedPreferences::instance().reset();
    AppSharedPreferences::instance().configure(backend.clients().preferences);
    FirestoreProvider firestore(*backend.clients().documents);
    HeartbeatMetricsService heartbeats(firestore, LogService::instance());
    const Timestamp since{(kHeartbeatBenchNowMinute - kHeartbeatWindowMinutes) * 60, 0};
    std::size_t rows = 0;
    std::size_t filled = 0;
    for (auto _ : state) {
        std::optional<std::vector<AppHeartbeatMetric>> list;
        auto subscription = heartbeats.streamApp(u"d0"_s, since, [&list](const auto& metrics) {
            if (!list) list = metrics;
        });
        while (!list) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        const auto slots = HeartbeatChart::slotsOf(*list, kHeartbeatBenchNowMinute, 48);
        rows = list->size();
        filled = 0;
        for (const auto& slot : slots) filled += slot.state != 0 ? 1 : 0;
        benchmark::DoNotOptimize(slots.data());
    }
    if (rows != std::size_t(kHeartbeatWindowMinutes) || filled != rows) state.SkipWithError("the window is incomplete");
    state.counters["rows"] = double(rows);
}
BENCHMARK(HeartbeatWindow)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// The window's points; `shift` moves it on by that many minutes, as a new list does.
std::vector<LevelLineChart::Point> heartbeatBenchPoints(qint64 shift = 0) {
    std::vector<LevelLineChart::Point> points;
    for (qint64 minute = shift; minute < kHeartbeatWindowMinutes + shift; ++minute) {
        const qint64 i = minute;
        const qint64 state = i % 97 < 5 ? 0 : (i % 7 == 0 ? 4 : 5);
        points.push_back({qreal(state), HeartbeatChart::colourOf(HeartbeatChart::Kind::general, state)});
    }
    return points;
}

void HeartbeatChartPaint(benchmark::State& state) {
    bench::application();
    std::unique_ptr<LevelLineChart> chart(makeLevelLineChart(nullptr));
    chart->resize(672, 250);
    chart->setReferenceLines(HeartbeatChart::referenceLines(HeartbeatChart::Kind::general));
    // Each step a new list (the window a minute on and back), so nothing drawn for the
    // one before can serve.
    const std::vector<std::vector<LevelLineChart::Point>> lists{heartbeatBenchPoints(0), heartbeatBenchPoints(1)};
    std::size_t next = 0;
    for (auto _ : state) {
        chart->setPoints(lists[next]);
        next = 1 - next;
        QPixmap frame = chart->grab();
        benchmark::DoNotOptimize(frame.cacheKey());
    }
}
BENCHMARK(HeartbeatChartPaint)->Unit(benchmark::kMillisecond);

void HeartbeatChartHover(benchmark::State& state) {
    bench::application();
    std::unique_ptr<LevelLineChart> chart(makeLevelLineChart(nullptr));
    chart->resize(672, 250);
    chart->setReferenceLines(HeartbeatChart::referenceLines(HeartbeatChart::Kind::general));
    chart->setPoints(heartbeatBenchPoints());
    chart->setTooltipText([](int index) { return u"12:%1"_s.arg(index % 60); });
    QPixmap first = chart->grab();
    int index = 0;
    for (auto _ : state) {
        chart->select(index);
        index = (index + 1) % int(kHeartbeatWindowMinutes);
        QPixmap frame = chart->grab();
        benchmark::DoNotOptimize(frame.cacheKey());
    }
}
BENCHMARK(HeartbeatChartHover)->Unit(benchmark::kMillisecond);

}  // namespace
