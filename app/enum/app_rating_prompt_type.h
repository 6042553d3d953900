#pragma once

#include "app/utils/enum_support.h"

// Which application-rating prompt is due after approvals: the first one with stars, the
// later one that sends a satisfied parent to the store, or none.
KESTROVA_ENUM(AppRatingPromptType, FOLLOW_UP, INITIAL, NONE)
