#pragma once

#include "host/notifications/scheduled_notification.h"
#include "platform/core/expected.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

// The reminders waiting for their moment, kept in one file of the data folder
// (readable by its owner only) so that a restart of the program loses none. Every
// change is written before it is reported done.
class NotificationSchedule {
public:
    // At most this many reminders wait at once; the file stays small.
    static constexpr qsizetype kMaximumPending = 1000;
    // The file never grows beyond this: a reminder that would make it larger is refused,
    // and a larger file found at the start is set aside like a damaged one.
    static constexpr qint64 kMaximumFileBytes = 8 * 1024 * 1024;

    explicit NotificationSchedule(QString filePath);

    // Reads the file. A missing file is an empty schedule; a damaged or oversized one is moved aside
    // (kept for a person to look at) and the schedule starts empty.
    platform::Expected<void> load();

    const std::vector<ScheduledNotification>& pending() const { return pending_; }
    const std::optional<NotificationButtonTitles>& buttonTitles() const { return buttons_; }

    // Adds the reminder (replacing one with the same id) and keeps the titles.
    platform::Expected<void> add(ScheduledNotification notification, NotificationButtonTitles buttons);
    // Removes the reminders that match (writing the file only when one was removed).
    platform::Expected<void> removeIf(const std::function<bool(const ScheduledNotification&)>& matches);
    // Takes out the reminders whose moment is at or before `nowMillis`, earliest first.
    std::vector<ScheduledNotification> takeDue(qint64 nowMillis);
    // The earliest moment of a waiting reminder.
    std::optional<qint64> nextMoment() const;

private:
    platform::Expected<void> save() const;

    QString filePath_;
    std::vector<ScheduledNotification> pending_;
    std::optional<NotificationButtonTitles> buttons_;
};
