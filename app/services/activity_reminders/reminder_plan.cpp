/*
 * Turns schedules into reminder requests, and a shown reminder into a later one, without storing
 * or sending anything itself. Scheduling walks the schedules, their reminders and two calendar
 * days, drops the combinations that do not apply, and writes schedule id, due time and activity
 * name into the payload as texts. Postponing rebuilds a request from that payload without looking
 * the schedule up again, so the keys and text forms written by one must stay readable by the
 * other. The schedule id doubles as group key, matching the ids the done list returns.
 */
#include "app/services/activity_reminders/reminder_plan.h"

#include "app/extensions/timestamp_extensions.h"
#include "app/services/calendar_service.h"
#include "app/utils/app_time_zone.h"

#include <algorithm>

using namespace Qt::StringLiterals;
using platform::Value;
using platform::ValueMap;

namespace {

// A missing key and a value that is not text both give an empty string, so callers have one case
// to test.
QString reminderPayloadText(const ValueMap& payload, QStringView key) {
    const Value* value = payload.find(key);
    const QString* text = value ? value->asText() : nullptr;
    return text ? *text : QString();
}

// The time of day `seconds` after midnight by the wall clock of the family zone, so a
// clock-change night does not move an 08:00 activity to 07:00 or 09:00.
QDateTime reminderDueAt(const QDate& day, qint64 seconds) {
    // Whole days in `seconds` move the date first, since QTime cannot hold 24:00 or more: 86'400
    // gives midnight of the next day, and 90'000 gives 01:00 there.
    const QDate date = day.addDays(seconds / 86'400);
    return AppTimeZone::at(date, QTime(0, 0).addSecs(int(seconds % 86'400)));
}

bool reminderExcluded(const Activity& schedule, const QString& avatarId, const QDate& day) {
    const QString dayText = day.toString(u"yyyy-MM-dd"_s);
    return std::any_of(
        schedule.excludeCalendars.begin(), schedule.excludeCalendars.end(), [&](const ActivityExclusion& exclusion) {
            return exclusion.avatarId == avatarId && (!exclusion.dateString || *exclusion.dateString == dayText);
        });
}

}  // namespace

namespace reminder_plan {

std::vector<ReminderRequest> scheduled(const std::vector<Activity>& schedules, const std::vector<Activity>& finished,
                                       const QString& avatarId, const QDateTime& now, const CalendarService& calendar,
                                       const QString& title) {
    std::vector<ReminderRequest> requests;
    const qint64 nowMillis = now.toMSecsSinceEpoch();
    for (const Activity& schedule : schedules) {
        const QString scheduleId = schedule.id.value_or(QString());
        // Without a time slot the activity counts as due at midnight, when its day begins.
        const qint64 dueSeconds = schedule.timeSlot ? schedule.timeSlot->endTime : 0;
        for (const Reminder& reminder : schedule.reminders) {
            // Today and tomorrow, in calendar days so a clock-change night counts as one.
            for (int dayOffset : {0, 1}) {
                const QDateTime start = now.addDays(dayOffset);
                // The probe is moved ahead by the reminder's lead, so the calendar is asked about
                // the day the activity is due, not the day the reminder fires. With a lead of
                // 1'440 minutes, today's pass probes tomorrow at this time, and the reminder fires
                // today.
                const QDateTime probe = start.addSecs(reminder.value * 60);
                const QDate day = probe.date();
                if (std::none_of(schedule.calendars.begin(), schedule.calendars.end(),
                                 [&](const Calendar& c) { return calendar.isMatched(c, probe); }))
                    continue;
                if (reminderExcluded(schedule, avatarId, day)) continue;
                const QDateTime due = reminderDueAt(day, dueSeconds);
                const QDateTime fire = due.addSecs(-reminder.value * 60);
                if (fire.toMSecsSinceEpoch() <= nowMillis) continue;
                const bool done = std::any_of(finished.begin(), finished.end(), [&](const Activity& instance) {
                    return instance.parentScheduleId && *instance.parentScheduleId == scheduleId &&
                           instance.createdAt &&
                           TimestampExtensions::toDateTime(*instance.createdAt).date() == due.date();
                });
                if (done) continue;
                const QString name = schedule.instance.displayName();
                ReminderRequest request;
                // Built from schedule, fire time and lead alone, so planning again yields the same
                // key for the same reminder, while two leads of one schedule stay apart.
                request.notificationKey = u"reminder_"_s + scheduleId + u'_' +
                                          QString::number(fire.toMSecsSinceEpoch()) + u'_' +
                                          QString::number(reminder.value);
                request.title = title;
                request.body = Activity::generateReminderMessage(name, due, fire);
                request.scheduledTime = fire;
                request.kind = ReminderRequest::Kind::Scheduled;
                request.payload = {{u"activityName"_s, Value(name)},
                                   {u"action"_s, Value(u"DUE_ACTIVITY"_s)},
                                   {u"parentScheduleId"_s, Value(scheduleId)},
                                   {u"targetDate"_s, Value(QString::number(due.toMSecsSinceEpoch()))},
                                   {u"avatarId"_s, Value(avatarId)}};
                request.groupKey = scheduleId;
                // Completing from the notification is offered when it fires on the due day itself;
                // a reminder fired the evening before does not offer it.
                request.showCompleteAction = due.date() == fire.date();
                requests.push_back(std::move(request));
            }
        }
    }
    return requests;
}

QStringList doneGroups(const std::vector<Activity>& finished) {
    QStringList groups;
    for (const Activity& instance : finished)
        if (instance.parentScheduleId && !groups.contains(*instance.parentScheduleId))
            groups.append(*instance.parentScheduleId);
    return groups;
}

std::optional<ReminderRequest> postponed(const ValueMap& payload, int minutes, const QDateTime& now,
                                         const std::optional<QString>& selectedAvatarId, const QString& title) {
    const QString scheduleId = reminderPayloadText(payload, u"parentScheduleId");
    if (scheduleId.trimmed().isEmpty() || minutes <= 0) return std::nullopt;
    bool readable = false;
    // An absent due time reads as empty text, which toLongLong refuses, so it ends here just like
    // a malformed one.
    const qint64 dueMillis = reminderPayloadText(payload, u"targetDate").toLongLong(&readable);
    if (!readable) return std::nullopt;
    const QDateTime due = AppTimeZone::fromMillis(dueMillis);
    const QDateTime later = now.addSecs(qint64(minutes) * 60);
    if (later <= now) return std::nullopt;
    ReminderRequest request;
    request.notificationKey = u"postpone_"_s + scheduleId + u'_' + QString::number(later.toMSecsSinceEpoch());
    request.title = title;
    request.body = Activity::generateReminderMessage(reminderPayloadText(payload, u"activityName"), due, later);
    request.scheduledTime = later;
    request.kind = ReminderRequest::Kind::Postponed;
    // The payload is carried over with the original due time, so a postponed reminder can be
    // postponed again and its message still refers to the real deadline.
    request.payload = payload;
    // Without a selected avatar the key is dropped, so the avatar the reminder was planned for is
    // not carried along.
    if (selectedAvatarId)
        request.payload.insert(u"avatarId"_s, Value(*selectedAvatarId));
    else
        request.payload.remove(u"avatarId");
    request.groupKey = scheduleId;
    request.showCompleteAction = due.date() == later.date();
    return request;
}

}  // namespace reminder_plan
