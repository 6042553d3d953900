#pragma once

#include "app/model/account.h"
#include "app/widget/dialogs/basic_dialog_headless.h"
#include "app/widget/fields/field_dependencies.h"

#include <optional>

class DateTimeField;

// Asks from when one family is suspended: today's midnight in the family's time zone
// unless another day and time are picked, from today to 365 days ahead. It closes with
// the chosen time (a timestamp in the popup's result) on Save, with nothing on Cancel;
// the table writes it.
class SuspendAccountDialog : public BasicDialogHeadless {
    Q_OBJECT
public:
    static constexpr int kLastPickableDay = 365;

    // `now` is the corrected clock in the family's time zone.
    SuspendAccountDialog(FieldDependencies dependencies, Account account, QWidget* parent = nullptr);

    const std::optional<platform::Timestamp>& chosen() const { return chosen_; }
    DateTimeField* dateField() const { return field_; }
    // The result a closed dialog leaves in its popup: the chosen time or nothing.
    static std::optional<platform::Timestamp> chosenOf(const std::optional<QVariant>& result);

private:
    std::optional<platform::Timestamp> chosen_;
    DateTimeField* field_ = nullptr;
};
