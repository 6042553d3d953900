/*
 * Edits a time of day in spin boxes and, for 12-hour locales, an AM/PM box. The widgets themselves
 * hold the time: time() reads them and setTime() fills them, both converting by use24Hours_. That
 * flag, the hour box's range and the shown value must agree, so a change of format reads the time
 * first, then switches, then writes it back. accept() and reject() end the popup layer around the
 * panel.
 */
#include "app/widget/pickers/time_picker_panel.h"

#include "app/utils/loc_key.h"
#include "app/widget/buttons/progress_button.h"
#include "app/widget/overlay/blurred_popup.h"
#include "app/widget/theme/button_styles.h"
#include "app/widget/theme/kit_fonts.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
const QString kLocPage = u"pickers"_s;
QString loc(const QString& key, const QString& pageKey = kLocPage) { return locText(pageKey, key); }
}  // namespace

// The parameter is moved into locale_, so the 12-hour test reads the member; that works because
// locale_ is declared before use24Hours_.
TimePickerPanel::TimePickerPanel(TimeOfDay initial, QLocale locale, QWidget* parent)
    : QWidget(parent), locale_(std::move(locale)), use24Hours_(!localeUses12Hours(locale_)) {
    setObjectName(u"tid_time_picker"_s);
    setLocale(locale_);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 20);
    title_ = new QLabel(loc(u"select_time"_s), this);
    title_->setObjectName(QString::fromUtf16(kTitleId));
    title_->setFont(KitFonts::bold(16));
    column->addWidget(title_);

    // Each spin box under its name, so a reader of the screen and of the picture know
    // which number is which.
    auto* grid = new QGridLayout;
    grid->setVerticalSpacing(4);
    hour_ = new QSpinBox(this);
    hour_->setObjectName(QString::fromUtf16(kHourId));
    // Stepping past an end goes round to the other: up from 23 gives 0, or up from 12 gives 1 in
    // the 12-hour range. The AM/PM box does not change with it.
    hour_->setWrapping(true);
    minute_ = new QSpinBox(this);
    minute_->setObjectName(QString::fromUtf16(kMinuteId));
    minute_->setRange(0, 59);
    minute_->setWrapping(true);
    minute_->setDisplayIntegerBase(10);
    period_ = new QComboBox(this);
    period_->setObjectName(QString::fromUtf16(kPeriodId));
    // The order matters: time() and setTime() take index 0 as AM and index 1 as PM.
    period_->addItem(locale_.amText());
    period_->addItem(locale_.pmText());
    hourLabel_ = new QLabel(this);
    hourLabel_->setObjectName(QString::fromUtf16(kHourLabelId));
    minuteLabel_ = new QLabel(this);
    minuteLabel_->setObjectName(QString::fromUtf16(kMinuteLabelId));
    for (auto [label, box] : {std::pair{hourLabel_, hour_}, std::pair{minuteLabel_, minute_}}) {
        box->setFont(KitFonts::regular(22));
        box->setAlignment(Qt::AlignCenter);
        box->setMinimumWidth(72);
        label->setFont(KitFonts::regular(13));
        label->setBuddy(box);
    }
    nameFields(loc(u"hour"_s), loc(u"minute"_s));
    colon_ = new QLabel(u":"_s, this);
    grid->addWidget(hourLabel_, 0, 0);
    grid->addWidget(hour_, 1, 0);
    grid->addWidget(colon_, 1, 1);
    grid->addWidget(minuteLabel_, 0, 2);
    grid->addWidget(minute_, 1, 2);
    grid->addWidget(period_, 1, 3);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(2, 1);
    column->addLayout(grid);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new ProgressButton({.testId = QString::fromUtf16(kCancelId),
                                       .onPressed = [this] { reject(); },
                                       .style = ButtonStyles::PRIMARY_OUTLINED(),
                                       .text = loc(u"cancel"_s)});
    auto* ok = new ProgressButton({.testId = QString::fromUtf16(kOkId),
                                   .onPressed = [this] { accept(); },
                                   .style = ButtonStyles::PRIMARY(),
                                   .text = loc(u"ok"_s)});
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    column->addLayout(buttons);
    // The range must be in place before the value, since a spin box clamps what it is given to its
    // current range.
    applyFormat();
    setTime(initial);
    setFocusProxy(hour_);
}

void TimePickerPanel::nameFields(const QString& hours, const QString& minutes) {
    hourLabel_->setText(hours);
    hour_->setAccessibleName(hours);
    minuteLabel_->setText(minutes);
    minute_->setAccessibleName(minutes);
}

void TimePickerPanel::showAsDuration() {
    // Goes through the format switch so that the shown value survives: 1 PM becomes 13 hours.
    setUse24HourFormat(true);
    title_->setText(loc(u"select_duration"_s));
    nameFields(loc(u"hours"_s), loc(u"minutes"_s));
    // "1 : 30" would read as half past one.
    colon_->hide();
}

bool TimePickerPanel::localeUses12Hours(const QLocale& locale) {
    const QString format = locale.timeFormat(QLocale::ShortFormat);
    // In Qt's time patterns the AM/PM marker is written with the letter a in either case: "h:mm
    // AP" gives true, "HH:mm" false.
    return format.contains(u'a', Qt::CaseInsensitive);
}

void TimePickerPanel::setUse24HourFormat(bool use24Hours) {
    // Read before the flag changes, because time() interprets the hour box by it. With 3 PM shown
    // this gives 15; after the switch the same box would be read as 3.
    const TimeOfDay shown = time();
    use24Hours_ = use24Hours;
    applyFormat();
    setTime(shown);
}

// setRange() clamps the hour in the box, so 15 would turn into 12 on the way to the 12-hour range.
// Callers therefore follow this with setTime().
void TimePickerPanel::applyFormat() {
    if (use24Hours_)
        hour_->setRange(0, 23);
    else
        hour_->setRange(1, 12);
    period_->setVisible(!use24Hours_);
}

TimeOfDay TimePickerPanel::time() const {
    int hour = hour_->value();
    // The remainder turns 12 into 0 before the PM half is added: 12 AM gives 0, 12 PM gives 12 and
    // 3 PM gives 15.
    if (!use24Hours_) hour = hour % 12 + (period_->currentIndex() == 1 ? 12 : 0);
    return {hour, minute_->value()};
}

void TimePickerPanel::setTime(TimeOfDay time) {
    // Hour and minute are clamped separately, with no carry: 24:10 becomes 23:10.
    const int hour = std::clamp(time.hour, 0, 23);
    if (use24Hours_) {
        hour_->setValue(hour);
    } else {
        // The reverse of time(): 0 shows as 12 AM, 12 as 12 PM and 15 as 3 PM.
        hour_->setValue(hour % 12 == 0 ? 12 : hour % 12);
        period_->setCurrentIndex(hour >= 12 ? 1 : 0);
    }
    minute_->setValue(std::clamp(time.minute, 0, 59));
}

void TimePickerPanel::accept() {
    const TimeOfDay chosen = time();
    // Sent as one number, which showLocalizedTimePicker() splits again: 13:45 travels as 13 * 60 +
    // 45 = 825. Without a layer around the panel nothing happens.
    if (BlurredPopup* layer = BlurredPopup::containing(this)) layer->finish(QVariant(chosen.hour * 60 + chosen.minute));
}

void TimePickerPanel::reject() {
    if (BlurredPopup* layer = BlurredPopup::containing(this)) layer->finish();
}
