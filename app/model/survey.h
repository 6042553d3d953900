#pragma once

#include "platform/core/expected.h"
#include "platform/value/value.h"

#include <QString>

#include <optional>

class RecordLog;

// A survey the service publishes to families ("surveys"): offered for voting only while
// it is enabled. The document id is the survey's id.
class Survey {
public:
    std::optional<QString> id;
    bool enabled = false;

    // The Error for a value of another kind, for a reader that reports it itself.
    static platform::Expected<Survey> read(const QString& id, const platform::ValueMap& data);
    // None for a malformed document, which is logged.
    static std::optional<Survey> fromDocumentSnapshot(const QString& id, const platform::ValueMap& data,
                                                      RecordLog& log);

    friend bool operator==(const Survey&, const Survey&) = default;
};
