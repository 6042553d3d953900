#pragma once

#include "platform/core/expected.h"
#include "platform/value/value.h"

#include <QString>
#include <QStringList>

// The build environment: build type ("prod", "stage", "local"), addresses and the
// service keys the client carries. Read at start from the settings file shipped with
// the program, which a file "environment.json" of the installation replaces; the text
// "${backend}" in any value becomes the embedded back end's HTTP address. Keys are
// never logged.
class GeneratedEnvironment {
public:
    static const platform::ValueMap& environment();

    // Reads the settings text; a malformed file is an error and keeps the previous map.
    static platform::Expected<void> load(const QByteArray& settingsJson, const QString& backendAddress);
    // The shipped settings, replaced by the environment.json of the first of
    // `settingsFolders` that holds one.
    static platform::Expected<void> loadDefault(const QStringList& settingsFolders, const QString& backendAddress);
    // Where an installation may replace the shipped settings: /etc/kestrova, then the
    // program's own folder. Never the user's data folder: the settings guard the child
    // (the quit code's secret among them), so they are not the user's to change.
    static QStringList installedSettingsFolders();
    // Replaces the whole map (tests).
    static void set(platform::ValueMap environment);
};
