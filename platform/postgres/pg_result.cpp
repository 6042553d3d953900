/*
 * Wraps a libpq result and turns its fields into Qt types. Copies share the one result, and
 * PQclear runs when the last of them goes.
 */
#include "platform/postgres/pg_result.h"

#include <libpq-fe.h>

namespace platform::postgres {

PgResult::PgResult(pg_result* result) : result_(result, &PQclear) {}

int PgResult::rows() const { return result_ ? PQntuples(result_.get()) : 0; }

int PgResult::columns() const { return result_ ? PQnfields(result_.get()) : 0; }

bool PgResult::isNull(int row, int column) const { return PQgetisnull(result_.get(), row, column) != 0; }

// A null field gives empty bytes, as an empty value does; only isNull() tells them apart.
QByteArray PgResult::bytes(int row, int column) const {
    return QByteArray(PQgetvalue(result_.get(), row, column), PQgetlength(result_.get(), row, column));
}

QString PgResult::text(int row, int column) const {
    return QString::fromUtf8(PQgetvalue(result_.get(), row, column), PQgetlength(result_.get(), row, column));
}

// Text that is no number, and so a null too, gives 0.
qint64 PgResult::int64(int row, int column) const {
    return QByteArray(PQgetvalue(result_.get(), row, column), PQgetlength(result_.get(), row, column)).toLongLong();
}

qint64 PgResult::binaryInt64(int row, int column) const {
    // Also catches a null, whose length is 0.
    if (PQgetlength(result_.get(), row, column) != 8) return 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(PQgetvalue(result_.get(), row, column));
    quint64 value = 0;
    // Each step moves the earlier bytes up by eight bits: final bytes 1 and 2 after zeros give 1 *
    // 256 + 2 = 258.
    for (int i = 0; i < 8; ++i) value = (value << 8) | bytes[i];  // network order
    return qint64(value);
}

qint64 PgResult::affected() const {
    if (!result_) return 0;
    return QByteArray(PQcmdTuples(result_.get())).toLongLong();
}

}  // namespace platform::postgres
