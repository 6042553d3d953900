#pragma once

#include "app/enum/enum_support.h"

#include <optional>

// The kind of an entry of the account's action log (also a command between
// devices). Stored as its display text, which is not translated.
enum class ActionType { start, stop, notification, emailSent, emailValidated, preparingSession, timeCorrection, userChanged, modeChanged, deviceLogout, avatarLogout, changeModeRequest, activity, modeRule, recordDeleted };

template <>
struct EnumNames<ActionType> {
    static constexpr std::u16string_view typeName = u"ActionType";
    static constexpr std::array<std::u16string_view, 15> names{u"start", u"stop", u"notification", u"emailSent", u"emailValidated", u"preparingSession", u"timeCorrection", u"userChanged", u"modeChanged", u"deviceLogout", u"avatarLogout", u"changeModeRequest", u"activity", u"modeRule", u"recordDeleted"};
};
inline QString toString(ActionType v) { return enumToString(v); }

namespace ActionTypeExt {
// The display text, also the stored form ("Email sent").
QString displayText(ActionType value);
}  // namespace ActionTypeExt

struct ActionTypeParser {
    static std::optional<ActionType> toActionTypeEnum(QStringView text);
};
