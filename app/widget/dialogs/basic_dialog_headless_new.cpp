/*
 * Builds a dialog up to 620 wide from its options: a title bar, the caller's content and a bottom
 * row, with the bar and the row added when the options call for them. The constructor ties Cancel,
 * Save and Esc to cancel(), pressSave() and closeWith(). A save goes from pressSave() through the
 * validator into the frame's runSave(), and its outcome comes back to a callback that unlocks the
 * dialog after a failure. The height limits depend on the window, so they wait for showEvent().
 */
#include "app/widget/dialogs/basic_dialog_headless_new.h"

#include "app/widget/buttons/ks_icon_button.h"
#include "app/widget/buttons/progress_button.h"
#include "app/widget/guarded.h"
#include "app/widget/theme/button_styles.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

BasicDialogHeadlessNew::BasicDialogHeadlessNew(QWidget* child, Options options, QWidget* parent)
    : DialogFrame(parent), options_(std::move(options)), content_(child) {
    setTitle(options_.title.value_or(QString()));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(options_.padding);
    column->setSpacing(0);
    // Icon actions alone are enough to bring up the bar, with an empty title label; the close icon
    // comes with the bar.
    if (options_.title || !options_.barActions.empty()) {
        auto* bar = new QHBoxLayout;
        bar->setContentsMargins(24, 0, 24, 0);
        bar->addWidget(titleLabel(u"dialog_title"_s, options_.title.value_or(QString()), 24, this), 1);
        for (const BarAction& action : options_.barActions) {
            auto* button = new KsIconButton({.glyph = action.icon,
                                             .onPressed = action.onPressed,
                                             .tooltip = action.tooltip.value_or(QString()),
                                             .iconSize = 20,
                                             .color = actionColor(action.icon)},
                                            this);
            button->setObjectName(u"bar_right_side_action_"_s + action.tooltip.value_or(u"null"_s));
            bar->addWidget(button);
            bar->addSpacing(8);
        }
        bar->addWidget(makeCloseButton([this] { closeWith(); }));
        column->addLayout(bar);
        column->addSpacing(12);
        column->addWidget(divider(this));
    }
    column->addWidget(child, 1);
    if (hasBottomBar()) {
        auto* row = new QHBoxLayout;
        row->setContentsMargins(24, 24, 24, 24);
        row->setSpacing(8);
        if (options_.showCancel) {
            row->addWidget(dialogButton(
                u"tid_dialog_cancel"_s, options_.cancelText.value_or(DialogTexts::cancel()), ButtonStyles::SECONDARY(),
                [this] { cancel(); }, this));
            setEscapeAction([this] { cancel(); });
        }
        if (options_.onSave) {
            save_ = dialogButton(
                u"tid_dialog_submit"_s, options_.saveText.value_or(DialogTexts::save()),
                options_.saveStyle.value_or(ButtonStyles::PRIMARY()), [this] { pressSave(); }, this);
            row->addWidget(save_);
            setSubmitButton(save_);
        }
        column->addLayout(row);
    }
    // Without Cancel, Esc does what the close icon does, when there is one.
    if (!(hasBottomBar() && options_.showCancel) && (options_.title || !options_.barActions.empty()))
        setEscapeAction([this] { closeWith(); });
    setMaximumWidth(620);
    setPreferredWidth(620);
}

// A given onCancel replaces the closing, so it has to close the dialog itself if the dialog should
// go away.
void BasicDialogHeadlessNew::cancel() {
    if (options_.onCancel)
        options_.onCancel();
    else
        closeWith();
}

// The validator runs before isSaving_ is set, so a refusal leaves Save pressable. After a good
// save the flag stays set and nothing here closes the dialog: that is left to onSave.
void BasicDialogHeadlessNew::pressSave() {
    if (!options_.onSave || isSaving_) return;
    if (options_.onValidate && !options_.onValidate()) return;
    isSaving_ = true;
    if (save_) save_->setBusy(true);
    guarded(this, runSave(options_.onSave, options_.logError, u"Dialog save"_s), [this](bool saved) {
        if (saved) return;
        isSaving_ = false;
        if (save_) save_->setBusy(false);
    });
}

void BasicDialogHeadlessNew::showEvent(QShowEvent* event) {
    DialogFrame::showEvent(event);
    const int height = windowHeight();
    // In a window 768 high the content gets at most 437 with the bottom row or 537 without, and
    // the whole dialog 614, fractions cut off.
    content_->setMaximumHeight(static_cast<int>(height * (hasBottomBar() ? 0.57 : 0.7)));
    setMaximumHeight(height * 8 / 10);
}
