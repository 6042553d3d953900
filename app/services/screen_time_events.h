#pragma once

#include "app/utils/enum_support.h"

#include <QString>

#include <optional>

// The phone's Screen Time authorisation events, in the order a log text is matched.
KESTROVA_ENUM(ScreenTimeEvents, STATUS_APPROVED, STATUS_DENIED, STATUS_NOT_DETERMINED, STATUS_UNKNOWN,
              PERMISSION_GRANTED, PERMISSION_ERROR)

namespace ScreenTimeEventsParser {
// The first event, in the order above, whose name occurs in the text (letter case
// ignored); none when no name does.
std::optional<ScreenTimeEvents> toScreenTimeEvent(const QString& text);
}  // namespace ScreenTimeEventsParser
