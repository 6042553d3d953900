/*
 * Holds a length of time as hour and minute and shows it in a read-only input field whose tap
 * opens the time picker. The callback of openPicker converts the pick to seconds, runs the
 * validator, updates text and error, and reports the seconds if there is no error. Seconds from
 * the caller come in through setSeconds, which neither validates nor reports.
 */
#include "app/widget/fields/duration_field.h"

#include "app/extensions/int_extensions.h"
#include "app/utils/loc_key.h"
#include "app/widget/fields/input_field.h"
#include "app/widget/guarded.h"
#include "app/widget/pickers/localized_pickers.h"
#include "app/widget/pickers/time_picker_panel.h"

#include <QVBoxLayout>

DurationField::DurationField(Options options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)), selected_(IntExtensions::secondsToTimeOfDay(options_.seconds)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    input_ = new InputField({.label = options_.label,
                             .tooltip = options_.tooltip,
                             .initialValue = text(),
                             .onTap = [this] { openPicker(); },
                             .readOnly = true,
                             .padding = options_.padding},
                            this);
    layout->addWidget(input_);
    setFocusProxy(input_);
}

// Compares with the number the caller passed last, not with the pick. After a pick,
// options_.seconds still holds the old number, so a caller that repeats it leaves the pick in
// place.
void DurationField::setSeconds(qint64 seconds) {
    if (seconds == options_.seconds) return;
    options_.seconds = seconds;
    selected_ = IntExtensions::secondsToTimeOfDay(seconds);
    input_->setInitialValue(text());
}

QString DurationField::text() const {
    return IntExtensions::formatSecondsToHm(qint64(selected_.hour) * 3600 + qint64(selected_.minute) * 60);
}

void DurationField::openPicker() {
    if (pickerOpen_) return;
    pickerOpen_ = true;
    // A length, not a time of day: always 24 hours, whatever the language writes.
    TimePickerBuilder in24Hours = [](QWidget*, TimePickerPanel* picker) -> QWidget* {
        picker->showAsDuration();
        return picker;
    };
    guarded(this,
            showLocalizedTimePicker(this, selected_, LocalisationTables::selectedLanguage(), std::move(in24Hours)),
            [this](std::optional<TimeOfDay> picked) {
                pickerOpen_ = false;
                // Picking the length already shown runs no validator and reports nothing.
                if (!picked || *picked == selected_) return;
                // For example 2 h 15 min becomes 2 * 3600 + 15 * 60 = 8100.
                const qint64 seconds = qint64(picked->hour) * 3600 + qint64(picked->minute) * 60;
                selected_ = *picked;
                error_ = options_.validator ? options_.validator(seconds) : std::nullopt;
                input_->setInitialValue(text());
                // An empty error_ removes the message left by an earlier refused pick.
                input_->setErrorText(error_);
                if (!error_ && options_.onChanged) options_.onChanged(seconds);
            });
}
