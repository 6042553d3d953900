/*
 * Puts the distance between two instants into words. `format` picks the unit and the direction,
 * and `phrase` picks the plural form from the language's table and fills in the number. Both fall
 * back to English when the language has no table.
 */
#include "app/utils/relative_time.h"

#include "app/utils/date_format.h"
#include "app/utils/relative_time_phrases.h"

#include <QLocale>

using namespace Qt::StringLiterals;

// The phrases are the common locale data of the interface languages, kept here rather
// than read through the locale library's relative-time formatter: that formatter
// brings about 4 MB of locale tables and code into memory for one phrase on the
// family's first page. A test holds the table to the library's answers.
namespace RelativeTime {

namespace {

enum class PluralCategory { One, Few, Many, Other };

// The plural rules of the interface languages, for whole numbers.
PluralCategory pluralCategory(QStringView language, qint64 n) {
    // Zero is excluded because it divides evenly too, and Spanish would otherwise put it under
    // Many.
    const bool million = n != 0 && n % 1'000'000 == 0;
    if (language == u"uk") {
        // The last two digits decide the exceptions: 21 is One and 22 is Few, but 11, 12 and 112
        // are Many.
        const qint64 units = n % 10, hundreds = n % 100;
        if (units == 1 && hundreds != 11) return PluralCategory::One;
        if (units >= 2 && units <= 4 && (hundreds < 12 || hundreds > 14)) return PluralCategory::Few;
        return PluralCategory::Many;
    }
    if (language == u"fr" || language == u"pt") {
        if (n == 0 || n == 1) return PluralCategory::One;
        return million ? PluralCategory::Many : PluralCategory::Other;
    }
    if (language == u"es") {
        if (n == 1) return PluralCategory::One;
        return million ? PluralCategory::Many : PluralCategory::Other;
    }
    if (language == u"ja") return PluralCategory::Other;
    return n == 1 ? PluralCategory::One : PluralCategory::Other;
}

const char16_t* pick(const detail::PluralForms& forms, PluralCategory category) {
    const char16_t* chosen = nullptr;
    switch (category) {
    case PluralCategory::One: chosen = forms.one; break;
    case PluralCategory::Few: chosen = forms.few; break;
    case PluralCategory::Many: chosen = forms.many; break;
    case PluralCategory::Other: chosen = forms.other; break;
    }
    // The form asked for may be missing: French has no Many, so 1000000 reads as Other. Ukrainian
    // has no Other, hence the last step to Many.
    if (chosen) return chosen;
    return forms.other ? forms.other : forms.many;
}

const detail::LanguagePhrases& phrasesOrEnglish(const QString& language) {
    const detail::LanguagePhrases* phrases = detail::phrasesOf(language);
    // The English row must stay in the table, as its pointer is used unchecked.
    return phrases ? *phrases : *detail::phrasesOf(u"en");
}

}  // namespace

QString phrase(qint64 amount, Unit unit, bool future, const QString& language) {
    const detail::LanguagePhrases& phrases = phrasesOrEnglish(language);
    const qint64 magnitude = amount < 0 ? -amount : amount;
    // The plural rule and the number format follow the row that was found, not the language asked
    // for, so English words never get another language's plurals.
    const QStringView known = phrases.language;
    // The unit's enum value is the row index, so the order of `Unit` and of the tables must agree;
    // 0 is past and 1 is future.
    const detail::PluralForms& forms = phrases.units[size_t(unit)][future ? 1 : 0];
    QString text = QString::fromUtf16(pick(forms, pluralCategory(known, magnitude)));
    return text.replace(u"{}"_s, QLocale(known.toString()).toString(magnitude));
}

QString now(const QString& language) { return QString::fromUtf16(phrasesOrEnglish(language).now); }

QString format(const QDateTime& then, const QDateTime& now, const QString& language) {
    const QString code = language.isEmpty() ? appLanguageCode() : language;
    // Division cuts towards zero, so 59999 ms either way is 59 seconds and still reads as "now".
    const qint64 seconds = (now.toMSecsSinceEpoch() - then.toMSecsSinceEpoch()) / 1000;
    const qint64 magnitude = seconds < 0 ? -seconds : seconds;
    const bool future = seconds < 0;
    // The parameter `now` hides the function, hence the qualified name.
    if (magnitude < 60) return RelativeTime::now(code);
    if (magnitude < 3600) return phrase(magnitude / 60, Unit::Minutes, future, code);
    if (magnitude < 86'400) return phrase(magnitude / 3600, Unit::Hours, future, code);
    // Weeks are not used here, so 10 days stay "10 days".
    if (magnitude < 2'592'000) return phrase(magnitude / 86'400, Unit::Days, future, code);
    // 45 days are 3888000 seconds and give 1 month; 364 days give 12 months, as the year starts at
    // 365 days.
    if (magnitude < 31'536'000) return phrase(magnitude / 2'592'000, Unit::Months, future, code);
    return phrase(magnitude / 31'536'000, Unit::Years, future, code);
}

}  // namespace RelativeTime
