#pragma once

#include "platform/core/expected.h"

#include <QByteArray>
#include <QString>

namespace server {

struct FunctionContext;

// The one-off actions a parent chooses from a link in a mail about a device: snooze the
// device's alerts ("snooze1" one hour, "snooze2" five hours) or do not disturb ("dnd1",
// "dnd2"). The link carries the action, the parent's address, the device, the time it
// was made (milliseconds since the epoch, as text) and a hash that only this back end
// can make; the link is good for a week.
struct EmailAction {
    QString action;
    QString email;
    QString deviceId;
    QString timeStamp;
};

// The hash of a link: HMAC-SHA256 under the installation's key, in hex.
QString emailActionHash(const QByteArray& key, const EmailAction& action);

// The key's length, for a server that keeps it elsewhere than in a file.
inline constexpr int kEmailActionKeyBytes = 32;

// The installation's key for these links, made on first use in `directory`, readable by
// its owner only.
platform::Expected<QByteArray> loadEmailActionKey(const QString& directory);

// "groupA-email_action", body {"action", "hash", "content": {"email", "deviceId",
// "timeStamp"}}, from a browser that need not be signed in, so the hash is the proof and
// calls are limited per address. Applies the action to "device_alert_settings/{device}"
// ("snoozedUntil" or "doNotDisturbUntil") and answers {"success": true}; a refusal
// answers {"success": false, "error": text} with a 4xx status.
void addEmailAction(const FunctionContext& context);

}  // namespace server
