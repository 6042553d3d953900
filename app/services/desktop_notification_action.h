#pragma once

#include <QString>

#include <map>
#include <optional>

// A button the user pressed on a notification (no key: the notification itself).
struct DesktopNotificationAction {
    std::optional<QString> keyButtonPressed;  // "act_complete", "act_postpone_15_min", "act_postpone_1_hour"
    std::optional<std::map<QString, std::optional<QString>>> payload;

    friend bool operator==(const DesktopNotificationAction&, const DesktopNotificationAction&) = default;
};
