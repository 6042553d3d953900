#pragma once

#include "app/utils/enum_support.h"

// The one-line state in the header of an avatar's card, which the tracking
// notifications also choose their texts by.
KESTROVA_ENUM(UserCardHeaderType,
    ALL_GOOD,
    PENDING,
    UNTRACKED,
    USER_TEMPORARILY_BLOCKED,
    USER_TEMPORARY_ACCESS_PASS,
    USER_TEMPORARY_ACCESS_PASS_ENDS_SOON_WARNING,
    MODE_TEMPORARILY_BLOCKED,
    MODE_DISABLED,
    MODE_NOT_ALLOWED,
    MODE_TIME_EXCEEDED,
    MODE_TIME_ENDS_SOON_WARNING,
    MODE_TIME_SLOT_ENDS_SOON_WARNING,
    NO_PREVIOUS_USAGE,
    NO_ACTIVE_SESSION,
    NO_TIME_SLOTS_FOR_TODAY,
    NEXT_TIME_SLOT_FOR_TODAY,
    NOT_ENOUGH_TOKENS,
    TODAY_TIME_EXCEEDED,
    TODAY_TIME_ENDS_SOON_WARNING)

namespace UserCardHeaderTypeExt {
// Whether the state keeps the avatar from using the mode.
bool isError(UserCardHeaderType type);
}  // namespace UserCardHeaderTypeExt
