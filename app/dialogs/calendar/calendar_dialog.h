#pragma once

#include "app/model/calendar/calendar.h"
#include "app/widget/dialogs/basic_dialog_head.h"

#include <QDateTime>
#include <QMetaType>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class DateField;
class InputField;
class QLabel;
class QVBoxLayout;
class RecurrenceEditor;
class SwitchField;

// Edits one calendar of a mode rule: its recurrence, start and optional end day, the
// access-time slots within each day and an optional title. It answers the edited
// calendar on Save (enabled only while the calendar is valid) and nothing on its close
// icon or Esc; it stores nothing itself. The calendar keeps its id and title through
// every change, so editing one calendar never leaves two.
class CalendarDialog : public BasicDialogHead {
    Q_OBJECT
public:
    struct Dependencies {
        std::function<QDateTime()> now;  // the corrected present, in the app time zone
        std::function<QString()> newUuid;  // a fresh random (version 4) id
    };

    CalendarDialog(Calendar calendar, Dependencies dependencies, QWidget* parent = nullptr);

    // Shows the dialog over the window of `from` and gives its answer.
    static QCoro::Task<std::optional<Calendar>> open(QWidget* from, Calendar calendar, Dependencies dependencies);

    // The first failing check as its message, or none for a valid calendar. End and start
    // are compared by their days in the app time zone.
    static std::optional<QString> validation(const Calendar& calendar);

    const Calendar& calendar() const { return calendar_; }
    const QString& errorText() const { return error_; }
    RecurrenceEditor* recurrence() const { return recurrence_; }

    // What the controls do.
    void chooseType(std::optional<RecurrenceType> type);
    void setStartDate(const platform::Timestamp& day);
    void setEndDateOn(bool on);
    void setEndDate(const platform::Timestamp& day);
    void addSlot();
    void setSlotStart(const QString& slotId, qint64 seconds);
    void setSlotEnd(const QString& slotId, qint64 seconds);
    void removeSlot(const QString& slotId);
    void setTitleText(const QString& title);

    // The ids of a slot's controls.
    static QString slotTimeId(const CalendarTimeSlot& slot, bool start);
    static QString slotDeleteId(const CalendarTimeSlot& slot);

private:
    // `built` turns true once the members exist: the frame asks whether Save is enabled
    // while it is being made, before them.
    CalendarDialog(Calendar calendar, Dependencies dependencies, QWidget* parent, QWidget* content,
                   std::shared_ptr<bool> built);
    void build();
    // After every change: the shown controls follow the working calendar, the checks run.
    void changed();
    void rebuildSlots();
    void setSlotTime(const QString& slotId, qint64 seconds, bool start);
    void pickSlotTime(const QString& slotId, bool start);
    void confirmRemoveSlot(const QString& slotId);

    Calendar calendar_;
    Dependencies dependencies_;
    QString error_;
    QWidget* body_ = nullptr;
    RecurrenceEditor* recurrence_ = nullptr;
    QWidget* dates_ = nullptr;
    DateField* start_ = nullptr;
    SwitchField* endSwitch_ = nullptr;
    DateField* end_ = nullptr;
    QVBoxLayout* slotsColumn_ = nullptr;
    QPointer<QWidget> slotRows_;
    QLabel* errorLine_ = nullptr;
};

Q_DECLARE_METATYPE(Calendar)
