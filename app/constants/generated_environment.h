#pragma once

#include "platform/core/expected.h"
#include "platform/value/value.h"

#include <QString>

// The build environment: build type ("prod", "stage", "local"), addresses and the
// service keys the client carries. Read at start from the settings file shipped with
// the program (a file "environment.json" in the data folder replaces it); the text
// "${backend}" in any value becomes the embedded back end's HTTP address. Keys are
// never logged.
class GeneratedEnvironment {
public:
    static const platform::ValueMap& environment();

    // Reads the settings text; a malformed file is an error and keeps the previous map.
    static platform::Expected<void> load(const QByteArray& settingsJson, const QString& backendAddress);
    // The shipped settings, replaced by <dataDirectory>/environment.json when present.
    static platform::Expected<void> loadDefault(const QString& dataDirectory, const QString& backendAddress);
    // Replaces the whole map (tests).
    static void set(platform::ValueMap environment);
};
