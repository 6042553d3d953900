/*
 * Builds a dialog with an optional title line, a scrolling body and a bottom row that can be
 * rebuilt while the dialog is open. The constructor makes the fixed parts once; changes to the
 * loading state or the save action go through `buildBottom()`, which replaces the whole row.
 * `isLoading` has three states: unset, the dialog shows its own busy state during a save; true, a
 * spinner replaces the buttons; false, the buttons show and the caller owns the busy state.
 */
#include "app/widget/dialogs/basic_dialog_headless.h"

#include "app/widget/buttons/progress_button.h"
#include "app/widget/buttons/testable_controls.h"
#include "app/widget/guarded.h"
#include "app/widget/theme/button_styles.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLayoutItem>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

BasicDialogHeadless::BasicDialogHeadless(QWidget* child, Options options, QWidget* parent)
    : DialogFrame(parent), options_(std::move(options)), content_(child) {
    setTitle(options_.title.value_or(QString()));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 16, 24, 16);
    column->setSpacing(0);
    if (options_.title || options_.titleTrailing) {
        auto* row = new QHBoxLayout;
        // With only a trailing widget the label is empty but still stretches, which keeps that
        // widget at the right.
        QLabel* title = TextT(u"dialog_headless_title"_s, options_.title.value_or(QString()),
                              TextStyle{.color = KitColors::kTextGrey,
                                        .fontSize = 20,
                                        .fontFamily = KitFonts::kBold,
                                        .fontWeight = QFont::Bold},
                              this);
        title->setWordWrap(true);
        QSizePolicy policy = title->sizePolicy();
        policy.setHorizontalPolicy(QSizePolicy::Expanding);
        title->setSizePolicy(policy);
        row->addWidget(title, 1);
        if (options_.titleTrailing) row->addWidget(options_.titleTrailing);
        column->addLayout(row);
    }
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(u"tid_dialog_content"_s);
    scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the scroll area's width. As the horizontal bar is off, content with a
    // larger minimum width would be cut off at the side.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(child);
    scroll->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    column->addSpacing(15);
    column->addWidget(scroll, 1);
    column->addSpacing(15);
    bottom_ = new QHBoxLayout;
    bottom_->setSpacing(8);
    column->addLayout(bottom_);
    buildBottom();
    setMaximumWidth(options_.maxWidth.value_or(620));
    setPreferredWidth(maximumWidth());
}

void BasicDialogHeadless::buildBottom() {
    // `takeAt` hands over the layout item but not its widget, so both have to be disposed of. The
    // widget goes through `deleteLater` because a rebuild may be started from the press of one of
    // these very buttons.
    while (QLayoutItem* item = bottom_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Gone at once for anyone looking it up by its id.
            w->setObjectName(QString());
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    // Cleared before the loading branch can return, so that neither Enter nor Escape nor `save_`
    // still refers to a button on its way out.
    save_ = nullptr;
    setSubmitButton(nullptr);
    setEscapeAction(nullptr);
    if (options_.isLoading.value_or(false)) {
        // The caller is busy: a spinner where the buttons were, and nothing to press.
        auto* spinner = new ProgressButton({.testId = u"tid_dialog_loading"_s,
                                            .style = ButtonStyles::PRIMARY_WHITE(),
                                            .busy = true,
                                            .spinnerColor = KitColors::kPrimary,
                                            .height = 50,
                                            .width = 50},
                                           this);
        spinner->setEnabled(false);
        bottom_->addStretch();
        bottom_->addWidget(spinner);
        bottom_->addStretch();
        return;
    }
    if (options_.showCancel) {
        const QString id = options_.id ? *options_.id + u"_dialog_cancel"_s : u"tid_dialog_cancel"_s;
        bottom_->addWidget(dialogButton(
            id, options_.cancelText.value_or(DialogTexts::cancel()), ButtonStyles::SECONDARY(), [this] { closeWith(); },
            this));
        // Escape is tied to Cancel: with `showCancel` off it keeps the null action set above.
        setEscapeAction([this] { closeWith(); });
    }
    if (options_.onSave) {
        const QString id = options_.id ? *options_.id + u"_dialog_submit"_s : u"tid_dialog_submit"_s;
        save_ = dialogButton(
            id, options_.saveText.value_or(DialogTexts::save()), options_.saveStyle.value_or(ButtonStyles::PRIMARY()),
            [this] { pressSave(); }, this);
        // A rebuild during the dialog's own save makes a new button, which has to take over the
        // busy look from `isSaving_`.
        save_->setBusy(isSaving_ && !options_.isLoading);
        bottom_->addWidget(save_);
        setSubmitButton(save_);
    }
}

void BasicDialogHeadless::setLoading(std::optional<bool> loading) {
    // Unset and false compare as different here, so moving between them rebuilds the row and
    // changes who owns the busy state.
    if (loading == options_.isLoading) return;
    options_.isLoading = loading;
    buildBottom();
}

void BasicDialogHeadless::setSaveAction(SaveAction onSave) {
    options_.onSave = std::move(onSave);
    buildBottom();
}

void BasicDialogHeadless::pressSave() {
    if (!options_.onSave) return;
    // One validated press goes through, unless the caller owns the busy state.
    if (isSaving_ && !options_.isLoading) return;
    // Validation comes before `isSaving_` is set, so a refused press leaves the dialog ready for
    // the next one.
    if (options_.onValidate && !options_.onValidate()) return;
    isSaving_ = true;
    if (save_) save_->setBusy(!options_.isLoading);
    guarded(this, runSave(options_.onSave, options_.logError, u"Dialog save"_s), [this](bool saved) {
        // After a successful save `isSaving_` stays true, so while `isLoading` is unset a further
        // press is ignored and cannot save twice.
        if (saved) return;
        // A failed save leaves the dialog for another try.
        isSaving_ = false;
        // The row may have been rebuilt during the save, with a spinner and no Save button, hence
        // the null check.
        if (save_) save_->setBusy(false);
    });
}

void BasicDialogHeadless::showEvent(QShowEvent* event) {
    DialogFrame::showEvent(event);
    const int height = windowHeight();
    // In a window 1000 high the dialog may reach 940 and its scroll area 800, leaving 140 for the
    // title, the spacing and the buttons. A given `maxHeight` replaces only the dialog's limit.
    setMaximumHeight(options_.maxHeight.value_or(height * 8 / 10 + 140));
    if (auto* scroll = findChild<QScrollArea*>(u"tid_dialog_content"_s)) scroll->setMaximumHeight(height * 8 / 10);
}
