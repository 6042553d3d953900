/*
 * Finds the Screen Time event a log text mentions by searching it for the enum names.
 */
#include "app/services/screen_time_events.h"

std::optional<ScreenTimeEvents> ScreenTimeEventsParser::toScreenTimeEvent(const QString& text) {
    const QString lower = text.toLower();
    for (ScreenTimeEvents event : enumValues<ScreenTimeEvents>())
        if (lower.contains(enumName(event).toLower())) return event;
    return std::nullopt;
}
