// The two engines beneath the server side by side: the queries the screens use (a
// device's day of sessions, today's actions, a year of movements newest first, a page
// of the sessions table) at 1k, 10k, 100k and 1M documents, and writes per second with
// 1, 10 and 100 clients writing at once. Both go through the store's client, as the
// server's requests do.
//
// PostgreSQL is the database named by $KESTROVA_BENCH_POSTGRES (a libpq connection
// string; databases "kestrova_bench_<n>" are made in it and kept, seeded once), or else a
// cluster of the bench's own, durable as a server runs it (fsync, synchronous commits and
// full pages on), kept in $KESTROVA_BENCH_DIR/postgres so its seeded databases serve the
// next run. Without either the PostgreSQL cases are skipped with the reason. The embedded
// files are built once under $KESTROVA_BENCH_DIR (default /tmp/kestrova-engines-bench).
// Seeding 1M documents into both takes about 5 minutes.
//
//   kestrova_bench --benchmark_filter=Engines
//
// Each collection holds a share of the documents: sessions 70 % (one a minute from each
// of ten devices), actions 20 % (one each half hour), movements 10 % (one each six hours).
//
// Figures: the shipped build (RelWithDebInfo) on a shared 8-core machine under a load of
// 10 to 14, the bench's durable cluster; ms per query, embedded / PostgreSQL, at 1k, 10k,
// 100k and 1M documents (rows returned in brackets). Under such a load a query's
// round trip to the server process costs a few hundred microseconds of waiting, which
// weighs most on the small results:
//   a device's day       0.21 / 0.96 (70)  5.2 / 7.6 (700)   14.4 / 31.8 (1440)  11.1 / 27.7 (1440)
//   today's actions      0.08 / 0.23 (8)   0.12 / 0.68 (32)  0.13 / 0.52 (32)    0.11 / 0.60 (32)
//   a year of movements  0.24 / 0.59 (100) 0.73 / 2.3 (500)  1.15 / 4.4 (500)    1.40 / 3.5 (500)
//   a sessions page      0.14 / 0.69 (50)  0.21 / 0.78 (50)  0.39 / 1.31 (50)    0.24 / 1.21 (50)
// Writes a second with 1, 10, 100 clients: embedded 1307, 1637, 2208; PostgreSQL (up to
// four stores, as four server processes; fsync on) 438, 246, 386.

#include "bench/bench_support.h"
#include "platform/firestore/firestore.h"
#include "platform/firestore/references.h"
#include "platform/postgres/pg_connection.h"
#include "platform/postgres/pg_database.h"
#include "platform/postgres/pg_document_store.h"
#include "tests/support/postgres_cluster.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTimeZone>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

using namespace Qt::StringLiterals;
using namespace platform;
using namespace platform::firestore;
using bench::settled;

