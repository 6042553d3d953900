#pragma once

#include "platform/core/expected.h"
#include "platform/postgres/pg_result.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct pg_conn;

namespace platform::postgres {

// One value bound to a statement's $n. Values reach PostgreSQL only this way, never
// inside the SQL text: text parameters are cast by the server to the type the
// statement names ($1::bigint, $2::jsonb), binary ones are raw bytes (bytea).
struct PgParam {
    std::optional<QByteArray> value;  // NULL when absent
    bool binary = false;

    static PgParam text(const QString& text) { return {text.toUtf8(), false}; }
    static PgParam text(QByteArray utf8) { return {std::move(utf8), false}; }
    static PgParam integer(qint64 number) { return {QByteArray::number(number), false}; }
    static PgParam bytes(QByteArray bytes) { return {std::move(bytes), true}; }
    static PgParam null() { return {}; }
};
using PgParams = std::vector<PgParam>;

// What a failed statement's SQLSTATE means to the caller: the Error's code says it
// ("aborted" for a serialization failure or deadlock, worth running again;
// "unavailable" for a lost or refused connection; "already-exists" for a unique
// key; "deadline-exceeded" for a cancelled statement; "internal" otherwise), the
// message carries the server's words and the SQLSTATE itself.
Error pgError(const QString& what, const QByteArray& sqlState, const QString& detail);
// True for the failures a transaction is run again for (40001, 40P01).
bool isRetryable(const Error& error);

// A connection to PostgreSQL, owned and closed with this object. Every statement is
// synchronous on the calling thread; a connection is used by one thread at a time.
class PgConnection {
public:
    struct Options {
        // How long opening may take before it gives up ("unavailable").
        std::chrono::seconds connectTimeout{10};
        // Names the connection in pg_stat_activity.
        QString applicationName = QStringLiteral("kestrova-server");
    };
    // Opens a connection from a libpq connection string ("host=… dbname=…" or
    // "postgresql://…"). A refused or timed-out connection gives "unavailable" with
    // libpq's reason; the string itself (which may hold a password) is never repeated.
    static Expected<std::unique_ptr<PgConnection>> open(const QString& connectionString, Options options);
    static Expected<std::unique_ptr<PgConnection>> open(const QString& connectionString) {
        return open(connectionString, Options{});
    }
    ~PgConnection();

    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;

    // Runs one statement with bound parameters. `sql` is the program's own text:
    // never build it from outside data (bind that as a parameter). `binaryResults`
    // asks for the columns in binary (bytea as raw bytes).
    Expected<PgResult> exec(const QByteArray& sql, const PgParams& params = {}, bool binaryResults = false);
    // The same for statements whose rows are not wanted.
    Expected<void> run(const QByteArray& sql, const PgParams& params = {});

    enum class Isolation { ReadCommitted, RepeatableRead, Serializable };
    // Runs `body` inside BEGIN … COMMIT, rolled back when it fails. A serialization
    // failure or deadlock (in the body or at COMMIT) runs it again, up to `attempts`
    // times, after a short random pause; the last failure is returned.
    Expected<void> transaction(Isolation isolation, const std::function<Expected<void>()>& body, int attempts = 8);
    bool inTransaction() const;

    // The SQLSTATE of the last failed statement (empty when it had none).
    const QByteArray& lastSqlState() const { return lastSqlState_; }
    // Whether the connection is still usable; reset() opens it again with the same
    // parameters ("unavailable" while the server cannot be reached).
    bool isOpen() const;
    Expected<void> reset();

    // For waiting on notifications: the socket, and reading what arrived on it.
    int socket() const;
    struct Notification {
        QString channel;
        QString payload;
        int senderPid = 0;
    };
    // Reads what the socket holds and returns the notifications received so far;
    // "unavailable" when the connection broke.
    Expected<std::vector<Notification>> takeNotifications();

    // A string as an SQL literal ('…' with quotes doubled), for the few statements that
    // cannot take parameters (CREATE INDEX): only for text the program checked itself.
    QByteArray literal(const QString& text) const;

    pg_conn* handle() const { return conn_; }

private:
    explicit PgConnection(pg_conn* conn) : conn_(conn) {}
    Error lastError(const QString& what) const;

    pg_conn* conn_ = nullptr;
    QByteArray lastSqlState_;
};

}  // namespace platform::postgres
