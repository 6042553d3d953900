#pragma once

#include "app/utils/enum_support.h"

#include <QList>

// The interface languages. The stored form of a language everywhere is its code,
// the value's name in lower case ("uk" is Ukrainian, not a country).
KESTROVA_ENUM(LangEnum, EN, UK, ES, PT, DE, FR, FI, JA)

namespace LangEnumExt {
QString code(LangEnum language);
// The fixed title shown in language menus, the same in every language.
QString title(LangEnum language);
bool isSuperAdminLang(LangEnum language);

// All languages without the staff-only ones, in declaration order.
QList<LangEnum> supportedLanguages();
// The staff-only languages (spelt as the product spells it).
QList<LangEnum> supperAdminLanguages();

// EN for an empty text and for an unknown code.
LangEnum fromLanguageCode(const QString& code);
// The language of a locale: its language subtag in canonical form (old subtags such
// as "in" and "iw" become "id" and "he"), English when unsupported.
LangEnum fromLocaleName(const QString& localeName);
// The language of the device locale.
LangEnum fromDeviceLocale();
}  // namespace LangEnumExt
