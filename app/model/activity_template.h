#pragma once

#include "app/model/activity_instance.h"
#include "app/model/activity_reward.h"
#include "app/model/calendar/calendar.h"
#include "platform/core/expected.h"
#include "platform/value/value.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class Activity;
class RecordLog;

// An item of the family's activity catalogue: a document of
// "accounts/{id}/activity_templates".
class ActivityTemplate {
public:
    struct Changes {
        // Given: the copy holds the inner value, so a duplicate can be given no id.
        std::optional<std::optional<QString>> id;
        std::optional<ActivityBonuses> bonuses;
        std::optional<qint64> duration;
        std::optional<QStringList> linkedSmartIds;
        std::optional<ActivityReward> reward;
        std::optional<QString> rewardId;
        std::optional<QString> rewardName;
        std::optional<ActivityInstance> templateContent;
        std::optional<QStringList> tags;
        std::optional<std::vector<Calendar>> calendars;
    };

    std::optional<QString> id;
    std::optional<ActivityBonuses> bonuses;
    qint64 duration = 0;
    QStringList linkedSmartIds;
    std::optional<ActivityReward> reward;
    std::optional<QString> rewardId;
    std::optional<QString> rewardName;
    ActivityInstance templateContent;  // stored under "template"
    QStringList tags;                  // a set, in first-seen order
    std::vector<Calendar> calendars;

    // Never fails: a document that cannot be read gives a placeholder whose
    // `rewardName` is "Error: " and the failure.
    static ActivityTemplate fromDocumentSnapshot(const QString& id, const platform::ValueMap& map, RecordLog& log);
    // Refused for the placeholder, which would replace the real document with defaults.
    platform::Expected<platform::ValueMap> forRequest() const;
    ActivityTemplate copyWith(const Changes& changes) const;

    const std::optional<QString>& readFailure() const { return readFailure_; }
    bool isPlaceholder() const { return readFailure_.has_value(); }

    bool linkedToAccountId(const std::optional<QString>& accountId) const;
    bool linkedToAvatarId(const std::optional<QString>& avatarId) const;
    template <typename AvatarT>
    bool linkedToAvatar(const AvatarT* avatar) const { return avatar && linkedToAvatarId(avatar->id); }
    template <typename AvatarT>
    std::vector<AvatarT> getAssignedAvatarList(const std::vector<AvatarT>& avatars) const;
    template <typename AvatarT>
    QStringList getAssignedNamesList(const std::vector<AvatarT>& avatars, const std::optional<QString>& fallback) const;
    QString getTagsAsString() const;

    // A name for a new activity made from a template that no activity of `activities`
    // already shows: the name, else "name 2", "name 3" … from `counter` on.
    static QString generateUniqueActivityName(const QString& name, int counter, const std::vector<Activity>& activities);

    QString toString() const;

    // Every field but the calendars.
    friend bool operator==(const ActivityTemplate& a, const ActivityTemplate& b);

private:
    std::optional<QString> readFailure_;
};

template <typename AvatarT>
std::vector<AvatarT> ActivityTemplate::getAssignedAvatarList(const std::vector<AvatarT>& avatars) const {
    std::vector<AvatarT> assigned;
    for (const AvatarT& avatar : avatars)
        if (linkedSmartIds.contains(QStringLiteral("avat_") + avatar.id)) assigned.push_back(avatar);
    return assigned;
}

template <typename AvatarT>
QStringList ActivityTemplate::getAssignedNamesList(const std::vector<AvatarT>& avatars,
                                                   const std::optional<QString>& fallback) const {
    QStringList names;
    for (const AvatarT& avatar : getAssignedAvatarList(avatars)) names.append(avatar.name);
    if (names.isEmpty()) names.append(fallback.value_or(QString()));
    return names;
}
