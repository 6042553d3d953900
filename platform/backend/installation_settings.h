#pragma once

#include "platform/core/expected.h"
#include "platform/value/value.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace platform {

// The installation's settings file: the first "environment.json" of `settingsFolders`
// that exists, read whole (it is small) as a JSON object.
struct InstallationSettings {
    QString file;  // the path it was read from
    ValueMap values;
};

// Absent when no folder holds the file. A file that cannot be read or is not a JSON
// object is an error that names it.
Expected<std::optional<InstallationSettings>> readInstallationSettings(const QStringList& settingsFolders);

}  // namespace platform
