#pragma once

#include "app/utils/enum_support.h"

// Quick picks of family members for a mode or a device, offered in this order.
KESTROVA_ENUM(RegisteredAvatarsGroup, ALL, CHILDREN, PARENTS, NONE)
