#pragma once

#include <QString>

// What happens when a scheduled activity is not done in time.
enum class ConsequencesType { BLOCK_ALL_MODES, BLOCK_SOME_MODES, NO_REWARDS, NONE };

QString consequencesTypeName(ConsequencesType type);
// The localised title shown in the activity editor.
QString title(ConsequencesType type);
