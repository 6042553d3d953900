#pragma once

#include "app/widget/dialogs/basic_dialog_headless.h"

#include <QMetaType>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

class DurationField;
class WeekdayToggles;

// Sets how long a mode may be used in a day, for one weekday and, at the parent's choice,
// for other weekdays at once. It answers one (weekday key, seconds) pair per chosen day,
// in the order the days were chosen; or nothing when cancelled or closed.
class MaxModeTimeDialog : public BasicDialogHeadless {
    Q_OBJECT
public:
    using Result = std::vector<std::pair<QString, qint64>>;

    // `limitSeconds` is the weekday's present limit; `weekdayKey` is "mon" … "sun".
    MaxModeTimeDialog(qint64 limitSeconds, QString weekdayKey, QWidget* parent = nullptr);

    // Shows the dialog over the window of `from` and gives its answer.
    static QCoro::Task<std::optional<Result>> open(QWidget* from, qint64 limitSeconds, QString weekdayKey);

    qint64 limit() const { return limit_; }
    const QStringList& days() const { return days_; }
    // What the parent's choices do (the controls call these).
    void setLimit(qint64 seconds);
    void toggleDay(const QString& key);
    // The answer Save gives now.
    Result result() const;

private:
    MaxModeTimeDialog(qint64 limitSeconds, QString weekdayKey, QWidget* parent, QWidget* body);
    void updateSave();
    QCoro::Task<bool> save();

    qint64 limit_ = 0;
    QStringList days_;
    bool saveShown_ = true;
    DurationField* field_ = nullptr;
    WeekdayToggles* toggles_ = nullptr;
};

Q_DECLARE_METATYPE(MaxModeTimeDialog::Result)
