// The family hub's reminders of the selected avatar's scheduled activities, and the
// buttons of such a reminder: postpone and complete.
#include "app/extensions/timestamp_extensions.h"
#include "app/services/activity_reminders/reminder_plan.h"
#include "app/services/activity_service.h"
#include "app/services/calendar_service.h"
#include "app/services/global_data_holder.h"
#include "app/services/log_service.h"
#include "app/services/selected_dependencies/hub_subscriptions.h"
#include "app/services/selected_dependencies_service.h"
#include "app/services/time_service.h"
#include "app/utils/loc_key.h"

using namespace Qt::StringLiterals;
using platform::Timestamp;
using platform::Value;
using platform::ValueMap;

namespace {

QString hubReminderTitle() { return LocKey(u"activity_reminder"_s, u"notification_title"_s).text(); }

// A payload without the key, or with a value that is not text, gives an empty string, which
// completeActivityReminder answers with a message.
QString hubReminderScheduleId(const ValueMap& payload) {
    const Value* value = payload.find(u"parentScheduleId");
    const QString* text = value ? value->asText() : nullptr;
    return text ? *text : QString();
}

}  // namespace

void SelectedDependenciesService::getListOfScheduledActivities(const QString& avatarId) {
    // The previous avatar's feed ends before the next one opens, so a single feed plans reminders
    // at a time.
    subscriptions_->reminders.cancel();
    subscriptions_->reminders = activities_.remindersActivity(
        avatarId, accountId().value_or(QString()), [this, avatarId](const ActivityService::ReminderFeed& feed) {
            auto scheduling = scheduleActivityNotification(feed, avatarId);
            (void)scheduling;  // passes queue behind the reminders lock
        });
}

// Rebuilds the whole plan instead of comparing it with the old one: clear first, then schedule
// request by request. The feed and avatar id are taken by value because the coroutine runs on
// after the callback that passed them has returned.
QCoro::Task<void> SelectedDependenciesService::scheduleActivityNotification(
    std::pair<std::vector<Activity>, std::vector<Activity>> feed, QString avatarId) {
    // A pass queued for a family that has since left plans nothing.
    const std::weak_ptr<bool> alive = accountAlive_;
    auto acquiring = remindersLock.acquire();
    // The guard is held until the coroutine ends, so the cancels of one pass cannot fall between
    // the schedules of another.
    AsyncLock::Guard guard = co_await std::move(acquiring);
    if (alive.expired() || !notifications_) co_return;
    const auto requests = reminder_plan::scheduled(feed.first, feed.second, avatarId, clock_.dateTimeNow(), calendar_,
                                                   hubReminderTitle());
    // A schedule done today loses its planned reminders, postponed ones included.
    for (const QString& group : reminder_plan::doneGroups(feed.second)) {
        // Postponed reminders are planned under a different type, which the channel cancel below
        // does not cover. Cancelling by group reaches them, while a postponed reminder of an
        // activity not yet done survives the rebuild.
        auto cancelling = notifications_->cancelSchedulesByGroupKey(group);
        co_await std::move(cancelling);
    }
    auto clearing = notifications_->cancelSchedulesByChannelKey(ReminderRequest::kScheduledChannel);
    co_await std::move(clearing);
    for (const ReminderRequest& request : requests) {
        // The account can change during each await. The pass then stops halfway, and the remaining
        // requests are not planned for a family that has left.
        if (alive.expired() || !notifications_) co_return;
        auto planning = notifications_->scheduleNotification(request);
        co_await std::move(planning);
    }
}

// Watches alive_ rather than accountAlive_, because this work belongs to the account that is
// leaving: a quick sign-in to another one replaces accountAlive_ and must not stop the clearing.
// Waiting for the lock lets a running pass end first, so what it planned is cleared too.
QCoro::Task<void> SelectedDependenciesService::cancelPlannedReminders() {
    const std::weak_ptr<bool> alive = alive_;
    auto acquiring = remindersLock.acquire();
    AsyncLock::Guard guard = co_await std::move(acquiring);
    if (alive.expired() || !notifications_) co_return;
    auto clearing = notifications_->cancelSchedulesByChannelKey(ReminderRequest::kScheduledChannel);
    co_await std::move(clearing);
}

