/*
 * Keeps the records of each sink as JSON text in sink_records and reads them back as value maps in
 * the order of their ids. Both methods hold mutex_ for the whole call because they share one
 * connection, and both first reopen it when it was lost, giving up with that error if it stays
 * closed.
 */
#include "platform/postgres/pg_event_records.h"

#include "platform/core/error_codes.h"
#include "platform/postgres/pg_connection.h"
#include "platform/value/value_json.h"

using namespace Qt::StringLiterals;

namespace platform::postgres {

PgEventRecords::PgEventRecords(std::unique_ptr<PgConnection> connection) : connection_(std::move(connection)) {}

PgEventRecords::~PgEventRecords() = default;

Expected<void> PgEventRecords::append(const QString& sink, const ValueMap& record) {
    std::lock_guard lock(mutex_);
    if (!connection_->isOpen())
        if (auto reopened = connection_->reset(); !reopened) return reopened.error();
    auto added = connection_->run("INSERT INTO sink_records(sink, record) VALUES($1, $2)",
                                  {PgParam::text(sink), PgParam::text(toJson(Value(record)))});
    // Whatever made the insert fail, the caller gets kUnavailable, with the database's own message
    // kept in the text.
    if (!added) return Error{errc::kUnavailable, u"Cannot keep the record of %1: %2"_s.arg(sink, added.error().message)};
    return {};
}

Expected<std::vector<ValueMap>> PgEventRecords::readAll(const QString& sink) {
    std::lock_guard lock(mutex_);
    if (!connection_->isOpen())
        if (auto reopened = connection_->reset(); !reopened) return reopened.error();
    // A sink without rows gives an empty list, so a failed query must come back as an error to be
    // told from it.
    auto rows = connection_->exec("SELECT record FROM sink_records WHERE sink = $1 ORDER BY id", {PgParam::text(sink)});
    if (!rows) return rows.error();
    std::vector<ValueMap> records;
    records.reserve(size_t(rows->rows()));
    for (int row = 0; row < rows->rows(); ++row) {
        // A damaged record is skipped, as a damaged line of the file is.
        auto parsed = parseJson(QByteArrayView(rows->bytes(row, 0)));
        // JSON that parses but is no map, such as a number, is skipped too.
        if (parsed && parsed->isMap()) records.push_back(*parsed->asMap());
    }
    return records;
}

}  // namespace platform::postgres
