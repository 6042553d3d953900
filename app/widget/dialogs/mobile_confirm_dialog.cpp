/*
 * Builds a confirmation dialog from its Options and reports the answer as the value given to
 * closeWith. The constructor lays out title, deletion note, message and button row, and
 * buildSubmit then fills in the submit button. Ticks go to the countdown, whose callback runs
 * buildSubmit again for the waiting kinds, so that button is replaced during the dialog's life
 * while the rest stays. A press goes through pressSubmit, which runs the caller's step before
 * closing, and the static showConfirmDialog turns the popup's result into a bool and runs the
 * matching callback.
 */
#include "app/widget/dialogs/mobile_confirm_dialog.h"

#include "app/widget/buttons/progress_button.h"
#include "app/widget/buttons/testable_controls.h"
#include "app/widget/guarded.h"
#include "app/widget/markdown/markdown_text.h"
#include "app/widget/theme/button_styles.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// These return keys, not texts: the dialogs take text() for the label and mapKey() where a button
// needs an id. LOGOUT lives on a different page from the others.
LocKey ButtonText::YES() { return LocKey(u"global"_s, u"button_yes"_s); }
LocKey ButtonText::NO() { return LocKey(u"global"_s, u"no_button"_s); }
LocKey ButtonText::OK() { return LocKey(u"global"_s, u"btn_big_ok"_s); }
LocKey ButtonText::SEND() { return LocKey(u"global"_s, u"send"_s); }
LocKey ButtonText::DELETE() { return LocKey(u"global"_s, u"delete"_s); }
LocKey ButtonText::REQUEST_INDIVIDUAL() { return LocKey(u"global"_s, u"request_individual"_s); }
LocKey ButtonText::LOGOUT() { return LocKey(u"app_constants"_s, u"logout"_s); }

// The argument is moved into options_, so the body must read options_ only. The countdown's
// initializer reads options_ too, which works because options_ is declared before it.
MobileConfirmDialog::MobileConfirmDialog(Options options, QWidget* parent)
    : DialogFrame(parent), options_(std::move(options)) {
    setTitle(options_.title);
    setFixedWidth(400);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(0);

    auto* head = new QHBoxLayout;
    head->addWidget(titleLabel(u"dialog_title_"_s + options_.title, options_.title, 24, this), 1);
    // The close icon needs both flags, so a dialog without Cancel has no icon either. It closes
    // without a value, which keeps it distinct from Cancel's false.
    if (options_.showClose && options_.showCancel)
        head->addWidget(makeCloseButton([this] { closeWith(); }, u"global::close"_s));
    column->addLayout(head);
    column->addSpacing(8);

    const auto type = options_.submitType;
    // Comparing an empty optional with a kind gives false, so a dialog without a kind gets no
    // note.
    if (type == ConfirmDialogSubmitType::DELETE || type == ConfirmDialogSubmitType::DELETE_DELAY) {
        QLabel* note = TextT(
            u"dialog_cannot_be_undone"_s, locText(u"global"_s, u"action_cannot_be_undone"_s),
            TextStyle{
                .color = KitColors::kRed, .fontSize = 14, .fontFamily = KitFonts::kBold, .fontWeight = QFont::Bold},
            this);
        note->setWordWrap(true);
        note->setContentsMargins(8, 8, 8, 8);
        // A label does not paint its Window colour unless it fills its background, so the tint
        // below would not show without this.
        note->setAutoFillBackground(true);
        QPalette colours = note->palette();
        QColor red = KitColors::kRed;
        // Only this copy is made translucent; the note's text keeps the full red.
        red.setAlphaF(0.1f);
        colours.setColor(QPalette::Window, red);
        note->setPalette(colours);
        column->addSpacing(8);
        column->addWidget(note);
        column->addSpacing(8);
    }
    if (options_.message) {
        auto* message = new MarkdownText(
            *options_.message, {.textStyle = options_.messageStyle.value_or(TextStyle{.color = KitColors::kText,
                                                                                      .fontSize = 18,
                                                                                      .fontFamily = KitFonts::kBold,
                                                                                      .fontWeight = QFont::Bold})});
        message->setObjectName(u"dialog_message"_s);
        // As high as the text, scrolling when the window is too short for it.
        auto* scroll = new QScrollArea(this);
        scroll->setFrameShape(QFrame::NoFrame);
        // The message takes the width of the viewport, which matters because the horizontal scroll
        // bar is switched off.
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
        // The scroll area takes ownership here, which is why the message is created without a
        // parent.
        scroll->setWidget(message);
        column->addWidget(scroll, 1);
    }
    column->addSpacing(16);
    buttons_ = new QHBoxLayout;
    buttons_->setSpacing(8);
    if (options_.showCancel) {
        // A full cancelButton wins over cancelText, and cancelText wins over the shared default
        // label.
        const ButtonDescription cancel = options_.cancelButton.value_or(
            ButtonDescription{options_.cancelText.value_or(DialogTexts::cancel()), ButtonStyles::SECONDARY(), {}});
        buttons_->addWidget(dialogButton(
            u"tid_dialog_cancel"_s, cancel.label, cancel.style, [this] { closeWith(QVariant(false)); }, this,
            cancel.icon));
        // Esc gives the same false as Cancel, and is set up only when Cancel is shown.
        setEscapeAction([this] { closeWith(QVariant(false)); });
    }
    column->addLayout(buttons_);

    // Must come after buttons_ is filled: buildSubmit appends to that row, so submit ends up after
    // Cancel.
    buildSubmit();
}

