#pragma once

#include "app/utils/enum_support.h"

// The kind of a temporary access pass a parent grants: free time, time at half
// price, or time counted as usual.
KESTROVA_ENUM(AccessType, FREE_PASS, DISCOUNT_50_PERCENT_PASS, ACCESS_PASS)
