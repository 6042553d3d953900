#pragma once

#include "app/ui/mobile_modes/dialogs/weekdays_dialog.h"

#include <QMetaType>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

class DurationField;

// Sets how long a mode may be used in a day, for one weekday and, at the parent's choice,
// for other weekdays at once. It answers one (weekday key, seconds) pair per chosen day,
// in the order the days were chosen; or nothing when cancelled or closed.
class MaxModeTimeDialog : public WeekdaysDialog {
    Q_OBJECT
public:
    using Result = std::vector<std::pair<QString, qint64>>;

    // `limitSeconds` is the weekday's present limit; `weekdayKey` is "mon" … "sun".
    MaxModeTimeDialog(qint64 limitSeconds, QString weekdayKey, QWidget* parent = nullptr);

    // Shows the dialog over the window of `from` and gives its answer.
    static QCoro::Task<std::optional<Result>> open(QWidget* from, qint64 limitSeconds, QString weekdayKey);

    qint64 limit() const { return limit_; }
    // What the parent's choice does (the control calls it).
    void setLimit(qint64 seconds);
    // The answer Save gives now.
    Result result() const;

protected:
    QVariant answer() const override;

private:
    MaxModeTimeDialog(qint64 limitSeconds, QString weekdayKey, QWidget* parent, QWidget* body);

    qint64 limit_ = 0;
    DurationField* field_ = nullptr;
};

Q_DECLARE_METATYPE(MaxModeTimeDialog::Result)
