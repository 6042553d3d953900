#pragma once

#include "app/model/activity.h"
#include "app/model/avatar.h"
#include "app/model/bonus.h"
#include "app/utils/result.h"
#include "platform/core/subscription.h"
#include "platform/firestore/references.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

class ActionService;
class CalendarService;
class FirestoreProvider;
class GlobalDataHolder;
class LogService;
class ModeRuleService;
class QTimer;
class CorrectedClock;
class CustomDateRange;
class TimeService;

// The family's activities ("accounts/{id}/activities"): standard activities, schedule
// parents and the instances made from them. It follows the selected account, builds
// today's agenda (stored activities plus the instances today's schedules produce,
// recomputed on every change and once a minute so items appear as their time slot
// opens), feeds the reminders, and carries the approval of a completed activity with
// the trust rule that lets a trusted child's completion count at once.
class ActivityService {
public:
    using Activities = std::vector<Activity>;
    using OnActivities = std::function<void(const Activities&)>;
    // The schedule parents, and what was finished (approved or waiting for it) today.
    using ReminderFeed = std::pair<Activities, Activities>;
    using OnReminderFeed = std::function<void(const ReminderFeed&)>;

    static constexpr int kAgendaTickSeconds = 60;

    ActivityService(FirestoreProvider& firestore, GlobalDataHolder& holder, LogService& log, TimeService& time,
                    CalendarService& calendar, ActionService& actions, ModeRuleService& modeRules);
    ~ActivityService();
    ActivityService(const ActivityService&) = delete;
    ActivityService& operator=(const ActivityService&) = delete;

    // Stops the agenda tick and forgets the account.
    void dispose();
    bool isBound() const { return activities_.has_value(); }

    // Writes the whole activity under `id` (a new id when absent) with lastModifyAt now.
    // Nothing on success (and when no account is selected), else the error text.
    QCoro::Task<std::optional<QString>> set(std::optional<QString> id, Activity activity);
    // `set` under the activity's own id (a new one when it has none).
    void add(const Activity& activity);
    // A partial update with lastModifyAt now; not awaited, a failure is logged.
    void update(const QString& id, platform::ValueMap fields);
    void remove(const QString& id);  // the Part's `delete`
    // `set` and `remove` that wait for the store's answer, for callers that must say
    // whether the change went through: none once stored, else the failure's text (logged).
    QCoro::Task<std::optional<QString>> setAndWait(std::optional<QString> id, Activity activity);
    QCoro::Task<std::optional<QString>> removeAndWait(QString id);
    Activity activityFromSnapshot(const QString& id, const platform::ValueMap& data) const;
    // The account's tags, then "chore", "housework" and "health" where missing.
    QCoro::Task<QStringList> getSuggestionTags();
    // One activity; none for no id, a missing document or a failed read (logged).
    QCoro::Task<std::optional<Activity>> activityFuture(std::optional<QString> id);
    // The stored instances of one schedule for one avatar (made at `createdFrom` or later,
    // when given, so a caller after today's instance does not read years of them); none
    // when no account is selected or the read failed (logged).
    QCoro::Task<std::optional<Activities>> activitiesByParentScheduleId(
        QString parentScheduleId, QString avatarId, std::optional<platform::Timestamp> createdFrom = std::nullopt);
    // The avatar's activities approved on the family-zone day of `day` (last changed from
    // that midnight up to the next one, exclusive), newest first, at most kDayLimit; empty
    // when no account is selected or the read failed (logged). One range of the
    // (belongSmartIds, status, lastModifyAt) index, so its cost follows that day's rows.
    static constexpr qint64 kDayLimit = 500;
    QCoro::Task<Activities> approvedOnDay(QString avatarId, platform::Timestamp day);

    // Completes or approves the activity; nothing on success, else the write's error.
    QCoro::Task<std::optional<QString>> approveActivity(Activity activity, std::optional<Avatar> actingAvatar,
                                                        std::vector<Bonus> bonuses, QString accountId, bool isManager,
                                                        std::vector<Avatar> avatars);
    static Result<bool> canAvatarApproveActivity(const std::optional<Avatar>& actingAvatar, const Activity& activity,
                                                 const std::vector<Bonus>& bonuses, bool isManager);
    static Activity reassignUsers(const Activity& activity, const std::optional<Avatar>& actingAvatar, bool isManager);
    // Rejects (undoes) a completion: no multiplier or bonuses, the first assignees back
    // (the whole account when none were kept); the back end takes back what it paid.
    // None once stored, else the failure's text (logged).
    QCoro::Task<std::optional<QString>> rejectActivity(Activity activity, std::optional<Avatar> actingAvatar,
                                                       std::vector<Avatar> avatars);
    // Both wait for the store: none once stored, else the failure's text (logged).
    QCoro::Task<std::optional<QString>> undoActivity(Activity activity, std::optional<Avatar> actingAvatar);
    // The id a stored instance of a schedule gets: one per schedule, day and child, so
    // completing the same instance twice writes one document.
    static QString scheduleInstanceId(const Activity& instance);

