#pragma once

#include "app/utils/enum_support.h"

// How a PIN pad is shown: as part of a page, or as a popup that answers whether the PIN
// was proved.
KESTROVA_ENUM(PinViewType, EMBEDDED, POPUP)
