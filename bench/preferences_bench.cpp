// The preference file under the load a family's device gives it: a few dozen settings
// beside two days of kept log entries (one key each). Wall times include the disk
// write each change leads to; CPU times are the UI thread's own work.

#include "app/services/log_service.h"
#include "bench/bench_support.h"
#include "platform/core/file_saving.h"
#include "platform/preferences/async_preferences.h"
#include "platform/preferences/cached_preferences.h"
#include "platform/preferences/preference_file.h"
#include "platform/value/value_json.h"

#include <QCoreApplication>
#include <QDateTime>

#include <benchmark/benchmark.h>

#include <memory>
#include <optional>

using namespace Qt::StringLiterals;
using namespace platform;
using bench::settled;

namespace {

constexpr int kSettings = 50;

QString settingKey(int i) { return u"setting_"_s + QString::number(i % kSettings); }

// A preference file holding `logEntries` kept log entries, listed under "log_keys" as
// the log lists them, each a typical line's JSON text.
struct Fixture {
    explicit Fixture(int logEntries) {
        bench::application();
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});  // the log echoes lines
        const qint64 first = QDateTime::currentMSecsSinceEpoch() - 3'600'000;
        std::vector<ValueMap::Entry> entries;
        ValueList keys;
        const QString entry = toJsonText(ValueMap{{u"date"_s, u"2026-12-16T09:15:02.125"_s},
                                                  {u"message"_s, u"Loaded the avatar's schedule for today: 12 activities"_s},
                                                  {u"logLevel"_s, u"info"_s},
                                                  {u"extraInfo"_s, ValueMap{{u"methodName"_s, u"loadSchedule"_s}}}});
        for (int i = 0; i < logEntries; ++i) {
            const QString key = QString::number(first + i);
            entries.emplace_back(key, entry);
            keys.emplace_back(key);
        }
        entries.emplace_back(u"log_keys"_s, std::move(keys));
        path = dir.filePath(u"preferences.json"_s);
        const Value map(ValueMap::fromEntries(std::move(entries)));
        if (!saveFile(path, toJson(map, JsonStyle::Indented))) std::abort();
        file = std::make_shared<PreferenceFile>(path);
        async = std::make_unique<AsyncPreferences>(file);
        QSet<QString> allowList;
        for (int i = 0; i < kSettings; ++i) allowList.insert(settingKey(i));
        auto opened = CachedPreferences::open(file, allowList);
        if (!opened) std::abort();
        cached = std::move(*opened);
    }

    bench::TemporaryFolder dir;
    QString path;
    std::shared_ptr<PreferenceFile> file;
    std::unique_ptr<AsyncPreferences> async;
    std::unique_ptr<CachedPreferences> cached;
};

// One setting changed, then the next. With range(1) = 1 each change is stored before
// the next (the cost of a lone change); with 0 the UI thread only makes the change and
// runs one pass of the event loop (which hands the pass's changes to the writer).
void BM_PreferenceChangeOneKey(benchmark::State& state) {
    Fixture fixture(int(state.range(0)));
    const bool waitForDisk = state.range(1) == 1;
    int i = 0;
    for (auto _ : state) {
        auto written = fixture.cached->set(settingKey(i), qint64(i));
        ++i;
        if (!waitForDisk)
            QCoreApplication::processEvents();
        else if (!settled(std::move(written)))
            state.SkipWithError("write failed");
    }
    if (!fixture.file->flush()) state.SkipWithError("flush failed");  // (timing has stopped with the loop)
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PreferenceChangeOneKey)
    ->ArgNames({"keys", "waitForDisk"})
    ->ArgsProduct({{0, 1'000, 10'000}, {1, 0}})
    ->Unit(benchmark::kMicrosecond);

// Fifty settings changed in one go (a screen saving its state), stored before the
// next iteration: items/s is keys per second.
void BM_PreferenceWriteFiftyKeys(benchmark::State& state) {
    Fixture fixture(int(state.range(0)));
    int round = 0;
    for (auto _ : state) {
        std::optional<QCoro::Task<Expected<void>>> last;
        for (int i = 0; i < kSettings; ++i) last.emplace(fixture.cached->set(settingKey(i), qint64(round)));
        if (!settled(std::move(*last))) state.SkipWithError("write failed");
        ++round;
    }
    state.SetItemsProcessed(state.iterations() * kSettings);
}
BENCHMARK(BM_PreferenceWriteFiftyKeys)->Arg(0)->Arg(1'000)->Arg(10'000)->Unit(benchmark::kMillisecond);

// The log storing a batch of 50 lines beside `range(0)` kept entries. The batch's
// keys are taken out again (untimed) so every round starts from the same file.
void BM_LogFlushFiftyLines(benchmark::State& state) {
    Fixture fixture(int(state.range(0)));
    LogService& log = LogService::instance();
    log.reset();
    log.setStore(fixture.async.get());
    const auto listed = settled(fixture.async->get(u"log_keys"_s));
    const Value original = **listed;
    QSet<QString> before;
    for (const Value& key : *original.asList()) before.insert(*key.asText());
    for (auto _ : state) {
        for (int i = 0; i < 50; ++i) log.info(u"Line "_s + QString::number(i) + u" of a batch the log keeps for two days"_s);
        if (!settled(log.flushLogBuffer())) state.SkipWithError("flush failed");
        state.PauseTiming();
        const auto all = settled(fixture.async->getAll());
        QSet<QString> added;
        for (const auto& [key, value] : *all)
            if (key != u"log_keys"_s && !before.contains(key)) added.insert(key);
        if (!settled(fixture.async->clear(added))) state.SkipWithError("clear failed");
        if (!settled(fixture.async->set(u"log_keys"_s, original))) state.SkipWithError("restore failed");
        state.ResumeTiming();
    }
    log.reset();
    log.setStore(nullptr);
}
BENCHMARK(BM_LogFlushFiftyLines)->Arg(1'000)->Arg(10'000)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
