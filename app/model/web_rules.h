#pragma once

#include "app/model/web_manage_mode.h"
#include "platform/value/value.h"

#include <QString>
#include <QStringList>

#include <optional>

// The web-site rules in force on this computer, handed to the host for the browser
// extension. The tracker sends them again only when they differ from the last sent.
class WebRules {
public:
    WebRules(WebManageMode manageMode, QStringList blockedDomains, QStringList allowedDomains,
             QStringList blockedCategories, QStringList allowedCategories)
        : manageMode(manageMode),
          blockedDomains(std::move(blockedDomains)),
          allowedDomains(std::move(allowedDomains)),
          blockedCategories(std::move(blockedCategories)),
          allowedCategories(std::move(allowedCategories)) {}

    // The argument of the channel method "setWebRules": the mode's name and the four
    // lists always, then each id only when it is set (never as a null).
    platform::ValueMap toChannelArgs() const;

    friend bool operator==(const WebRules&, const WebRules&) = default;

    WebManageMode manageMode;
    QStringList blockedDomains;
    QStringList allowedDomains;
    QStringList blockedCategories;
    QStringList allowedCategories;
    std::optional<QString> accountId;
    std::optional<QString> userId;
    std::optional<QString> avatarId;
    std::optional<QString> deviceId;
    std::optional<QString> modeId;
    std::optional<QString> sessionId;
};
