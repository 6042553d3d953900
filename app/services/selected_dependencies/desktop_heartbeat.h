#pragma once

#include <QString>

#include <optional>

// The computer's heartbeat as the family hub sets it up: who is at the computer and
// the address the back end sees. The heartbeat service installs itself on the hub
// when it is made; until then nothing is sent.
class DesktopHeartbeat {
public:
    virtual ~DesktopHeartbeat() = default;
    virtual void configure(std::optional<QString> deviceId, std::optional<QString> accountId,
                           std::optional<QString> userId, std::optional<QString> ip,
                           std::optional<QString> avatarId) = 0;
    // One heartbeat at once, then at the service's own interval.
    virtual void start() = 0;
};
