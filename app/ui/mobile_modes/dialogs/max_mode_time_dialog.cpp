#include "app/ui/mobile_modes/dialogs/max_mode_time_dialog.h"

#include "app/ui/mobile_modes/dialogs/weekday_toggles.h"
#include "app/utils/loc_key.h"
#include "app/widget/buttons/ks_icon_button.h"
#include "app/widget/fields/duration_field.h"
#include "app/widget/fields/input_field.h"
#include "app/widget/overlay/blurred_popup.h"
#include "app/widget/theme/kit_colors.h"

#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString kLocPage = u"max_mode_time_dialog"_s;
QString loc(const QString& key, const QString& pageKey = kLocPage) { return locText(pageKey, key); }

// The X of the title row: closes with no answer, as Cancel and Esc do.
QWidget* maxModeTimeCloseIcon(DialogFrame* dialog) {
    auto* close = new KsIconButton({.glyph = DialogIcons::kClose,
                                    .onPressed = [dialog] { dialog->closeWith(); },
                                    .tooltip = DialogTexts::close(),
                                    .color = KitColors::kText});
    close->setObjectName(u"tid_close"_s);
    return close;
}

}  // namespace

MaxModeTimeDialog::MaxModeTimeDialog(qint64 limitSeconds, QString weekdayKey, QWidget* parent)
    : MaxModeTimeDialog(limitSeconds, std::move(weekdayKey), parent, new QWidget) {}

MaxModeTimeDialog::MaxModeTimeDialog(qint64 limitSeconds, QString weekdayKey, QWidget* parent, QWidget* body)
    : BasicDialogHeadless(body,
                          {.title = loc(u"dialog_title"_s),
                           .onSave = [this]() { return save(); },
                           .titleTrailing = maxModeTimeCloseIcon(this)},
                          parent),
      limit_(limitSeconds),
      days_{std::move(weekdayKey)} {
    setObjectName(u"tid_max_mode_time_dialog"_s);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    field_ = new DurationField(
        {.label = loc(u"limit_label"_s), .onChanged = [this](qint64 seconds) { setLimit(seconds); }, .seconds = limit_},
        body);
    field_->setObjectName(kLocPage + u"::limit_label"_s);
    column->addWidget(field_);
    column->addSpacing(12);
    toggles_ = new WeekdayToggles(
        days_, [this](const QString& key) { toggleDay(key); }, body);
    toggles_->setAccessibleName(loc(u"limit_label"_s));
    column->addWidget(toggles_);
    column->addStretch(1);
    setFirstField(field_->inputField()->editor());
}

void MaxModeTimeDialog::setLimit(qint64 seconds) {
    limit_ = seconds;
    field_->setSeconds(seconds);
}

void MaxModeTimeDialog::toggleDay(const QString& key) {
    if (!days_.removeOne(key)) days_.append(key);
    toggles_->setChosen(days_);
    updateSave();
}

void MaxModeTimeDialog::updateSave() {
    const bool show = !days_.isEmpty();
    if (show == saveShown_) return;
    saveShown_ = show;
    setSaveAction(show ? SaveAction([this]() { return save(); }) : SaveAction());
}

MaxModeTimeDialog::Result MaxModeTimeDialog::result() const {
    Result pairs;
    for (const QString& day : days_) pairs.emplace_back(day, limit_);
    return pairs;
}

QCoro::Task<bool> MaxModeTimeDialog::save() {
    closeWith(QVariant::fromValue(result()));
    co_return true;
}

QCoro::Task<std::optional<MaxModeTimeDialog::Result>> MaxModeTimeDialog::open(QWidget* from, qint64 limitSeconds,
                                                                              QString weekdayKey) {
    auto* dialog = new MaxModeTimeDialog(limitSeconds, std::move(weekdayKey));
    auto showing = PopupStack::showInPopup(from, dialog);
    const BlurredPopup::Result answer = co_await std::move(showing);
    std::optional<Result> result;
    if (answer && answer->canConvert<Result>()) result = answer->value<Result>();
    co_return result;
}
