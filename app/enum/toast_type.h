#pragma once

#include "app/utils/enum_support.h"

// Picks a toast's colour and default duration.
KESTROVA_ENUM(ToastType, INFO, SUCCESS, WARNING, ERROR)
