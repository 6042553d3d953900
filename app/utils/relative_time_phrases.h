#pragma once

#include <QStringView>

#include <array>

namespace RelativeTime::detail {

// One unit's phrase in each plural form; nullptr where the language reads "other".
struct PluralForms {
    const char16_t* one;
    const char16_t* few;
    const char16_t* many;
    const char16_t* other;
};

// Index order of `units`: seconds, minutes, hours, days, weeks, months, years; each
// unit holds its past and its future phrase.
struct LanguagePhrases {
    const char16_t* language;
    const char16_t* now;
    std::array<std::array<PluralForms, 2>, 7> units;
};

// nullptr for a language the table does not hold.
const LanguagePhrases* phrasesOf(QStringView language);

}  // namespace RelativeTime::detail
