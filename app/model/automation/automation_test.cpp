/*
 * Converts a stored UI test to an object and back, key by key without a field table, so a new
 * field has to be added to the reader, the writer and the equality alike.
 */
#include "app/model/automation/automation_test.h"

#include "app/model/record_fields.h"

using namespace Qt::StringLiterals;
using namespace RecordFields;
using platform::Value;
using platform::ValueMap;

platform::Expected<AutomationTest> AutomationTest::fromDocumentSnapshot(const QString& id, const ValueMap& data) {
    return guarded([&] {
        AutomationTest test;
        test.id = id;
        test.name = textOr(data, u"name", QString());
        test.suiteName = textOr(data, u"suiteName", QString());
        test.runOnCI = boolOr(data, u"runOnCI", false);
        test.active = boolOr(data, u"active", false);
        test.version = integerOr(data, u"version", 0);
        test.timestamp = integerOr(data, u"timestamp", 0);
        // Only the list itself is read here; the steps stay generic values, and what each one
        // contains is not examined.
        test.steps = optionalList(data, u"steps").value_or(platform::ValueList{});
        // Repeats the default of the member in the header, so a change of the initial status has
        // to be made in both places.
        test.status = textOr(data, u"status", u"PENDING"_s);
        return test;
    });
}

ValueMap AutomationTest::forRequest() const {
    ValueMap data;
    data.insert(u"name"_s, Value(name));
    data.insert(u"suiteName"_s, Value(suiteName));
    data.insert(u"runOnCI"_s, Value(runOnCI));
    data.insert(u"active"_s, Value(active));
    data.insert(u"version"_s, Value(version));
    data.insert(u"timestamp"_s, Value(timestamp));
    data.insert(u"steps"_s, Value(steps));
    data.insert(u"status"_s, Value(status));
    return data;
}

// Counts the id, so the same test held under two ids compares unequal.
bool AutomationTest::operator==(const AutomationTest& other) const {
    return id == other.id && name == other.name && suiteName == other.suiteName && runOnCI == other.runOnCI &&
           active == other.active && version == other.version && timestamp == other.timestamp &&
           Value(steps) == Value(other.steps) && status == other.status;
}