namespace {

constexpr qint64 kEnginesStart = 1'767'225'600;  // 2026-01-01T00:00:00Z
constexpr int kEnginesDevices = 10;
const QString kEnginesSessions = u"families/f1/sessions"_s;
const QString kEnginesActions = u"families/f1/actions"_s;
const QString kEnginesMovements = u"families/f1/movements"_s;

enum class Engine { Embedded, Postgres };

std::vector<IndexDefinition> enginesIndexes() {
    // The composite indexes the screens' queries need, and the one-field indexes kept
    // from the start (as the program declares them).
    return {{u"sessions"_s, {{u"deviceId"_s, Direction::Ascending}, {u"createdAt"_s, Direction::Ascending}}},
            {u"actions"_s, {{u"day"_s, Direction::Ascending}, {u"createdAt"_s, Direction::Ascending}}},
            {u"sessions"_s, {{u"createdAt"_s, Direction::Ascending}}},
            {u"movements"_s, {{u"createdAt"_s, Direction::Ascending}}}};
}

QString enginesDay(qint64 at) {
    return QDateTime::fromSecsSinceEpoch(at, QTimeZone::utc()).date().toString(Qt::ISODate);
}

qint64 sessionsOf(qint64 n) { return n * 7 / 10; }
qint64 actionsOf(qint64 n) { return n * 2 / 10; }
qint64 movementsOf(qint64 n) { return n - sessionsOf(n) - actionsOf(n); }
qint64 sessionAt(qint64 i) { return kEnginesStart + (i / kEnginesDevices) * 60; }
qint64 actionAt(qint64 i) { return kEnginesStart + i * 1800; }
qint64 movementAt(qint64 i) { return kEnginesStart + i * 6 * 3600; }

// The i-th document of a store of n.
bench::SeedDocument enginesDocument(qint64 n, qint64 i) {
    const auto id = [](qint64 k) { return u"d%1"_s.arg(k, 8, 10, QChar(u'0')); };
    if (i < sessionsOf(n))
        return {kEnginesSessions + u'/' + id(i), ValueMap{{u"deviceId"_s, u"device-%1"_s.arg(i % kEnginesDevices)},
                                                          {u"createdAt"_s, Timestamp{sessionAt(i), 0}},
                                                          {u"day"_s, enginesDay(sessionAt(i))},
                                                          {u"appId"_s, u"org.example.app%1"_s.arg(i % 37)},
                                                          {u"seconds"_s, 60}}};
    i -= sessionsOf(n);
    if (i < actionsOf(n))
        return {kEnginesActions + u'/' + id(i), ValueMap{{u"childId"_s, u"c%1"_s.arg(i % 3)},
                                                         {u"createdAt"_s, Timestamp{actionAt(i), 0}},
                                                         {u"day"_s, enginesDay(actionAt(i))},
                                                         {u"kind"_s, i % 2 ? u"reward"_s : u"activity"_s}}};
    i -= actionsOf(n);
    return {kEnginesMovements + u'/' + id(i), ValueMap{{u"childId"_s, u"c%1"_s.arg(i % 3)},
                                                       {u"createdAt"_s, Timestamp{movementAt(i), 0}},
                                                       {u"amount"_s, (i % 7) - 3}}};
}

QString enginesFolder() {
    const QString dir = qEnvironmentVariableIsSet("KESTROVA_BENCH_DIR") ? qEnvironmentVariable("KESTROVA_BENCH_DIR")
                                                                        : u"/tmp/kestrova-engines-bench"_s;
    QDir().mkpath(dir);
    return dir;
}

// ---- The stores -------------------------------------------------------------------

// The PostgreSQL server's connection string, or empty with the reason.
QString postgresServer(QString* whyNot) {
    if (qEnvironmentVariableIsSet("KESTROVA_BENCH_POSTGRES")) return qEnvironmentVariable("KESTROVA_BENCH_POSTGRES");
    bench::application();
    // Durable, as a server runs it, and kept beside the embedded files so its seeded
    // databases serve the next run too; stopped when the program ends.
    static std::unique_ptr<testing_support::PostgresCluster> cluster;
    static QString failure;
    static bool tried = false;
    if (!tried) {
        tried = true;
        cluster = testing_support::PostgresCluster::startDurable(QDir(enginesFolder()).filePath(u"postgres"_s), &failure);
        if (cluster) qAddPostRoutine([] { cluster.reset(); });
    }
    if (!cluster) *whyNot = failure;
    return cluster ? cluster->connectionString(u"postgres"_s) : QString();
}

// The database of the n-document store, made and seeded on first use.
QString postgresDatabase(qint64 n, QString* whyNot) {
    const QString server = postgresServer(whyNot);
    if (server.isEmpty()) return {};
    auto admin = postgres::PgConnection::open(server);
    if (!admin) {
        *whyNot = admin.error().message;
        return {};
    }
    // The name is made of a number only.
    const QByteArray name = "kestrova_bench_" + QByteArray::number(n);
    auto exists = (*admin)->exec("SELECT 1 FROM pg_database WHERE datname = $1", {postgres::PgParam::text(name)});
    if (exists && exists->rows() == 0) (void)(*admin)->run("CREATE DATABASE " + name);
    // Later keywords of a connection string override earlier ones.
    const QString database = server + u" dbname="_s + QString::fromLatin1(name);
    if (auto prepared = postgres::prepareDatabase(database); !prepared) {
        *whyNot = prepared.error().message;
        return {};
    }
    auto db = postgres::PgConnection::open(database);
    if (!db) return {};
    auto count = (*db)->exec("SELECT count(*) FROM documents");
    if (count && count->int64(0, 0) == n) return database;
    (void)(*db)->run("TRUNCATE documents, document_index_entries, document_collections, document_changes");
    auto store = postgres::PgDocumentStore::open(database, enginesIndexes());
    if (!store) {
        *whyNot = store.error().message;
        return {};
    }
    std::vector<DocumentStore::Write> batch;
    for (qint64 i = 0; i < n; ++i) {
        auto made = enginesDocument(n, i);
        batch.push_back({made.path, std::make_shared<const Document>(Document{made.path, std::move(made.fields), 0})});
        if (batch.size() < 2000 && i + 1 < n) continue;
        if (!(*store)->beginCommit() || !(*store)->commitVersion() || !(*store)->commit(batch)) std::abort();
        batch.clear();
    }
    // The statistics autovacuum would gather after such a load, so the planner sees the
    // tables as a running server's would.
    (void)(*db)->run("ANALYZE");
    return database;
}

QString embeddedFile(qint64 n) {
    const QString path = QDir(enginesFolder()).filePath(u"engines-%1.sqlite"_s.arg(n));
    if (QFile::exists(path + u".done"_s)) return path;
    for (const QString& suffix : {u""_s, u"-wal"_s, u"-shm"_s}) QFile::remove(path + suffix);
    bench::seedDocuments(path, enginesIndexes(), n, [n](qint64 i) { return enginesDocument(n, i); });
    QFile done(path + u".done"_s);
    done.open(QIODevice::WriteOnly);
    return path;
}

// The n-document store of an engine; null (the bench skipped) when it cannot be had.
std::unique_ptr<Firestore> openEngine(Engine engine, qint64 n, benchmark::State& state) {
    bench::application();
    Firestore::Options options;
    options.scheduleExpirySweeps = false;
    options.indexes = enginesIndexes();
    if (engine == Engine::Embedded) {
        auto opened = Firestore::open(embeddedFile(n), options);
        if (!opened) std::abort();
        return std::move(*opened);
    }
    QString whyNot;
    const QString database = postgresDatabase(n, &whyNot);
    if (database.isEmpty()) {
        state.SkipWithError(("no PostgreSQL: " + whyNot.toStdString()).c_str());
        return nullptr;
    }
    auto opened = postgres::openFirestore(database, options);
    if (!opened) {
        state.SkipWithError(("PostgreSQL store: " + opened.error().message.toStdString()).c_str());
        return nullptr;
    }
    return std::move(*opened);
}

// ---- The screens' queries ---------------------------------------------------------

using EnginesQuery = std::function<Query(Firestore&, qint64 n, qint64 k)>;

void runEngineQuery(benchmark::State& state, Engine engine, const EnginesQuery& query) {
    const qint64 n = state.range(0);
    auto store = openEngine(engine, n, state);
    if (!store) return;
    qint64 k = 0, rows = 0;
    for (auto _ : state) {
        auto result = settled(query(*store, n, k++).get());
        if (!result) std::abort();
        rows += qint64(result->size());
    }
    state.counters["rows"] = double(rows) / double(std::max<qint64>(k, 1));
}

// One device's sessions of one day, a different device or day each time.
Query deviceDay(Firestore& store, qint64 n, qint64 k) {
    const qint64 days = std::max<qint64>(1, sessionsOf(n) / kEnginesDevices / 1440);
    const qint64 day = kEnginesStart + ((k / kEnginesDevices) % days) * 86400;
    return store.collection(kEnginesSessions)
        .where(u"deviceId"_s, u"==", u"device-%1"_s.arg(k % kEnginesDevices))
        .where(u"createdAt"_s, u">=", Timestamp{day, 0})
        .where(u"createdAt"_s, u"<", Timestamp{day + 86400, 0})
        .orderBy(u"createdAt"_s)
        .limit(1440);
}

// The actions of the last day the store holds.
Query todaysActions(Firestore& store, qint64 n, qint64) {
    return store.collection(kEnginesActions)
        .where(u"day"_s, u"==", enginesDay(actionAt(actionsOf(n) - 1)))
        .orderBy(u"createdAt"_s);
}

// The last year's movements, newest first (a screen's worth).
Query yearOfMovements(Firestore& store, qint64 n, qint64) {
    const qint64 newest = movementAt(movementsOf(n) - 1);
    return store.collection(kEnginesMovements)
        .where(u"createdAt"_s, u">", Timestamp{newest - 365 * 86400, 0})
        .orderBy(u"createdAt"_s, Direction::Descending)
        .limit(500);
}

// A page of 50 of the sessions table, newest first, from a cursor further back each time.
Query sessionsPage(Firestore& store, qint64 n, qint64 k) {
    const qint64 from = sessionAt(sessionsOf(n) - 1 - (k * 50) % std::max<qint64>(1, sessionsOf(n) - 50));
    return store.collection(kEnginesSessions)
        .orderBy(u"createdAt"_s, Direction::Descending)
        .startAfter(ValueList{Value(Timestamp{from, 0})})
        .limit(50);
}

#define KESTROVA_ENGINES_QUERY(name, query)                                                                       \
    void BM_Engines##name##_Embedded(benchmark::State& state) { runEngineQuery(state, Engine::Embedded, query); } \
    void BM_Engines##name##_Postgres(benchmark::State& state) { runEngineQuery(state, Engine::Postgres, query); } \
    BENCHMARK(BM_Engines##name##_Embedded)                                                                        \
        ->UseRealTime()                                                                                           \
        ->Arg(1'000)                                                                                              \
        ->Arg(10'000)                                                                                             \
        ->Arg(100'000)                                                                                            \
        ->Arg(1'000'000)                                                                                          \
        ->Unit(benchmark::kMicrosecond);                                                                          \
    BENCHMARK(BM_Engines##name##_Postgres)                                                                        \
        ->UseRealTime()                                                                                           \
        ->Arg(1'000)                                                                                              \
        ->Arg(10'000)                                                                                             \
        ->Arg(100'000)                                                                                            \
        ->Arg(1'000'000)                                                                                          \
        ->Unit(benchmark::kMicrosecond);

KESTROVA_ENGINES_QUERY(DeviceDay, deviceDay)
KESTROVA_ENGINES_QUERY(TodaysActions, todaysActions)
KESTROVA_ENGINES_QUERY(YearOfMovements, yearOfMovements)
KESTROVA_ENGINES_QUERY(SessionsPage, sessionsPage)

// ---- Writes ---------------------------------------------------------------------------

// `clients` writers, each with one write in flight at a time, through the stores given
// (one per server process); a write is one new session document.
void runEngineWrites(benchmark::State& state, const std::vector<Firestore*>& stores) {
    const int clients = int(state.range(0));
    qint64 written = 0;
    int pending = 0;
    const auto write = [&](Firestore& store, QString path) -> QCoro::Task<> {
        auto task = store.doc(path).set(ValueMap{
            {u"deviceId"_s, u"device-1"_s}, {u"createdAt"_s, Timestamp{kEnginesStart, 0}}, {u"seconds"_s, 60}});
        auto done = co_await std::move(task);
        if (!done) std::abort();
        --pending;
    };
    for (auto _ : state) {
        std::vector<QCoro::Task<>> running;
        running.reserve(size_t(clients));
        pending = clients;
        for (int c = 0; c < clients; ++c)
            running.push_back(
                write(*stores[size_t(c) % stores.size()], u"families/w/sessions/c%1-%2"_s.arg(c).arg(written + c)));
        while (pending > 0) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        written += clients;
    }
    state.SetItemsProcessed(written);
}

void BM_EnginesWrites_Embedded(benchmark::State& state) {
    bench::TemporaryFolder folder;
    bench::application();
    auto store = Firestore::open(folder.filePath(u"writes.sqlite"_s));
    if (!store) std::abort();
    runEngineWrites(state, {store->get()});
}
BENCHMARK(BM_EnginesWrites_Embedded)->UseRealTime()->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

// Up to four server processes' stores over one database.
void BM_EnginesWrites_Postgres(benchmark::State& state) {
    QString whyNot;
    const QString database = postgresDatabase(1'000, &whyNot);
    if (database.isEmpty()) {
        state.SkipWithError(("no PostgreSQL: " + whyNot.toStdString()).c_str());
        return;
    }
    std::vector<std::unique_ptr<Firestore>> owned;
    std::vector<Firestore*> stores;
    for (int i = 0; i < std::min<int>(4, int(state.range(0))); ++i) {
        Firestore::Options options;
        options.scheduleExpirySweeps = false;
        auto opened = postgres::openFirestore(database, options);
        if (!opened) std::abort();
        stores.push_back(opened->get());
        owned.push_back(std::move(*opened));
    }
    runEngineWrites(state, stores);
}
BENCHMARK(BM_EnginesWrites_Postgres)->UseRealTime()->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace
