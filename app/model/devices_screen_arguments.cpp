/*
 * Converts the arguments of the devices page between a web route's query, a value map and debug
 * text. Both readers start from a default object and fill in what they find, so missing input
 * gives defaults, not an error. They share one helper that turns filter names into enum values.
 * The map toValue writes uses the same keys and a list of names, a shape fromValue accepts, so
 * arguments survive the round trip.
 */
#include "app/model/devices_screen_arguments.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace {

// Names are trimmed before an exact, case-sensitive comparison, so a space after a comma does no
// harm. Input order and duplicates are kept, and the equality operator therefore tells differently
// ordered filters apart.
std::vector<DeviceHealth> devicesArgumentsHealthOf(const QStringList& names) {
    std::vector<DeviceHealth> health;
    for (const QString& name : names) {
        for (DeviceHealth value : enumValues<DeviceHealth>())
            if (enumName(value) == name.trimmed()) health.push_back(value);
    }
    return health;
}

}  // namespace

DevicesScreenArguments DevicesScreenArguments::fromRoutingData(const QUrlQuery& query) {
    DevicesScreenArguments arguments;
    // The presence check keeps a missing key (no id) apart from a key with an empty value (an id
    // that is empty text).
    if (query.hasQueryItem(u"redirectDeviceId"_s))
        arguments.redirectDeviceId = query.queryItemValue(u"redirectDeviceId"_s, QUrl::FullyDecoded);
    // Decoding comes before the split, so a comma written as %2C separates names too.
    if (query.hasQueryItem(u"healthFilter"_s))
        arguments.healthFilter = devicesArgumentsHealthOf(
            query.queryItemValue(u"healthFilter"_s, QUrl::FullyDecoded).split(u',', Qt::SkipEmptyParts));
    arguments.scrollToBottom = query.queryItemValue(u"scrollToBottom"_s) == u"true"_s;
    arguments.timezoneMismatch = query.queryItemValue(u"timezoneMismatch"_s) == u"true"_s;
    return arguments;
}

DevicesScreenArguments DevicesScreenArguments::fromValue(const platform::Value& value) {
    DevicesScreenArguments arguments;
    if (!value.isMap()) return arguments;
    if (const QString* id = value[u"redirectDeviceId"].asText()) arguments.redirectDeviceId = *id;
    const platform::Value& filter = value[u"healthFilter"];
    QStringList names;
    // Text is split at commas, while a list entry counts as one whole name; entries that are not
    // text are skipped.
    if (const QString* text = filter.asText()) names = text->split(u',', Qt::SkipEmptyParts);
    if (const platform::ValueList* list = filter.asList())
        for (const platform::Value& name : *list)
            if (const QString* text = name.asText()) names.append(*text);
    arguments.healthFilter = devicesArgumentsHealthOf(names);
    // The web's query gives its flags as text: only "true" sets one there.
    const auto flag = [&value](QStringView key) {
        const platform::Value& v = value[key];
        const QString* text = v.asText();
        return v.asBool().value_or(false) || (text && *text == u"true");
    };
    arguments.scrollToBottom = flag(u"scrollToBottom");
    arguments.timezoneMismatch = flag(u"timezoneMismatch");
    return arguments;
}

platform::Value DevicesScreenArguments::toValue() const {
    platform::ValueMap map;
    // Without an id the key is left out, so reading the map back gives no id again.
    if (redirectDeviceId) map.insert(u"redirectDeviceId"_s, *redirectDeviceId);
    platform::ValueList health;
    for (DeviceHealth value : healthFilter) health.push_back(platform::Value(enumName(value)));
    map.insert(u"healthFilter"_s, platform::Value(std::move(health)));
    map.insert(u"scrollToBottom"_s, scrollToBottom);
    map.insert(u"timezoneMismatch"_s, timezoneMismatch);
    return platform::Value(std::move(map));
}

QString DevicesScreenArguments::toString() const {
    QStringList health;
    for (DeviceHealth value : healthFilter) health.append(enumName(value));
    return u"DevicesScreenArguments{redirectDeviceId: "_s + redirectDeviceId.value_or(u"null"_s) +
           u", healthFilter: ["_s + health.join(u", "_s) + u"], scrollToBottom: "_s +
           (scrollToBottom ? u"true"_s : u"false"_s) + u", timezoneMismatch: "_s +
           (timezoneMismatch ? u"true"_s : u"false"_s) + u"}"_s;
}
