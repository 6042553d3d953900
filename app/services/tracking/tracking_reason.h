#pragma once

#include "app/utils/enum_support.h"

// Which of the day's allowances ran out (`none`: time is left).
KESTROVA_ENUM(TimeShortage, none, modeTime, avatarMaxTime, avatarTime)

// Why a child may not use a mode now (`allowed`: it may).
KESTROVA_ENUM(TrackingRefusal, allowed, modeNotTheAvatars, restrictedByRule, ruleTimeUsedUp, noTimeSlots, noSlotToday,
              noSlotNow, modeBlocked, modeTimeUsedUp, avatarMaxTimeUsedUp, avatarTimeUsedUp)

// Why the open session is replaced by a new one.
KESTROVA_ENUM(TrackingRestart, legalityChanged, clockJumped, dayChanged)
