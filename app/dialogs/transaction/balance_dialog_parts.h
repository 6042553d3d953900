#pragma once

#include "app/dialogs/transaction/balance_dialog_dependencies.h"

#include <QColor>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QWidget;

// What the deposit-and-withdrawal dialog and the exchanges share: their grey texts, the
// schedule section, and asking before a stored movement is deleted.
namespace BalanceDialogParts {

// The dialogs' text: grey unless coloured, 14 unless sized, bold on request.
QLabel* label(const std::optional<QString>& id, const QString& text, QWidget* parent, qreal size = 14,
              std::optional<QColor> color = std::nullopt, bool bold = false);

// The schedule section: its title, when the movement happens and when a recurrence ends.
// An empty `onTap` shows it read-only.
struct ScheduleSection {
    QWidget* button = nullptr;
    QPointer<QLabel> line;
    QPointer<QLabel> end;
};
ScheduleSection scheduleSection(const QString& testId, std::function<void()> onTap, QWidget* parent);
// Shows the first calendar ("instant" without one) and its end, when it recurs and ends.
void showSchedule(const ScheduleSection& section, const std::vector<Calendar>& calendars,
                  const BalanceDialogDependencies& dependencies);

// The schedule dialog over `dialog` for the first calendar; `chosen` gets the calendars
// kept ([] for at once) unless it was closed without an answer.
void openSchedule(QWidget* dialog, const BalanceDialogDependencies& dependencies, const QString& title,
                  const std::vector<Calendar>& calendars, std::function<void(std::vector<Calendar>)> chosen);

// Asks before deleting the stored movement `id`, toasts the outcome and runs `removed`
// once it is gone; a refused delete keeps the dialog.
void askDelete(QWidget* dialog, const BalanceDialogDependencies& dependencies, const QString& id,
               std::function<void()> removed);

// The warning when a control needs a chosen member first.
void warnSelectFirst(const BalanceDialogDependencies& dependencies);

}  // namespace BalanceDialogParts
