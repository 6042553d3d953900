#pragma once

#include "app/utils/enum_support.h"

#include <QString>

// What happens when a scheduled activity is not done in time.
KESTROVA_ENUM(ConsequencesType, BLOCK_ALL_MODES, BLOCK_SOME_MODES, NO_REWARDS, NONE)

inline QString consequencesTypeName(ConsequencesType type) { return enumName(type); }
// The localised title shown in the activity editor.
QString title(ConsequencesType type);
