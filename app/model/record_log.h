#pragma once

#include "platform/value/value.h"

#include <QString>

#include <optional>

// Where a record's reader reports a stored document it could not read. Records are
// handed one by their caller instead of reaching for the application's log; the log
// service is one.
class RecordLog {
public:
    using ExtraInfo = std::optional<platform::ValueMap>;

    virtual void error(const QString& message, const ExtraInfo& extraInfo = std::nullopt) = 0;

    // The failure of a class's document reader, under the reader's name.
    void readFailure(const QString& className, const QString& failure);

protected:
    ~RecordLog() = default;
};
