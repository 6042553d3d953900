/*
 * Formats date-times with ICU in a chosen language. getDateFormat() hands out cached formatters;
 * building one first turns a skeleton into a real pattern, then creates the ICU formatter in UTC.
 * format() shifts each date-time to its own wall clock beforehand, so one formatter serves every
 * zone.
 */
#include "app/utils/date_format.h"

#include "app/utils/loc_key.h"

#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <QHash>

using namespace Qt::StringLiterals;

namespace {

icu::UnicodeString toIcu(const QString& text) {
    return icu::UnicodeString(reinterpret_cast<const char16_t*>(text.utf16()), int32_t(text.size()));
}

QString fromIcu(const icu::UnicodeString& text) {
    // The buffer need not end in a null, so the length is passed along.
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

// Only these two exact strings are skeletons; anything else is used as a literal date pattern.
bool isSkeleton(const QString& pattern) { return pattern == u"j" || pattern == u"jm"; }

icu::UnicodeString resolvePattern(const QString& pattern, const icu::Locale& locale) {
    if (!isSkeleton(pattern)) return toIcu(pattern);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(icu::DateTimePatternGenerator::createInstance(locale, status));
    // Without a pattern generator for the locale, the hour falls back to the 24-hour form.
    if (U_FAILURE(status) || !generator) return toIcu(pattern == u"j" ? u"HH"_s : u"HH:mm"_s);
    icu::UnicodeString best = generator->getBestPattern(toIcu(pattern), status);
    if (U_FAILURE(status)) return toIcu(pattern == u"j" ? u"HH"_s : u"HH:mm"_s);
    return best;
}

}  // namespace

struct DateFormat::Impl {
    std::unique_ptr<icu::SimpleDateFormat> format;
};

DateFormat::DateFormat(const QString& pattern, const QString& languageCode) : impl_(std::make_unique<Impl>()), language_(languageCode) {
    const icu::Locale locale(languageCode.toLatin1().constData());
    UErrorCode status = U_ZERO_ERROR;
    impl_->format = std::make_unique<icu::SimpleDateFormat>(resolvePattern(pattern, locale), locale, status);
    if (U_FAILURE(status)) {
        // ICU calls do nothing when given a status that already holds a failure, so it is cleared
        // before the English retry. languageCode() still reports the language asked for.
        status = U_ZERO_ERROR;
        impl_->format = std::make_unique<icu::SimpleDateFormat>(resolvePattern(pattern, icu::Locale::getEnglish()),
                                                          icu::Locale::getEnglish(), status);
    }
    // Fields are read from the wall clock passed in (see format), so the formatter
    // itself works in UTC.
    impl_->format->adoptTimeZone(icu::TimeZone::createTimeZone(u"UTC"));
}

DateFormat::~DateFormat() = default;

// Example: 14:30 at UTC+2 is 12:30 UTC; adding the offset of 7200 s gives 14:30, which the UTC
// formatter prints. An invalid date-time gives an empty string.
QString DateFormat::format(const QDateTime& dateTime) const {
    if (!dateTime.isValid()) return {};
    // The wall clock of the date-time's own zone, written as if it were UTC.
    const double wall = double(dateTime.toMSecsSinceEpoch()) + double(dateTime.offsetFromUtc()) * 1000.0;
    icu::UnicodeString out;
    impl_->format->format(wall, out);
    return fromIcu(out);
}

QString DateFormat::pattern() const {
    icu::UnicodeString p;
    impl_->format->toPattern(p);
    return fromIcu(p);
}

bool DateFormat::usesAmPm(const QString& languageCode) {
    // "a" is the am/pm field: a resolved "h:mm a" contains it, "HH:mm" does not.
    return getDateFormat(u"jm"_s, languageCode)->pattern().contains(u'a');
}

std::shared_ptr<const DateFormat> getDateFormat(const QString& pattern, const QString& languageCode) {
    static QHash<QString, std::shared_ptr<const DateFormat>> cache;
    // The language is part of the key, as in "en|jm", because the same skeleton resolves
    // differently per language.
    const QString key = languageCode + u'|' + pattern;
    auto it = cache.find(key);
    if (it != cache.end()) return it.value();
    auto format = std::make_shared<const DateFormat>(pattern, languageCode);
    cache.insert(key, format);
    return format;
}

QString appLanguageCode() { return LangEnumExt::code(LocalisationTables::selectedLanguage()); }
