/*
 * Opens cached stores over, and puts aside, one shared PreferenceFile; the file is co-owned here,
 * while the AsyncPreferences is held by reference and must outlive this object.
 */
#include "platform/embedding/device_preferences.h"

#include "platform/preferences/cached_preferences.h"
#include "platform/preferences/preference_file.h"

namespace platform {

DevicePreferences::DevicePreferences(std::shared_ptr<PreferenceFile> file, AsyncPreferences& async)
    : file_(std::move(file)), async_(async) {}

Expected<std::unique_ptr<CachedPreferences>> DevicePreferences::open(QSet<QString> allowList) {
    return CachedPreferences::open(file_, std::move(allowList));
}

Expected<QString> DevicePreferences::keepDamagedAside() { return file_->keepAside(); }

}  // namespace platform
