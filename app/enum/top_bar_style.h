#pragma once

#include "app/utils/enum_support.h"

// Whose top bar a balance strip sits in: a parent's white bar, a child's coloured one, or
// the blue header of the parent's page of one member.
KESTROVA_ENUM(TopBarStyle, PARENT, CHILD, USER_DETAIL)
