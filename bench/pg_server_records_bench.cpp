// The server's own records over PostgreSQL as the history grows: counting a key read
// with 1k to 1M callers' windows kept, and a mail kept, claimed and removed with 1k to 1M
// mails set aside before it. Neither should cost more as the table grows (each reads one
// row by its key; the waiting mails are a partial index that holds only those).
//
// PostgreSQL is a throwaway cluster started as the tests start theirs (a database per
// size, seeded once per run); without it the cases are skipped with the reason.
//
//   kestrova_bench --benchmark_filter=SharedRecords
//
// First figures: a Debug build on a shared 8-core machine under a load of 17 to 25,
// against the throwaway cluster (durability off); median of 3, ms of wall time, at 1k,
// 10k, 100k, 1M rows:
//   a key read counted                     1.0   1.4   1.1   2.0
//   a mail kept, listed, claimed, removed  1.1   1.0   0.94  1.1
// (At 1M callers' windows the index no longer stays in the test cluster's small cache;
// ended windows are removed, so only the callers of the last ten minutes are kept.)

#include "bench/bench_support.h"
#include "platform/backend/key_read_counts.h"
#include "platform/postgres/pg_connection.h"
#include "platform/postgres/pg_database.h"
#include "platform/postgres/pg_key_read_counts.h"
#include "platform/postgres/pg_mail_queue.h"
#include "tests/support/postgres_cluster.h"

#include <QDateTime>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

using namespace Qt::StringLiterals;
using namespace platform;

namespace {

// A database seeded with `n` callers' windows and `n` mails set aside, made once a run.
QString sharedRecordsDatabase(qint64 n, QString* whyNot) {
    static std::map<qint64, QString> made;
    if (auto found = made.find(n); found != made.end()) return found->second;
    bench::application();
    auto* cluster = testing_support::PostgresCluster::shared(whyNot);
    if (!cluster) return {};
    const QString dsn = cluster->freshDatabase(whyNot);
    if (dsn.isEmpty()) return {};
    if (auto prepared = postgres::prepareDatabase(dsn); !prepared) {
        *whyNot = prepared.error().message;
        return {};
    }
    auto db = postgres::PgConnection::open(dsn);
    if (!db) {
        *whyNot = db.error().message;
        return {};
    }
    const qint64 now = QDateTime::currentMSecsSinceEpoch() * 1000;
    for (const char* sql :
         {"INSERT INTO key_read_windows(kind, caller, window_start, asks, misses)"
          " SELECT 0, 'u/' || i, $2::bigint, 1, 0 FROM generate_series(1, $1::bigint) AS i",
          "INSERT INTO outbox_mails(recipient, subject, body, queued_at, failed_attempts, set_aside)"
          " SELECT 'p' || i || '@family.test', 'Code', 'x', $2::bigint / 1000, 8, true"
          " FROM generate_series(1, $1::bigint) AS i"})
        if (auto seeded = (*db)->run(sql, {postgres::PgParam::integer(n), postgres::PgParam::integer(now)});
            !seeded) {
            *whyNot = seeded.error().message;
            return {};
        }
    (void)(*db)->run("ANALYZE");
    made[n] = dsn;
    return dsn;
}

std::unique_ptr<postgres::PgConnection> sharedRecordsConnection(benchmark::State& state) {
    QString why;
    const QString dsn = sharedRecordsDatabase(state.range(0), &why);
    if (dsn.isEmpty()) {
        state.SkipWithError(why.toStdString().c_str());
        return nullptr;
    }
    auto connection = postgres::PgConnection::open(dsn);
    if (!connection) {
        state.SkipWithError(connection.error().message.toStdString().c_str());
        return nullptr;
    }
    return std::move(*connection);
}

void BM_SharedRecordsKeyRead(benchmark::State& state) {
    auto connection = sharedRecordsConnection(state);
    if (!connection) return;
    postgres::PgKeyReadCounts counts(std::move(connection));
    const KeyReadBounds bounds{20, 1'000'000'000, 1'000'000'000, 600'000'000};
    const qint64 callers = state.range(0);
    qint64 i = 0;
    for (auto _ : state) {
        const qint64 now = QDateTime::currentMSecsSinceEpoch() * 1000;
        auto admitted = counts.admit(u"u/%1"_s.arg(1 + (i++ * 7919) % callers), true, now, bounds);
        if (!admitted) {
            state.SkipWithError(admitted.error().message.toStdString().c_str());
            return;
        }
    }
}
BENCHMARK(BM_SharedRecordsKeyRead)->UseRealTime()->Arg(1000)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_SharedRecordsMail(benchmark::State& state) {
    auto connection = sharedRecordsConnection(state);
    if (!connection) return;
    postgres::PgMailQueue queue(std::move(connection));
    for (auto _ : state) {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        auto added = queue.add(u"ann@family.test"_s, u"Code"_s, u"x"_s, now);
        auto waiting = queue.waiting();
        auto claimed = added ? queue.claim(*added, now, now.addSecs(300)) : Expected<bool>(added.error());
        if (!added || !waiting || !claimed || !*claimed || waiting->size() != 1 || !queue.remove(*added)) {
            state.SkipWithError("the outbox failed");
            return;
        }
    }
}
BENCHMARK(BM_SharedRecordsMail)->UseRealTime()->Arg(1000)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
