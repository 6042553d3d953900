/*
 * Edits a survey through the key of its text, with mapKey_ as the shared state: the check and the
 * preview both look it up through textOf and split the text with Survey's helpers. Each key change
 * updates mapKey_, then the error, then the preview. survey_ keeps the values from opening, and
 * edited() lays the current key and switch over a copy of it. That copy travels through
 * closeWith() as a QVariant, which open() unpacks for its caller.
 */
#include "app/dialogs/survey/survey_dialog.h"

#include "app/utils/loc_key.h"
#include "app/widget/buttons/progress_button.h"
#include "app/widget/fields/input_field.h"
#include "app/widget/fields/switch_field.h"
#include "app/widget/guarded.h"
#include "app/widget/markdown/markdown_text.h"
#include "app/widget/overlay/blurred_popup.h"
#include "app/widget/theme/button_styles.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString kSurveyDialogPage = u"surveys"_s;

}  // namespace

SurveyDialog::SurveyDialog(std::optional<Survey> survey, Dependencies dependencies, QWidget* parent)
    : DialogFrame(parent), survey_(survey.value_or(Survey())), dependencies_(std::move(dependencies)) {
    setObjectName(u"tid_survey_dialog"_s);
    // After this textOf can be called, so the check and the preview use it without testing it.
    if (!dependencies_.textOf)
        dependencies_.textOf = [](const QString& mapKey) { return LocKey::fromMapKey(mapKey).text(); };
    // Trimmed here and on each change, so outer blanks do not spoil the check or the lookup, while
    // the field keeps what was typed.
    mapKey_ = survey_.mapKey.trimmed();
    // The id alone tells an existing survey from a new one; it picks the title, the main button's
    // id and text, and whether Delete can appear.
    const bool stored = survey_.id.has_value();
    const QString title = locText(kSurveyDialogPage, stored ? u"edit_survey"_s : u"add_survey"_s);
    setTitle(title);
    setPreferredWidth(560);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);
    auto* head = new QHBoxLayout;
    head->addWidget(titleLabel(u"tid_survey_dialog_title"_s, title, 24, this), 1);
    head->addWidget(makeCloseButton([this] { closeWith(); }));
    column->addLayout(head);

    key_ = new InputField({.id = u"super_admin::localisation_name"_s,
                           .label = locText(u"super_admin"_s, u"localisation_name"_s),
                           .hint = u"surveys::feature_priority"_s,
                           .initialValue = survey_.mapKey,
                           .onChanged =
                               [this](const QString& text) {
                                   // Must come first, as the two calls after it read mapKey_ and
                                   // not the field.
                                   mapKey_ = text.trimmed();
                                   validate();
                                   refreshPreview();
                               },
                           .onFieldSubmitted = [this](const QString&) { submit(); },
                           .maxLength = 200},
                          this);
    column->addWidget(key_);
    setFirstField(key_);

    auto* enabledRow = new QHBoxLayout;
    auto* enabledTexts = new QVBoxLayout;
    auto* enabledTitle = new QLabel(locText(kSurveyDialogPage, u"available_to_users"_s), this);
    enabledTitle->setFont(KitFonts::bold(14));
    enabledTexts->addWidget(enabledTitle);
    auto* enabledNote = new QLabel(locText(kSurveyDialogPage, u"users_can_vote_while_enabled"_s), this);
    enabledNote->setWordWrap(true);
    QPalette notePalette = enabledNote->palette();
    notePalette.setColor(QPalette::WindowText, KitColors::kTextSecondary);
    enabledNote->setPalette(notePalette);
    enabledTexts->addWidget(enabledNote);
    enabledRow->addLayout(enabledTexts, 1);
    // No change handler is needed: edited() reads the switch when the result is made.
    enabled_ = new SwitchField({.value = survey_.enabled, .padding = QMargins(0, 0, 0, 0)}, this);
    enabled_->setObjectName(u"tid_survey_enabled"_s);
    // The visible title is a separate label, so the switch needs the same words as its own name
    // for screen readers.
    enabled_->setAccessibleName(enabledTitle->text());
    enabledRow->addWidget(enabled_, 0, Qt::AlignVCenter);
    column->addLayout(enabledRow);

    auto* previewBox = new QWidget(this);
    previewBox->setObjectName(u"tid_survey_preview"_s);
    // A box of its own lets refreshPreview() empty this layout without touching the rest of the
    // dialog.
    preview_ = new QVBoxLayout(previewBox);
    preview_->setContentsMargins(0, 0, 0, 0);
    preview_->setSpacing(4);
    column->addWidget(previewBox);

    error_ = new QLabel(locText(kSurveyDialogPage, u"at_least_two_options_error"_s), this);
    error_->setObjectName(u"tid_survey_error"_s);
    error_->setWordWrap(true);
    QPalette errorPalette = error_->palette();
    errorPalette.setColor(QPalette::WindowText, KitColors::kRed);
    error_->setPalette(errorPalette);
    // Starts hidden, and validate() alone changes that. The constructor does not run the check, so
    // a stored survey with too few options opens without the error.
    error_->hide();
    column->addWidget(error_);

    auto* bar = new QHBoxLayout;
    bar->setSpacing(8);
    // Needs both a stored survey and an action to run. The stretch below keeps Delete at the far
    // side from Cancel and the main button.
    if (stored && dependencies_.deleteAction)
        bar->addWidget(dialogButtonAsync(
            u"global::delete"_s, locText(u"global"_s, u"delete"_s), ButtonStyles::DANGER_OUTLINED(),
            [this] { return runDelete(); }, this));
    bar->addStretch(1);
    bar->addWidget(dialogButton(
        u"global::cancel"_s, DialogTexts::cancel(), ButtonStyles::SECONDARY(), [this] { closeWith(); }, this));
    auto* main = dialogButton(
        stored ? u"global::save"_s : u"global::add"_s, locText(u"global"_s, stored ? u"save"_s : u"add"_s),
        ButtonStyles::PRIMARY(), [this] { submitEdited(); }, this);
    bar->addWidget(main);
    column->addLayout(bar);
    setSubmitButton(main);
    setEscapeAction([this] { closeWith(); });
    refreshPreview();
}

