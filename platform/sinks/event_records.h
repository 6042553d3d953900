#pragma once

#include "platform/core/expected.h"
#include "platform/value/value.h"

#include <QString>

#include <vector>

namespace platform {

// Where the local sinks' records go when several server processes share one database:
// one list per sink (its file's name), in the order they were appended. Safe to call
// from any thread.
class EventRecords {
public:
    virtual ~EventRecords() = default;

    virtual Expected<void> append(const QString& sink, const ValueMap& record) = 0;
    // Every record of the sink, oldest first.
    virtual Expected<std::vector<ValueMap>> readAll(const QString& sink) = 0;
};

}  // namespace platform
