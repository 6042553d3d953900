// What a durable commit costs: the store's writes as a family's data grows (session
// documents at 1k, 10k, 100k and 1M), with each way a commit can reach the disk side by
// side (the second argument):
//   0  Synced                every commit synced before it returns (synchronous=FULL;
//                            the program's setting)
//   1  AtCheckpoint          synced only when the log is checkpointed (synchronous=NORMAL;
//                            the former setting: a power cut loses every commit since)
//   2  CheckpointEachCommit  NORMAL with a checkpoint after each commit
// Single sets, batches of 10 and 100, and a tracking tick (the session in progress
// written again). Each write replaces existing documents, so the file keeps its size.
// The files are built once under $KESTROVA_BENCH_DIR (default
// /tmp/kestrova-store-bench); building the 1M file takes a few minutes.
//
//   kestrova_bench --benchmark_filter=Durable --benchmark_repetitions=5
//                  --benchmark_report_aggregates_only=true
//
// Wall-clock medians of 5 runs in µs, as printed (Release build, a shared virtual disk
// with other builds running; BM_DurableDiskSync, the disk's floor for one synced page,
// printed 1493). The last column is Synced over AtCheckpoint.
//
//   write      size    Synced  AtCheckpoint  CheckpointEachCommit   ratio
//   set        1k        2984           332                  8525    9.0
//   set        10k       3343           370                  6359    9.0
//   set        100k      3154           467                 11199    6.8
//   set        1M        2415           432                  8816    5.6
//   batch 10   1k        3641           983                  9542    3.7
//   batch 10   10k       3880          1710                 14037    2.3
//   batch 10   100k      5110          3290                 14331    1.6
//   batch 10   1M        5746          3447                 13460    1.7
//   batch 100  1k        8829          5656                  8449    1.6
//   batch 100  10k      17463         11131                 14540    1.6
//   batch 100  100k     35450         24878                 26596    1.4
//   batch 100  1M       34747         25641                 28957    1.4
//   tick       1k        3745           299                  9760   12.5
//   tick       10k       3814           333                  6157   11.5
//   tick       100k      2954           323                  8696    9.1
//   tick       1M        2811           282                  5063   10.0
//
// A synced commit costs about two of the disk's syncs whatever the file's size; a tick
// stays under 5 ms. A checkpoint after each commit costs two to three times more.

#include "bench/bench_support.h"
#include "platform/firestore/local_store.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTimeZone>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <memory>

using namespace Qt::StringLiterals;
using namespace platform;
using namespace platform::firestore;

