#pragma once

#include "app/model/calendar/calendar.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QHBoxLayout;
class QVBoxLayout;
class QWidget;

// The days a schedule dialog edits: no calendar (at once, or no schedule), one day, or a
// recurrence with its repeat and end, and the message of Save's date check. The activity
// and the balance-change schedule dialogs each hold one and rebuild their sections after
// every change.
class ScheduleDays {
public:
    // What choosing ONE_OFF makes: a fresh one-off calendar on the start day, or the
    // calendar held so far with the new type (its list emptied), like any other type.
    enum class OneOffChoice { FreshOnStartDay, LikeOtherTypes };

    ScheduleDays(std::optional<Calendar> calendar, std::function<QDateTime()> now, OneOffChoice oneOff);

    const std::optional<Calendar>& calendar() const { return calendar_; }
    const std::optional<QString>& error() const { return error_; }
    // The type shown: the calendar's, ONE_OFF without one; and its list.
    RecurrenceType shownType() const;
    QStringList shownList() const;

    void setList(const QStringList& list);
    void chooseType(std::optional<RecurrenceType> type);
    void pickStart(const platform::Timestamp& day);
    void setRepeatInterval(qint64 interval);
    void pickEnd(const platform::Timestamp& day);
    void clearEnd();
    void reset();
    void clearError() { error_.reset(); }
    // Save's date check over the held calendar: keeps its message, true when it passes.
    bool check();

    // The message of the first failing check, or none: an end day before the start day
    // (days in the app time zone), then an empty list for any type but DAILY.
    static std::optional<QString> validate(const Calendar& calendar);

private:
    platform::Timestamp now() const;

    std::optional<Calendar> calendar_;
    std::function<QDateTime()> now_;
    OneOffChoice oneOff_;
    std::optional<QString> error_;
};

// A schedule section's title with its reset link on the right, when there is something
// to reset.
QHBoxLayout* scheduleSectionHead(const QString& title, const std::optional<QString>& resetId,
                                 std::function<void()> onReset, QWidget* parent);

// A dialog section about to be rebuilt: its names go at once (so a lookup by name finds
// the new one), the widget itself later.
void retireScheduleSection(QWidget* section);

// Which control of a dialog's two rebuilt sections had the focus: given back to the
// control of the same name (or the field around it) in the new sections.
class ScheduleSectionFocus {
public:
    ScheduleSectionFocus(const QWidget* dialog, const QWidget* top, const QWidget* bottom);
    void restore(QWidget* top, QWidget* bottom) const;

private:
    bool inTop_ = false;
    bool inBottom_ = false;
    QString name_;
};

// The repeat row (for DAILY, WEEKEND, WEEKDAYS and WEEKLY: every 1 to 99 days or weeks)
// and the end date field of a recurring calendar; nothing for one day or none. `changed`
// runs after each edit.
void addScheduleRepeatAndEnd(QVBoxLayout* column, QWidget* parent, ScheduleDays& days,
                             std::function<QDateTime()> now, std::function<void()> changed);
