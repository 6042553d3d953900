#pragma once

#include "app/model/avatar.h"
#include "platform/core/expected.h"
#include "platform/value/value.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

// The optional fields of an action, named at construction.
struct ActionOptions {
    std::optional<platform::Timestamp> doneAt;
    std::optional<platform::Timestamp> failedAt;
    std::optional<QString> failureReason;
    std::optional<QString> id;
    std::optional<QString> intentKey;
    std::optional<QString> messageId;
    std::optional<QString> parentId;
    platform::Value payload;  // null when absent
    std::optional<QString> targetDeviceId;
    std::optional<platform::Timestamp> ttl;
};

// An entry of the account's event log ("accounts/{id}/actions"), also the command one
// device sends another: a target device carries it out and marks it done or failed.
class Action {
public:
    struct Changes {
        std::optional<QString> id;
        std::optional<QString> action;
        std::optional<platform::Timestamp> createdAt;
        std::optional<QString> deviceId;
        std::optional<platform::Timestamp> doneAt;
        std::optional<platform::Timestamp> failedAt;
        std::optional<QString> failureReason;
        std::optional<QString> messageId;
        std::optional<QString> parentId;
        std::optional<QString> reason;
        std::optional<QString> userId;
        std::optional<QString> targetUserId;
        std::optional<platform::Value> payload;
        std::optional<QString> intentKey;
        std::optional<QString> targetDeviceId;
        std::optional<platform::Timestamp> ttl;
    };

    static constexpr qint64 kTtlSeconds = 7'776'000;  // 90 days

    // The ttl defaults to 90 days after `createdAt`.
    Action(QString action, platform::Timestamp createdAt, std::optional<QString> deviceId, std::optional<QString> reason,
           std::optional<QString> targetUserId, QString userId, ActionOptions options = {});

    // No guard: a document without "action", "createdAt" or "userId", or with a
    // mistyped value, is an Error for the caller. The stored related lists are derived
    // again, not read.
    static platform::Expected<Action> fromDocumentSnapshot(const QString& id, const platform::ValueMap& map);

    // Every key, nulls included, the derived lists among them; no id.
    platform::ValueMap forRequest() const;
    // "id" first, then the stored keys.
    platform::ValueMap toJson() const;
    // Built through the constructor: the related lists follow; the ttl is kept unless given.
    Action copyWith(const Changes& changes) const;

    // The user, then the target user when there is one.
    QStringList relatedUsers() const;
    // The device and the target device, each when there is one.
    QStringList relatedDevices() const;

    // The payload's "diffNow" and "diffWas" maps; two empty maps unless both are maps.
    std::pair<platform::ValueMap, platform::ValueMap> getPayloadDiffAsMap() const;
    // One Markdown line per changed property ("name : ~~old~~ -> **new**"), sorted by
    // key. Fails when a seconds value is not a whole number.
    platform::Expected<QString> getPayloadDiffAsString() const;
    static QString getFriendlyPropName(const QString& key);
    static platform::Expected<QString> getFriendlyPropValue(const QString& key, const platform::Value& value);

    // The author shown for the system's own entries.
    static Avatar systemAvatar();

    QString toString() const;

    friend bool operator==(const Action&, const Action&) = default;

    std::optional<QString> id;
    QString action;
    platform::Timestamp createdAt;
    std::optional<QString> deviceId;
    std::optional<platform::Timestamp> doneAt;
    std::optional<platform::Timestamp> failedAt;
    std::optional<QString> failureReason;
    std::optional<QString> messageId;
    std::optional<QString> parentId;
    std::optional<QString> reason;
    QString userId;
    std::optional<QString> targetUserId;
    platform::Value payload;
    std::optional<QString> intentKey;
    std::optional<QString> targetDeviceId;
    platform::Timestamp ttl;
};
