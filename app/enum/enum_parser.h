#pragma once

#include "app/enum/currency_enum.h"
#include "app/utils/lang_enum.h"

#include <optional>

struct EnumParser {
    // The language whose code equals the text in lower case.
    static std::optional<LangEnum> toLangEnum(QStringView text);
    static std::optional<CurrencyEnum> toCurrencyEnum(QStringView text);
};
