#pragma once

#include <QString>

namespace platform::channels {

// The three channels between the App and the host.
inline QString methodChannel() { return QStringLiteral("kestrova/methodChannel"); }
inline QString eventStream() { return QStringLiteral("kestrova/eventStream"); }
inline QString notifications() { return QStringLiteral("kestrova/macos/notifications"); }

}  // namespace platform::channels
