#pragma once

#include "app/widget/dialogs/basic_dialog_headless_new.h"

#include <QMetaType>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

class DayToggleGrid;
class DurationField;

// Asks for one day's allowance of a member: the free time and the time bought with
// tokens, and the other weekdays the same pair applies to. It stores nothing: it answers
// one entry per ticked day, in the order the days were ticked, or nothing when closed.
// A pair of more than 24 hours is refused with a message that stays until a Save passes.
class AvatarAllowanceTimeDialog : public BasicDialogHeadlessNew {
    Q_OBJECT
public:
    struct Entry {
        QString day;  // "mon" … "sun"
        qint64 freeSeconds = 0;
        qint64 tokenSeconds = 0;
        friend bool operator==(const Entry&, const Entry&) = default;
    };
    using Result = std::vector<Entry>;

    static constexpr qint64 kDaySeconds = 86400;

    // A negative time (a stored day whose maximum is below its free time) starts at 0.
    AvatarAllowanceTimeDialog(qint64 freeSeconds, qint64 tokenSeconds, QString day, QWidget* parent = nullptr);

    // Shows the dialog over the window of `from` and gives its answer.
    static QCoro::Task<std::optional<Result>> open(QWidget* from, qint64 freeSeconds, qint64 tokenSeconds, QString day);

    // "tid_checkbox" and the pair (upper-case first letter, key), as the UI tests know it.
    static QString dayButtonId(const QString& key);

    qint64 freeSeconds() const { return free_; }
    qint64 tokenSeconds() const { return token_; }
    const QStringList& days() const { return days_; }
    const std::optional<QString>& errorText() const { return error_; }

    // What the controls do.
    void setFreeSeconds(qint64 seconds);
    void setTokenSeconds(qint64 seconds);
    void toggleDay(const QString& key);
    // Save's check: false (and the message shown) for more than 24 hours.
    bool validate();
    // The answer Save gives now.
    Result result() const;

private:
    AvatarAllowanceTimeDialog(qint64 freeSeconds, qint64 tokenSeconds, QString day, QWidget* parent, QWidget* body);
    void showButtons();

    qint64 free_ = 0;
    qint64 token_ = 0;
    QStringList days_;
    std::optional<QString> error_;
    DurationField* freeField_ = nullptr;
    DurationField* tokenField_ = nullptr;
    QWidget* errorBox_ = nullptr;
    DayToggleGrid* toggles_ = nullptr;
};

Q_DECLARE_METATYPE(AvatarAllowanceTimeDialog::Result)
