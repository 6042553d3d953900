/*
 * Holds the environment settings as one map in the process state and fills it from JSON.
 * loadDefault() picks a file and hands its bytes to load(), which parses them, puts the back end's
 * address into the texts and only then replaces the map. Readers use environment(), so loading has
 * to come first.
 */
#include "app/constants/generated_environment.h"

#include "app/utils/process_state.h"
#include "platform/value/value_json.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

using namespace Qt::StringLiterals;

namespace {
// A type of its own, because ProcessState finds its entry by type.
struct Environment {
    platform::ValueMap map;
};
platform::ValueMap& current() { return ProcessState::current().get<Environment>().map; }

platform::Value fillAddress(const platform::Value& value, const QString& address) {
    if (const QString* text = value.asText()) return QString(*text).replace(u"${backend}"_s, address);
    if (const platform::ValueMap* map = value.asMap()) {
        platform::ValueMap filled;
        for (const auto& [key, inner] : *map) filled.insert(key, fillAddress(inner, address));
        return filled;
    }
    return value;
}
}  // namespace

// Returns a reference to the live map, so a later load() or set() changes what the caller sees.
const platform::ValueMap& GeneratedEnvironment::environment() { return current(); }

void GeneratedEnvironment::set(platform::ValueMap environment) { current() = std::move(environment); }

platform::Expected<void> GeneratedEnvironment::load(const QByteArray& settingsJson, const QString& backendAddress) {
    auto parsed = platform::parseJson(settingsJson);
    if (!parsed) return parsed.error();
    if (!parsed->asMap())
        return platform::Error{u"FormatException"_s, u"The environment settings are not a JSON object"_s};
    // The map check above makes this dereference valid, since fillAddress returns a map for a map.
    // The temporary lives until the assignment is done.
    current() = *fillAddress(*parsed, backendAddress).asMap();
    return {};
}

// Needs a QCoreApplication; before one exists, applicationDirPath() is empty, and loadDefault()
// skips empty folders.
QStringList GeneratedEnvironment::installedSettingsFolders() {
    return {u"/etc/kestrova"_s, QCoreApplication::applicationDirPath()};
}

platform::Expected<void> GeneratedEnvironment::loadDefault(const QStringList& settingsFolders,
                                                           const QString& backendAddress) {
    // The ":/" path is a Qt resource built into the program, used when no folder holds a file.
    QString path = u":/assets/environment.json"_s;
    for (const QString& folder : settingsFolders) {
        const QString installed = QDir(folder).filePath(u"environment.json"_s);
        // An empty folder name would make QDir mean the working directory, so it is skipped.
        if (!folder.isEmpty() && QFile::exists(installed)) {
            path = installed;
            break;
        }
    }
    QFile file(path);
    // An installed file that exists but cannot be opened ends here as an error; there is no
    // fallback to the shipped settings.
    if (!file.open(QIODevice::ReadOnly))
        return platform::Error{u"unavailable"_s, u"Cannot read the environment settings " + file.fileName()};
    // The file is named, so whoever reads the failure knows which one to mend.
    if (auto loaded = load(file.readAll(), backendAddress); !loaded)
        return platform::Error{loaded.error().code, u"The environment settings file %1 is damaged: %2"_s.arg(
                                                        file.fileName(), loaded.error().message)};
    return {};
}
