/*
 * Shows a moment as text in a read-only input field and replaces it through two pickers in a row,
 * day first, then time. A tap runs openPicker, which hands the pickDateTime coroutine to guarded;
 * the callback stores selected_, rewrites the text and tells onChanged. setValue updates the text
 * by the same refresh but does not call onChanged.
 */
#include "app/widget/fields/date_time_field.h"

#include "app/extensions/date_time_extensions.h"
#include "app/utils/app_time_zone.h"
#include "app/utils/loc_key.h"
#include "app/widget/fields/input_field.h"
#include "app/widget/guarded.h"
#include "app/widget/pickers/localized_pickers.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
constexpr char16_t kDateTimeFieldCalendarGlyph = 0xe935;  // calendar_today

// Gives nullopt as soon as either picker is cancelled, so a day without a time is dropped. The
// language is read once, before the first wait, and serves both pickers.
QCoro::Task<std::optional<QDateTime>> pickDateTime(QWidget* context, QDate first, QDate initialDay,
                                                   TimeOfDay initialTime, QDate last, QDateTime now) {
    const LangEnum language = LocalisationTables::selectedLanguage();
    auto dayTask = showLocalizedDatePicker(context, first, initialDay, language, last);
    const std::optional<QDate> day = co_await std::move(dayTask);
    if (!day) co_return std::nullopt;
    auto timeTask = showLocalizedTimePicker(context, initialTime, language);
    const std::optional<TimeOfDay> time = co_await std::move(timeTask);
    if (!time) co_return std::nullopt;
    // The picker gives hour and minute only, and now was read before it opened: 14:30 picked with
    // now at 09:12:47.250 gives 14:30:47.250.
    co_return AppTimeZone::at(*day, QTime(time->hour, time->minute, now.time().second(), now.time().msec()));
}
}  // namespace

// selected_ is read from options_ after the move, which relies on options_ being declared first.
// text() needs selected_ but not input_, so it can supply the initial text below.
DateTimeField::DateTimeField(FieldDependencies dependencies, Options options, QWidget* parent)
    : QWidget(parent), dependencies_(std::move(dependencies)), options_(std::move(options)), selected_(options_.value) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    input_ = new InputField({.id = options_.id,
                             .label = options_.label,
                             .initialValue = text(),
                             .onTap = [this] { openPicker(); },
                             .readOnly = true,
                             .suffix = InputField::makeIcon(kDateTimeFieldCalendarGlyph, 20, InputField::kLabelColor),
                             .contentPadding = options_.contentPadding,
                             .padding = options_.padding,
                             .fillColor = options_.fillColor},
                            this);
    layout->addWidget(input_);
    setFocusProxy(input_);
}

void DateTimeField::setValue(const std::optional<platform::Timestamp>& value) {
    if (value == selected_) return;
    selected_ = value;
    refresh();
}

QString DateTimeField::text() const {
    if (!selected_) return u"—"_s;
    return TZDateTimeExtensions::toFriendlyDateTime(AppTimeZone::fromMillis(selected_->millisecondsSinceEpoch()));
}

void DateTimeField::refresh() { input_->setInitialValue(text()); }

void DateTimeField::openPicker() {
    if (pickerOpen_) return;
    const QDateTime now = AppTimeZone::fromMillis(dependencies_.now().toMSecsSinceEpoch());
    const QDateTime initial = selected_ ? AppTimeZone::fromMillis(selected_->millisecondsSinceEpoch()) : now;
    const QDate first =
        options_.firstDate ? AppTimeZone::fromMillis(options_.firstDate->millisecondsSinceEpoch()).date() : now.date();
    // Without a lastDate the range ends 365 days from now: 31,536,000 s / 86,400 s = 365.
    const QDate last = options_.lastDate ? AppTimeZone::fromMillis(options_.lastDate->millisecondsSinceEpoch()).date()
                                         : now.addSecs(31'536'000).date();
    // Set before the pickers start and cleared first in the callback, so a cancelled pick also
    // lets the next tap open them again.
    pickerOpen_ = true;
    guarded(
        this,
        pickDateTime(this, first, initial.date(), TimeOfDay{initial.time().hour(), initial.time().minute()}, last, now),
        [this](std::optional<QDateTime> picked) {
            pickerOpen_ = false;
            if (!picked) return;
            selected_ = platform::Timestamp::fromDateTime(*picked);
            refresh();
            if (options_.onChanged) options_.onChanged(*selected_);
        });
}
