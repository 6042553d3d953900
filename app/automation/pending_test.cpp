/*
 * Converts tests between their stored JSON form and PendingTest. Reading is strict about kinds but
 * lenient about absence: a missing or null optional member keeps its default, while one of the
 * wrong kind ends the parse with an error. A test without a name or steps is neither, and comes
 * back as an empty optional. toJson() writes members that fromDynamic() accepts again.
 */
#include "app/automation/pending_test.h"

#include "platform/core/error_codes.h"

using namespace Qt::StringLiterals;
using platform::Error;
using platform::Value;
using platform::ValueList;
using platform::ValueMap;

namespace {

Error pendingTestError(const QString& message) {
    return Error{QString(platform::errc::kInvalidArgument), message};
}

// The member unless it is missing or null.
const Value* pendingTestMember(const ValueMap& map, QStringView key) {
    // Treating null as missing lets a suiteName that toJson() wrote as null read back as no suite.
    const Value* value = map.find(key);
    return value && !value->isNull() ? value : nullptr;
}

}  // namespace

ValueMap TestStep::toJson() const {
    ValueMap json{{u"id"_s, Value(id)}, {u"values"_s, Value(values)}};
    // The key is left out, not written as null, when the step has no picture.
    if (image) json.insert(u"image"_s, Value(*image));
    return json;
}

// For example, {"name": "Login", "steps": [{"id": "tap"}]} read with nowMillis 5000 gives an
// active test of version 1, timestamp 5000 and one step with empty values.
platform::Expected<std::optional<PendingTest>> PendingTest::fromDynamic(const Value& json, qint64 nowMillis) {
    const ValueMap* map = json.asMap();
    if (!map) return pendingTestError(u"a test is a JSON object"_s);
    PendingTest test;
    if (const Value* name = pendingTestMember(*map, u"name")) {
        if (!name->asText()) return pendingTestError(u"\"name\" is not text"_s);
        test.name = *name->asText();
    }
    if (const Value* suite = pendingTestMember(*map, u"suiteName")) {
        if (!suite->asText()) return pendingTestError(u"\"suiteName\" is not text"_s);
        test.suiteName = *suite->asText();
    }
    if (const Value* active = pendingTestMember(*map, u"active")) {
        if (!active->isBool()) return pendingTestError(u"\"active\" is not a boolean"_s);
        test.active = active->asBool().value_or(true);
    }
    if (const Value* version = pendingTestMember(*map, u"version")) {
        if (!version->isInteger()) return pendingTestError(u"\"version\" is not an integer"_s);
        test.version = version->asInteger().value_or(1);
    }
    test.timestamp = nowMillis;
    if (const Value* timestamp = pendingTestMember(*map, u"timestamp")) {
        if (!timestamp->isInteger()) return pendingTestError(u"\"timestamp\" is not an integer"_s);
        test.timestamp = timestamp->asInteger().value_or(nowMillis);
    }
    if (const Value* steps = pendingTestMember(*map, u"steps")) {
        const ValueList* list = steps->asList();
        if (!list) return pendingTestError(u"\"steps\" is not a list"_s);
        for (const Value& entry : *list) {
            const ValueMap* step = entry.asMap();
            // An entry that is not an object, has no id or has an id that is not text gives the
            // same error. A non-null id also proves that step is non-null, which the lookups below
            // rely on.
            const Value* id = step ? pendingTestMember(*step, u"id") : nullptr;
            if (!id || !id->asText()) return pendingTestError(u"a step has no kind"_s);
            TestStep parsed{*id->asText(), {}, std::nullopt};
            if (const Value* values = pendingTestMember(*step, u"values")) {
                if (!values->asMap()) return pendingTestError(u"a step's \"values\" is not an object"_s);
                parsed.values = *values->asMap();
            }
            if (const Value* image = pendingTestMember(*step, u"image")) {
                if (!image->asText()) return pendingTestError(u"a step's \"image\" is not text"_s);
                parsed.image = *image->asText();
            }
            test.steps.push_back(std::move(parsed));
        }
    }
    // This comes after all the kind checks, so a nameless test with a malformed step is an error,
    // not an empty result.
    if (test.name.isEmpty() || test.steps.empty()) return std::optional<PendingTest>();
    return std::optional<PendingTest>(std::move(test));
}

// Step order is kept, since the list is run from first to last.
ValueMap PendingTest::toJson() const {
    ValueList stepList;
    for (const TestStep& step : steps) stepList.push_back(Value(step.toJson()));
    return ValueMap{{u"name"_s, Value(name)},
                    {u"suiteName"_s, suiteName ? Value(*suiteName) : Value()},
                    {u"steps"_s, Value(std::move(stepList))},
                    {u"active"_s, Value(active)},
                    {u"version"_s, Value(version)},
                    {u"timestamp"_s, Value(timestamp)}};
}
