/*
 * Maps each kind of repetition to its translated title and reads the kind back from its stored
 * name.
 */
#include "app/enum/recurrence_type.h"

using namespace Qt::StringLiterals;

LocKey RecurrenceTypeExt::titleKey(RecurrenceType value) {
    const QString page = u"data_time_extensions"_s;
    switch (value) {
    case RecurrenceType::ONE_OFF: return LocKey(page, u"one_off"_s);
    case RecurrenceType::DAILY: return LocKey(page, u"daily"_s);
    case RecurrenceType::WEEKEND: return LocKey(page, u"weekend"_s);
    case RecurrenceType::WEEKDAYS: return LocKey(page, u"weekdays"_s);
    case RecurrenceType::WEEKLY: return LocKey(page, u"weekly"_s);
    case RecurrenceType::MONTHLY: return LocKey(page, u"monthly"_s);
    case RecurrenceType::ANNUALLY: return LocKey(page, u"annually"_s);
    case RecurrenceType::NONE: return LocKey(page, u"none"_s);
    }
    // Only a value outside the list gets here; NONE has a text of its own.
    return {};
}

QString RecurrenceTypeExt::title(RecurrenceType value) { return titleKey(value).text(); }

std::optional<RecurrenceType> RecurrenceTypeParser::toRecurrenceTypeEnum(QStringView text) {
    // Ignores case, so "weekly" gives WEEKLY. The text "none" gives the value NONE, while an
    // unknown text gives nullopt.
    return parseEnumByName<RecurrenceType>(text);
}
