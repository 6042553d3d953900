/*
 * Wraps one libpq connection. open() hands out a connected object, exec() sends each statement and
 * turns a failure into an Error through pgError(), and run() and transaction() are built on
 * exec(). The Error's code then steers control: transaction() runs its body again only for what
 * isRetryable() accepts. exec() also leaves the SQLSTATE in lastSqlState_, which the next
 * statement overwrites, so it must be read before anything else runs.
 */
#include "platform/postgres/pg_connection.h"

#include "platform/core/error_codes.h"

#include <QRandomGenerator>
#include <QThread>

#include <libpq-fe.h>

using namespace Qt::StringLiterals;

namespace platform::postgres {

Error pgError(const QString& what, const QByteArray& sqlState, const QString& detail) {
    // An unlisted state stays "internal": 23503, for example, matches no branch, while 08006
    // matches the "08" prefix and becomes "unavailable".
    QLatin1StringView code = errc::kInternal;
    if (sqlState == "40001" || sqlState == "40P01")
        code = errc::kAborted;
    else if (sqlState.startsWith("08") || sqlState.startsWith("57P") || sqlState.isEmpty())
        code = errc::kUnavailable;  // connection failures, the server shutting down, or no answer at all
    else if (sqlState == "23505")
        code = errc::kAlreadyExists;
    else if (sqlState == "57014")
        code = errc::kDeadlineExceeded;
    QString message = u"PostgreSQL: %1: %2"_s.arg(what, detail.trimmed());
    if (!sqlState.isEmpty()) message += u" (SQLSTATE %1)"_s.arg(QString::fromLatin1(sqlState));
    return Error{QString(code), message};
}

bool isRetryable(const Error& error) { return error.code == errc::kAborted; }

Expected<std::unique_ptr<PgConnection>> PgConnection::open(const QString& connectionString, Options options) {
    // At least one second, because libpq takes a connect_timeout of zero as waiting without end.
    const QByteArray timeout = QByteArray::number(qMax<qint64>(1, options.connectTimeout.count()));
    const QByteArray application = options.applicationName.toUtf8();
    const QByteArray dsn = connectionString.toUtf8();
    // The string is expanded after these defaults, so what it says itself wins.
    const char* keywords[] = {"connect_timeout", "application_name", "client_encoding", "dbname", nullptr};
    // These are borrowed pointers, so the byte arrays above must stay alive until the call
    // returns. The final 1 makes libpq expand dbname as a whole connection string.
    const char* values[] = {timeout.constData(), application.constData(), "UTF8", dsn.constData(), nullptr};
    pg_conn* conn = PQconnectdbParams(keywords, values, 1);
    if (!conn) return Error{QString(errc::kUnavailable), u"PostgreSQL: out of memory opening a connection"_s};
    if (PQstatus(conn) != CONNECTION_OK) {
        // A failed attempt still yields a connection object to free, and its message belongs to
        // that object, so the text is copied before PQfinish.
        const QString reason = QString::fromUtf8(PQerrorMessage(conn)).trimmed();
        PQfinish(conn);
        return Error{QString(errc::kUnavailable), u"PostgreSQL: cannot connect: %1"_s.arg(reason)};
    }
    // Notices (a table that already exists…) are the server's chatter, not the program's.
    PQsetNoticeProcessor(
        conn, [](void*, const char*) {}, nullptr);
    return std::unique_ptr<PgConnection>(new PgConnection(conn));
}

PgConnection::~PgConnection() {
    if (conn_) PQfinish(conn_);
}

Error PgConnection::lastError(const QString& what) const {
    return pgError(what, lastSqlState_, QString::fromUtf8(PQerrorMessage(conn_)));
}

Expected<PgResult> PgConnection::exec(const QByteArray& sql, const PgParams& params, bool binaryResults) {
    // The three arrays run parallel to params and only point into its buffers, which outlive the
    // synchronous call. A null pointer binds SQL NULL, while an empty value keeps a real pointer
    // with length 0.
    std::vector<const char*> values;
    std::vector<int> lengths;
    std::vector<int> formats;
    values.reserve(params.size());
    lengths.reserve(params.size());
    formats.reserve(params.size());
    for (const PgParam& param : params) {
        values.push_back(param.value ? param.value->constData() : nullptr);
        lengths.push_back(param.value ? int(param.value->size()) : 0);
        formats.push_back(param.binary ? 1 : 0);
    }
    // Text parameters must end in a NUL: QByteArray's data always does.
    PgResult result(PQexecParams(conn_, sql.constData(), int(params.size()), nullptr, values.data(), lengths.data(),
                                 formats.data(), binaryResults ? 1 : 0));
    // Cleared before the result is looked at, so a missing answer reaches pgError() with an empty
    // state and becomes "unavailable", not the previous statement's error.
    lastSqlState_.clear();
    if (!result.raw()) return lastError(u"no answer"_s);
    const ExecStatusType status = PQresultStatus(result.raw());
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK || status == PGRES_EMPTY_QUERY) return result;
    lastSqlState_ = QByteArray(PQresultErrorField(result.raw(), PG_DIAG_SQLSTATE));
    return pgError(u"statement failed"_s, lastSqlState_, QString::fromUtf8(PQresultErrorMessage(result.raw())));
}

