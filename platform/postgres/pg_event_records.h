#pragma once

#include "platform/sinks/event_records.h"

#include <memory>
#include <mutex>

namespace platform::postgres {

class PgConnection;

// The sinks' records in the shared database (table "sink_records"), one list per sink
// for every server process. Safe to call from any thread.
class PgEventRecords final : public EventRecords {
public:
    explicit PgEventRecords(std::unique_ptr<PgConnection> connection);
    ~PgEventRecords() override;

    Expected<void> append(const QString& sink, const ValueMap& record) override;
    Expected<std::vector<ValueMap>> readAll(const QString& sink) override;

private:
    std::mutex mutex_;
    std::unique_ptr<PgConnection> connection_;
};

}  // namespace platform::postgres
