/*
 * Decides whether one more key read is let through, from counters kept per time window in
 * key_read_windows. admit() opens or renews the caller's window and the common one, compares the
 * counts found there with the bounds, and raises them only when the read is let through. All of
 * that is one transaction on one connection, under mutex_. Every 500th ask that gets through its
 * transaction also clears ended windows.
 */
#include "platform/postgres/pg_key_read_counts.h"

#include "platform/postgres/pg_connection.h"

using namespace Qt::StringLiterals;

namespace platform::postgres {

namespace {

// A window that ended, or began after now (a clock set back), starts again at now.
constexpr char kPgOpenWindow[] =
    "INSERT INTO key_read_windows(kind, caller, window_start, asks, misses) VALUES($1::smallint, $2, $3::bigint, 0, 0)"
    " ON CONFLICT(kind, caller) DO UPDATE SET"
    " window_start = CASE WHEN $3::bigint < key_read_windows.window_start"
    "   OR $3::bigint - key_read_windows.window_start >= $4::bigint THEN $3::bigint"
    "   ELSE key_read_windows.window_start END,"
    " asks = CASE WHEN $3::bigint < key_read_windows.window_start"
    "   OR $3::bigint - key_read_windows.window_start >= $4::bigint THEN 0 ELSE key_read_windows.asks END,"
    " misses = CASE WHEN $3::bigint < key_read_windows.window_start"
    "   OR $3::bigint - key_read_windows.window_start >= $4::bigint THEN 0 ELSE key_read_windows.misses END"
    " RETURNING asks, misses";

// The two values of "kind": they keep the common row apart from the rows of callers in the (kind,
// caller) key.
constexpr int kPgCallerRow = 0;
constexpr int kPgEveryoneRow = 1;
// Ended windows are removed every so many asks of a process.
constexpr int kPgPruneEvery = 500;

}  // namespace

PgKeyReadCounts::PgKeyReadCounts(std::unique_ptr<PgConnection> connection) : connection_(std::move(connection)) {}

PgKeyReadCounts::~PgKeyReadCounts() = default;

Expected<bool> PgKeyReadCounts::admit(const QString& caller, bool found, qint64 nowMicros,
                                      const KeyReadBounds& bounds) {
    std::lock_guard lock(mutex_);
    if (!connection_->isOpen())
        if (auto reopened = connection_->reset(); !reopened) return reopened.error();
    bool admitted = false;
    // Always the caller's row first, then everyone's: two processes lock in one order.
    auto done = connection_->transaction(PgConnection::Isolation::ReadCommitted, [&]() -> Expected<void> {
        // Set again inside the body, so each run of it starts from a refusal, whatever an earlier
        // run left behind.
        admitted = false;
        // The counts come back after any restart. With a window of 60 that began at 100, an ask at
        // 159 still adds to it, while one at 160 or at 90 starts a new window with both counts 0.
        auto own = connection_->exec(kPgOpenWindow, {PgParam::integer(kPgCallerRow), PgParam::text(caller),
                                                     PgParam::integer(nowMicros), PgParam::integer(bounds.windowMicros)});
        if (!own) return own.error();
        auto everyone =
            connection_->exec(kPgOpenWindow, {PgParam::integer(kPgEveryoneRow), PgParam::text(QString()),
                                              PgParam::integer(nowMicros), PgParam::integer(bounds.windowMicros)});
        if (!everyone) return everyone.error();
        // The counts do not include this ask yet, hence >=. With missesPerCaller 5, a caller with
        // 4 misses is let in and a miss makes it 5; the next ask is refused, even for a key that
        // is found. A refusal returns success with admitted still false and raises no count.
        if (own->int64(0, 1) >= bounds.missesPerCaller || own->int64(0, 0) >= bounds.asksPerCaller ||
            everyone->int64(0, 1) >= bounds.missesOverall)
            return {};
        if (auto counted = connection_->run(
                "UPDATE key_read_windows SET asks = asks + 1, misses = misses + $3::integer"
                " WHERE kind = $1::smallint AND caller = $2",
                {PgParam::integer(kPgCallerRow), PgParam::text(caller), PgParam::integer(found ? 0 : 1)});
            !counted)
            return counted;
        // Only misses are bounded over everyone, so the common row's asks stay 0.
        if (!found)
            if (auto counted = connection_->run(
                    "UPDATE key_read_windows SET misses = misses + 1 WHERE kind = $1::smallint AND caller = ''",
                    {PgParam::integer(kPgEveryoneRow)});
                !counted)
                return counted;
        admitted = true;
        return {};
    });
    if (!done) return done.error();
    // Refused asks count here as well. The limit below is the one at which the upsert restarts a
    // window, so a row still in use is kept: with window 60 at 160, rows begun at 100 or earlier
    // go. A failure is only logged, as the decision is already made.
    if (++asksSincePruned_ >= kPgPruneEvery) {
        asksSincePruned_ = 0;
        // A caller whose window ended asks afresh anyway: its row only takes room.
        if (auto pruned = connection_->run(
                "DELETE FROM key_read_windows WHERE kind = $1::smallint AND window_start <= $2::bigint",
                {PgParam::integer(kPgCallerRow), PgParam::integer(nowMicros - bounds.windowMicros)});
            !pruned)
            qWarning("The ended key-read windows cannot be removed: %s", qPrintable(pruned.error().message));
    }
    return admitted;
}

}  // namespace platform::postgres
