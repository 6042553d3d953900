/*
 * Gives a time window's length in hours and builds its title from that number.
 */
#include "app/enum/range.h"

#include "app/utils/loc_key.h"

using namespace Qt::StringLiterals;

int RangeExt::value(Range range) {
    switch (range) {
    case Range::HOUR_1: return 1;
    case Range::HOURS_3: return 3;
    case Range::HOURS_6: return 6;
    case Range::HOURS_12: return 12;
    case Range::HOURS_24: return 24;
    case Range::HOURS_48: return 48;
    }
    return 1;
}

QString RangeExt::title(Range range) {
    // The number also picks the word: HOUR_1 takes "hour", while HOURS_6 gives 6 and takes
    // "hours".
    const int hours = value(range);
    const QString unit =
        hours == 1 ? locText(u"data_time_extensions"_s, u"hour"_s) : locText(u"data_time_extensions"_s, u"hours"_s);
    return QString::number(hours) + u' ' + unit;
}
