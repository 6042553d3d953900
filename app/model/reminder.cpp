/*
 * Reads reminders from stored maps, singly or as a list, and writes them back. The readers split
 * failures in two: a bad map costs one reminder and a log entry, while a wrong overall shape stops
 * the enclosing read.
 */
#include "app/model/reminder.h"

#include "app/model/record_fields.h"
#include "app/model/record_log.h"

using namespace Qt::StringLiterals;
using platform::Value;
using platform::ValueMap;

std::optional<Reminder> Reminder::fromDocumentSnapshot(const ValueMap& map, RecordLog& log) {
    try {
        return Reminder{RecordFields::text(map, u"title"), RecordFields::integer(map, u"value")};
    } catch (const RecordFormatError& failure) {
        log.readFailure(u"Reminder"_s, failure.message());
        return std::nullopt;
    }
}

std::vector<Reminder> Reminder::fromDocumentSnapshotAsList(const Value* value, RecordLog& log) {
    std::vector<Reminder> reminders;
    if (!value || value->isNull()) return reminders;
    const platform::ValueList* list = value->asList();
    if (!list) RecordFields::failKind(u"reminders", u"List", *value);
    // elementMap runs before fromDocumentSnapshot is entered, so what it throws for an element
    // that is not a map bypasses that function's catch and ends the whole list. Readable reminders
    // keep their stored order.
    for (const Value& element : *list)
        if (auto reminder = fromDocumentSnapshot(RecordFields::elementMap(u"reminders", element), log))
            reminders.push_back(std::move(*reminder));
    return reminders;
}

ValueMap Reminder::forRequest() const { return ValueMap{{u"title"_s, title}, {u"value"_s, value}}; }

QString Reminder::toString() const {
    return u"Reminder{title: "_s + title + u", value: "_s + QString::number(value) + u"}"_s;
}
