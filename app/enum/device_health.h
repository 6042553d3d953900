#pragma once

#include "app/utils/enum_support.h"

// The health verdict of a device on the parents' device pages.
KESTROVA_ENUM(DeviceHealth, HEALTHY, NEED_FIXING, OFFLINE, NOT_LOGGED_IN, UNTRACKED)
