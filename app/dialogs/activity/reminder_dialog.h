#pragma once

#include "app/model/reminder.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

class BasicDialogHeadless;
class InputField;
class QLabel;
class RadioWidgetField;
template <typename T>
class InputDropdownField;

// Chooses one more reminder for a scheduled activity: a built-in lead time not chosen
// yet, or a custom 1 to 99 minutes or hours.
class ReminderDialog : public QWidget {
    Q_OBJECT
public:
    enum class Dimension { MINUTES, HOURS };

    explicit ReminderDialog(std::vector<Reminder> selectedReminders, QWidget* parent = nullptr);

    // Shows the dialog over `from`'s window: the chosen reminder after Save, none after
    // Cancel or close.
    static QCoro::Task<std::optional<Reminder>> open(QWidget* from, std::vector<Reminder> selectedReminders);
    // The dialog in its frame; `onSaved` gets the reminder when Save closes it.
    static BasicDialogHeadless* framed(std::vector<Reminder> selectedReminders,
                                       std::function<void(const Reminder&)> onSaved);

    // The five built-ins, titled in the language of the moment.
    static std::vector<Reminder> defaultReminders();
    static QString dimensionTitle(Dimension dimension);

    const std::vector<Reminder>& availableReminders() const { return available_; }
    // The value of the chosen built-in; none while custom is chosen.
    std::optional<qint64> selectedValue() const { return selected_; }
    // Save's check: a custom number must not be 0.
    bool validate();
    // The reminder Save answers with.
    Reminder result() const;

private:
    void select(std::optional<qint64> value);
    void refresh();

    std::vector<Reminder> defaults_;
    std::vector<Reminder> available_;
    std::optional<qint64> selected_;
    qint64 customValue_ = 10;
    Dimension dimension_ = Dimension::MINUTES;
    std::optional<QString> error_;
    std::vector<RadioWidgetField*> radios_;
    RadioWidgetField* custom_ = nullptr;
    QWidget* customRow_ = nullptr;
    InputField* number_ = nullptr;
    InputDropdownField<Dimension>* unit_ = nullptr;
    QLabel* errorLine_ = nullptr;
};
