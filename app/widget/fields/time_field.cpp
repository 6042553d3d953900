/*
 * Shows a time of day in a read-only InputField and lets the user change it with the localized
 * time picker. The caller's text is parsed into `selected_`, and that value feeds the shown text,
 * the validator and the picker. A pick goes the other way: it replaces `selected_`, refreshes the
 * input and is reported through `onChanged`, while a value set by the caller is not reported.
 */
#include "app/widget/fields/time_field.h"

#include "app/extensions/date_time_extensions.h"
#include "app/utils/loc_key.h"
#include "app/widget/fields/input_field.h"
#include "app/widget/guarded.h"
#include "app/widget/pickers/localized_pickers.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {
constexpr char16_t kTimeFieldClockGlyph = 0xe192;  // access_time
}

TimeField::TimeField(FieldDependencies dependencies, Options options, QWidget* parent)
    : QWidget(parent),
      dependencies_(std::move(dependencies)),
      options_(std::move(options)),
      selected_(parse(options_.value)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    InputField::Validator readOnlyValidator;
    // The input holds display text, so the validator ignores it and judges `selected_`.
    if (options_.validator)
        readOnlyValidator = [this](const std::optional<QString>&) { return options_.validator(selected_); };
    input_ = new InputField(
        {.label = options_.label,
         .tooltip = options_.tooltip,
         .initialValue = text(),
         .onTap = [this] { openPicker(); },
         .readOnly = true,
         .readOnlyValidator = readOnlyValidator,
         .prefixIcon =
             options_.showIcon ? InputField::makeIcon(kTimeFieldClockGlyph, 20, InputField::kLabelColor) : nullptr,
         .prefixWidth = options_.showIcon ? std::optional<int>(36) : std::nullopt,
         .padding = options_.padding},
        this);
    layout->addWidget(input_);
    setFocusProxy(input_);
}

TimeOfDay TimeField::parse(const QString& value) {
    // "7:05" gives the pieces "7" and "05", so 7 and 5; "7", "7:05:00" and "24:00" all fall back
    // to the default.
    const QStringList pieces = value.split(u':');
    if (pieces.size() != 2) return {};
    bool hourOk = false;
    bool minuteOk = false;
    const int hour = pieces.at(0).trimmed().toInt(&hourOk);
    const int minute = pieces.at(1).trimmed().toInt(&minuteOk);
    if (!hourOk || !minuteOk || hour < 0 || hour > 23 || minute < 0 || minute > 59) return {};
    return {hour, minute};
}

void TimeField::setValue(const QString& value) {
    // Compared with the caller's last text, not with the pick, so passing the old text again keeps
    // what the user picked.
    if (value == options_.value) return;
    options_.value = value;
    selected_ = parse(value);
    input_->setInitialValue(text());
}

QString TimeField::text() const {
    return TimeOfDayExtensions::toFriendlyTime(selected_, TZDateTimeExtensions::toTimestamp(dependencies_.now()));
}

void TimeField::openPicker() {
    if (pickerOpen_) return;
    pickerOpen_ = true;
    guarded(this, showLocalizedTimePicker(this, selected_, LocalisationTables::selectedLanguage()),
            [this](std::optional<TimeOfDay> picked) {
                // Cleared before the early return, so a cancelled picker can be opened again.
                pickerOpen_ = false;
                if (!picked || *picked == selected_) return;
                selected_ = *picked;
                input_->setInitialValue(text());
                if (options_.onChanged) options_.onChanged(selected_);
            });
}
