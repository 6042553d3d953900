#pragma once

#include "app/dialogs/activity/schedule_consequences.h"
#include "app/extensions/time_of_day.h"
#include "app/model/activity.h"
#include "app/model/calendar/calendar.h"
#include "app/dialogs/calendar/schedule_days.h"
#include "app/model/calendar/calendar_status.h"
#include "app/model/profile.h"
#include "app/model/reminder.h"
#include "app/model/rule/mode_rule.h"
#include "app/widget/dialogs/dialog_frame.h"
#include "app/widget/live_source.h"
#include "app/widget/subscription_bag.h"

#include <QDateTime>
#include <QMetaType>
#include <QPointer>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

class QVBoxLayout;
class RecurrenceEditor;

// The schedule of one activity: on which days it is due (one calendar, or none), at what
// time of day (a due time, a time range or no due time), what a child who misses it loses
// (the consequence section) and when the child is reminded. It works on copies and stores
// nothing: Save answers the edited activity with its consequence rule (or none), the
// close icon, Cancel and Esc answer nothing.
class ManageActivityScheduleDialog : public DialogFrame {
    Q_OBJECT
public:
    struct Dependencies {
        std::function<QDateTime()> now;          // the corrected present, in the app time zone
        std::function<QString()> newUuid;        // a fresh random (version 4) id
        LiveSource<std::vector<Profile>> modes;  // the family's modes
        // One more reminder chosen by the parent, none when cancelled; the reminder
        // dialog over `from` when absent.
        std::function<QCoro::Task<std::optional<Reminder>>(QWidget* from, std::vector<Reminder> chosen)> chooseReminder;
    };
    using Result = std::pair<Activity, std::optional<ModeRule>>;

    static constexpr qint64 kDefaultDueTime = 79'200;     // 22:00
    static constexpr qint64 kDefaultRangeStart = 28'800;  // 08:00

    // Of the activity its calendars (only the first is edited), time slot, reminders,
    // consequence flag, reward and template mark are read.
    ManageActivityScheduleDialog(Activity activity, std::optional<ModeRule> modeRule, Dependencies dependencies,
                                 QWidget* parent = nullptr);
    ~ManageActivityScheduleDialog() override;

    // Shows the dialog in a bottom sheet over the window of `from` and gives its answer.
    static QCoro::Task<std::optional<Result>> open(QWidget* from, Dependencies dependencies, Activity activity,
                                                   std::optional<ModeRule> modeRule);

    // Save's time check, the message of its failure or none (the date check is the
    // schedule days' own).
    static std::optional<QString> validateTime(const CalendarTimeSlot& slot);

    const std::optional<Calendar>& calendar() const { return days_.calendar(); }
    const CalendarTimeSlot& timeSlot() const { return timeSlot_; }
    ScheduleTimeType scheduleTimeType() const { return scheduleTimeType_; }
    const std::vector<Reminder>& reminders() const { return reminders_; }
    const std::optional<QString>& dateError() const { return days_.error(); }
    const std::optional<QString>& timeError() const { return timeError_; }
    const ScheduleConsequences& consequences() const { return consequences_; }
    RecurrenceEditor* recurrence() const { return recurrence_; }
    // The recurrence shown: the calendar's, ONE_OFF without one.
    RecurrenceType shownType() const { return days_.shownType(); }

    // What the controls do.
    void chooseType(std::optional<RecurrenceType> type);
    void pickStartDate(const platform::Timestamp& day);
    void setRepeatInterval(qint64 interval);
    void pickEndDate(const platform::Timestamp& day);
    void clearEndDate();
    void resetDate();
    void chooseTimeType(ScheduleTimeType type);
    void setStartTime(const TimeOfDay& time);
    void setEndTime(const TimeOfDay& time);
    void resetTime();
    void chooseConsequence(ConsequencesType type);
    void chooseModes(std::vector<Profile> modes);
    // Appends the reminder and keeps the list sorted by value.
    void addReminder(const Reminder& reminder);
    // Removes every reminder of that value.
    void removeReminder(qint64 value);
    void resetReminders();
    // The add-reminder link: asks for one more reminder and adds it.
    void askForReminder();
    // Save: closes with the answer, or shows the messages and stays.
    void save();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    void listChanged(const QStringList& list);
    QDateTime now() const;
    QWidget* buildTop(QWidget* parent);
    QWidget* buildBottom(QWidget* parent);
    void addTimeSection(QVBoxLayout* column, QWidget* parent);
    void addReminderSection(QVBoxLayout* column, QWidget* parent);

    Dependencies dependencies_;
    Activity activity_;
    ScheduleDays days_;
    CalendarTimeSlot timeSlot_;
    std::vector<Reminder> reminders_;
    ScheduleTimeType scheduleTimeType_ = ScheduleTimeType::DUE;
    std::optional<QString> timeError_;
    ScheduleConsequences consequences_;
    SubscriptionBag subscriptions_;
    QVBoxLayout* card_ = nullptr;
    QWidget* scroll_ = nullptr;
    QPointer<QWidget> top_;
    QPointer<QWidget> bottom_;
    RecurrenceEditor* recurrence_ = nullptr;
};

using ManageActivityScheduleResult = ManageActivityScheduleDialog::Result;
Q_DECLARE_METATYPE(ManageActivityScheduleResult)
