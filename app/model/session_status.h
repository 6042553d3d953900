#pragma once

#include <QString>

// The live state of a session (and of a device's latest session); computed, never stored.
enum class SessionStatusEnum { LIVE, LIVE_ILLEGAL, LIVE_OFFLINE, FINISHED_NORMAL, FINISHED_ILLEGAL };

QString sessionStatusEnumName(SessionStatusEnum value);
// "SessionStatusEnum." followed by the name.
QString toString(SessionStatusEnum value);

// The two localised words of the session lists.
namespace SessionStatus {
QString LIVE();
QString OFFLINE();
}  // namespace SessionStatus