    // Live lists; no stream (inactive subscription) while no account is selected.
    [[nodiscard]] platform::Subscription standardActivitiesByAvatarAndStatus(
        const std::optional<QString>& avatarId, const QString& accountId,
        const std::vector<ActivityStatusEnum>& statuses, const std::optional<platform::Timestamp>& startDate,
        OnActivities onActivities);
    [[nodiscard]] platform::Subscription scheduledActivitiesTableStream(const std::optional<QString>& avatarId,
                                                                        const QString& accountId,
                                                                        OnActivities onActivities);
    // Standard activities created by `creatorId` in the range, oldest first.
    [[nodiscard]] platform::Subscription activitiesCreatedBy(const QString& creatorId, const CustomDateRange& range,
                                                             OnActivities onActivities);
    // Standard activities of one avatar (none: everyone) changed in the range, newest
    // first, of the given statuses (empty: any).
    [[nodiscard]] platform::Subscription completedActivitiesTableStream(const std::optional<QString>& avatarId,
                                                                        const CustomDateRange& range,
                                                                        const std::vector<ActivityStatusEnum>& statuses,
                                                                        OnActivities onActivities);
    // The approved standard activities of one avatar (none: everyone) changed in the range.
    [[nodiscard]] platform::Subscription completedActivities(const std::optional<QString>& avatarId,
                                                             const CustomDateRange& range, OnActivities onActivities);

    // Today's agenda of one avatar (none: the whole account): open standard activities,
    // those finished today when asked, and today's instances of the schedules.
    [[nodiscard]] platform::Subscription todayAgenda(const std::optional<QString>& avatarId, const QString& accountId,
                                                     bool includeFinishedToday, OnActivities onAgenda);
    [[nodiscard]] platform::Subscription remindersActivity(const QString& avatarId, const QString& accountId,
                                                           OnReminderFeed onFeed);

    // Instances of the schedules at `now` (family zone); pure.
    Activities recurringScheduledAgenda(const Activities& parents, const std::optional<QString>& avatarId,
                                        const QString& accountId, const QDateTime& now) const;
    Activities specificDatesScheduledAgenda(const Activities& parents, const std::optional<QString>& avatarId,
                                            const QString& accountId, const QDateTime& now) const;
    static bool isScheduledActivityVisible(const Activity& activity, const QDate& day, const QDateTime& now);

    // One beat of the agenda tick: every open agenda recomputes. The timer calls it.
    void agendaTick();

private:
    struct Agenda;
    void follow(const std::optional<QString>& accountId);
    // Writes `activity` as rejected (`status` rejected) or undone (due) with its first assignees.
    Activity withdrawn(const Activity& activity, ActivityStatusEnum status) const;
    platform::Subscription listStandard(const platform::firestore::Query& query, const QString& name,
                                        std::function<bool(const Activity&)> keep, OnActivities onActivities);
    void startAgendaRefreshTimer();
    platform::Expected<Activity> readActivity(const QString& id, const platform::ValueMap& data) const;
    // The standard activities of one status (none: of any), in the list's order.
    platform::Subscription standardActivitiesWithStatus(const std::optional<QString>& avatarId,
                                                        const QString& accountId,
                                                        const std::optional<ActivityStatusEnum>& status,
                                                        const std::optional<platform::Timestamp>& startDate,
                                                        OnActivities onActivities);

    FirestoreProvider& firestore_;
    GlobalDataHolder& holder_;
    LogService& log_;
    const CorrectedClock& clock_;
    CalendarService& calendar_;
    ActionService& actions_;
    ModeRuleService& modeRules_;

    std::optional<platform::firestore::CollectionReference> activities_;
    std::optional<platform::firestore::CollectionReference> tags_;
    std::unique_ptr<QTimer> agendaTimer_;
    qint64 agendaTicks_ = 0;
    std::vector<std::weak_ptr<Agenda>> agendas_;
    platform::Subscription accountFollower_;
};
