#pragma once

#include "app/enum/unlocked_goal_status.h"
#include "platform/core/expected.h"
#include "platform/value/value.h"

#include <QString>

#include <optional>

class Goal;

// One redemption of a goal by an avatar, with its price at that moment and its
// progress: a document of "accounts/{id}/unlocked_goals".
class UnlockedGoal {
public:
    struct Changes {
        std::optional<QString> id;
        std::optional<QString> name;
        std::optional<QString> description;
        std::optional<QString> avatarId;
        std::optional<qint64> cost;
        std::optional<std::optional<QString>> img;
        std::optional<QString> goalId;
        std::optional<QString> transactionId;
        std::optional<UnlockedGoalStatus> status;
        std::optional<platform::Timestamp> createdAt;
        std::optional<platform::Timestamp> updatedAt;
        std::optional<std::optional<platform::Timestamp>> approvedAt;
        std::optional<std::optional<platform::Timestamp>> receivedAt;
        std::optional<std::optional<platform::Timestamp>> rejectedAt;
    };

    QString id;
    QString name;
    QString description;
    QString avatarId;
    qint64 cost = 0;
    std::optional<QString> img;
    QString goalId;
    QString transactionId;
    UnlockedGoalStatus status = UnlockedGoalStatus::waiting_approval;
    platform::Timestamp createdAt;
    platform::Timestamp updatedAt;
    std::optional<platform::Timestamp> approvedAt;
    std::optional<platform::Timestamp> receivedAt;
    std::optional<platform::Timestamp> rejectedAt;

    // Unguarded: a value of another kind is an Error for the caller. Missing times read
    // as `now` (the caller's present instant).
    static platform::Expected<UnlockedGoal> fromDocumentSnapshot(const QString& id, const platform::ValueMap& map,
                                                                 const platform::Timestamp& now);
    platform::ValueMap forRequest() const;
    UnlockedGoal copyWith(const Changes& changes) const;

    // The redemption of a goal; a goal without an id cannot be redeemed.
    static platform::Expected<UnlockedGoal> fromGoal(const Goal& goal, const QString& avatarId, const QString& id,
                                                     const platform::Timestamp& time, const QString& transactionId);

    QString toString() const;

    friend bool operator==(const UnlockedGoal&, const UnlockedGoal&) = default;
};
