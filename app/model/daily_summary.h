#pragma once

#include "app/model/activity_reward.h"
#include "app/model/daily_summary_activities.h"
#include "app/model/steps_reward.h"
#include "platform/core/expected.h"
#include "platform/value/value.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// The back end's per-day record of an avatar's use and earnings: a document of
// "accounts/{id}/dailysummary", only read here. Compared by identity.
class DailySummary {
public:
    QString id;
    QStringList linkedSmartIds;
    platform::ValueMap avatarMap;
    platform::ValueMap deviceMap;
    platform::ValueMap profileMap;
    platform::Timestamp date;
    std::optional<platform::Timestamp> lastSessionUpdatedAt;
    std::optional<platform::Timestamp> lastSessionCreatedAt;
    std::optional<bool> lastSessionFinished;
    std::optional<QString> lastSessionDeviceId;
    qint64 countOfSessions = 0;
    ActivityReward earned;
    ActivityReward spent;
    qint64 spentSeconds = 0;
    qint64 secondsOnPoints = 0;
    ActivityReward start;
    DailySummaryActivities activities;
    StepsReward steps;

    // Unguarded: a missing required key or a value of another kind is an Error for the caller.
    static platform::Expected<DailySummary> fromDocumentSnapshot(const QString& id, const platform::ValueMap& map);

    // The avatars whose id is a key of `avatarMap`, in list order.
    template <typename AvatarT>
    std::vector<AvatarT> getAvatar(const std::vector<AvatarT>& avatars) const {
        std::vector<AvatarT> found;
        for (const AvatarT& avatar : avatars)
            if (avatarMap.contains(avatar.id)) found.push_back(avatar);
        return found;
    }

    QString toString() const;
};
