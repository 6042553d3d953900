#pragma once

#include "app/utils/enum_support.h"

// The levels of the log, stored by name. Messages are written at info, warn and error.
KESTROVA_ENUM(LogLevel, all, debug, info, warn, error, fatal)

namespace LogLevelExt {
// The level of that name; `all` for any other text.
inline LogLevel evaluate(QStringView name) { return parseEnumByName<LogLevel>(name, Qt::CaseSensitive).value_or(LogLevel::all); }
}  // namespace LogLevelExt

// The names of a device's debug-logging switches (kept in the device record).
KESTROVA_ENUM(LogDebugName, networkingDebug, sessionDebug, activityDebug, appBlocking, localDebug, ioWebSocketDebug)
