#pragma once

#include "platform/value/value.h"

#include <QString>

#include <optional>
#include <vector>

class RecordLog;

// A reminder `value` minutes before an activity's due time.
struct Reminder {
    QString title;
    qint64 value = 0;

    // None, after logging the failure, when the map cannot be read.
    static std::optional<Reminder> fromDocumentSnapshot(const platform::ValueMap& map, RecordLog& log);
    // An absent or null value gives no reminders. A value that is not a list, or an
    // element that is not a map, throws RecordFormatError for the enclosing reader;
    // a map that fails to read on its own is logged and left out.
    static std::vector<Reminder> fromDocumentSnapshotAsList(const platform::Value* value, RecordLog& log);
    platform::ValueMap forRequest() const;

    QString toString() const;

    // Two reminders at the same time are the same reminder, whatever their titles.
    friend bool operator==(const Reminder& a, const Reminder& b) { return a.value == b.value; }
};
