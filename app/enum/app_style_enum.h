#pragma once

#include "app/utils/enum_support.h"

// Parent screens (DEFAULT_STYLE) or child screens (CHILD_STYLE).
KESTROVA_ENUM(AppStyleEnum, DEFAULT_STYLE, CHILD_STYLE)
