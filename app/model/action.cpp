/*
 * Builds, reads, writes and copies an action record through one field table, and turns the change
 * stored in its payload into markdown text. The table order matters when reading, because the
 * default ttl is counted from createdAt. For the text, getPayloadDiffAsMap takes the new and old
 * values out of the payload, and getPayloadDiffAsString makes a line for each new key with the
 * friendly name and value helpers. A value that cannot be formatted ends the whole text with an
 * error.
 */
#include "app/model/action.h"

#include "app/extensions/int_extensions.h"
#include "app/extensions/string_extensions.h"
#include "app/extensions/timestamp_extensions.h"
#include "app/model/record_table.h"
#include "app/utils/loc_key.h"
#include "app/utils/markdown_escape.h"

#include <QRegularExpression>

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace RecordFields;
using platform::Timestamp;
using platform::Value;
using platform::ValueMap;

// Text arguments are moved into the fields, while createdAt is copied, so the ttl can still be
// counted from it at the end. A ttl in the options wins over that default.
Action::Action(QString action, Timestamp createdAt, std::optional<QString> deviceId, std::optional<QString> reason,
               std::optional<QString> targetUserId, QString userId, ActionOptions options)
    : id(std::move(options.id)),
      action(std::move(action)),
      createdAt(createdAt),
      deviceId(std::move(deviceId)),
      doneAt(options.doneAt),
      failedAt(options.failedAt),
      failureReason(std::move(options.failureReason)),
      messageId(std::move(options.messageId)),
      parentId(std::move(options.parentId)),
      reason(std::move(reason)),
      userId(std::move(userId)),
      targetUserId(std::move(targetUserId)),
      payload(std::move(options.payload)),
      intentKey(std::move(options.intentKey)),
      targetDeviceId(std::move(options.targetDeviceId)),
      ttl(options.ttl ? *options.ttl : TimestampExtensions::add(createdAt, std::chrono::seconds(kTtlSeconds))) {}

namespace {

// Ninety days after the creation (read before it) unless stored.
void readTtl(Action& action, const ValueMap& map, QStringView key) {
    action.ttl = optionalTimestamp(map, key).value_or(
        TimestampExtensions::add(action.createdAt, std::chrono::seconds(Action::kTtlSeconds)));
}

// These wrap the member functions as plain ones for the table's derived entries, so the lists
// follow the current fields.
QStringList relatedUsersOf(const Action& action) { return action.relatedUsers(); }
QStringList relatedDevicesOf(const Action& action) { return action.relatedDevices(); }

#define FIELD(name, ...) RECORD_FIELD(Action, name, __VA_ARGS__)

// In the order of the stored map. The related lists are derived again, never read.
constexpr auto kActionFields = std::to_array({
    FIELD(action, read::required<QString>),
    FIELD(createdAt, read::required<Timestamp>),
    FIELD(deviceId, read::optional<QString>),
    FIELD(doneAt, read::optional<Timestamp>),
    FIELD(failedAt, read::optional<Timestamp>),
    FIELD(failureReason, read::optional<QString>),
    FIELD(messageId, read::optional<QString>),
    FIELD(parentId, read::optional<QString>),
    FIELD(reason, read::optional<QString>),
    FIELD(userId, read::required<QString>),
    FIELD(targetUserId, read::optional<QString>),
    derived<Action, relatedUsersOf>(u"relatedUsers"),
    derived<Action, relatedDevicesOf>(u"relatedDevices"),
    FIELD(payload, read::anyValue),
    FIELD(intentKey, read::optional<QString>),
    FIELD(targetDeviceId, read::optional<QString>),
    FIELD(ttl, readTtl),
    field<Action, &Action::id, nullptr, &Action::Changes::id>(u"id", FieldUse::Copy),
});

#undef FIELD

}  // namespace

platform::Expected<Action> Action::fromDocumentSnapshot(const QString& id, const ValueMap& map) {
    return guarded([&] {
        // The empty fields only provide an object to fill: the required ones are read from the map
        // and ttl is set anew, so the ttl counted here from an empty time does not survive. The id
        // entry is not marked for reading, so the given id stays.
        Action action(QString(), Timestamp(), std::nullopt, std::nullopt, std::nullopt, QString(), {.id = id});
        readFields(action, map, kActionFields);
        return action;
    });
}

QStringList Action::relatedUsers() const {
    // userId comes first and is always there. Equal ids are not merged: with userId and
    // targetUserId both "a" the list is a, a.
    QStringList users{userId};
    if (targetUserId) users.append(*targetUserId);
    return users;
}

QStringList Action::relatedDevices() const {
    QStringList devices;
    if (deviceId) devices.append(*deviceId);
    if (targetDeviceId) devices.append(*targetDeviceId);
    return devices;
}

// The id is absent from this map because its table entry is marked for copying only; toJson puts
// it in by hand.
ValueMap Action::forRequest() const { return writeFields(*this, kActionFields); }

ValueMap Action::toJson() const { return writeFields(*this, kActionFields, ValueMap{{u"id"_s, optionalValue(id)}}); }

Action Action::copyWith(const Changes& changes) const { return copyFields(*this, changes, kActionFields); }

