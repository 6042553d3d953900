#pragma once

#include "app/utils/enum_support.h"

// Whose top bar a balance strip sits in: a parent's white bar or a child's coloured one.
KESTROVA_ENUM(TopBarStyle, PARENT, CHILD)
