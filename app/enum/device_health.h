#pragma once

#include "app/utils/enum_support.h"

#include <QColor>
#include <QString>

#include <optional>

// The health verdict of a device on the parents' device pages.
KESTROVA_ENUM(DeviceHealth, HEALTHY, NEED_FIXING, OFFLINE, NOT_LOGGED_IN, UNTRACKED)

namespace DeviceHealthExt {
// The verdict in the selected language; with a device name, a sentence about that device.
QString title(DeviceHealth health, const std::optional<QString>& deviceName = std::nullopt);
// The badge behind the verdict: a light red for a device that needs a parent, amber
// while it is offline, light grey when nothing is to be done.
QColor bgColor(DeviceHealth health);
}  // namespace DeviceHealthExt
