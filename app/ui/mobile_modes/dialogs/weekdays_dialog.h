#pragma once

#include "app/widget/dialogs/basic_dialog_headless.h"
#include "app/widget/overlay/blurred_popup.h"

#include <QStringList>
#include <QVariant>

#include <optional>

#include <qcoro/qcorotask.h>

class WeekdayToggles;

// What the mode's weekday dialogs share: the close icon of their title row, the weekday
// toggles that carry the change to other days as well, and Save, shown while a day is
// chosen, which closes with the dialog's answer.
class WeekdaysDialog : public BasicDialogHeadless {
    Q_OBJECT
public:
    const QStringList& days() const { return days_; }
    void toggleDay(const QString& key);

protected:
    // `options` gets its Save and its close icon here; `weekdayKey` ("mon" … "sun") is the
    // day first chosen.
    WeekdaysDialog(QWidget* body, Options options, QString weekdayKey, QWidget* parent);

    // The toggles of the chosen days in `parent`, named `accessibleName`.
    WeekdayToggles* makeToggles(const QString& accessibleName, QWidget* parent);
    // What Save closes with.
    virtual QVariant answer() const = 0;

    // Shows `dialog` over the window of `from` and gives its answer.
    template <class Result>
    static QCoro::Task<std::optional<Result>> openDialog(QWidget* from, WeekdaysDialog* dialog) {
        auto showing = PopupStack::showInPopup(from, dialog);
        const BlurredPopup::Result answer = co_await std::move(showing);
        std::optional<Result> result;
        if (answer && answer->canConvert<Result>()) result = answer->value<Result>();
        co_return result;
    }

private:
    QCoro::Task<bool> save();

    QStringList days_;
    bool saveShown_ = true;
    WeekdayToggles* toggles_ = nullptr;
};
