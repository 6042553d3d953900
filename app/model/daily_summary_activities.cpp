/*
 * Reduces the stored activities of a day to four counts: "completed" is measured by its size,
 * while the other three are read as numbers that default to 0.
 */
#include "app/model/daily_summary_activities.h"

#include "app/model/record_fields.h"
#include "app/utils/parsing_utils.h"

using namespace Qt::StringLiterals;
using platform::Value;
using platform::ValueMap;

DailySummaryActivities DailySummaryActivities::fromJson(const ValueMap& map) {
    DailySummaryActivities counts;
    const Value& completed = map.value(u"completed");
    // A list counts its elements, a text its UTF-16 units and a map its entries: a list of three
    // gives 3, and so does "abc". A value of another kind goes to failKind, so it is not mistaken
    // for a count of 0.
    if (const auto* list = completed.asList()) counts.completed = qint64(list->size());
    else if (const auto* text = completed.asText()) counts.completed = text->size();
    else if (const auto* entries = completed.asMap()) counts.completed = entries->size();
    else RecordFields::failKind(u"completed", u"List", completed);
    counts.created = ParsingUtils::parseInt(map, u"created"_s, 0);
    counts.opening = ParsingUtils::parseInt(map, u"opening"_s, 0);
    counts.forApproval = ParsingUtils::parseInt(map, u"forApproval"_s, 0);
    return counts;
}

QString DailySummaryActivities::toString() const {
    return u"DailySummaryActivities{completed: "_s + QString::number(completed) + u", created: "_s +
           QString::number(created) + u", opening: "_s + QString::number(opening) + u", forApproval: "_s +
           QString::number(forApproval) + u"}"_s;
}
