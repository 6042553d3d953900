#pragma once

#include "platform/core/expected.h"

#include <QSet>
#include <QString>

#include <memory>

namespace platform {

class AsyncPreferences;
class CachedPreferences;
class PreferenceFile;

// The device's preference stores as the App sees them: the cached store over an
// allow-list and the uncached one. The file behind them stays with the back end;
// the App may only put a damaged one aside.
class DevicePreferences {
public:
    DevicePreferences(std::shared_ptr<PreferenceFile> file, AsyncPreferences& async);

    // A cached store over the allow-list, opened anew on each call; a damaged file
    // fails with "FormatException".
    Expected<std::unique_ptr<CachedPreferences>> open(QSet<QString> allowList);
    // Renames a damaged file aside (its new path is the answer) so the next open
    // starts empty and nothing in it is lost.
    Expected<QString> keepDamagedAside();
    AsyncPreferences& async() { return async_; }

private:
    std::shared_ptr<PreferenceFile> file_;
    AsyncPreferences& async_;
};

}  // namespace platform
