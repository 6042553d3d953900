#pragma once

#include "app/utils/enum_support.h"

// The display size of a reward amount.
KESTROVA_ENUM(RewardSizeEnum, SMALL, NORMAL, BIG)
