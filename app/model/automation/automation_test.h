#pragma once

#include "platform/core/expected.h"
#include "platform/value/value.h"

#include <QString>

#include <optional>

// One stored UI test of the staff's testing page ("web_automation" or
// "mobile_automation"): the test in the harness's JSON form plus the staff's own fields.
class AutomationTest {
public:
    std::optional<QString> id;  // the document id; never stored in the document
    QString name;
    QString suiteName;
    bool runOnCI = false;
    bool active = false;
    qint64 version = 0;
    qint64 timestamp = 0;  // milliseconds since the epoch
    platform::ValueList steps;
    QString status = QStringLiteral("PENDING");

    // Absent or null fields take the defaults above; a field of another kind is an Error.
    static platform::Expected<AutomationTest> fromDocumentSnapshot(const QString& id, const platform::ValueMap& data);
    // The stored fields, without the id.
    platform::ValueMap forRequest() const;

    bool operator==(const AutomationTest& other) const;
};
