#pragma once

#include "platform/core/expected.h"
#include "platform/value/value.h"

#include <QString>

#include <optional>
#include <vector>

// One step of a stored test: its kind, its arguments and an optional picture.
struct TestStep {
    QString id;
    platform::ValueMap values;
    std::optional<QString> image;  // Base64

    platform::ValueMap toJson() const;
};

// A test as the harness loads it, ready to choose and run.
struct PendingTest {
    QString name;
    std::optional<QString> suiteName;
    std::vector<TestStep> steps;
    bool active = true;
    qint64 version = 1;
    qint64 timestamp = 0;  // milliseconds since the epoch

    // The test of one stored document: none without a name or without steps; an Error
    // for a document whose fields have the wrong kinds. A missing `timestamp` is `nowMillis`.
    static platform::Expected<std::optional<PendingTest>> fromDynamic(const platform::Value& json, qint64 nowMillis);
    // The document form (the export).
    platform::ValueMap toJson() const;
};
