#pragma once

#include "platform/core/clock.h"
#include "platform/core/expected.h"
#include "platform/value/value.h"

#include <QString>

#include <memory>
#include <vector>

namespace platform {

class EventRecords;

// An append-only file of JSON lines, one record each: how the local sinks (analytics,
// crash reports, push messages) keep what the hosted services would have received, so
// that people and tests can read it. A damaged line is skipped when reading; it never
// stops the others.
class EventSink {
public:
    EventSink(QString path, const Clock& clock = Clock::system());
    EventSink(QString, const Clock&&) = delete;  // a temporary clock would dangle

    const QString& path() const { return path_; }
    // The records go to `records` under this file's name instead of the file (a server
    // whose processes share one database).
    void useShared(std::shared_ptr<EventRecords> records) { shared_ = std::move(records); }
    // Appends the record with its "time" (ISO-8601, UTC) in front.
    Expected<void> append(ValueMap record);
    // Every readable record, oldest first.
    std::vector<ValueMap> readAll() const;

private:
    QString path_;
    const Clock& clock_;
    std::shared_ptr<EventRecords> shared_;
};

}  // namespace platform
