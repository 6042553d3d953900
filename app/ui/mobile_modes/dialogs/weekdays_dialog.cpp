/*
 * Keeps the chosen weekdays for its subclasses and ties Save to them. A tap on a toggle reaches
 * toggleDay, which updates the list, sends it back to the toggles and adds or removes the Save
 * action; save() then closes with the subclass's answer().
 */
#include "app/ui/mobile_modes/dialogs/weekdays_dialog.h"

#include "app/ui/mobile_modes/dialogs/weekday_toggles.h"
#include "app/widget/buttons/ks_icon_button.h"
#include "app/widget/theme/kit_colors.h"

using namespace Qt::StringLiterals;

namespace {

// The X of the title row: closes with no answer, as Cancel and Esc do.
QWidget* weekdaysDialogCloseIcon(DialogFrame* dialog) {
    auto* close = new KsIconButton({.glyph = DialogIcons::kClose,
                                    .onPressed = [dialog] { dialog->closeWith(); },
                                    .tooltip = DialogTexts::close(),
                                    .color = KitColors::kText});
    close->setObjectName(u"tid_close"_s);
    return close;
}

BasicDialogHeadless::Options weekdaysDialogOptions(BasicDialogHeadless::Options options, DialogFrame* dialog,
                                                   BasicDialogHeadless::SaveAction save) {
    options.onSave = std::move(save);
    options.titleTrailing = weekdaysDialogCloseIcon(dialog);
    return options;
}

}  // namespace

// The base is constructed first, so the Save and close callbacks only keep the dialog's pointer
// for a later press; days_ is not yet set at that point.
WeekdaysDialog::WeekdaysDialog(QWidget* body, Options options, QString weekdayKey, QWidget* parent)
    : BasicDialogHeadless(body, weekdaysDialogOptions(std::move(options), this, [this]() { return save(); }), parent),
      days_{std::move(weekdayKey)} {}

WeekdayToggles* WeekdaysDialog::makeToggles(const QString& accessibleName, QWidget* parent) {
    toggles_ = new WeekdayToggles(
        days_, [this](const QString& key) { toggleDay(key); }, parent);
    toggles_->setAccessibleName(accessibleName);
    return toggles_;
}

void WeekdaysDialog::toggleDay(const QString& key) {
    // A day chosen again goes to the end: from mon, wed, tapping mon twice gives wed, mon.
    if (!days_.removeOne(key)) days_.append(key);
    if (toggles_) toggles_->setChosen(days_);
    const bool show = !days_.isEmpty();
    // The Save action is set again only when the list becomes empty or stops being so.
    if (show == saveShown_) return;
    saveShown_ = show;
    setSaveAction(show ? SaveAction([this]() { return save(); }) : SaveAction());
}

QCoro::Task<bool> WeekdaysDialog::save() {
    closeWith(answer());
    co_return true;
}
