#pragma once

#include "app/enum/activity_status_enum.h"
#include "app/enum/consequences_type.h"
#include "app/model/activity_instance.h"
#include "app/model/activity_reward.h"
#include "app/model/calendar/calendar.h"
#include "app/model/calendar/calendar_time_slot.h"
#include "app/model/reminder.h"
#include "app/model/steps_reward.h"
#include "app/utils/tuple.h"
#include "platform/core/expected.h"
#include "platform/value/value.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class ActivityTemplate;
class Bonus;
class RecordLog;
struct ModeRule;

// A day on which an activity's schedule does not apply to an avatar: on `dateString`
// ("yyyy-MM-dd"), or on every day when that is none.
struct ActivityExclusion {
    QString avatarId;
    std::optional<platform::Timestamp> date;
    std::optional<QString> dateString;

    friend bool operator==(const ActivityExclusion&, const ActivityExclusion&) = default;
};

// The fields of an activity with the defaults of one built in the program.
struct ActivityFields {
    std::optional<QString> id;
    platform::ValueMap applyBonuses;  // bonus period id → flag; only true counts
    platform::ValueMap avatarMap;     // avatar id → name
    platform::ValueMap initialAvatarMap;
    QStringList belongSmartIds;
    std::optional<ActivityBonuses> bonuses;
    std::optional<platform::Timestamp> createdAt;
    std::optional<platform::Timestamp> expireAt;
    ActivityInstance instance;
    std::optional<platform::Timestamp> lastModifyAt;
    std::optional<ActivityReward> reward;
    std::optional<QString> rewardId;
    std::optional<QString> rewardName;
    bool copyFromActivityTemplate = false;
    ActivityStatusEnum status = ActivityStatusEnum::due;
    QStringList tags;  // a set, in first-seen order
    StepsReward steps;
    std::optional<QString> createdBy;
    std::vector<Calendar> calendars;
    std::optional<CalendarTimeSlot> timeSlot;
    std::vector<Reminder> reminders;
    std::optional<QString> parentScheduleId;
    std::optional<QString> parentActivityTemplate;
    std::vector<ActivityExclusion> excludeCalendars;
    std::optional<QString> evidencePhotoUrl;
    std::optional<QString> consequencesModeRuleId;
    std::optional<bool> consequencesNoRewards;
    std::optional<platform::Timestamp> completedAt;
    std::optional<platform::Timestamp> approvedAt;
    std::optional<platform::Timestamp> rejectedAt;
    std::optional<bool> completedNoRewards;
    bool isActivityTemplate = false;  // never stored
};

// A task given to one or more avatars: a document of "accounts/{id}/activities".
class Activity : public ActivityFields {
public:
    struct Changes {
        // The copy's id is always this one: none makes a copy meant to become a new document.
        std::optional<QString> id;
        std::optional<platform::ValueMap> applyBonuses;
        std::optional<platform::ValueMap> avatarMap;
        std::optional<platform::ValueMap> initialAvatarMap;
        std::optional<QStringList> belongSmartIds;
        std::optional<ActivityBonuses> bonuses;
        std::optional<platform::Timestamp> createdAt;
        std::optional<platform::Timestamp> expireAt;
        std::optional<ActivityInstance> instance;
        std::optional<platform::Timestamp> lastModifyAt;
        std::optional<ActivityReward> reward;
        std::optional<QString> rewardId;
        std::optional<QString> rewardName;
        // The new status and the time of the change; the completion fields follow from it.
        std::optional<Tuple<ActivityStatusEnum, platform::Timestamp>> status;
        std::optional<bool> copyFromActivityTemplate;
        std::optional<bool> isActivityTemplate;
        std::optional<QStringList> tags;
        std::optional<StepsReward> steps;
        std::optional<QString> createdBy;
        std::optional<std::vector<Calendar>> calendars;
        // These three may be set to none: given, the copy holds the inner value.
        std::optional<std::optional<CalendarTimeSlot>> timeSlot;
        std::optional<std::vector<Reminder>> reminders;
        std::optional<QString> parentScheduleId;
        std::optional<QString> parentActivityTemplate;
        std::optional<std::vector<ActivityExclusion>> excludeCalendars;
        std::optional<std::optional<QString>> consequencesModeRuleId;
        std::optional<std::optional<bool>> consequencesNoRewards;
        std::optional<QString> evidencePhotoUrl;
    };

    Activity() = default;
    explicit Activity(ActivityFields fields) : ActivityFields(std::move(fields)) {}

    // Never fails: a document that cannot be read gives a placeholder whose content is
    // named "Error: copy with " and the failure.
    static Activity fromDocumentSnapshot(const QString& id, const platform::ValueMap& map, RecordLog& log);
    // All thirty stored keys, nulls included. Refused for the placeholder, which would
    // replace the real document, that only failed to parse, with defaults.
    platform::Expected<platform::ValueMap> forRequest() const;
    Activity copyWith(const Changes& changes) const;

    const std::optional<QString>& readFailure() const { return readFailure_; }
    bool isPlaceholder() const { return readFailure_.has_value(); }

