/*
 * Carries the event log's optional device id between a page address, a page request's value map
 * and the page. Both readers end in fromRoutingData, so an empty id becomes no filter in one
 * place.
 */
#include "app/ui/actions/events_screen_arguments.h"

using namespace Qt::StringLiterals;

namespace {
const QString kEventsDeviceKey = u"filterByDeviceId"_s;
}  // namespace

EventsScreenArguments EventsScreenArguments::fromRoutingData(const std::optional<QString>& filterByDeviceId) {
    EventsScreenArguments arguments;
    if (filterByDeviceId && !filterByDeviceId->isEmpty()) arguments.filterByDeviceId = *filterByDeviceId;
    return arguments;
}

EventsScreenArguments EventsScreenArguments::fromValue(const platform::Value& arguments) {
    const platform::Value* id = arguments.find(kEventsDeviceKey);
    return fromRoutingData(id && id->isText() ? std::optional<QString>(*id->asText()) : std::nullopt);
}

platform::Value EventsScreenArguments::toValue() const {
    platform::ValueMap map;
    // Without a filter the key is left out, and fromValue reads such a map back as no filter.
    if (filterByDeviceId) map.insert(kEventsDeviceKey, platform::Value(*filterByDeviceId));
    return platform::Value(std::move(map));
}

QString EventsScreenArguments::toString() const {
    return u"EventsScreenArguments{filterByDeviceId: "_s + filterByDeviceId.value_or(u"null"_s) + u"}"_s;
}