namespace {

constexpr qint64 kDurableStart = 1'767'225'600;  // 2026-01-01T00:00:00Z
constexpr int kDurableDevices = 10;
// Documents a write replaces, in turn, so the file does not grow while measured.
constexpr qint64 kDurableRing = 1000;

QString durableDirectory() {
    const QString dir = qEnvironmentVariableIsSet("KESTROVA_BENCH_DIR") ? qEnvironmentVariable("KESTROVA_BENCH_DIR")
                                                                        : u"/tmp/kestrova-store-bench"_s;
    QDir().mkpath(dir);
    return dir;
}

std::vector<IndexDefinition> durableIndexes() {
    return {{u"sessions"_s, {{u"deviceId"_s, Direction::Ascending}, {u"createdAt"_s, Direction::Ascending}}}};
}

ValueMap durableSession(qint64 i, qint64 seconds) {
    const qint64 at = kDurableStart + (i / kDurableDevices) * 60;
    return ValueMap{{u"deviceId"_s, u"device-%1"_s.arg(i % kDurableDevices)},
                    {u"accountId"_s, u"a1"_s},
                    {u"createdAt"_s, Timestamp{at, 0}},
                    {u"day"_s, QDateTime::fromSecsSinceEpoch(at, QTimeZone::utc()).date().toString(Qt::ISODate)},
                    {u"appId"_s, u"org.example.app%1"_s.arg(i % 37)},
                    {u"title"_s, u"Window %1"_s.arg(i % 101)},
                    {u"seconds"_s, seconds},
                    {u"idle"_s, bool(i % 9 == 0)},
                    {u"category"_s, i % 3 ? u"games"_s : u"school"_s}};
}

QString durableSessionPath(qint64 i) { return u"accounts/a1/sessions/s%1"_s.arg(i, 8, 10, QChar(u'0')); }

QString durableStorePath(qint64 n) { return QDir(durableDirectory()).filePath(u"durable-%1.sqlite"_s.arg(n)); }

std::unique_ptr<LocalStore> openDurableStore(qint64 n, LocalStore::CommitSync sync) {
    const QString path = durableStorePath(n);
    if (!QFile::exists(path + u".done"_s)) {
        for (const QString& suffix : {u""_s, u"-wal"_s, u"-shm"_s}) QFile::remove(path + suffix);
        bench::seedDocuments(path, durableIndexes(), n, [](qint64 i) {
            return bench::SeedDocument{durableSessionPath(i), durableSession(i, 60)};
        });
        QFile done(path + u".done"_s);
        if (!done.open(QIODevice::WriteOnly)) std::abort();
    }
    auto store = LocalStore::open(path, durableIndexes());
    if (!store || !(*store)->setCommitSync(sync)) std::abort();
    return std::move(*store);
}

// Commits `perCommit` documents of the ring each iteration; a tick (perCommit 0) writes
// the same session again with its seconds grown.
void runDurableWrites(benchmark::State& state, int perCommit) {
    bench::application();
    const qint64 n = state.range(0);
    auto store = openDurableStore(n, LocalStore::CommitSync(state.range(1)));
    const qint64 ring = std::min(n, kDurableRing);
    qint64 next = 0;
    qint64 seconds = 60;
    for (auto _ : state) {
        std::vector<LocalStore::Write> writes;
        const qint64 version = store->nextVersion();
        seconds += 20;
        for (int i = 0; i < std::max(perCommit, 1); ++i) {
            const qint64 index = perCommit == 0 ? n - 1 : (next++ % ring) * (n / ring);
            auto document = std::make_shared<const Document>(
                Document{durableSessionPath(index), durableSession(index, seconds), version});
            writes.push_back({durableSessionPath(index), std::move(document)});
        }
        if (!store->commit(writes)) std::abort();
    }
    state.SetItemsProcessed(state.iterations() * std::max(perCommit, 1));
}

void BM_DurableSet(benchmark::State& state) { runDurableWrites(state, 1); }
void BM_DurableBatch10(benchmark::State& state) { runDurableWrites(state, 10); }
void BM_DurableBatch100(benchmark::State& state) { runDurableWrites(state, 100); }
void BM_DurableTick(benchmark::State& state) { runDurableWrites(state, 0); }

void durableArguments(benchmark::internal::Benchmark* b) {
    b->ArgsProduct({{1'000, 10'000, 100'000, 1'000'000}, {0, 1, 2}})
        ->ArgNames({"documents", "sync"})
        ->UseRealTime()
        ->Unit(benchmark::kMicrosecond);
}

// The disk's own floor: one page written over in place and synced, as a synced commit
// does once.
void BM_DurableDiskSync(benchmark::State& state) {
    const QString path = QDir(durableDirectory()).filePath(u"durable-sync-floor"_s);
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) std::abort();
    const QByteArray page(4096, 'p');
    for (int i = 0; i < 256; ++i)
        if (::pwrite(fd, page.constData(), size_t(page.size()), off_t(i) * page.size()) != page.size()) std::abort();
    if (::fsync(fd) != 0) std::abort();
    qint64 next = 0;
    for (auto _ : state) {
        if (::pwrite(fd, page.constData(), size_t(page.size()), off_t(next++ % 256) * page.size()) != page.size() ||
            ::fdatasync(fd) != 0)
            std::abort();
    }
    ::close(fd);
    QFile::remove(path);
}
BENCHMARK(BM_DurableDiskSync)->UseRealTime()->Unit(benchmark::kMicrosecond);

BENCHMARK(BM_DurableSet)->Apply(durableArguments);
BENCHMARK(BM_DurableBatch10)->Apply(durableArguments);
BENCHMARK(BM_DurableBatch100)->Apply(durableArguments);
BENCHMARK(BM_DurableTick)->Apply(durableArguments);

}  // namespace