    // Assignment and authorship.
    bool isAssignedTo(const QString& avatarId) const;
    template <typename AvatarT>
    std::vector<AvatarT> getAssignedAvatarList(const std::vector<AvatarT>& avatars) const;
    template <typename AvatarT>
    QStringList getAssignedNamesList(const std::vector<AvatarT>& avatars, const std::optional<QString>& fallback) const;
    bool isOneAvatarActivity() const;
    bool isCreatedBy(const QString& id) const { return createdBy && *createdBy == id; }
    template <typename AvatarT>
    bool isManuallyCreatedByKid(const std::vector<AvatarT>& avatars) const;
    QString getTagsAsString() const;

    // State groups.
    bool isComplete() const;
    bool isToDo() const;
    bool isOriginalScheduledActivity() const { return !calendars.empty() && !parentScheduleId; }
    bool isOneOffActivity() const;

    // Reward amounts.
    bool hasTokens() const { return baseTokens() * multiplier() != 0; }
    bool hasGems() const { return baseGems() * multiplier() != 0; }
    QString tokensAsString() const;
    QString gemsAsString() const;
    bool hasBonusTokens() const { return bonuses && bonuses->additionalTokens != 0; }
    bool hasBonusGems() const { return bonuses && bonuses->additionalGems != 0; }
    QString bonusTokensAsString() const;
    QString bonusGemsAsString() const;
    double onlyExtraTokens() const { return baseTokens() * multiplier() - baseTokens(); }
    double onlyExtraGems() const { return baseGems() * multiplier() - baseGems(); }
    // What one completion pays, in whole thousandths (FixedAmount).
    double totalTokens() const { return fixedTotal(baseTokens(), bonuses ? bonuses->additionalTokens : 0); }
    double totalGems() const { return fixedTotal(baseGems(), bonuses ? bonuses->additionalGems : 0); }
    // The extra tokens (gems) of the applied bonus periods for `completions` completions.
    // A flag of another kind than boolean is an error for the caller.
    platform::Expected<double> bonusTokens(const std::vector<Bonus>& bonusPeriods, const platform::ValueMap& applied,
                                           double completions) const;
    platform::Expected<double> bonusGems(const std::vector<Bonus>& bonusPeriods, const platform::ValueMap& applied,
                                         double completions) const;
    // "Tokens: 10+2, Gems: 1": the reward as the action log writes it.
    QString rewardsInString() const;

    // Editing rights; `viewerId` is the id of the viewing avatar, none when there is none.
    bool readOnlyProperty(bool manager, const std::optional<QString>& viewerId) const;
    bool readOnlyAssignUsers(bool manager) const;
    bool canBeDeleted(bool manager, const std::optional<QString>& viewerId) const;
    bool allowInstantComplete(bool force) const;

    // Consequences.
    ConsequencesType getConsequencesType(const ModeRule* consequenceRule) const;
    // `now` in the family time zone.
    bool isConsequencesNoRewardsOverdue(const QDateTime& now) const;

    // Orders by the given status order, then consequence weight, then due-window end,
    // then display name; negative puts a first.
    static int sortByStatusConsequencesAndTime(const Activity& a, const Activity& b,
                                               const std::vector<ActivityStatusEnum>& statusOrder);

    // The body of a reminder notification for an activity named `name` due at `due`,
    // at `now` (both in the family time zone).
    static QString generateReminderMessage(const QString& name, const QDateTime& due, const QDateTime& now);

    // The template to save for this activity, or none (see ActivityTemplate).
    std::optional<ActivityTemplate> getActivityTemplate(const std::vector<ActivityTemplate>& templates) const;

    QString toString() const;

    // All 32 fields (the thirty stored ones, the id and the template mark).
    friend bool operator==(const Activity& a, const Activity& b);

private:
    double baseTokens() const { return reward ? reward->tokens : 0; }
    double baseGems() const { return reward ? reward->gems : 0; }
    double multiplier() const { return double(instance.multiply); }
    double fixedTotal(double base, double additional) const;
    bool isConsequencesNoRewardsOverdueAtCompletion(const QDateTime& completion) const;

    std::optional<QString> readFailure_;
};

template <typename AvatarT>
std::vector<AvatarT> Activity::getAssignedAvatarList(const std::vector<AvatarT>& avatars) const {
    std::vector<AvatarT> assigned;
    for (const AvatarT& avatar : avatars)
        if (belongSmartIds.contains(QStringLiteral("avat_") + avatar.id)) assigned.push_back(avatar);
    return assigned;
}

template <typename AvatarT>
QStringList Activity::getAssignedNamesList(const std::vector<AvatarT>& avatars,
                                           const std::optional<QString>& fallback) const {
    QStringList names;
    for (const AvatarT& avatar : getAssignedAvatarList(avatars)) names.append(avatar.name);
    if (names.isEmpty()) names.append(fallback.value_or(QString()));
    return names;
}

template <typename AvatarT>
bool Activity::isManuallyCreatedByKid(const std::vector<AvatarT>& avatars) const {
    if (!createdBy || copyFromActivityTemplate) return false;
    for (const AvatarT& avatar : avatars)
        if (avatar.id == *createdBy) return !avatar.isAdmin();
    return false;
}
