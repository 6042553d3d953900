/*
 * Walks the folders in order and settles on the first that holds a settings file. A broken file
 * there is an error and later folders are not tried, and values from several files are not merged.
 */
#include "platform/backend/installation_settings.h"

#include "platform/value/value_json.h"

#include <QDir>
#include <QFile>

using namespace Qt::StringLiterals;

namespace platform {

namespace {
// Settings files are small; a larger one is not read whole.
constexpr qint64 kMaxInstallationSettingsBytes = 1024 * 1024;
}  // namespace

Expected<std::optional<InstallationSettings>> readInstallationSettings(const QStringList& settingsFolders) {
    for (const QString& folder : settingsFolders) {
        // An empty folder name would make QDir look in the current directory and pick up a file
        // there.
        if (folder.isEmpty()) continue;
        QFile file(QDir(folder).filePath(u"environment.json"_s));
        if (!file.exists()) continue;
        if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxInstallationSettingsBytes)
            return Error{u"unavailable"_s, u"Cannot read the settings file %1"_s.arg(file.fileName())};
        const auto parsed = parseJson(QByteArrayView(file.readAll()));
        if (!parsed || !parsed->asMap())
            return Error{u"FormatException"_s, u"The settings file %1 is not a JSON object"_s.arg(file.fileName())};
        return std::optional(InstallationSettings{file.fileName(), *parsed->asMap()});
    }
    // A success without a value, so callers test twice: first for an error, then for absence.
    return std::optional<InstallationSettings>();
}

}  // namespace platform