QCoro::Task<void> SelectedDependenciesService::postponeReminder(ValueMap payload, int minutes) {
    // This reference is read only before the first co_await, so a change of selection during the
    // planning cannot affect it.
    const auto& avatar = selectedAvatar.currentValue();
    const auto request = reminder_plan::postponed(
        payload, minutes, clock_.dateTimeNow(), avatar ? std::optional(avatar->id) : std::nullopt, hubReminderTitle());
    if (!request || !notifications_) co_return;
    auto planning = notifications_->scheduleNotification(*request);
    co_await std::move(planning);
}

// The result is a message to show, or nothing when there is nothing to tell: the activity was
// already completed, or the hub has gone during a read.
QCoro::Task<std::optional<QString>> SelectedDependenciesService::completeActivityReminder(ValueMap payload) {
    const std::weak_ptr<bool> alive = alive_;
    const QString scheduleId = hubReminderScheduleId(payload);
    if (scheduleId.trimmed().isEmpty()) co_return u"Parent schedule ID was not defined"_s;
    // Copied, not referenced, because the selection can change during the reads below.
    const auto avatar = selectedAvatar.currentValue();
    if (!avatar || avatar->id.trimmed().isEmpty()) co_return u"Avatar is not available"_s;
    const auto account = accountId();
    if (!account || account->trimmed().isEmpty()) co_return u"Account is not available"_s;
    const bool manager = holder_.isManager.currentValue().value_or(false);
    const auto bonuses = liveBonuses.currentValue().value_or(std::vector<Bonus>{});

    // Only today's instance matters: the read starts at today's midnight.
    const Timestamp todayStart = Timestamp::fromMillisecondsSinceEpoch(clock_.nowAtDayStart().toMSecsSinceEpoch());
    auto reading = activities_.activitiesByParentScheduleId(scheduleId, avatar->id, todayStart);
    const auto stored = co_await std::move(reading);
    if (alive.expired()) co_return std::nullopt;
    // Taken after the read, and compared by calendar date: with today the 5th, an instance created
    // on the 5th at 00:10 matches, while one without a creation time is passed over. The first
    // match is used.
    const QDate today = clock_.dateTimeNow().date();
    std::optional<Activity> instance;
    if (stored)
        for (const Activity& each : *stored)
            if (each.createdAt && TimestampExtensions::toDateTime(*each.createdAt).date() == today) {
                instance = each;
                break;
            }
    if (instance) {
        // An instance waiting for approval counts as done as well, so pressing the button twice
        // does not submit it again. One in another status goes on to approveActivity as it is.
        if (instance->status == ActivityStatusEnum::approval_required ||
            instance->status == ActivityStatusEnum::approved)
            co_return std::nullopt;  // already completed
    } else {
        auto readingSchedule = activities_.activityFuture(scheduleId);
        const auto schedule = co_await std::move(readingSchedule);
        if (alive.expired()) co_return std::nullopt;
        if (!schedule) co_return u"Scheduled activity was not found"_s;
        // One reading serves both timestamps, so a new instance is created and last modified at
        // the same moment.
        const Timestamp now = clock_.now();
        // The instance is this child's alone, as the agenda makes them: its id keys on the
        // child, so a brother's completion of the same day is a document of its own.
        Activity made = schedule->copyWith({.avatarMap = ValueMap{{avatar->id, Value(avatar->name)}},
                                            .belongSmartIds = QStringList{avatar->smartId()},
                                            .createdAt = now,
                                            .lastModifyAt = now,
                                            .calendars = std::vector<Calendar>{},
                                            .timeSlot = schedule->timeSlot,
                                            .reminders = schedule->reminders,
                                            .parentScheduleId = schedule->id.value_or(scheduleId)});
        // The copy must not carry the schedule's own id; parentScheduleId alone keeps the link,
        // and it is the key by which the read above looks for today's instance.
        made.id.reset();
        instance = made;
    }
    auto approving = activities_.approveActivity(*instance, avatar, bonuses, *account, manager,
                                                 liveAvatars.currentValue().value_or(std::vector<Avatar>{}));
    co_return co_await std::move(approving);
}
