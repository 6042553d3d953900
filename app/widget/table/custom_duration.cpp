/*
 * Backs the value of a duration filter: the factor that turns its whole units into milliseconds,
 * its text and the check of its bounds.
 */
#include "app/widget/table/custom_duration.h"

using namespace Qt::StringLiterals;

// The 64-bit result makes the products with the bounds 64-bit too: 999 DAYS is 86,313,600,000 ms,
// more than an int holds.
qint64 CustomDuration::unitMs() const {
    switch (durationType) {
    case DurationType::MINS: return 60'000;
    case DurationType::HOURS: return 3'600'000;
    case DurationType::DAYS: return 86'400'000;
    case DurationType::ANY: return 0;
    }
    return 0;
}

QString durationTypeLabel(DurationType type) {
    // The first letter upper-cased; the names are upper-case already.
    const QString name = enumName(type);
    return name.left(1).toUpper() + name.mid(1);
}

QString CustomDuration::toString() const {
    return u"%1-%2 %3"_s.arg(min).arg(max).arg(durationTypeLabel(durationType));
}

std::optional<QString> CustomDuration::validationError() const {
    if (min < 0) return u"Min value must be \u2265 0"_s;
    if (max < 0) return u"Max value must be \u2265 0"_s;
    // Equal bounds pass, so 5-5 is a valid range.
    if (max < min) return u"Min value must be \u2264 Max value"_s;
    return std::nullopt;
}
