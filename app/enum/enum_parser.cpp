/*
 * Reads languages and currencies by enum name in any case; an unknown text gives nullopt.
 */
#include "app/enum/enum_parser.h"

std::optional<LangEnum> EnumParser::toLangEnum(QStringView text) {
    return parseEnumByName<LangEnum>(text, Qt::CaseInsensitive);
}

std::optional<CurrencyEnum> EnumParser::toCurrencyEnum(QStringView text) {
    return parseEnumByName<CurrencyEnum>(text, Qt::CaseInsensitive);
}
