/*
 * Turns a reminder into a map value and rebuilds it from one. toValue writes under fixed text keys
 * and fromValue looks up the same keys, so a key changed on one side alone makes stored reminders
 * unreadable or drops a field.
 */
#include "host/notifications/scheduled_notification.h"

using namespace Qt::StringLiterals;
using platform::Value;
using platform::ValueMap;

ValueMap reducedNotificationPayload(const Value& payload) {
    ValueMap reduced;
    const ValueMap* map = payload.asMap();
    if (!map) return reduced;
    // Numbers, flags and nested values are left out: {"a": "x", "n": 5} becomes {"a": "x"}.
    for (const auto& [key, value] : *map)
        if (value.isText()) reduced.insert(key, value);
    return reduced;
}

Value ScheduledNotification::toValue() const {
    ValueMap stored{{u"id"_s, id},
                    {u"title"_s, title},
                    {u"body"_s, body},
                    {u"atMillis"_s, atMillis},
                    {u"channelKey"_s, channelKey}};
    if (groupKey) stored.insert(u"groupKey"_s, *groupKey);
    stored.insert(u"payload"_s, payload);
    stored.insert(u"showCompleteAction"_s, showCompleteAction);
    return stored;
}

std::optional<ScheduledNotification> ScheduledNotification::fromValue(const Value& stored) {
    const ValueMap* map = stored.asMap();
    if (!map) return std::nullopt;
    const QString* id = map->value(u"id").asText();
    const QString* title = map->value(u"title").asText();
    const QString* body = map->value(u"body").asText();
    const std::optional<qint64> at = map->value(u"atMillis").asInteger();
    const QString* channelKey = map->value(u"channelKey").asText();
    const std::optional<bool> complete = map->value(u"showCompleteAction").asBool();
    // One required field that is missing or of another type rejects the whole reminder. The
    // optionals are tested for presence, so a time of 0 or a stored false still passes.
    if (!id || !title || !body || !at || !channelKey || !complete) return std::nullopt;
    ScheduledNotification notification{
        *id,      *title, *body, *at, *channelKey, std::nullopt, reducedNotificationPayload(map->value(u"payload")),
        *complete};
    if (const QString* group = map->value(u"groupKey").asText()) notification.groupKey = *group;
    return notification;
}
