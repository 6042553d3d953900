/*
 * Keeps outgoing mails as rows of outbox_mails and carries them from queued to sent or given up.
 * add() inserts a mail, waiting() lists those not set aside, and a sender has to win claim() on an
 * id before it sends. The attempt then ends in remove(), noteFailedAttempt() or setAside(); the
 * last two drop the lease as well. The methods that touch the database hold mutex_ throughout,
 * since they share one connection. The schema steps here also create the tables behind
 * PgKeyReadCounts and PgEventRecords.
 */
#include "platform/postgres/pg_mail_queue.h"

#include "platform/core/error_codes.h"
#include "platform/postgres/pg_connection.h"

using namespace Qt::StringLiterals;

namespace platform::postgres {

namespace {

// Gives every failed write the same kUnavailable code and wording. Callers holding only an error
// pass it in as a failed Expected and take .error() of the result, which is then sure to be there.
Expected<void> pgMailWritten(const Expected<void>& change) {
    if (change) return {};
    return Error{errc::kUnavailable, u"The outbox cannot be written: %1"_s.arg(change.error().message)};
}

// An invalid time is stored as null. For next_attempt that means no wait; queued_at is NOT NULL,
// so there the database refuses the insert.
PgParam pgMillis(const QDateTime& time) {
    return time.isValid() ? PgParam::integer(time.toMSecsSinceEpoch()) : PgParam::null();
}

// The null check comes first because int64() reads a null as 0, which would turn "no time" into
// the start of 1970.
QDateTime pgTimeOf(const PgResult& rows, int row, int column) {
    if (rows.isNull(row, column)) return {};
    return QDateTime::fromMSecsSinceEpoch(rows.int64(row, column), Qt::UTC);
}

constexpr char kPgInsertMail[] =
    "INSERT INTO outbox_mails(recipient, subject, body, queued_at) VALUES($1, $2, $3, $4::bigint) RETURNING id";

}  // namespace

std::vector<MigrationStep> PgMailQueue::migrationSteps() {
    return {MigrationStep{
        1, u"outgoing mails, key reads, sinks' records"_s, [](PgConnection& c) -> Expected<void> {
            // Run in this order, as each index needs its table; the first failure ends the step.
            // The index on waiting mails leaves out rows set aside, so mails that were given up do
            // not slow waiting() down.
            for (const char* sql :
                 {"CREATE TABLE outbox_mails(id bigserial PRIMARY KEY, recipient text NOT NULL, subject text NOT NULL,"
                  " body text NOT NULL, queued_at bigint NOT NULL, failed_attempts integer NOT NULL DEFAULT 0,"
                  " next_attempt bigint, claimed_until bigint, set_aside boolean NOT NULL DEFAULT false)",
                  "CREATE INDEX outbox_mails_waiting ON outbox_mails(id) WHERE NOT set_aside",
                  // One row per caller (kind 0) and one for everyone (kind 1, caller '').
                  "CREATE TABLE key_read_windows(kind smallint NOT NULL, caller text NOT NULL,"
                  " window_start bigint NOT NULL, asks integer NOT NULL, misses integer NOT NULL,"
                  " PRIMARY KEY(kind, caller))",
                  "CREATE INDEX key_read_windows_by_start ON key_read_windows(window_start)",
                  "CREATE TABLE sink_records(id bigserial PRIMARY KEY, sink text NOT NULL, record text NOT NULL)",
                  "CREATE INDEX sink_records_by_sink ON sink_records(sink, id)"})
                if (auto done = c.run(sql); !done) return done;
            return {};
        }}};
}

PgMailQueue::PgMailQueue(std::unique_ptr<PgConnection> connection) : connection_(std::move(connection)) {}

PgMailQueue::~PgMailQueue() = default;

// A failed reset is only logged here. The caller goes on to its statement, and that statement's
// result is what it reports.
void PgMailQueue::reconnectIfLost() {
    if (connection_->isOpen()) return;
    if (auto reopened = connection_->reset(); !reopened)
        qWarning("The database cannot be reached: %s", qPrintable(reopened.error().message));
}

Expected<qint64> PgMailQueue::add(const QString& to, const QString& subject, const QString& body,
                                  const QDateTime& time) {
    std::lock_guard lock(mutex_);
    reconnectIfLost();
    auto rows = connection_->exec(kPgInsertMail,
                                  {PgParam::text(to), PgParam::text(subject), PgParam::text(body), pgMillis(time)});
    if (!rows) return pgMailWritten(rows.error()).error();
    // RETURNING id yields exactly one row for the one inserted, so row 0 holds the new mail's id.
    return rows->int64(0, 0);
}

Expected<void> PgMailQueue::rehearse(const QString& to, const QString& subject, const QString& body,
                                     const QDateTime& time) {
    std::lock_guard lock(mutex_);
    reconnectIfLost();
    // The same insert and a commit, as add() costs, with the row gone again before
    // anyone can see it: nothing is kept and nothing is sent.
    return pgMailWritten(connection_->transaction(PgConnection::Isolation::ReadCommitted, [&]() -> Expected<void> {
        auto rows = connection_->exec(kPgInsertMail, {PgParam::text(to), PgParam::text(subject), PgParam::text(body),
                                                      pgMillis(time)});
        if (!rows) return rows.error();
        // Deleted by the id just given, inside the same transaction. The id itself is used up,
        // because a sequence does not go back, so rehearsals leave gaps between the ids of real
        // mails.
        return connection_->run("DELETE FROM outbox_mails WHERE id = $1::bigint", {PgParam::integer(rows->int64(0, 0))});
    }));
}

Expected<std::vector<QueuedMail>> PgMailQueue::waiting() {
    std::lock_guard lock(mutex_);
    reconnectIfLost();
    // GREATEST passes over nulls in PostgreSQL: a next_attempt of 5000 with no lease gives 5000,
    // and the result is null, read as an invalid time, only when both are null. Mails that must
    // still wait are listed too, with that time, so a caller can tell when to try them.
    auto rows = connection_->exec(
        "SELECT id, recipient, subject, body, queued_at, failed_attempts, GREATEST(next_attempt, claimed_until)"
        " FROM outbox_mails WHERE NOT set_aside ORDER BY id");
    if (!rows) return rows.error();
    std::vector<QueuedMail> mails;
    mails.reserve(size_t(rows->rows()));
    for (int row = 0; row < rows->rows(); ++row)
        mails.push_back(QueuedMail{rows->int64(row, 0), rows->text(row, 1), rows->text(row, 2), rows->text(row, 3),
                                   pgTimeOf(*rows, row, 4), int(rows->int64(row, 5)), pgTimeOf(*rows, row, 6)});
    return mails;
}

Expected<bool> PgMailQueue::claim(qint64 id, const QDateTime& now, const QDateTime& until) {
    std::lock_guard lock(mutex_);
    reconnectIfLost();
    // The inner SELECT finds the row only if it is neither waiting nor leased at `now` and no
    // other transaction has it locked. Otherwise it gives null, which equals no id, so nothing is
    // updated. A lease until 5000 blocks a claim at 4999 and allows one at 5000.
    auto rows = connection_->exec(
        "UPDATE outbox_mails SET claimed_until = $3::bigint WHERE id = ("
        " SELECT id FROM outbox_mails WHERE id = $1::bigint AND NOT set_aside"
        " AND coalesce(next_attempt, 0) <= $2::bigint AND coalesce(claimed_until, 0) <= $2::bigint"
        " FOR UPDATE SKIP LOCKED) RETURNING id",
        {PgParam::integer(id), pgMillis(now), pgMillis(until)});
    if (!rows) return pgMailWritten(rows.error()).error();
    // No row is an ordinary "not yours", apart from an error: the mail may be gone, set aside, not
    // due or held by another.
    return rows->rows() == 1;
}

Expected<void> PgMailQueue::remove(qint64 id) {
    std::lock_guard lock(mutex_);
    reconnectIfLost();
    return pgMailWritten(connection_->run("DELETE FROM outbox_mails WHERE id = $1::bigint", {PgParam::integer(id)}));
}

Expected<void> PgMailQueue::noteFailedAttempt(qint64 id, const QDateTime& nextAttempt) {
    std::lock_guard lock(mutex_);
    reconnectIfLost();
    // The count is raised in the database, so it does not depend on a number read earlier.
    // Clearing the lease leaves next_attempt alone to decide when claim() succeeds again, even if
    // the lease would have run longer.
    return pgMailWritten(connection_->run("UPDATE outbox_mails SET failed_attempts = failed_attempts + 1,"
                                          " next_attempt = $2::bigint, claimed_until = NULL WHERE id = $1::bigint",
                                          {PgParam::integer(id), pgMillis(nextAttempt)}));
}

Expected<void> PgMailQueue::setAside(qint64 id) {
    std::lock_guard lock(mutex_);
    reconnectIfLost();
    // The row stays in the table, but waiting() and claim() both pass over it, and no method of
    // this class turns the flag back.
    return pgMailWritten(connection_->run(
        "UPDATE outbox_mails SET set_aside = true, claimed_until = NULL WHERE id = $1::bigint", {PgParam::integer(id)}));
}

}  // namespace platform::postgres