std::pair<ValueMap, ValueMap> Action::getPayloadDiffAsMap() const {
    const Value& now = payload[u"diffNow"];
    const Value& was = payload[u"diffWas"];
    // Both sides have to be maps. If one is missing or of another type, both results are empty,
    // even when the other could be read, and getPayloadDiffAsString then returns an empty text.
    if (!now.isMap() || !was.isMap()) return {};
    return {*now.asMap(), *was.asMap()};
}

platform::Expected<QString> Action::getPayloadDiffAsString() const {
    const auto [now, was] = getPayloadDiffAsMap();
    QList<QString> keys = now.keys();
    // Sorting gives the lines a fixed order. Only keys of the new side are walked, so a key found
    // in the old side alone makes no line.
    std::sort(keys.begin(), keys.end());
    QStringList lines;
    for (const QString& key : keys) {
        const auto newText = getFriendlyPropValue(key, now.value(key));
        if (!newText) return newText.error();
        // Names and values come from the payload, which any device of the family writes:
        // only this line's own emphasis is markdown.
        const QString name = MarkdownEscape::escape(getFriendlyPropName(key));
        const Value& old = was.value(key);
        // Without an old value the line shows just the new one in bold; a change from 3 to 5 shows
        // 3 struck through, an arrow and 5 in bold.
        if (old.isNull()) {
            lines.append(name + u" : **"_s + MarkdownEscape::escape(*newText) + u"**"_s);
            continue;
        }
        const auto oldText = getFriendlyPropValue(key, old);
        if (!oldText) return oldText.error();
        lines.append(name + u" : ~~"_s + MarkdownEscape::escape(*oldText) + u"~~ -> **"_s +
                     MarkdownEscape::escape(*newText) + u"**"_s);
    }
    // Two spaces before the line feed are a hard line break in markdown; without them the lines
    // would run together into one paragraph.
    return lines.join(u"  \n"_s);
}

QString Action::getFriendlyPropName(const QString& key) {
    // The expressions are built once, on the first call. They are not anchored, so a longer key
    // that contains timeSlots_2_days matches too.
    static const std::pair<QRegularExpression, QString> patterns[] = {
        {QRegularExpression(u"timeSlots_(\\d+)_days.?"_s), u"timeSlots_days"_s},
        {QRegularExpression(u"timeSlots_(\\d+)_endTime.?"_s), u"timeSlots_endTime"_s},
        {QRegularExpression(u"timeSlots_(\\d+)_startTime.?"_s), u"timeSlots_startTime"_s},
        {QRegularExpression(u"timeSlots_(\\d+)_name.?"_s), u"timeSlots_name"_s},
    };
    for (const auto& [pattern, textKey] : patterns) {
        const auto match = pattern.match(key);
        // The captured slot number goes into the text: for timeSlots_2_days the text of
        // timeSlots_days is looked up and 2 is injected.
        if (match.hasMatch()) return StringExtensions::inject(locText(u"prop_log"_s, textKey), match.captured(1));
    }
    return locText(u"prop_log"_s, key);
}

platform::Expected<QString> Action::getFriendlyPropValue(const QString& key, const Value& value) {
    // An empty text, not an error, so a key whose new value is null still gets its line in the
    // diff.
    if (value.isNull()) return QString();
    const bool limit = key.contains(u"_limitSeconds"_s);
    // The limit mark decides the format, so a key that contains both marks is written as a limit.
    if (limit || key.contains(u"_warningSeconds"_s)) {
        const auto seconds = value.asInteger();
        // This tests whether there is an integer at all; a stored 0 is formatted like other
        // numbers.
        if (!seconds)
            return platform::Error{u"TypeError"_s, u"\""_s + key + u"\" is not a whole number of seconds: "_s + value.toString()};
        return limit ? IntExtensions::formatSeconds_HHmm(*seconds) : IntExtensions::formatSecondsToHrsMin(*seconds);
    }
    // A value that prints as blue gives the text key avatar_color_blue. Keys with timeSlots in
    // them are kept out, so their values are shown as they print.
    if (!key.contains(u"timeSlots"_s) && key.contains(u"bgColor"_s))
        return locText(u"prop_log"_s, u"avatar_color_"_s + value.toString());
    return value.toString();
}

Avatar Action::systemAvatar() {
    return Avatar(AvatarFields{.id = u"SYSTEM_USER"_s, .name = u"SYSTEM"_s, .userType = UserType::ACCOUNT_MANAGER});
}

// The payload, messageId, targetDeviceId and ttl are left out, so actions that differ only there
// print alike.
QString Action::toString() const {
    auto text = [](const std::optional<QString>& value) { return value.value_or(u"null"_s); };
    auto instant = [](const std::optional<Timestamp>& value) {
        return value ? TimestampExtensions::toDateTime(*value).toString(Qt::ISODateWithMs) : u"null"_s;
    };
    return u"ActionEntity{id: "_s + text(id) + u", userId: "_s + userId + u", targetUserId: "_s + text(targetUserId) +
           u", deviceId: "_s + text(deviceId) + u", action: "_s + action + u", reason: "_s + text(reason) +
           u", failureReason: "_s + text(failureReason) + u", createdAt: "_s + instant(createdAt) + u", doneAt: "_s +
           instant(doneAt) + u", failedAt: "_s + instant(failedAt) + u", parentId: "_s + text(parentId) +
           u", intentKey: "_s + text(intentKey) + u"}"_s;
}
