#pragma once

#include "app/utils/enum_support.h"

#include <QString>

// The live state of a session (and of a device's latest session); computed, never stored.
KESTROVA_ENUM(SessionStatusEnum, LIVE, LIVE_ILLEGAL, LIVE_OFFLINE, FINISHED_NORMAL, FINISHED_ILLEGAL)

inline QString sessionStatusEnumName(SessionStatusEnum value) { return enumName(value); }

// The two localised words of the session lists.
namespace SessionStatus {
QString LIVE();
QString OFFLINE();
}  // namespace SessionStatus