Expected<void> PgConnection::run(const QByteArray& sql, const PgParams& params) {
    auto result = exec(sql, params);
    if (!result) return result.error();
    return {};
}

// Anything but idle counts, including a transaction already failed and the unknown state of a
// broken connection.
bool PgConnection::inTransaction() const { return PQtransactionStatus(conn_) != PQTRANS_IDLE; }

// The body may run several times, so effects it has outside the database must bear repeating. An
// `attempts` below 1 still gives one run.
Expected<void> PgConnection::transaction(Isolation isolation, const std::function<Expected<void>()>& body,
                                         int attempts) {
    const QByteArray begin = isolation == Isolation::Serializable     ? "BEGIN ISOLATION LEVEL SERIALIZABLE"
                             : isolation == Isolation::RepeatableRead ? "BEGIN ISOLATION LEVEL REPEATABLE READ"
                                                                      : "BEGIN";
    Error last;
    for (int attempt = 0; attempt < qMax(1, attempts); ++attempt) {
        // The range widens with each retry: 1000 to 4999 microseconds before the second run, up to
        // 34999 before the eighth. The randomness keeps competing transactions from colliding
        // again in step.
        if (attempt > 0) QThread::usleep(QRandomGenerator::global()->bounded(1000u, 5000u * unsigned(attempt)));
        if (auto started = run(begin); !started) return started;
        auto done = body();
        if (done) done = run("COMMIT");
        if (done) return {};
        last = done.error();
        // A COMMIT the server refused has already ended the transaction, so there is nothing to
        // roll back then. The rollback's own result is dropped so that the first failure is the
        // one reported.
        if (inTransaction()) (void)run("ROLLBACK");
        if (!isRetryable(last)) return last;
    }
    return last;
}

bool PgConnection::isOpen() const { return conn_ && PQstatus(conn_) == CONNECTION_OK; }

Expected<void> PgConnection::reset() {
    // The handle stays the same but the server session is new: prepared statements and LISTEN
    // registrations are gone and must be made again.
    PQreset(conn_);
    if (PQstatus(conn_) != CONNECTION_OK)
        return Error{QString(errc::kUnavailable),
                     u"PostgreSQL: cannot connect: %1"_s.arg(QString::fromUtf8(PQerrorMessage(conn_)).trimmed())};
    return {};
}

// The descriptor can change with reset(), so fetch it again afterwards.
int PgConnection::socket() const { return PQsocket(conn_); }

Expected<std::vector<PgConnection::Notification>> PgConnection::takeNotifications() {
    // PQnotifies only hands out what was already read, so the input must be consumed first; this
    // does not wait for more to arrive.
    if (!PQconsumeInput(conn_) || PQstatus(conn_) != CONNECTION_OK)
        return Error{QString(errc::kUnavailable),
                     u"PostgreSQL: the connection broke: %1"_s.arg(QString::fromUtf8(PQerrorMessage(conn_)).trimmed())};
    std::vector<Notification> found;
    while (PGnotify* notify = PQnotifies(conn_)) {
        // Both strings are copied because they live in the block freed next.
        found.push_back({QString::fromUtf8(notify->relname), QString::fromUtf8(notify->extra), notify->be_pid});
        PQfreemem(notify);
    }
    return found;
}

// The surrounding quotes are part of the result, so the caller adds none. Escaping follows the
// connection's encoding, hence a member and not a free function.
QByteArray PgConnection::literal(const QString& text) const {
    const QByteArray utf8 = text.toUtf8();
    char* quoted = PQescapeLiteral(conn_, utf8.constData(), size_t(utf8.size()));
    if (!quoted) return "NULL";
    QByteArray result(quoted);
    PQfreemem(quoted);
    return result;
}

}  // namespace platform::postgres
