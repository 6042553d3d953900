#pragma once

#include "app/enum/enum_support.h"

// The currency of money amounts; stored by name.
KESTROVA_ENUM(CurrencyEnum, USD, EUR, GBP, JPY, INR, UAH, ZAR)
