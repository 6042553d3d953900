#pragma once

#include "app/utils/enum_support.h"

#include <optional>

// The kind of an entry of the account's action log (also a command between
// devices). Stored as its display text, which is not translated.
KESTROVA_ENUM(ActionType,
    start,
    stop,
    notification,
    emailSent,
    emailValidated,
    preparingSession,
    timeCorrection,
    userChanged,
    modeChanged,
    deviceLogout,
    avatarLogout,
    changeModeRequest,
    activity,
    modeRule,
    recordDeleted)

namespace ActionTypeExt {
// The display text, also the stored form ("Email sent").
QString displayText(ActionType value);
}  // namespace ActionTypeExt

struct ActionTypeParser {
    static std::optional<ActionType> toActionTypeEnum(QStringView text);
};
