/*
 * Converts interface languages to and from their codes, picks one from a locale name, and
 * separates the staff-only languages from those offered to everybody. Locale names are reduced to
 * a language code first, so both routes share one fallback to English.
 */
#include "app/utils/lang_enum.h"

#include "app/utils/enum_support.h"

#include <QLocale>

#include <unicode/locid.h>

namespace LangEnumExt {

// Built from the enumerator's name, so renaming an enumerator changes the code that is stored.
QString code(LangEnum language) { return enumName(language).toLower(); }

QString title(LangEnum language) {
    switch (language) {
    case LangEnum::EN: return QStringLiteral("English");
    case LangEnum::UK: return QStringLiteral("Українська (Beta)");
    case LangEnum::ES: return QStringLiteral("Español (Beta)");
    case LangEnum::PT: return QStringLiteral("Português (Beta)");
    case LangEnum::DE: return QStringLiteral("Deutsch (Alpha)");
    case LangEnum::FR: return QStringLiteral("Français (Alpha)");
    case LangEnum::FI: return QStringLiteral("Suomi (Alpha)");
    case LangEnum::JA: return QStringLiteral("日本語 (Alpha)");
    }
    // Reached only by a value outside the enumerators.
    return {};
}

bool isSuperAdminLang(LangEnum language) { return supperAdminLanguages().contains(language); }

QList<LangEnum> supportedLanguages() {
    QList<LangEnum> list;
    for (LangEnum l : enumValues<LangEnum>())
        if (!isSuperAdminLang(l)) list.append(l);
    return list;
}

QList<LangEnum> supperAdminLanguages() { return {LangEnum::DE}; }

LangEnum fromLanguageCode(const QString& code) {
    if (code.isEmpty()) return LangEnum::EN;
    return parseEnumByName<LangEnum>(code, Qt::CaseInsensitive).value_or(LangEnum::EN);
}

LangEnum fromLocaleName(const QString& localeName) {
    // ICU canonicalises deprecated language subtags ("in" → "id", "iw" → "he").
    const QByteArray name = localeName.toUtf8();
    // "pt_BR" gives "pt" and so PT; "iw_IL" gives "he", which is no value of the enum, and so EN.
    icu::Locale locale = icu::Locale::createCanonical(name.constData());
    return fromLanguageCode(QString::fromUtf8(locale.getLanguage()));
}

LangEnum fromDeviceLocale() { return fromLocaleName(QLocale::system().name()); }

}  // namespace LangEnumExt
