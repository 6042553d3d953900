#pragma once

#include "app/model/activity.h"
#include "platform/value/value.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

class CalendarService;

// A reminder of a scheduled activity as the notifications channel plans it.
struct ReminderRequest {
    enum class Kind { Scheduled, Postponed };
    static inline const QString kScheduledChannel = QStringLiteral("scheduled_activity_notifications");
    static inline const QString kPostponedChannel = QStringLiteral("postponed_activity_notifications");

    QString notificationKey;
    QString title;
    QString body;
    QDateTime scheduledTime;
    Kind kind = Kind::Scheduled;
    platform::ValueMap payload;  // texts only
    QString groupKey;            // the schedule's id
    bool showCompleteAction = false;

    QString channel() const { return kind == Kind::Scheduled ? kScheduledChannel : kPostponedChannel; }
    friend bool operator==(const ReminderRequest&, const ReminderRequest&) = default;
};

// What the reminders ask of the notifications channel. The notifications service
// installs itself on the hub; until then nothing is planned.
class ReminderNotifications {
public:
    virtual ~ReminderNotifications() = default;
    virtual QCoro::Task<bool> scheduleNotification(ReminderRequest request) = 0;
    virtual QCoro::Task<void> cancelSchedulesByGroupKey(QString groupKey) = 0;
    virtual QCoro::Task<void> cancelSchedulesByChannelKey(QString channel) = 0;
};

// The reminders of an avatar's schedules for today and tomorrow: pure, from the
// schedules, what was finished today and the present time in the family zone.
namespace reminder_plan {

inline constexpr int kPostponeShortMinutes = 15;
inline constexpr int kPostponeLongMinutes = 60;

// One request per reminder whose fire time is still ahead, skipping days a schedule
// does not apply, days excluded for the avatar, and days already done.
std::vector<ReminderRequest> scheduled(const std::vector<Activity>& schedules, const std::vector<Activity>& finished,
                                       const QString& avatarId, const QDateTime& now, const CalendarService& calendar,
                                       const QString& title);
// The schedules whose planned reminders (postponed ones too) must go: done today.
QStringList doneGroups(const std::vector<Activity>& finished);
// The reminder `minutes` from now for a notification's payload; none for a payload
// without a schedule or a due time, or for minutes that are not positive.
std::optional<ReminderRequest> postponed(const platform::ValueMap& payload, int minutes, const QDateTime& now,
                                         const std::optional<QString>& selectedAvatarId, const QString& title);

}  // namespace reminder_plan
