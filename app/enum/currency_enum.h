#pragma once

#include "app/utils/enum_support.h"

// The currency of money amounts; stored by name.
KESTROVA_ENUM(CurrencyEnum, USD, EUR, GBP, JPY, INR, UAH, ZAR)

#include <QString>

#include <optional>

// The currency of a country (ISO 3166 code, any case): the euro countries give EUR,
// a few others their own, and every other code, or none, USD.
CurrencyEnum currencyFromCountryCode(const std::optional<QString>& code);
