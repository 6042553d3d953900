#pragma once

#include "app/dialogs/calendar/schedule_days.h"
#include "app/model/calendar/calendar.h"
#include "app/widget/dialogs/dialog_frame.h"

#include <QDateTime>
#include <QMetaType>
#include <QPointer>

#include <functional>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

class QVBoxLayout;
class RecurrenceEditor;

// When a balance change takes effect: at once (no calendar), on one day, or again and
// again on a recurrence. It answers the calendars the change keeps, [] for at once or
// [the edited calendar], or nothing on its close icon, Cancel or Esc; it stores nothing
// itself. Its two checks run on Save only.
class ManageTransactionScheduleDialog : public DialogFrame {
    Q_OBJECT
public:
    struct Dependencies {
        std::function<QDateTime()> now;  // the corrected present, in the app time zone
    };
    using Result = std::vector<Calendar>;


    ManageTransactionScheduleDialog(QString title, std::optional<Calendar> calendar, Dependencies dependencies,
                                    QWidget* parent = nullptr);

    // Shows the dialog in a bottom sheet over the window of `from` and gives its answer.
    static QCoro::Task<std::optional<Result>> open(QWidget* from, QString title, std::optional<Calendar> calendar,
                                                   Dependencies dependencies);

    const std::optional<Calendar>& calendar() const { return days_.calendar(); }
    const std::optional<QString>& error() const { return days_.error(); }
    RecurrenceEditor* recurrence() const { return recurrence_; }
    // The type shown: the calendar's, ONE_OFF without one.
    RecurrenceType shownType() const { return days_.shownType(); }

    // What the controls do.
    void chooseType(std::optional<RecurrenceType> type);
    void pickStartDate(const platform::Timestamp& day);
    void setRepeatInterval(qint64 interval);
    void pickEndDate(const platform::Timestamp& day);
    void clearEndDate();
    void reset();
    // Save: closes with the answer, or shows the error and stays.
    void save();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    void listChanged(const QStringList& list);
    QWidget* buildTop(QWidget* parent);
    QWidget* buildBottom(QWidget* parent);

    Dependencies dependencies_;
    ScheduleDays days_;
    QVBoxLayout* card_ = nullptr;
    QWidget* scroll_ = nullptr;
    QPointer<QWidget> top_;
    QPointer<QWidget> bottom_;
    RecurrenceEditor* recurrence_ = nullptr;
};

Q_DECLARE_METATYPE(ManageTransactionScheduleDialog::Result)