QCoro::Task<std::optional<Survey>> SurveyDialog::open(QWidget* from, std::optional<Survey> survey,
                                                      Dependencies dependencies) {
    auto* dialog = new SurveyDialog(std::move(survey), std::move(dependencies));
    auto showing = PopupStack::showInPopup(from, dialog);
    const BlurredPopup::Result result = co_await std::move(showing);
    std::optional<Survey> answer;
    // Cancel, Esc and a finished deletion close without a value, so the conversion test fails and
    // the answer stays empty. The metatype declared in the header is what lets a Survey pass
    // through the QVariant.
    if (result && result->canConvert<Survey>()) answer = result->value<Survey>();
    co_return answer;
}

Survey SurveyDialog::edited() const {
    // Starting from the survey as opened carries over what this dialog does not edit, such as the
    // id.
    Survey survey = survey_;
    survey.mapKey = mapKey_;
    survey.enabled = enabled_->value();
    return survey;
}

// The same two tests as validate(), without touching the error label; a change to the rule belongs
// in both. The key is tested first, so an unfinished one is not looked up.
bool SurveyDialog::isValid() const {
    if (!Survey::isValidMapKey(mapKey_)) return false;
    return Survey::optionsOf(dependencies_.textOf(mapKey_)).size() >= 2;
}

bool SurveyDialog::validate() {
    // An unfinished key leaves the error as it was.
    if (!Survey::isValidMapKey(mapKey_)) return false;
    // One option gives a size of 1, so the error shows and the check fails; a second option hides
    // it again.
    const bool enough = Survey::optionsOf(dependencies_.textOf(mapKey_)).size() >= 2;
    error_->setVisible(!enough);
    return enough;
}

bool SurveyDialog::submitEdited() {
    // Checked again here because the key may not have changed since opening, in which case no
    // check has run yet.
    if (!validate()) return false;
    closeWith(QVariant::fromValue(edited()));
    return true;
}

// Rebuilds the preview from nothing for the current key, ending in one of three states: empty for
// an unfinished key, a notice when no text is found, or the caption, question and options.
void SurveyDialog::refreshPreview() {
    // takeAt() hands the item over and returns null once the layout is empty, which ends the loop.
    // Deleting a layout item does not delete its widget, so the widget goes first, while the item
    // can still name it.
    while (QLayoutItem* item = preview_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (!Survey::isValidMapKey(mapKey_)) return;
    const QString text = dependencies_.textOf(mapKey_);
    // A key the translation table lacks gives the key itself back.
    if (text.trimmed().isEmpty() || text == mapKey_) {
        auto* missing = new QLabel(locText(kSurveyDialogPage, u"localization_not_found_message"_s),
                                   preview_->parentWidget());
        missing->setObjectName(u"tid_survey_not_found"_s);
        missing->setFrameShape(QFrame::Box);
        missing->setWordWrap(true);
        missing->setContentsMargins(8, 8, 8, 8);
        preview_->addWidget(missing);
        return;
    }
    auto* caption = new QLabel(locText(kSurveyDialogPage, u"preview"_s), preview_->parentWidget());
    caption->setObjectName(u"tid_survey_preview_caption"_s);
    caption->setFont(KitFonts::bold(13));
    preview_->addWidget(caption);
    auto* question = new MarkdownText(Survey::bodyOf(text), {}, preview_->parentWidget());
    question->setObjectName(u"tid_survey_preview_question"_s);
    preview_->addWidget(question);
    for (const QString& option : Survey::optionsOf(text)) {
        auto* line = new QLabel(u"\u25CB  "_s + option, preview_->parentWidget());
        line->setWordWrap(true);
        preview_->addWidget(line);
    }
}

QCoro::Task<void> SurveyDialog::runDelete() {
    if (!dependencies_.deleteAction) co_return;
    // The deletion can outlast the dialog, so the pointer is tested after the wait and before
    // closing.
    QPointer<SurveyDialog> self(this);
    auto deleting = dependencies_.deleteAction(this);
    const bool deleted = co_await std::move(deleting);
    // Closing without a value makes open() answer none, as Cancel does. An answer of false leaves
    // the editor as it was.
    if (deleted && self) self->closeWith();
}
