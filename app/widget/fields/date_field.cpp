/*
 * Shows a date in a read-only input whose tap opens a date picker, with an optional clear icon.
 * selected_ holds the value, and each change to it, by the caller, the clear icon or the picker,
 * is followed by refresh(), which rewrites the text and the icon's visibility. onClear and
 * onChanged run only for the user's changes, after selected_ and the display are up to date.
 */
#include "app/widget/fields/date_field.h"

#include "app/extensions/date_time_extensions.h"
#include "app/utils/app_time_zone.h"
#include "app/utils/loc_key.h"
#include "app/widget/fields/input_field.h"
#include "app/widget/guarded.h"
#include "app/widget/pickers/localized_pickers.h"
#include "app/widget/ui_extension.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
constexpr char16_t kDateFieldEventGlyph = 0xe878;
constexpr char16_t kDateFieldRemoveGlyph = 0xe15d;  // remove_circle_outline
}  // namespace

DateField::DateField(FieldDependencies dependencies, Options options, QWidget* parent)
    : QWidget(parent), dependencies_(std::move(dependencies)), options_(std::move(options)), selected_(options_.value) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Built before the input, which takes it as its suffix.
    if (options_.onClear) {
        clear_ = InputField::makeIcon(kDateFieldRemoveGlyph, 20, InputField::kErrorRed);
        clear_->setToolTip(locText(u"date_field"_s, u"clear"_s));
        UIExtension::wrapInkWell(clear_,
                                 [this] {
                                     // Emptied before the callback, so a setValue() with no value
                                     // from inside onClear finds nothing to change.
                                     selected_.reset();
                                     refresh();
                                     options_.onClear();
                                 },
                                 {.borderRadius = 10, .id = options_.id.value_or(QString()) + u"_clear"_s});
    }
    input_ = new InputField({.id = options_.id,
                             .label = options_.label,
                             .initialValue = text(),
                             .onTap = [this] { openPicker(); },
                             .readOnly = true,
                             .prefixIcon = InputField::makeIcon(kDateFieldEventGlyph, 20, InputField::kLabelColor),
                             .suffix = clear_},
                            this);
    layout->addWidget(input_);
    setFocusProxy(input_);
    refresh();
}

void DateField::setValue(const std::optional<platform::Timestamp>& value) {
    if (value == selected_) return;
    selected_ = value;
    refresh();
}

QString DateField::text() const {
    if (!selected_) return options_.placeholder;
    const QDateTime now = dependencies_.now();
    return TZDateTimeExtensions::toDayOfTheWeekPlusFriendlyDate(
        AppTimeZone::fromMillis(selected_->millisecondsSinceEpoch()), now);
}

void DateField::refresh() {
    input_->setInitialValue(text());
    if (clear_) clear_->setVisible(selected_.has_value());
}

void DateField::openPicker() {
    // Set until the picker reports back, so a second tap cannot open another one.
    if (pickerOpen_) return;
    const QDateTime now = dependencies_.now();
    const QDate today = now.date();
    const QDate initial = selected_ ? AppTimeZone::fromMillis(selected_->millisecondsSinceEpoch()).date() : today;
    const QDate first =
        options_.firstDate ? AppTimeZone::fromMillis(options_.firstDate->millisecondsSinceEpoch()).date() : today;
    const QDate last = options_.lastDate ? AppTimeZone::fromMillis(options_.lastDate->millisecondsSinceEpoch()).date()
                                         : now.addSecs(kDefaultRangeSeconds).date();
    // The range always holds the day shown, so a day far ahead stays pickable.
    pickerOpen_ = true;
    // With a firstDate of 10 May and a value of 3 May, the range starts on 3 May; max does the
    // same for a value after the last day.
    guarded(this,
            showLocalizedDatePicker(this, std::min(first, initial), initial, LocalisationTables::selectedLanguage(),
                                    std::max(last, initial)),
            [this](std::optional<QDate> picked) {
                // Cleared before the check for a date, so the picker can be opened again after a
                // cancel.
                pickerOpen_ = false;
                if (!picked) return;
                // The picker gives only a day, stored as 00:00 through AppTimeZone; a time of day
                // in the former value is lost.
                selected_ = platform::Timestamp::fromDateTime(AppTimeZone::at(*picked, QTime(0, 0)));
                refresh();
                if (options_.onChanged) options_.onChanged(*selected_);
            });
}
