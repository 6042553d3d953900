// The document store against raw SQLite doing the same work with prepared statements.
// Both use one file in WAL mode with the same syncing; the store's figures include
// encoding, access checks, change tracking and listener bookkeeping.

#include "bench/bench_support.h"
#include "platform/firestore/firestore.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>
#include <optional>

using namespace Qt::StringLiterals;
using namespace platform;
using namespace platform::firestore;
using bench::settled;

namespace {

// Runs the same jobs against the document store and against hand-written SQLite, in pairs: point
// read, single write, filtered query, batch of 500 and write-to-listener delay. Each side has one
// world, seeded on first use with ten collections of 10,000 players and then shared by its
// benchmarks, so what one writes stays for the next. The jobs therefore keep mostly to collections
// of their own: 9 for reads, 8 for single writes, 3 for the query. Wrong row counts in the queries
// and failed store writes abort the run.
constexpr int kCollections = 10;
constexpr int kPerCollection = 10'000;  // 100,000 documents in all

// The rank scatters players instead of following their number: player 1 gets 7,919, player 13 gets
// 102,947 % 100,003 = 2,944. 7,919 and 100,003 share no factor, so the 10,000 seeded players of a
// collection all have different ranks and their order has no ties. Every fourth player is red,
// 2,500 in each collection.
ValueMap player(int i) {
    return ValueMap{{u"name"_s, u"Player %1"_s.arg(i)},
                    {u"team"_s, i % 4 == 0 ? u"red"_s : u"blue"_s},
                    {u"rank"_s, (i * 7919) % 100'003},
                    {u"createdAt"_s, Timestamp{1'700'000'000 + i, 0}},
                    {u"tags"_s, ValueList{u"a"_s, u"b"_s}}};
}

QString collectionName(int c) { return u"players%1"_s.arg(c); }

// ---- The store --------------------------------------------------------------

struct StoreWorld {
    // Declared before the store, so it is destroyed after it: the store closes while its folder
    // still exists.
    bench::TemporaryFolder directory;
    std::unique_ptr<Firestore> store;

    StoreWorld() {
        bench::application();
        Firestore::Options options;
        options.scheduleExpirySweeps = false;
        // The index the filtered, ordered query needs, as raw SQLite gets one.
        options.indexes = {{u"players3"_s, {{u"team"_s, Direction::Ascending}, {u"rank"_s, Direction::Ascending}}}};
        auto opened = Firestore::open(directory.filePath(u"documents.sqlite"_s), options);
        if (!opened) std::abort();
        store = std::move(*opened);
        for (int c = 0; c < kCollections; ++c) {
            for (int start = 0; start < kPerCollection; start += WriteBatch::kMaxWrites) {
                auto batch = store->batch();
                // This loop has no check against kPerCollection, so a collection gets exactly
                // 10,000 documents only while kMaxWrites divides that number; at 500 it would take
                // 20 batches.
                for (int i = start; i < start + WriteBatch::kMaxWrites; ++i)
                    batch.set(store->collection(collectionName(c)).doc(u"p%1"_s.arg(i)), player(i));
                if (!settled(batch.commit())) std::abort();
            }
        }
    }
};

// Built on the first call, which the benchmarks make before their timing loop, so seeding is not
// part of any figure.
StoreWorld& storeWorld() {
    static StoreWorld world;
    return world;
}

// ---- Raw SQLite -------------------------------------------------------------

struct RawWorld {
    bench::TemporaryFolder directory;
    sqlite3* db = nullptr;
    sqlite3_stmt* get = nullptr;
    sqlite3_stmt* put = nullptr;
    sqlite3_stmt* query = nullptr;
    sqlite3_stmt* begin = nullptr;
    sqlite3_stmt* commit = nullptr;

    RawWorld() {
        sqlite3_open(directory.filePath(u"raw.sqlite"_s).toUtf8().constData(), &db);
        // In WAL mode with NORMAL, SQLite does not sync the log at every commit, only around
        // checkpoints, which weighs heavily on the write figures.
        sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr);
        // Without a rowid the row sits in the primary key's own tree, so a read by path is one
        // search. The index fixes parent and team and then runs in rank order, so the query below
        // needs no sort and can stop after 50 entries. The table must exist before the statements
        // that name it are prepared.
        sqlite3_exec(db,
                     "CREATE TABLE docs (path TEXT PRIMARY KEY, parent TEXT, team TEXT, rank INTEGER, data BLOB)"
                     " WITHOUT ROWID; CREATE INDEX docs_query ON docs(parent, team, rank);",
                     nullptr, nullptr, nullptr);
        sqlite3_prepare_v2(db, "SELECT data FROM docs WHERE path = ?1", -1, &get, nullptr);
        sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO docs VALUES (?1, ?2, ?3, ?4, ?5)", -1, &put, nullptr);
        sqlite3_prepare_v2(db,
                           "SELECT path, data FROM docs WHERE parent = ?1 AND team = ?2 ORDER BY rank LIMIT 50",
                           -1, &query, nullptr);
        sqlite3_prepare_v2(db, "BEGIN", -1, &begin, nullptr);
        sqlite3_prepare_v2(db, "COMMIT", -1, &commit, nullptr);
        for (int c = 0; c < kCollections; ++c) {
            // One transaction per collection; without it each of the 10,000 inserts would commit
            // on its own.
            step(begin);
            for (int i = 0; i < kPerCollection; ++i) insert(c, i);
            step(commit);
        }
    }

    // Runs a statement whose rows are not wanted and resets it for the next use. A reset keeps the
    // bound values, so they stay in place until they are bound again.
    static void step(sqlite3_stmt* s) {
        sqlite3_step(s);
        sqlite3_reset(s);
    }

    // Adds the row or replaces the one with the same path. It opens no transaction: the caller
    // does, and so decides how many rows share a commit. Team and rank follow the same formulas as
    // player(), so both sides filter and sort alike.
    void insert(int c, int i) {
        // The same payload size as the store's rows: the fields as a blob.
        static const QByteArray blob(120, 'x');
        const QByteArray path = collectionName(c).toUtf8() + "/p" + QByteArray::number(i);
        const QByteArray parent = collectionName(c).toUtf8();
        // SQLite copies path and parent because these arrays die on return while the statement
        // keeps its bindings. The literals and the static blob outlive it and need no copy.
        sqlite3_bind_text(put, 1, path.constData(), int(path.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(put, 2, parent.constData(), int(parent.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(put, 3, i % 4 == 0 ? "red" : "blue", -1, SQLITE_STATIC);
        sqlite3_bind_int64(put, 4, (i * 7919) % 100'003);
        sqlite3_bind_blob(put, 5, blob.constData(), int(blob.size()), SQLITE_STATIC);
        step(put);
    }
};

RawWorld& rawWorld() {
    static RawWorld world;
    return world;
}

// ---- Point get --------------------------------------------------------------

void BM_Store_PointGet(benchmark::State& state) {
    auto& world = storeWorld();
    // Collection 9 is never queried, so every read goes to SQLite and decodes.
    int i = 0;
    for (auto _ : state) {
        auto snapshot = settled(world.store->doc(u"players9/p%1"_s.arg(i++ % kPerCollection)).get());
        benchmark::DoNotOptimize(snapshot->exists());
    }
}
BENCHMARK(BM_Store_PointGet)->UseRealTime();

void BM_Raw_PointGet(benchmark::State& state) {
    auto& world = rawWorld();
    int i = 0;
    for (auto _ : state) {
        const QByteArray path = "players9/p" + QByteArray::number(i++ % kPerCollection);
        sqlite3_bind_text(world.get, 1, path.constData(), int(path.size()), SQLITE_TRANSIENT);
        sqlite3_step(world.get);
        // The blob's pointer is valid only until the statement is stepped or reset, so the bytes
        // are copied out before the reset.
        QByteArray data(static_cast<const char*>(sqlite3_column_blob(world.get, 0)), sqlite3_column_bytes(world.get, 0));
        benchmark::DoNotOptimize(data);
        sqlite3_reset(world.get);
    }
}
BENCHMARK(BM_Raw_PointGet)->UseRealTime();

// ---- Set --------------------------------------------------------------------

void BM_Store_Set(benchmark::State& state) {
    auto& world = storeWorld();
    int i = 0;
    for (auto _ : state) {
        const int n = i++ % kPerCollection;
        // Document n was seeded with player(n), so writing player(n + 1) changes it on the first
        // pass: p0 turns from red Player 0 into blue Player 1.
        if (!settled(world.store->doc(u"players8/p%1"_s.arg(n)).set(player(n + 1)))) std::abort();
    }
}
BENCHMARK(BM_Store_Set)->UseRealTime();

void BM_Raw_Set(benchmark::State& state) {
    auto& world = rawWorld();
    int i = 0;
    for (auto _ : state) {
        // A transaction for every single row, to match the store's set, which is settled one
        // document at a time.
        RawWorld::step(world.begin);
        world.insert(8, i++ % kPerCollection);
        RawWorld::step(world.commit);
    }
}
BENCHMARK(BM_Raw_Set)->UseRealTime();

// ---- Filtered, ordered query with limit 50 over 10,000 documents ------------

void BM_Store_Query(benchmark::State& state) {
    auto& world = storeWorld();
    // Built once outside the loop, so only running it is timed. It matches 2,500 red players and
    // returns the 50 of lowest rank, using the index declared in StoreWorld.
    const Query query = world.store->collection(u"players3"_s).where(u"team"_s, u"==", u"red"_s).orderBy(u"rank"_s).limit(50);
    for (auto _ : state) {
        auto snapshot = settled(query.get());
        if (snapshot->size() != 50) std::abort();
    }
}
BENCHMARK(BM_Store_Query)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_Raw_Query(benchmark::State& state) {
    auto& world = rawWorld();
    for (auto _ : state) {
        sqlite3_bind_text(world.query, 1, "players3", -1, SQLITE_STATIC);
        sqlite3_bind_text(world.query, 2, "red", -1, SQLITE_STATIC);
        int rows = 0;
        while (sqlite3_step(world.query) == SQLITE_ROW) {
            QByteArray data(static_cast<const char*>(sqlite3_column_blob(world.query, 1)),
                            sqlite3_column_bytes(world.query, 1));
            benchmark::DoNotOptimize(data);
            ++rows;
        }
        // The statement must be reset before the next iteration can bind to it again.
        sqlite3_reset(world.query);
        if (rows != 50) std::abort();
    }
}
BENCHMARK(BM_Raw_Query)->UseRealTime()->Unit(benchmark::kMicrosecond);

// ---- A batch of 500 writes --------------------------------------------------

void BM_Store_Batch500(benchmark::State& state) {
    auto& world = storeWorld();
    int round = 0;
    for (auto _ : state) {
        auto batch = world.store->batch();
        // Adding the round makes every batch of a run change its documents: b3 holds player 3 in
        // round 0 and player 4 in round 1.
        for (int i = 0; i < 500; ++i) batch.set(world.store->doc(u"batch/b%1"_s.arg(i)), player(i + round));
        ++round;
        if (!settled(batch.commit())) std::abort();
    }
}
BENCHMARK(BM_Store_Batch500)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_Raw_Batch500(benchmark::State& state) {
    auto& world = rawWorld();
    for (auto _ : state) {
        RawWorld::step(world.begin);
        // Replaces the seeded rows p0 to p499 of players7, all in one commit.
        for (int i = 0; i < 500; ++i) world.insert(7, i);
        RawWorld::step(world.commit);
    }
}
BENCHMARK(BM_Raw_Batch500)->UseRealTime()->Unit(benchmark::kMicrosecond);

// ---- From a write to a matching listener's snapshot, 100 listeners live -----

void BM_Store_ListenerLatency(benchmark::State& state) {
    auto& world = storeWorld();
    // 100 listeners: one document each in a family-sized collection, plus queries
    // over the 10,000-document collections like the screens keep open.
    std::vector<Subscription> subscriptions;
    int delivered = 0;
    for (int i = 0; i < 90; ++i)
        subscriptions.push_back(world.store->doc(u"devices/d%1"_s.arg(i)).snapshots([](const auto&) {}));
    for (int i = 0; i < 9; ++i)
        subscriptions.push_back(world.store->collection(collectionName(i))
                                    .where(u"team"_s, u"==", u"red"_s)
                                    .orderBy(u"rank"_s)
                                    .limit(50)
                                    .snapshots([](const auto&) {}));
    // The only listener that counts. Every write below sets online to true, so each one either
    // adds a document to this result or changes one in it.
    subscriptions.push_back(world.store->collection(u"devices"_s)
                                .where(u"online"_s, u"==", true)
                                .snapshots([&](const Expected<QuerySnapshot>&) { ++delivered; }));
    // The first snapshots come from the store's thread.
    while (delivered == 0) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    static int i = 0;  // across runs, so every write changes the document
    for (auto _ : state) {
        const int before = delivered;
        if (!settled(world.store->doc(u"devices/d%1"_s.arg(i % 90)).set(ValueMap{{u"online"_s, true}, {u"n"_s, i}})))
            std::abort();
        ++i;
        // Delivers what is already queued for this thread, so the snapshot is counted before the
        // check. Exactly one must arrive per write; none or two abort the run.
        QCoreApplication::sendPostedEvents();
        if (delivered != before + 1) std::abort();
    }
}
BENCHMARK(BM_Store_ListenerLatency)->UseRealTime();

// Raw SQLite has no listeners: the same work is the write, then reading the
// listener's result again.
void BM_Raw_ListenerLatency(benchmark::State& state) {
    auto& world = rawWorld();
    int i = 0;
    for (auto _ : state) {
        RawWorld::step(world.begin);
        world.insert(6, i++ % kPerCollection);
        RawWorld::step(world.commit);
        // Reads the first 50 red rows again after every write, also when the written row is blue,
        // since nothing here tells whether the result changed.
        sqlite3_bind_text(world.query, 1, "players6", -1, SQLITE_STATIC);
        sqlite3_bind_text(world.query, 2, "red", -1, SQLITE_STATIC);
        while (sqlite3_step(world.query) == SQLITE_ROW) benchmark::DoNotOptimize(sqlite3_column_blob(world.query, 1));
        sqlite3_reset(world.query);
    }
}
BENCHMARK(BM_Raw_ListenerLatency)->UseRealTime();

}  // namespace
