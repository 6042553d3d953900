#pragma once

#include "app/enum/enum_support.h"

// The levels of the log, stored by name. Messages are written at info, warn and error.
enum class LogLevel { all, debug, info, warn, error, fatal };

template <>
struct EnumNames<LogLevel> {
    static constexpr std::u16string_view typeName = u"LogLevel";
    static constexpr std::array<std::u16string_view, 6> names{u"all", u"debug", u"info", u"warn", u"error", u"fatal"};
};
inline QString toString(LogLevel v) { return enumToString(v); }

namespace LogLevelExt {
// The level of that name; `all` for any other text.
inline LogLevel evaluate(QStringView name) { return parseEnumByName<LogLevel>(name, Qt::CaseSensitive).value_or(LogLevel::all); }
}  // namespace LogLevelExt

// The names of a device's debug-logging switches (kept in the device record).
enum class LogDebugName { networkingDebug, sessionDebug, activityDebug, appBlocking, localDebug, ioWebSocketDebug };

template <>
struct EnumNames<LogDebugName> {
    static constexpr std::u16string_view typeName = u"LogDebugName";
    static constexpr std::array<std::u16string_view, 6> names{u"networkingDebug", u"sessionDebug", u"activityDebug",
                                                              u"appBlocking",     u"localDebug",   u"ioWebSocketDebug"};
};
inline QString toString(LogDebugName v) { return enumToString(v); }
