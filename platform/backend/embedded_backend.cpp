#include "platform/backend/embedded_backend.h"

#include "platform/preferences/async_preferences.h"
#include "platform/preferences/cached_preferences.h"
#include "platform/preferences/preference_file.h"

#include <QDir>

namespace platform {

EmbeddedBackend::EmbeddedBackend(QString dataDirectory, QObject* parent)
    : QObject(parent), dataDirectory_(std::move(dataDirectory)) {}

EmbeddedBackend::~EmbeddedBackend() = default;

Expected<void> EmbeddedBackend::open() {
    if (!QDir().mkpath(dataDirectory_))
        return Error{QStringLiteral("unavailable"), QStringLiteral("Cannot create the data folder %1").arg(dataDirectory_)};
    preferenceFile_ = std::make_shared<PreferenceFile>(QDir(dataDirectory_).filePath(QStringLiteral("preferences.json")));
    asyncPreferences_ = std::make_unique<AsyncPreferences>(preferenceFile_);
    return {};
}

Expected<std::unique_ptr<CachedPreferences>> EmbeddedBackend::openPreferences(QSet<QString> allowList) {
    return CachedPreferences::open(preferenceFile_, std::move(allowList));
}

AsyncPreferences& EmbeddedBackend::asyncPreferences() { return *asyncPreferences_; }

PreferenceFile& EmbeddedBackend::preferenceFile() { return *preferenceFile_; }

}  // namespace platform