// A kind not listed here counts as not waiting, so a new delayed kind has to be added to this list
// to be held back.
bool MobileConfirmDialog::waitsForCountdown(std::optional<ConfirmDialogSubmitType> type) {
    if (!type) return false;
    switch (*type) {
    case ConfirmDialogSubmitType::YES_DELAY:
    case ConfirmDialogSubmitType::DELETE_DELAY:
    case ConfirmDialogSubmitType::LOGOUT_DELAY:
    case ConfirmDialogSubmitType::REQUEST_INDIVIDUAL_DELAY:
    case ConfirmDialogSubmitType::DANGER_YES_DELAY: return true;
    default: return false;
    }
}

QString MobileConfirmDialog::withCountdown(const QString& label, int remaining) {
    return u"("_s + QString::number(remaining) + u") "_s + label;
}

MobileConfirmDialog::ButtonDescription MobileConfirmDialog::getSubmitButton() const {
    // The caller's own button is returned as it stands, with no seconds added to its label.
    if (options_.submitButton) return *options_.submitButton;
    const ButtonStyle& danger = ButtonStyles::DANGER();
    ButtonDescription button{ButtonText::OK().text(), ButtonStyles::PRIMARY(), {}};
    if (options_.submitType) {
        switch (*options_.submitType) {
        case ConfirmDialogSubmitType::YES: button = {ButtonText::YES().text(), ButtonStyles::PRIMARY(), {}}; break;
        case ConfirmDialogSubmitType::SEND: button = {ButtonText::SEND().text(), ButtonStyles::PRIMARY(), {}}; break;
        case ConfirmDialogSubmitType::DELETE:
        case ConfirmDialogSubmitType::DELETE_DELAY:
            button = {ButtonText::DELETE().text(), danger, DialogIcons::kDeleteOutline};
            break;
        case ConfirmDialogSubmitType::DANGER_YES:
        case ConfirmDialogSubmitType::YES_DELAY:
        case ConfirmDialogSubmitType::DANGER_YES_DELAY: button = {ButtonText::YES().text(), danger, {}}; break;
        case ConfirmDialogSubmitType::LOGOUT_DELAY: button = {ButtonText::LOGOUT().text(), danger, {}}; break;
        case ConfirmDialogSubmitType::REQUEST_INDIVIDUAL_DELAY:
            button = {ButtonText::REQUEST_INDIVIDUAL().text(), danger, {}};
            break;
        }
        // With 3 seconds left a label reads "(3) " and then its text; at 0 the plain label
        // returns.
        if (waitsForCountdown(options_.submitType) && countdown_.remaining() >= 1)
            button.label = withCountdown(button.label, countdown_.remaining());
    }
    return button;
}

// Replaces the submit button with one made for the present countdown value. It serves both the
// first build, when submit_ is still null, and the later rebuilds.
void MobileConfirmDialog::buildSubmit() {
    // Read before the old button is hidden, since hiding takes the focus away from it.
    const bool focused = submit_ && submit_->hasFocus();
    if (submit_) {
        buttons_->removeWidget(submit_);
        // Gone at once for anyone looking it up by its id.
        submit_->setObjectName(QString());
        submit_->hide();
        // The old button lives on until control returns to the event loop, hence the removal from
        // the row and the hiding above.
        submit_->deleteLater();
    }
    const ButtonDescription description = getSubmitButton();
    submit_ = dialogButtonAsync(
        options_.submitId, description.label, description.style, [this] { return pressSubmit(); }, this,
        description.icon);
    submit_->setEnabled(!(waitsForCountdown(options_.submitType) && countdown_.remaining() > 0));
    buttons_->addWidget(submit_);
    // Repeated on each rebuild, because the button registered before is on its way to deletion.
    setSubmitButton(submit_);
    // Focus passes from the old button to the new one. Without Cancel, an enabled submit also
    // takes it once the dialog is visible, which is not yet so during construction.
    if (focused || (isVisible() && !options_.showCancel && submit_->isEnabled())) submit_->setFocus();
}

void MobileConfirmDialog::tick() { countdown_.tick(); }

QCoro::Task<void> MobileConfirmDialog::pressSubmit() {
    if (!options_.onSubmit) {
        closeWith(QVariant(true));
        co_return;
    }
    // The dialog may go while the step runs; it answers only when it is still there.
    QPointer<MobileConfirmDialog> alive(this);
    auto running = runSave(options_.onSubmit, options_.logError, u"Confirmation"_s);
    const bool done = co_await std::move(running);
    // When the step does not report done, the dialog stays open. After the wait only the guarded
    // pointer may be used, not this.
    if (done && alive) alive->closeWith(QVariant(true));
}

QCoro::Task<bool> MobileConfirmDialog::showConfirmDialog(QWidget* context, MobileConfirmDialog* dialog,
                                                         std::function<QCoro::Task<void>()> onConfirm,
                                                         std::function<QCoro::Task<void>()> onCancel) {
    auto showing = PopupStack::showInPopup(context, dialog);
    const BlurredPopup::Result result = co_await std::move(showing);
    // Only a real bool true confirms. Without the type check toBool would convert other values,
    // such as a non-zero number, to true. Cancel's false and the close icon's missing value both
    // lead to onCancel.
    const bool confirmed = result && result->typeId() == QMetaType::Bool && result->toBool();
    if (confirmed) {
        if (onConfirm) {
            auto confirming = onConfirm();
            co_await std::move(confirming);
        }
    } else if (onCancel) {
        auto cancelling = onCancel();
        co_await std::move(cancelling);
    }
    // Reached after the chosen callback has finished, so the caller resumes with its work already
    // done.
    co_return confirmed;
}
