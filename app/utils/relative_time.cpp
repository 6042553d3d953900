#include "app/utils/relative_time.h"

#include "app/utils/date_format.h"

#include <unicode/locid.h>
#include <unicode/reldatefmt.h>

#include <QHash>

#include <memory>

namespace RelativeTime {

namespace {

icu::RelativeDateTimeFormatter* formatterFor(const QString& language) {
    static QHash<QString, std::shared_ptr<icu::RelativeDateTimeFormatter>> cache;
    auto it = cache.find(language);
    if (it != cache.end()) return it.value().get();
    UErrorCode status = U_ZERO_ERROR;
    auto formatter = std::make_shared<icu::RelativeDateTimeFormatter>(icu::Locale(language.toLatin1().constData()), status);
    if (U_FAILURE(status)) {
        status = U_ZERO_ERROR;
        formatter = std::make_shared<icu::RelativeDateTimeFormatter>(icu::Locale::getEnglish(), status);
    }
    cache.insert(language, formatter);
    return formatter.get();
}

}  // namespace

QString format(const QDateTime& then, const QDateTime& now, const QString& language) {
    icu::RelativeDateTimeFormatter* formatter = formatterFor(language.isEmpty() ? appLanguageCode() : language);
    const qint64 seconds = (now.toMSecsSinceEpoch() - then.toMSecsSinceEpoch()) / 1000;
    const qint64 magnitude = seconds < 0 ? -seconds : seconds;
    const UDateDirection direction = seconds >= 0 ? UDAT_DIRECTION_LAST : UDAT_DIRECTION_NEXT;
    icu::UnicodeString out;
    UErrorCode status = U_ZERO_ERROR;
    const auto put = [&](qint64 amount, UDateRelativeUnit unit) {
        formatter->format(double(amount), direction, unit, out, status);
    };
    if (magnitude < 60)
        formatter->format(UDAT_DIRECTION_PLAIN, UDAT_ABSOLUTE_NOW, out, status);
    else if (magnitude < 3600)
        put(magnitude / 60, UDAT_RELATIVE_MINUTES);
    else if (magnitude < 86'400)
        put(magnitude / 3600, UDAT_RELATIVE_HOURS);
    else if (magnitude < 2'592'000)
        put(magnitude / 86'400, UDAT_RELATIVE_DAYS);
    else if (magnitude < 31'536'000)
        put(magnitude / 2'592'000, UDAT_RELATIVE_MONTHS);
    else
        put(magnitude / 31'536'000, UDAT_RELATIVE_YEARS);
    if (U_FAILURE(status)) return {};
    return QString(reinterpret_cast<const QChar*>(out.getBuffer()), out.length());
}

}  // namespace RelativeTime
