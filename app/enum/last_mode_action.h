#pragma once

#include "app/utils/enum_support.h"

// What a parent is about to do to a mode that may be some member's last one to use:
// it chooses the warning's wording and its confirm button.
KESTROVA_ENUM(LastModeAction, DELETE, DISABLE, UNLINK)
