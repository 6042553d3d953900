/*
 * Builds the stored maps that tests and benchmarks put into documents. A helper fills a record
 * with the few fields its caller names, leaves the others at the record's defaults and returns
 * what the record's own forRequest() gives, so the seeds follow a change in the stored format. The
 * helpers share no state and write nothing themselves.
 */
#pragma once

#include "app/model/avatar.h"
#include "app/model/device.h"
#include "app/model/profile.h"
#include "app/model/rule/mode_rule.h"
#include "app/model/session.h"
#include "app/model/transaction.h"
#include "app/model/user.h"
#include "app/model/notification_settings.h"
#include "platform/value/value.h"

#include <QString>

// Stored forms of family records for tests and benchmarks, written the way the
// records write themselves.
namespace family_records {

inline platform::ValueMap avatar(const QString& name, const QString& userId, UserType type, double tokens = 0) {
    AvatarFields fields;
    fields.name = name;
    fields.userId = userId;
    fields.userType = type;
    // Only the fourth part of the reward is filled: with tokens at 5 the reward is 0, 0, 0, 5.
    fields.pointsObj = ActivityReward(0, 0, 0, tokens);
    return *Avatar(fields).forRequest();
}

inline platform::ValueMap mode(const QString& name) {
    ProfileFields fields;
    fields.name = name;
    return *Profile(fields).forRequest();
}

// The two maps hold different things: the account id leads to the role "owner", the avatar id
// leads to the Google id. With acc, g1 and av1 the record stores acc → owner and av1 → g1, and g1
// also serves as the name.
inline platform::ValueMap user(const QString& accountId, const QString& googleId, const QString& avatarId,
                               const std::optional<QString>& pin = std::nullopt) {
    User record{QString(), NotificationSettings{}, NotificationSettings{}, SessionNotificationsSettings{}};
    record.accountsMap.insert(accountId, platform::Value(QStringLiteral("owner")));
    record.avatarsMap.insert(avatarId, platform::Value(googleId));
    record.googleId = googleId;
    record.pin = pin;
    record.name = googleId;
    return record.forRequest();
}

inline platform::ValueMap device(const QString& name, const QString& accountId) {
    DeviceFields fields;
    fields.name = name;
    fields.accountIds = {accountId};
    return *Device(fields).forRequest();
}

inline platform::ValueMap rule(const QString& name, QStringList avatars, bool enabled = true) {
    ModeRule record;
    record.name = name;
    record.avatars = std::move(avatars);
    record.enabled = enabled;
    return record.forRequest();
}

inline platform::ValueMap session(const QString& avatarId, platform::Timestamp createdAt, bool paid,
                                  double timeInTokens = 0) {
    Session record;
    record.avatarId = avatarId;
    record.createdAt = createdAt;
    record.updatedAt = createdAt;  // as the program starts one
    record.paid = paid;
    record.timeInTokens = timeInTokens;
    return *record.forRequest();
}

// Without doneAt the field stays unset, which differs from a transaction done at the epoch.
inline platform::ValueMap transaction(const QString& avatarId, const QString& action, ActivityReward given,
                                      std::optional<platform::Timestamp> doneAt = std::nullopt) {
    Transaction record;
    record.avatarId = avatarId;
    record.action = action;
    record.given = given;
    record.doneAt = doneAt;
    return record.forRequest();
}

}  // namespace family_records
