#pragma once

#include "app/utils/enum_support.h"

// The application's online state; unknown until first known.
KESTROVA_ENUM(NetworkStatusEnum, active, inactive, unknown)
