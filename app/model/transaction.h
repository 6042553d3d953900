#pragma once

#include "app/model/activity_reward.h"
#include "app/model/calendar/calendar.h"
#include "app/model/concrete_type.h"
#include "app/model/transaction_meta.h"
#include "platform/core/expected.h"
#include "platform/value/value.h"

#include <QString>

#include <optional>
#include <vector>

class Account;
class RecordLog;

// One movement of an avatar's balance: a document of "accounts/{id}/transactions". With
// recurring calendars it is a standing order. "result", "resultPoints", "success" and
// "concreteTypes" are filled in by the back end when it applies the movement; they are
// read, never written here.
class Transaction {
public:
    struct Changes {
        std::optional<QString> id;
        std::optional<QString> accountId;
        std::optional<QString> action;
        std::optional<platform::ValueMap> avatarMap;
        std::optional<std::optional<QString>> avatarId;
        std::optional<platform::Timestamp> createdAt;
        std::optional<QString> description;
        std::optional<std::optional<platform::Timestamp>> doneAt;
        std::optional<ActivityReward> given;
        std::optional<std::optional<QString>> result;
        std::optional<ActivityReward> resultPoints;
        std::optional<std::optional<bool>> success;
        std::optional<std::vector<Calendar>> recurringCalendars;
        std::optional<std::optional<QString>> createdByAvatarId;
        std::optional<TransactionMeta> meta;
        std::optional<std::optional<QString>> linkedSessionId;
        std::optional<std::vector<ConcreteType>> concreteTypes;
    };

    QString id;
    QString accountId;
    QString action;  // the stored kind text ("tokens-to-gems"), kept as stored
    platform::ValueMap avatarMap;
    std::optional<QString> avatarId;
    platform::Timestamp createdAt;
    std::optional<QString> createdByAvatarId;
    QString description;
    ActivityReward given;
    std::optional<platform::Timestamp> doneAt;
    std::optional<QString> result;
    ActivityReward resultPoints;
    std::optional<bool> success;
    std::vector<Calendar> recurringCalendars;
    TransactionMeta meta;
    std::optional<QString> linkedSessionId;
    std::vector<ConcreteType> concreteTypes;

    // Unguarded: a missing required key or a value of another kind is an Error for the caller.
    static platform::Expected<Transaction> fromDocumentSnapshot(const QString& id, const platform::ValueMap& map,
                                                                RecordLog& log);
    // Never the id, "result", "resultPoints", "success" or "concreteTypes".
    platform::ValueMap forRequest() const;
    Transaction copyWith(const Changes& changes) const;

    // The avatars whose id is a key of `avatarMap`, in list order.
    template <typename AvatarT>
    std::vector<AvatarT> getAvatar(const std::vector<AvatarT>& avatars) const {
        std::vector<AvatarT> found;
        for (const AvatarT& avatar : avatars)
            if (avatarMap.contains(avatar.id)) found.push_back(avatar);
        return found;
    }

    // The signed effect of one run of the movement, with the family's exchange rates
    // (the account's rate options). An exchange at a rate that is not positive is an
    // "invalid-argument" Error, since it has no defined result.
    platform::Expected<ActivityReward> recurentPoints(const Account& account) const;
    platform::Expected<ActivityReward> recurentPointsAt(double tokensIntoOneGem, double gemsIntoOneMoney) const;

    QString toString() const;

    // Every field but `recurringCalendars`.
    friend bool operator==(const Transaction& a, const Transaction& b);
};
