#pragma once

#include "app/utils/enum_support.h"

// How a balance strip is drawn: the child's white pill with coloured amounts, white on
// the parent's coloured bar, or the white pill in the parent's page of one member.
KESTROVA_ENUM(TopBarStyle, DESKTOP_CHILD, PARENT, USER_DETAIL)
