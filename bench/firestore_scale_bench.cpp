// The store as a family's data grows: session documents (one a minute from each of ten
// devices) at 1k, 10k, 100k and 1M documents, beside raw SQLite with a fitting index
// reading and decoding the same rows. The files are built once under
// $KESTROVA_BENCH_DIR (default /tmp/kestrova-store-bench) and reused; building the 1M
// file takes a few minutes.
//
//   kestrova_bench --benchmark_filter=Scale           every figure but memory
//   kestrova_bench --benchmark_filter=ScaleMemory     resident memory after one query (run alone)
//
// Times are wall-clock: the store works on its own thread, which the UI thread's CPU
// time does not show.
//
// The file and the first query after opening (Release, a shared 8-core machine; medians
// of 5 for the first query):
//   kestrova_bench --benchmark_filter='ScaleFileSize|ScaleFirstQuery|ScaleOpenWithNewIndex|ScaleIndexBuild'
//   file / its documents as JSON        1k 1.38   10k 1.18   100k 1.17   1M 1.19
//     before (every field indexed)      1k 3.13   10k 3.00   100k 2.98   1M 2.97
//     a year of a family                1.50 (523 MB for 350 MB of JSON; needs KESTROVA_FAMILY_DIR)
//   first query, ms: store / raw        1k 1.22 / 0.88   10k 1.37 / 0.80   100k 1.14 / 1.05   1M 1.25 / 1.03
//     the store's engine on one thread  1k 1.02   10k 1.05   100k 1.25   1M 1.34
//     the hand-over alone               1k 0.13   1M 0.12
//     before, store / raw (opened on this thread, closed stores' deferred deletions left queued)
//                                       1k 1.91 / 1.06   10k 2.61 / 0.93   100k 3.86 / 1.00   1M 4.36 / 0.95
//   opening 1M sessions with a new declared index: 8.8 ms, its first query 5.6 ms
// With the fields the program's queries read declared (kept from the first document on),
// and a new index built at once only in a collection of up to 2,000 documents:
//   file / its documents as JSON        1k 1.38   10k 1.18   100k 1.17   1M 1.19
//     a year of a family                1.55 (541 MB for 350 MB of JSON; the declared
//                                       fields' entries add 0.05)
//   first query, ms: store / raw        1k 1.31 / 0.98   10k 1.31 / 1.61   100k 1.44 / 1.00
//                                       1M 1.78 / 0.90 (load 10 to 20, medians of 5)
//   a field's index built, rows a ms    in the background 65 (10k), 68 (100k); at once
//                                       41 (10k), 54 (100k); 23 to 36 under a load of 20
// With documents stored with variable-length numbers (value_codec.cpp, format 4; load
// 10 to 20 from builds beside it, medians of 5):
//   file / its documents as JSON        1k 1.16   10k 0.95   100k 0.93   1M 0.93
//     a year of a family                1.34 (470 MB for 350 MB of JSON; the same year
//                                       seeded before it 1.56, 547 MB)
//   first query, ms: store / raw        1k 1.66 / 1.61   10k 1.64 / 2.49   100k 1.90 / 3.09
//                                       1M 1.87 / 1.07 (1.75 times)

#include "bench/bench_support.h"
#include "platform/backend/document_indexes.h"
#include "platform/firestore/firestore.h"
#include "platform/firestore/index_definition.h"
#include "platform/firestore/local_store.h"
#include "platform/firestore/store_engine.h"
#include "platform/firestore/value_codec.h"
#include "platform/value/value_json.h"
#include "server/rules/access_rules.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;
using namespace platform;
using namespace platform::firestore;
using bench::settled;

