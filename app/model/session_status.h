#pragma once

#include "app/enum/enum_support.h"

#include <QString>

// The live state of a session (and of a device's latest session); computed, never stored.
enum class SessionStatusEnum { LIVE, LIVE_ILLEGAL, LIVE_OFFLINE, FINISHED_NORMAL, FINISHED_ILLEGAL };

template <>
struct EnumNames<SessionStatusEnum> {
    static constexpr std::u16string_view typeName = u"SessionStatusEnum";
    static constexpr std::array<std::u16string_view, 5> names{u"LIVE", u"LIVE_ILLEGAL", u"LIVE_OFFLINE",
                                                             u"FINISHED_NORMAL", u"FINISHED_ILLEGAL"};
};

inline QString sessionStatusEnumName(SessionStatusEnum value) { return enumName(value); }
// "SessionStatusEnum." followed by the name.
inline QString toString(SessionStatusEnum value) { return enumToString(value); }

// The two localised words of the session lists.
namespace SessionStatus {
QString LIVE();
QString OFFLINE();
}  // namespace SessionStatus
