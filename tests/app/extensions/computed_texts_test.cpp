/*
 * Guards against translation keys that are put together at run time and lack an English text. The
 * keys are rebuilt here from their prefixes and parts, then looked up in the English seed file.
 */
#include "app/extensions/custom_date_range.h"
#include "app/model/calendar/calendar_status.h"
#include "platform/value/value_json.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Gives an empty map when the file cannot be opened, does not parse or has no map at its root; the
// caller's assertion turns each of these into one clear failure.
platform::ValueMap computedSeedTable() {
    QFile file(QString::fromUtf8(KESTROVA_SOURCE_DIR) + u"/app/assets/texts_en.json");
    if (!file.open(QIODevice::ReadOnly)) return {};
    const auto parsed = platform::parseJson(QByteArrayView(file.readAll()));
    return parsed && parsed->asMap() ? *parsed->asMap() : platform::ValueMap();
}

}  // namespace

// Keys that the date, duration and calendar texts compute (unit words, weekday names,
// enum titles) are not written literally in the sources: list them here.
TEST(EnglishTexts, ComputedDateAndCalendarKeysHaveEnglishTexts) {
    QStringList keys;
    for (const char16_t* unit : {u"h", u"m", u"hour", u"hours", u"min", u"sec", u"day", u"days", u"month", u"months",
                                 u"year", u"years", u"Mon", u"Tue", u"Wed", u"Thu", u"Fri", u"Sat", u"Sun"})
        keys.append(u"data_time_extensions::"_s + QString::fromUtf16(unit));
    // Walking the enum's values brings a newly added enumerator under the check without an edit
    // here.
    for (CalendarStatus status : enumValues<CalendarStatus>()) keys.append(u"calendar_status::"_s + enumName(status));
    for (DateSelectionType type : enumValues<DateSelectionType>()) keys.append(u"date_selection_type::"_s + enumName(type));
    for (const char16_t* key : {u"due_time", u"time_range_title", u"no_due_time"})
        keys.append(u"calendar_timeslot_dialog::"_s + QString::fromUtf16(key));

    const platform::ValueMap seed = computedSeedTable();
    ASSERT_FALSE(seed.isEmpty());
    // Missing keys are collected first, so one run names them all.
    QStringList missing;
    for (const QString& key : keys)
        if (!seed.contains(key)) missing.append(key);
    EXPECT_TRUE(missing.isEmpty()) << missing.join(u", "_s).toStdString();
}
