#pragma once

#include "app/extensions/time_of_day.h"
#include "app/model/time_slot.h"
#include "app/ui/mobile_modes/dialogs/weekdays_dialog.h"
#include "app/utils/enum_support.h"
#include "app/widget/fields/field_dependencies.h"

#include <QMetaType>
#include <QPointer>
#include <QStringList>

#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

class QVBoxLayout;

// The kind of access of the days a time slot dialog edits.
KESTROVA_ENUM(TimeSlotAvailability, TIME_RANGE, AVAILABLE_24_HOURS)

// Edits the access times of one weekday of a mode and, at the parent's choice, of other
// weekdays at once. It answers the chosen weekdays and their new slots, each slot
// carrying exactly those days, with overlapping or touching slots merged into one; or
// nothing when cancelled or closed. An empty slot list is a valid answer: the mode is
// then not available on those days.
class TimeSlotDialog : public WeekdaysDialog {
    Q_OBJECT
public:
    struct Result {
        QStringList days;
        std::vector<TimeSlot> slots;
        friend bool operator==(const Result&, const Result&) = default;
    };

    // `slots` are the weekday's own; `weekdayKey` is "mon" … "sun".
    TimeSlotDialog(std::vector<TimeSlot> slots, QString weekdayKey, FieldDependencies fields,
                   QWidget* parent = nullptr);

    // Shows the dialog over the window of `from` and gives its answer.
    static QCoro::Task<std::optional<Result>> open(QWidget* from, std::vector<TimeSlot> slots, QString weekdayKey,
                                                   FieldDependencies fields);

    // Sorted by start; each run of slots that overlap or touch (on a shared day) becomes
    // one slot from the earliest start to the latest end (an end of midnight counting as
    // the day's end), with the days of the slot it grew from and no name. Start and end
    // texts are kept as they were written.
    static std::vector<TimeSlot> mergeOverlappingTimeSlots(std::vector<TimeSlot> slots);
    // Whether an end of `end` may follow a start of `startSeconds`: midnight always may.
    static bool endIsAfterStart(qint64 startSeconds, const TimeOfDay& end);

    const std::vector<TimeSlot>& timeSlots() const { return timeSlots_; }
    TimeSlotAvailability availability() const { return availability_; }
    // What the parent's choices do (the controls call these).
    void setAvailability(TimeSlotAvailability availability);
    void setStart(int index, const TimeOfDay& time);
    void setEnd(int index, const TimeOfDay& time);
    void addSlot();
    void removeSlot(int index);
    // The answer Save gives now (slots stamped with the days, then merged).
    Result result() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    QVariant answer() const override;

private:
    TimeSlotDialog(std::vector<TimeSlot> slots, QString weekdayKey, FieldDependencies fields, QWidget* parent,
                   QWidget* body);
    void build();
    void rebuildSlots();

    FieldDependencies fields_;
    std::vector<TimeSlot> timeSlots_;
    TimeSlotAvailability availability_ = TimeSlotAvailability::TIME_RANGE;

    QWidget* body_ = nullptr;
    QVBoxLayout* slotsColumn_ = nullptr;
    // The rows of the slots, rebuilt when the list changes shape.
    QPointer<QWidget> slotRows_;
};

Q_DECLARE_METATYPE(TimeSlotDialog::Result)
