/*
 * Holds the wording for relative times as constant data, with one lookup by language code. The
 * code that builds a phrase finds the row of its language, indexes it by unit and direction,
 * chooses a plural form and puts the formatted number in place of the braces. No grammar is
 * decided here: which number takes which form is settled by the plural rules beside the phrase
 * builder, so the two have to fit together. A new language needs a row here, and a rule there as
 * well unless it simply sets 1 apart from all other numbers.
 */
#include "app/utils/relative_time_phrases.h"

// The common-locale phrases of the interface languages (one, few, many, other; a
// missing form reads as "other"), "{}" standing for the number.

namespace RelativeTime::detail {

namespace {

// Each row holds the code, the word for "now" and seven unit lines in the order of `Unit`, from
// seconds to years; each line has the past forms first and the future forms second. The compiler
// cannot notice swapped lines, since they all have the same shape. For 3 days ago in Ukrainian,
// the rule gives Few, the line is index 3, the direction is 0, and "{} дні тому" becomes "3 дні
// тому". A null marks a form that the language does not use: Japanese has a single form, while
// Ukrainian fills the first three and leaves the last one empty.
const LanguagePhrases kRelativeTimePhrases[] = {
    {u"en",
     u"now",
     {{
         {{{u"{} second ago", nullptr, nullptr, u"{} seconds ago"}, {u"in {} second", nullptr, nullptr, u"in {} seconds"}}},
         {{{u"{} minute ago", nullptr, nullptr, u"{} minutes ago"}, {u"in {} minute", nullptr, nullptr, u"in {} minutes"}}},
         {{{u"{} hour ago", nullptr, nullptr, u"{} hours ago"}, {u"in {} hour", nullptr, nullptr, u"in {} hours"}}},
         {{{u"{} day ago", nullptr, nullptr, u"{} days ago"}, {u"in {} day", nullptr, nullptr, u"in {} days"}}},
         {{{u"{} week ago", nullptr, nullptr, u"{} weeks ago"}, {u"in {} week", nullptr, nullptr, u"in {} weeks"}}},
         {{{u"{} month ago", nullptr, nullptr, u"{} months ago"}, {u"in {} month", nullptr, nullptr, u"in {} months"}}},
         {{{u"{} year ago", nullptr, nullptr, u"{} years ago"}, {u"in {} year", nullptr, nullptr, u"in {} years"}}}}}},
    {u"uk",
     u"зараз",
     {{
         {{{u"{} секунду тому", u"{} секунди тому", u"{} секунд тому", nullptr}, {u"через {} секунду", u"через {} секунди", u"через {} секунд", nullptr}}},
         {{{u"{} хвилину тому", u"{} хвилини тому", u"{} хвилин тому", nullptr}, {u"через {} хвилину", u"через {} хвилини", u"через {} хвилин", nullptr}}},
         {{{u"{} годину тому", u"{} години тому", u"{} годин тому", nullptr}, {u"через {} годину", u"через {} години", u"через {} годин", nullptr}}},
         {{{u"{} день тому", u"{} дні тому", u"{} днів тому", nullptr}, {u"через {} день", u"через {} дні", u"через {} днів", nullptr}}},
         {{{u"{} тиждень тому", u"{} тижні тому", u"{} тижнів тому", nullptr}, {u"через {} тиждень", u"через {} тижні", u"через {} тижнів", nullptr}}},
         {{{u"{} місяць тому", u"{} місяці тому", u"{} місяців тому", nullptr}, {u"через {} місяць", u"через {} місяці", u"через {} місяців", nullptr}}},
         {{{u"{} рік тому", u"{} роки тому", u"{} років тому", nullptr}, {u"через {} рік", u"через {} роки", u"через {} років", nullptr}}}}}},
    {u"es",
     u"ahora",
     {{
         {{{u"hace {} segundo", nullptr, nullptr, u"hace {} segundos"}, {u"dentro de {} segundo", nullptr, nullptr, u"dentro de {} segundos"}}},
         {{{u"hace {} minuto", nullptr, nullptr, u"hace {} minutos"}, {u"dentro de {} minuto", nullptr, nullptr, u"dentro de {} minutos"}}},
         {{{u"hace {} hora", nullptr, nullptr, u"hace {} horas"}, {u"dentro de {} hora", nullptr, nullptr, u"dentro de {} horas"}}},
         {{{u"hace {} día", nullptr, nullptr, u"hace {} días"}, {u"dentro de {} día", nullptr, nullptr, u"dentro de {} días"}}},
         {{{u"hace {} semana", nullptr, nullptr, u"hace {} semanas"}, {u"dentro de {} semana", nullptr, nullptr, u"dentro de {} semanas"}}},
         {{{u"hace {} mes", nullptr, nullptr, u"hace {} meses"}, {u"dentro de {} mes", nullptr, nullptr, u"dentro de {} meses"}}},
         {{{u"hace {} año", nullptr, nullptr, u"hace {} años"}, {u"dentro de {} año", nullptr, nullptr, u"dentro de {} años"}}}}}},
    {u"pt",
     u"agora",
     {{
         {{{u"há {} segundo", nullptr, nullptr, u"há {} segundos"}, {u"em {} segundo", nullptr, nullptr, u"em {} segundos"}}},
         {{{u"há {} minuto", nullptr, nullptr, u"há {} minutos"}, {u"em {} minuto", nullptr, nullptr, u"em {} minutos"}}},
         {{{u"há {} hora", nullptr, nullptr, u"há {} horas"}, {u"em {} hora", nullptr, nullptr, u"em {} horas"}}},
         {{{u"há {} dia", nullptr, nullptr, u"há {} dias"}, {u"em {} dia", nullptr, nullptr, u"em {} dias"}}},
         {{{u"há {} semana", nullptr, nullptr, u"há {} semanas"}, {u"em {} semana", nullptr, nullptr, u"em {} semanas"}}},
         {{{u"há {} mês", nullptr, nullptr, u"há {} meses"}, {u"em {} mês", nullptr, nullptr, u"em {} meses"}}},
         {{{u"há {} ano", nullptr, nullptr, u"há {} anos"}, {u"em {} ano", nullptr, nullptr, u"em {} anos"}}}}}},
    {u"de",
     u"jetzt",
     {{
         {{{u"vor {} Sekunde", nullptr, nullptr, u"vor {} Sekunden"}, {u"in {} Sekunde", nullptr, nullptr, u"in {} Sekunden"}}},
         {{{u"vor {} Minute", nullptr, nullptr, u"vor {} Minuten"}, {u"in {} Minute", nullptr, nullptr, u"in {} Minuten"}}},
         {{{u"vor {} Stunde", nullptr, nullptr, u"vor {} Stunden"}, {u"in {} Stunde", nullptr, nullptr, u"in {} Stunden"}}},
         {{{u"vor {} Tag", nullptr, nullptr, u"vor {} Tagen"}, {u"in {} Tag", nullptr, nullptr, u"in {} Tagen"}}},
         {{{u"vor {} Woche", nullptr, nullptr, u"vor {} Wochen"}, {u"in {} Woche", nullptr, nullptr, u"in {} Wochen"}}},
         {{{u"vor {} Monat", nullptr, nullptr, u"vor {} Monaten"}, {u"in {} Monat", nullptr, nullptr, u"in {} Monaten"}}},
         {{{u"vor {} Jahr", nullptr, nullptr, u"vor {} Jahren"}, {u"in {} Jahr", nullptr, nullptr, u"in {} Jahren"}}}}}},
    {u"fr",
     u"maintenant",
     {{
         {{{u"il y a {} seconde", nullptr, nullptr, u"il y a {} secondes"}, {u"dans {} seconde", nullptr, nullptr, u"dans {} secondes"}}},
         {{{u"il y a {} minute", nullptr, nullptr, u"il y a {} minutes"}, {u"dans {} minute", nullptr, nullptr, u"dans {} minutes"}}},
         {{{u"il y a {} heure", nullptr, nullptr, u"il y a {} heures"}, {u"dans {} heure", nullptr, nullptr, u"dans {} heures"}}},
         {{{u"il y a {} jour", nullptr, nullptr, u"il y a {} jours"}, {u"dans {} jour", nullptr, nullptr, u"dans {} jours"}}},
         {{{u"il y a {} semaine", nullptr, nullptr, u"il y a {} semaines"}, {u"dans {} semaine", nullptr, nullptr, u"dans {} semaines"}}},
         {{{u"il y a {} mois", nullptr, nullptr, u"il y a {} mois"}, {u"dans {} mois", nullptr, nullptr, u"dans {} mois"}}},
         {{{u"il y a {} an", nullptr, nullptr, u"il y a {} ans"}, {u"dans {} an", nullptr, nullptr, u"dans {} ans"}}}}}},
    {u"fi",
     u"nyt",
     {{
         {{{u"{} sekunti sitten", nullptr, nullptr, u"{} sekuntia sitten"}, {u"{} sekunnin päästä", nullptr, nullptr, u"{} sekunnin päästä"}}},
         {{{u"{} minuutti sitten", nullptr, nullptr, u"{} minuuttia sitten"}, {u"{} minuutin päästä", nullptr, nullptr, u"{} minuutin päästä"}}},
         {{{u"{} tunti sitten", nullptr, nullptr, u"{} tuntia sitten"}, {u"{} tunnin päästä", nullptr, nullptr, u"{} tunnin päästä"}}},
         {{{u"{} päivä sitten", nullptr, nullptr, u"{} päivää sitten"}, {u"{} päivän päästä", nullptr, nullptr, u"{} päivän päästä"}}},
         {{{u"{} viikko sitten", nullptr, nullptr, u"{} viikkoa sitten"}, {u"{} viikon päästä", nullptr, nullptr, u"{} viikon päästä"}}},
         {{{u"{} kuukausi sitten", nullptr, nullptr, u"{} kuukautta sitten"}, {u"{} kuukauden päästä", nullptr, nullptr, u"{} kuukauden päästä"}}},
         {{{u"{} vuosi sitten", nullptr, nullptr, u"{} vuotta sitten"}, {u"{} vuoden päästä", nullptr, nullptr, u"{} vuoden päästä"}}}}}},
    {u"ja",
     u"今",
     {{
         {{{nullptr, nullptr, nullptr, u"{} 秒前"}, {nullptr, nullptr, nullptr, u"{} 秒後"}}},
         {{{nullptr, nullptr, nullptr, u"{} 分前"}, {nullptr, nullptr, nullptr, u"{} 分後"}}},
         {{{nullptr, nullptr, nullptr, u"{} 時間前"}, {nullptr, nullptr, nullptr, u"{} 時間後"}}},
         {{{nullptr, nullptr, nullptr, u"{} 日前"}, {nullptr, nullptr, nullptr, u"{} 日後"}}},
         {{{nullptr, nullptr, nullptr, u"{} 週間前"}, {nullptr, nullptr, nullptr, u"{} 週間後"}}},
         {{{nullptr, nullptr, nullptr, u"{} か月前"}, {nullptr, nullptr, nullptr, u"{} か月後"}}},
         {{{nullptr, nullptr, nullptr, u"{} 年前"}, {nullptr, nullptr, nullptr, u"{} 年後"}}}}}},
};
}  // namespace

// The pointer leads into the constant table, so it stays valid while the program runs and the
// caller must not free it. The code has to match exactly: "pt" is found, but "pt-BR" or "PT" is
// not, so a caller holding a full locale name has to shorten it first. The same lookup serves the
// English fallback, which asks for "en" when the first search gives nothing.
const LanguagePhrases* phrasesOf(QStringView language) {
    // The codes are compared as text, not as pointers, so a view into any string will do. The scan
    // goes from the top and stops at the first match; the codes are distinct, so the order of the
    // rows does not affect the result. With eight rows a plain scan is enough, and an added row is
    // found without registering it anywhere else. The loop variable has to stay a reference,
    // because its address is returned and a copy would be gone by then.
    for (const LanguagePhrases& phrases : kRelativeTimePhrases)
        if (language == phrases.language) return &phrases;
    // An unknown or empty code gives null rather than the English row, so that the caller can tell
    // that the language has no phrases and choose the fallback itself. Any new caller has to check
    // for null before it reads the row.
    return nullptr;
}

}  // namespace RelativeTime::detail