namespace {

constexpr int kDevices = 10;
constexpr qint64 kStart = 1'767'225'600;  // 2026-01-01T00:00:00Z
constexpr int kLimit = 100;
const QString kSessions = u"accounts/a1/sessions"_s;

QString directory() {
    const QString dir = qEnvironmentVariableIsSet("KESTROVA_BENCH_DIR") ? qEnvironmentVariable("KESTROVA_BENCH_DIR")
                                                                         : u"/tmp/kestrova-store-bench"_s;
    QDir().mkpath(dir);
    return dir;
}

std::vector<IndexDefinition> sessionIndexes() {
    return {{u"sessions"_s, {{u"deviceId"_s, Direction::Ascending}, {u"createdAt"_s, Direction::Ascending}}}};
}

QString deviceId(int device) { return u"device-%1"_s.arg(device); }
qint64 createdAt(qint64 i) { return kStart + (i / kDevices) * 60; }

ValueMap session(qint64 i) {
    const int device = int(i % kDevices);
    const qint64 at = createdAt(i);
    return ValueMap{{u"deviceId"_s, deviceId(device)},
                    {u"accountId"_s, u"a1"_s},
                    {u"createdAt"_s, Timestamp{at, 0}},
                    {u"day"_s, QDateTime::fromSecsSinceEpoch(at, QTimeZone::utc()).date().toString(Qt::ISODate)},
                    {u"appId"_s, u"org.example.app%1"_s.arg(i % 37)},
                    {u"title"_s, u"Window %1"_s.arg(i % 101)},
                    {u"seconds"_s, 60},
                    {u"idle"_s, bool(i % 9 == 0)},
                    {u"category"_s, i % 3 ? u"games"_s : u"school"_s}};
}

QString sessionPath(qint64 i) { return kSessions + u"/s%1"_s.arg(i, 8, 10, QChar(u'0')); }

QString storePath(qint64 n) { return QDir(directory()).filePath(u"store-%1.sqlite"_s.arg(n)); }
QString rawPath(qint64 n) { return QDir(directory()).filePath(u"raw-%1.sqlite"_s.arg(n)); }

// ---- The files, built once --------------------------------------------------------

void buildStore(qint64 n) {
    if (QFile::exists(storePath(n) + u".done"_s)) return;
    for (const QString& suffix : {u""_s, u"-wal"_s, u"-shm"_s}) QFile::remove(storePath(n) + suffix);
    bench::seedDocuments(storePath(n), sessionIndexes(), n, [](qint64 i) {
        return bench::SeedDocument{sessionPath(i), session(i)};
    });
    QFile done(storePath(n) + u".done"_s);
    done.open(QIODevice::WriteOnly);
}

void buildRaw(qint64 n) {
    if (QFile::exists(rawPath(n) + u".done"_s)) return;
    for (const QString& suffix : {u""_s, u"-wal"_s, u"-shm"_s}) QFile::remove(rawPath(n) + suffix);
    sqlite3* db = nullptr;
    sqlite3_open(rawPath(n).toUtf8().constData(), &db);
    sqlite3_exec(db,
                 "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
                 "CREATE TABLE sessions (id TEXT PRIMARY KEY, device_id TEXT, created_at INTEGER, data BLOB) WITHOUT ROWID;"
                 "CREATE INDEX sessions_by_device ON sessions(device_id, created_at);",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO sessions VALUES (?1, ?2, ?3, ?4)", -1, &insert, nullptr);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (qint64 i = 0; i < n; ++i) {
        const QByteArray id = u"s%1"_s.arg(i, 8, 10, QChar(u'0')).toUtf8();
        const QByteArray device = deviceId(int(i % kDevices)).toUtf8();
        const QByteArray blob = encodeDocument(session(i));
        sqlite3_bind_text(insert, 1, id.constData(), int(id.size()), SQLITE_STATIC);
        sqlite3_bind_text(insert, 2, device.constData(), int(device.size()), SQLITE_STATIC);
        sqlite3_bind_int64(insert, 3, createdAt(i));
        sqlite3_bind_blob(insert, 4, blob.constData(), int(blob.size()), SQLITE_STATIC);
        if (sqlite3_step(insert) != SQLITE_DONE) std::abort();
        sqlite3_reset(insert);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_finalize(insert);
    sqlite3_close(db);
    QFile done(rawPath(n) + u".done"_s);
    done.open(QIODevice::WriteOnly);
}

std::unique_ptr<Firestore> openStore(qint64 n) {
    bench::application();
    buildStore(n);
    Firestore::Options options;
    options.scheduleExpirySweeps = false;
    options.indexes = sessionIndexes();
    auto opened = Firestore::open(storePath(n), options);
    if (!opened) std::abort();
    return std::move(*opened);
}

// Query k: one device's sessions of one day, a different device or day each time so
// the rows are read and decoded anew (not served by the store's small cache).
struct DayQuery {
    int device;
    qint64 dayStart;
};
DayQuery dayQuery(qint64 n, qint64 k) {
    const qint64 days = std::max<qint64>(1, n / kDevices / 1440);
    return {int(k % kDevices), kStart + ((k / kDevices) % days) * 86400};
}

Query sessionsOfDay(const Query& sessions, const DayQuery& q) {
    return sessions.where(u"deviceId"_s, u"==", deviceId(q.device))
        .where(u"createdAt"_s, u">=", Timestamp{q.dayStart, 0})
        .where(u"createdAt"_s, u"<", Timestamp{q.dayStart + 86400, 0})
        .orderBy(u"createdAt"_s)
        .limit(kLimit);
}

Query sessionsOfDay(Firestore& store, const DayQuery& q) { return sessionsOfDay(store.collection(kSessions), q); }

// The same query as the store's engine takes it, for benches that drive the engine directly.
CoreQuery coreSessionsOfDay(const DayQuery& q) {
    return sessionsOfDay(Query(nullptr, CoreQuery{.collectionPath = kSessions}), q).coreQuery();
}

// The first session of the query's window (sessions are written a minute apart, one per device).
qint64 firstSessionOfDay(const DayQuery& q) { return (q.dayStart - kStart) / 60 * kDevices + q.device; }

qint64 residentKilobytes() {
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// The store of `n` sessions, opened on this thread for the benches that drive its engine.
std::unique_ptr<LocalStore> openEngineStore(qint64 n) {
    bench::application();
    buildStore(n);
    auto opened = LocalStore::open(storePath(n), sessionIndexes());
    if (!opened) std::abort();
    return std::move(*opened);
}

// ---- The session-of-a-day query ----------------------------------------------------

void BM_ScaleDayQuery_Store(benchmark::State& state) {
    const qint64 n = state.range(0);
    auto store = openStore(n);
    qint64 k = 0, rows = 0;
    for (auto _ : state) {
        auto result = settled(sessionsOfDay(*store, dayQuery(n, k++)).get());
        if (!result) std::abort();
        rows += result->size();
    }
    state.counters["rows"] = double(rows) / double(k);
}
BENCHMARK(BM_ScaleDayQuery_Store)->UseRealTime()->Arg(1'000)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);

// Ten sessions named by id (`__name__ in [...]`), as catalogue lookups ask: read by
// name, so the cost stays with the ten, whatever the collection holds.
void BM_ScaleNamedDocuments_Store(benchmark::State& state) {
    const qint64 n = state.range(0);
    auto store = openStore(n);
    qint64 k = 0, rows = 0;
    for (auto _ : state) {
        ValueList ids;
        for (qint64 i = 0; i < 10; ++i) ids.push_back(u"s%1"_s.arg((k * 10 + i * 97) % n, 8, 10, QChar(u'0')));
        ++k;
        auto result = settled(store->collection(kSessions).where(FieldPath::documentId(), u"in", Value(ids)).get());
        if (!result) std::abort();
        rows += result->size();
    }
    state.counters["rows"] = double(rows) / double(k);
}
BENCHMARK(BM_ScaleNamedDocuments_Store)->UseRealTime()->Arg(1'000)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);

void BM_ScaleDayQuery_Raw(benchmark::State& state) {
    const qint64 n = state.range(0);
    buildRaw(n);
    sqlite3* db = nullptr;
    sqlite3_open_v2(rawPath(n).toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT id, data FROM sessions WHERE device_id = ?1 AND created_at >= ?2 AND created_at < ?3"
                       " ORDER BY created_at LIMIT 100",
                       -1, &select, nullptr);
    qint64 k = 0, rows = 0;
    for (auto _ : state) {
        const DayQuery q = dayQuery(n, k++);
        const QByteArray device = deviceId(q.device).toUtf8();
        sqlite3_bind_text(select, 1, device.constData(), int(device.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(select, 2, q.dayStart);
        sqlite3_bind_int64(select, 3, q.dayStart + 86400);
        std::vector<std::shared_ptr<const Document>> documents;
        while (sqlite3_step(select) == SQLITE_ROW) {
            const auto* blob = static_cast<const char*>(sqlite3_column_blob(select, 1));
            auto data = decodeDocument(QByteArrayView(blob, sqlite3_column_bytes(select, 1)));
            if (!data) std::abort();
            documents.push_back(std::make_shared<const Document>(
                Document{QString::fromUtf8(static_cast<const char*>(sqlite3_column_blob(select, 0))), std::move(*data), 1}));
        }
        sqlite3_reset(select);
        rows += qint64(documents.size());
        benchmark::DoNotOptimize(documents);
    }
    state.counters["rows"] = double(rows) / double(k);
    sqlite3_finalize(select);
    sqlite3_close(db);
}
BENCHMARK(BM_ScaleDayQuery_Raw)->UseRealTime()->Arg(1'000)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);

// ---- Opening ---------------------------------------------------------------------------

void BM_ScaleOpen_Store(benchmark::State& state) {
    const qint64 n = state.range(0);
    openStore(n).reset();  // built and cleanly closed
    for (auto _ : state) {
        auto store = openStore(n);
        benchmark::DoNotOptimize(store);
        state.PauseTiming();
        store.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ScaleOpen_Store)->UseRealTime()->Arg(1'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// ---- A write that moves a document out of a full limited window -----------------------

void BM_ScaleWindowMove_Store(benchmark::State& state) {
    const qint64 n = state.range(0);
    auto store = openStore(n);
    const DayQuery q = dayQuery(n, 3);
    int snapshots = 0;
    auto listener = sessionsOfDay(*store, q).snapshots([&](const Expected<QuerySnapshot>& s) {
        if (!s) std::abort();
        ++snapshots;
    });
    QCoreApplication::processEvents();
    // The first session of the window: leaving moves it to the next day, so the window
    // is read again from the index; coming back is not timed.
    const qint64 first = firstSessionOfDay(q);
    auto doc = store->doc(sessionPath(first));
    for (auto _ : state) {
        if (!settled(doc.update(ValueMap{{u"createdAt"_s, Timestamp{q.dayStart + 86400 + 30, 0}}}))) std::abort();
        state.PauseTiming();
        QCoreApplication::processEvents();
        if (!settled(doc.update(ValueMap{{u"createdAt"_s, Timestamp{createdAt(first), 0}}}))) std::abort();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["snapshots"] = snapshots;
}
BENCHMARK(BM_ScaleWindowMove_Store)->UseRealTime()->Arg(1'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);

// The same write done by the store's engine on this thread: the work itself, without
// the hand-over to the store's thread and back (on a loaded machine, waiting to be
// scheduled is much of the figure above).
void BM_ScaleWindowMove_Engine(benchmark::State& state) {
    const qint64 n = state.range(0);
    StoreEngine engine(openEngineStore(n));
    const auto policy = std::make_shared<const AllowAllPolicy>();
    const DayQuery q = dayQuery(n, 3);
    const CoreQuery query = coreSessionsOfDay(q);
    Deliveries out;
    engine.listenQuery(1, query, policy, out);
    const qint64 first = firstSessionOfDay(q);
    auto move = [&](qint64 seconds) {
        Mutation m;
        m.kind = Mutation::Kind::Update;
        m.path = sessionPath(first);
        m.updates = {{FieldPath(u"createdAt"_s), Timestamp{seconds, 0}}};
        out.clear();
        if (!engine.commit({m}, {}, Timestamp{kStart, 0}, *policy, out) || out.size() != 1) std::abort();
    };
    for (auto _ : state) {
        move(q.dayStart + 86400 + 30);
        state.PauseTiming();
        move(createdAt(first));
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ScaleWindowMove_Engine)->Arg(1'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);

// ---- A change a live listener is shown, judged by the access rules ---------------------

// One write to a session inside a listener's window, done by the engine on this thread:
// the listener judged by the family's access rules (second argument 1) against one that
// allows everything (0). Only the written document is judged, so the difference stays
// the same whatever the store holds.
void BM_ScaleListenerChange_Engine(benchmark::State& state) {
    const qint64 n = state.range(0);
    StoreEngine engine(openEngineStore(n));
    const std::shared_ptr<const AccessPolicy> listener =
        state.range(1) ? std::make_shared<const server::AccessRules>([] {
                             return std::optional(server::Caller{u"parent"_s, {u"a1"_s}, false});
                         })->forListener()
                       : std::make_shared<const AllowAllPolicy>();
    const AllowAllPolicy writer;
    const DayQuery q = dayQuery(n, 3);
    const CoreQuery query = coreSessionsOfDay(q);
    Deliveries out;
    engine.listenQuery(1, query, listener, out);
    if (out.size() != 1 || out.front().error) std::abort();
    const qint64 first = firstSessionOfDay(q);
    auto write = [&](qint64 seconds) {
        Mutation m;
        m.kind = Mutation::Kind::Update;
        m.path = sessionPath(first);
        m.updates = {{FieldPath(u"seconds"_s), seconds}};
        out.clear();
        return bool(engine.commit({m}, {}, Timestamp{kStart, 0}, writer, out));
    };
    // Values the file has never held (it is kept between runs), so each write is a change.
    qint64 seconds = 1'000'000;
    for (auto _ : state)
        if (!write(++seconds) || out.size() != 1 || out.front().error) std::abort();
    if (!write(60)) std::abort();  // as built
}
BENCHMARK(BM_ScaleListenerChange_Engine)
    ->ArgsProduct({{1'000, 10'000, 100'000}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

// ---- Memory and the stored form ----------------------------------------------------------

void BM_ScaleMemory_Store(benchmark::State& state) {
    const qint64 n = state.range(0);
    buildStore(n);
    const qint64 before = residentKilobytes();
    qint64 after = 0;
    for (auto _ : state) {
        auto store = openStore(n);
        auto result = settled(sessionsOfDay(*store, dayQuery(n, 17)).get());
        if (!result) std::abort();
        after = residentKilobytes();
    }
    state.counters["rss_MB"] = double(after) / 1024.0;
    state.counters["rss_growth_MB"] = double(after - before) / 1024.0;
    state.counters["stored_bytes_per_session"] = double(encodeDocument(session(12345)).size());
}
BENCHMARK(BM_ScaleMemory_Store)->UseRealTime()->Arg(1'000'000)->Iterations(1)->Unit(benchmark::kMillisecond);

// ---- The file's size and the first query after opening ---------------------------------

// The bytes of `filePath`'s documents as plain JSON, one compact object per document
// holding its path and its fields (what an export of them would take).
qint64 jsonBytes(const QString& filePath) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(filePath.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* all = nullptr;
    sqlite3_prepare_v2(
        db, "SELECT c.path || '/' || d.id, d.data FROM documents d JOIN collections c ON c.id = d.collection", -1, &all,
        nullptr);
    qint64 bytes = 0;
    while (sqlite3_step(all) == SQLITE_ROW) {
        const auto* blob = static_cast<const char*>(sqlite3_column_blob(all, 1));
        auto data = decodeDocument(QByteArrayView(blob, sqlite3_column_bytes(all, 1)));
        if (!data) std::abort();
        const QString path =
            QString::fromUtf8(static_cast<const char*>(sqlite3_column_blob(all, 0)), sqlite3_column_bytes(all, 0));
        bytes += toJson(Value(ValueMap{{u"path"_s, path}, {u"data"_s, Value(std::move(*data))}})).size() + 1;
    }
    sqlite3_finalize(all);
    sqlite3_close(db);
    return bytes;
}

// The bytes each table (with its own indexes) takes in `filePath`.
std::map<QString, qint64> tableBytes(const QString& filePath) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(filePath.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* stat = nullptr;
    std::map<QString, qint64> bytes;
    if (sqlite3_prepare_v2(db,
                           "SELECT coalesce(m.tbl_name, s.name), sum(s.pgsize) FROM dbstat s"
                           " LEFT JOIN sqlite_master m ON m.name = s.name GROUP BY 1",
                           -1, &stat, nullptr) == SQLITE_OK) {
        while (sqlite3_step(stat) == SQLITE_ROW)
            bytes[QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stat, 0)))] =
                sqlite3_column_int64(stat, 1);
    }
    sqlite3_finalize(stat);
    sqlite3_close(db);
    return bytes;
}

void reportFileSize(benchmark::State& state, const QString& filePath) {
    const qint64 json = jsonBytes(filePath);
    const qint64 file = QFileInfo(filePath).size() + QFileInfo(filePath + u"-wal"_s).size();
    state.counters["file_MB"] = double(file) / 1e6;
    state.counters["json_MB"] = double(json) / 1e6;
    state.counters["file_per_json"] = double(file) / double(json);
    for (const auto& [table, bytes] : tableBytes(filePath))
        if (table == u"documents" || table == u"index_entries")
            state.counters[QString(table + u"_per_json"_s).toStdString()] = double(bytes) / double(json);
}

// A year of a family (scripts/seed_family.sh writes it into $KESTROVA_FAMILY_DIR) once the
// indexes its start asked for are built.
void BM_ScaleFileSize_FamilyYear(benchmark::State& state) {
    if (!qEnvironmentVariableIsSet("KESTROVA_FAMILY_DIR")) {
        state.SkipWithError("KESTROVA_FAMILY_DIR names no seeded year (scripts/seed_family.sh)");
        return;
    }
    bench::application();
    const QString file = QDir(qEnvironmentVariable("KESTROVA_FAMILY_DIR")).filePath(u"documents.sqlite"_s);
    {
        auto indexes = documentIndexes();
        if (!indexes) std::abort();
        auto store = LocalStore::open(file, *indexes);
        if (!store || !(*store)->finishIndexWork()) std::abort();
    }
    for (auto _ : state) benchmark::DoNotOptimize(file);
    reportFileSize(state, file);
}
BENCHMARK(BM_ScaleFileSize_FamilyYear)->Iterations(1)->Unit(benchmark::kMillisecond);

// The session file after a day's query has run on it (and what it started has finished).
void BM_ScaleFileSize_Store(benchmark::State& state) {
    const qint64 n = state.range(0);
    {
        auto store = openStore(n);
        if (!settled(sessionsOfDay(*store, dayQuery(n, 0)).get())) std::abort();
    }
    for (auto _ : state) benchmark::DoNotOptimize(n);
    reportFileSize(state, storePath(n));
}
BENCHMARK(BM_ScaleFileSize_Store)
    ->Arg(1'000)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The store opened as the program opens it: on its own thread.
std::unique_ptr<Firestore> openStoreInBackground(qint64 n, std::vector<IndexDefinition> indexes = sessionIndexes()) {
    bench::application();
    buildStore(n);
    Firestore::Options options;
    options.scheduleExpirySweeps = false;
    options.indexes = std::move(indexes);
    auto opened = settled(Firestore::openInBackground(storePath(n), options));
    if (!opened) std::abort();
    return std::move(*opened);
}

// The first query of a store just opened (the file cleanly closed, in the system's
// cache): from the call to the answer on this thread.
void BM_ScaleFirstQuery_Store(benchmark::State& state) {
    const qint64 n = state.range(0);
    openStoreInBackground(n).reset();
    qint64 k = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto store = openStoreInBackground(n);
        state.ResumeTiming();
        auto result = settled(sessionsOfDay(*store, dayQuery(n, k++)).get());
        if (!result || result->size() == 0) std::abort();
        state.PauseTiming();
        store.reset();
        // What the closed store left for the event loop goes before the next open.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ScaleFirstQuery_Store)
    ->UseRealTime()
    ->Arg(1'000)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond);

// The hand-over alone: the first read of a store just opened, of a document that does
// not exist (one look-up), to its thread and back.
void BM_ScaleFirstQuery_HandOver(benchmark::State& state) {
    const qint64 n = state.range(0);
    openStoreInBackground(n).reset();
    for (auto _ : state) {
        state.PauseTiming();
        auto store = openStoreInBackground(n);
        state.ResumeTiming();
        auto read = settled(store->doc(kSessions + u"/none"_s).get());
        if (!read || read->exists()) std::abort();
        state.PauseTiming();
        store.reset();
        // What the closed store left for the event loop goes before the next open.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ScaleFirstQuery_HandOver)->UseRealTime()->Arg(1'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// Opening the store with a declared index the file does not have yet, and its first
// query (served by another index): neither waits for the new index, which is built
// after. Once, on a copy of the file.
void BM_ScaleOpenWithNewIndex_Store(benchmark::State& state) {
    const qint64 n = state.range(0);
    openStore(n).reset();
    const QString copy = storePath(n) + u".copy"_s;
    std::vector<IndexDefinition> indexes = sessionIndexes();
    indexes.push_back({u"sessions"_s, {{u"appId"_s, Direction::Ascending}, {u"createdAt"_s, Direction::Descending}}});
    double openMs = 0, queryMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(copy);
        if (!QFile::copy(storePath(n), copy)) std::abort();
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        Firestore::Options options;
        options.scheduleExpirySweeps = false;
        options.indexes = indexes;
        auto opened = settled(Firestore::openInBackground(copy, options));
        if (!opened) std::abort();
        openMs = double(timer.nsecsElapsed()) / 1e6;
        auto result = settled(sessionsOfDay(**opened, dayQuery(n, 1)).get());
        if (!result || result->size() == 0) std::abort();
        queryMs = double(timer.nsecsElapsed()) / 1e6 - openMs;
        state.PauseTiming();
        opened->reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    for (const QString& suffix : {u""_s, u"-wal"_s, u"-shm"_s}) QFile::remove(copy + suffix);
    state.counters["open_ms"] = openMs;
    state.counters["first_query_ms"] = queryMs;
}
BENCHMARK(BM_ScaleOpenWithNewIndex_Store)->UseRealTime()->Arg(1'000'000)->Iterations(1)->Unit(benchmark::kMillisecond);

// A field's index built over n sessions: at once (the build of a collection small
// enough, in the job that asks for it) and in the background's steps until it is done;
// the rows a millisecond set how big a collection is built at once. Once, on a copy.
void BM_ScaleIndexBuild_Store(benchmark::State& state) {
    const qint64 n = state.range(0);
    const bool atOnce = state.range(1) != 0;
    openStore(n).reset();
    const QString copy = storePath(n) + u".build"_s;
    std::vector<IndexDefinition> indexes = sessionIndexes();
    indexes.push_back({u"sessions"_s, {{u"appId"_s, Direction::Ascending}}});
    double buildMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (const QString& suffix : {u""_s, u"-wal"_s, u"-shm"_s}) QFile::remove(copy + suffix);
        if (!QFile::copy(storePath(n), copy)) std::abort();
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        auto store = LocalStore::open(copy, indexes, atOnce ? n : 0);
        if (!store) std::abort();
        while ((*store)->hasIndexWork())
            if (!(*store)->indexStep()) std::abort();
        buildMs = double(timer.nsecsElapsed()) / 1e6;
        state.PauseTiming();
        store->reset();
        state.ResumeTiming();
    }
    for (const QString& suffix : {u""_s, u"-wal"_s, u"-shm"_s}) QFile::remove(copy + suffix);
    state.counters["build_ms"] = buildMs;
    state.counters["rows_per_ms"] = double(n) / std::max(buildMs, 0.001);
}
BENCHMARK(BM_ScaleIndexBuild_Store)
    ->UseRealTime()
    ->ArgNames({"n", "at_once"})
    ->ArgsProduct({{10'000, 100'000}, {0, 1}})
    ->Iterations(1)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond);

// The same done by the store's engine on this thread: the store's own part of the
// first query, without the hand-over to its thread and back.
void BM_ScaleFirstQuery_Engine(benchmark::State& state) {
    const qint64 n = state.range(0);
    openEngineStore(n).reset();
    const auto policy = std::make_shared<const AllowAllPolicy>();
    qint64 k = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto engine = std::make_unique<StoreEngine>(openEngineStore(n));
        state.ResumeTiming();
        auto result = engine->runQuery(coreSessionsOfDay(dayQuery(n, k++)), *policy);
        if (!result || result->documents.empty()) std::abort();
        state.PauseTiming();
        engine.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ScaleFirstQuery_Engine)
    ->UseRealTime()
    ->Arg(1'000)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond);

// The same first query on a fresh connection to raw SQLite: preparing it (which reads
// the schema) and reading and decoding its rows.
void BM_ScaleFirstQuery_Raw(benchmark::State& state) {
    const qint64 n = state.range(0);
    buildRaw(n);
    qint64 k = 0;
    for (auto _ : state) {
        state.PauseTiming();
        sqlite3* db = nullptr;
        sqlite3_open_v2(rawPath(n).toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
        state.ResumeTiming();
        sqlite3_stmt* select = nullptr;
        sqlite3_prepare_v2(db,
                           "SELECT id, data FROM sessions WHERE device_id = ?1 AND created_at >= ?2 AND created_at < ?3"
                           " ORDER BY created_at LIMIT 100",
                           -1, &select, nullptr);
        const DayQuery q = dayQuery(n, k++);
        const QByteArray device = deviceId(q.device).toUtf8();
        sqlite3_bind_text(select, 1, device.constData(), int(device.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(select, 2, q.dayStart);
        sqlite3_bind_int64(select, 3, q.dayStart + 86400);
        std::vector<std::shared_ptr<const Document>> documents;
        while (sqlite3_step(select) == SQLITE_ROW) {
            const auto* blob = static_cast<const char*>(sqlite3_column_blob(select, 1));
            auto data = decodeDocument(QByteArrayView(blob, sqlite3_column_bytes(select, 1)));
            if (!data) std::abort();
            documents.push_back(std::make_shared<const Document>(Document{
                QString::fromUtf8(static_cast<const char*>(sqlite3_column_blob(select, 0))), std::move(*data), 1}));
        }
        sqlite3_finalize(select);
        if (documents.empty()) std::abort();
        benchmark::DoNotOptimize(documents);
        state.PauseTiming();
        sqlite3_close(db);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ScaleFirstQuery_Raw)
    ->UseRealTime()
    ->Arg(1'000)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond);

}  // namespace
