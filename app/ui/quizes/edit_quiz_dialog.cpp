/*
 * Edits one quiz question in a form and closes with the changed copy. The QuizEdits functions hold
 * the rules: each takes a question and returns a new one or a verdict, without touching any
 * widget. The dialog keeps the current question in quiz_, and the field callbacks pass through
 * apply(), which stores the result, validates it, rebuilds the form if its rows changed and
 * refreshes the ticks, the error and the head. Right answers are stored as texts, not as
 * positions, so a change to an option's text has to reach both lists.
 */
#include "app/ui/quizes/edit_quiz_dialog.h"

#include "app/utils/loc_key.h"
#include "app/utils/time_uuid.h"
#include "app/widget/buttons/ks_icon_button.h"
#include "app/widget/buttons/progress_button.h"
#include "app/widget/buttons/testable_controls.h"
#include "app/widget/dialogs/basic_dialog_head.h"
#include "app/widget/fields/checkbox_field.h"
#include "app/widget/fields/input_dropdown_field.h"
#include "app/widget/fields/input_field.h"
#include "app/widget/guarded.h"
#include "app/widget/tags/tags_suggest.h"
#include "app/widget/theme/button_styles.h"
#include "app/widget/theme/kit_colors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr char16_t kEditQuizAddGlyph = 0xe145;     // add
constexpr char16_t kEditQuizDeleteGlyph = 0xe872;  // delete

QString editQuizText(const QString& key) { return locText(u"quizzes"_s, key); }

}  // namespace

// ---- the changes ----

QuizQuestion QuizEdits::quizTypeChanged(const QuizQuestion& quiz, QuizQuestionType type) {
    // A choice question starts with one empty option, which is the right one.
    const QStringList start = QuestionTypeExtension::isChoice(type) ? QStringList{QString()} : QStringList{};
    // Both lists start with the same empty string because a right answer is known by its text.
    // When "Cat" is typed into that option, answerChanged() finds the empty text among the right
    // answers and replaces it there too.
    return quiz.copyWith({.questionType = type, .answersOptions = start, .correctAnswers = start});
}

QuizQuestion QuizEdits::questionChanged(const QuizQuestion& quiz, const QString& text) {
    return quiz.copyWith({.questionText = text});
}

QuizQuestion QuizEdits::inputAnswerChanged(const QuizQuestion& quiz, const QString& text) {
    // The typed text becomes the only right answer, even when it is empty; validate() then refuses
    // it.
    return quiz.copyWith({.correctAnswers = QStringList{text}});
}

QuizQuestion QuizEdits::answerChanged(const QuizQuestion& quiz, int index, const QString& newText,
                                      const QString& oldText) {
    // The right answers have to follow the renamed option, or it would lose its tick. With options
    // A and B, B being right, changing B to C gives options A and C with C as the right answer. An
    // old text that isn't among the right answers leaves that list as it was.
    QStringList right = quiz.correctAnswers;
    if (const qsizetype at = right.indexOf(oldText); at >= 0) right[at] = newText;
    QStringList options = quiz.answersOptions;
    if (index >= 0 && index < options.size()) options[index] = newText;
    return quiz.copyWith({.answersOptions = options, .correctAnswers = right});
}

QuizQuestion QuizEdits::checkCorrectAnswer(const QuizQuestion& quiz, bool checked, const QString& text) {
    // SELECT_ONE starts from an empty list, so a new tick replaces the earlier one. With A right,
    // ticking B gives just B, while SELECT_MULTIPLE gives A and B. Taking the tick off a
    // SELECT_ONE option leaves no right answer, which validate() reports.
    QStringList right = quiz.questionType == QuizQuestionType::SELECT_ONE ? QStringList{} : quiz.correctAnswers;
    if (checked) right.append(text);
    else right.removeOne(text);
    return quiz.copyWith({.correctAnswers = right});
}

QuizQuestion QuizEdits::deleteAnswer(const QuizQuestion& quiz, int index) {
    // An index outside the list gives the question back unchanged; takeAt() below needs a valid
    // one.
    if (index < 0 || index >= quiz.answersOptions.size()) return quiz;
    QStringList options = quiz.answersOptions;
    const QString removed = options.takeAt(index);
    QStringList right = quiz.correctAnswers;
    // removeOne() takes out at most one entry and does nothing when the deleted text isn't among
    // the right answers.
    right.removeOne(removed);
    return quiz.copyWith({.answersOptions = options, .correctAnswers = right});
}

QuizQuestion QuizEdits::addAnswersOption(const QuizQuestion& quiz) {
    QStringList options = quiz.answersOptions;
    // The new option is empty, so the question can't be saved until it is filled in. validate()
    // reports it as an empty answer, or as a duplicate when another option is empty too.
    options.append(QString());
    return quiz.copyWith({.answersOptions = options});
}

QuizQuestion QuizEdits::kidAgeChanged(const QuizQuestion& quiz, const std::vector<qint64>& ages) {
    return quiz.copyWith({.kidAge = ages});
}

QuizQuestion QuizEdits::difficultyChanged(const QuizQuestion& quiz, QuizDifficulty difficulty) {
    return quiz.copyWith({.difficulty = difficulty});
}

// Gives two separate results: whether the question may be saved, and the key of a message to show.
// A choice question can be refused without a message, namely when its options are fine but the
// question text or the ages are missing.
QuizEdits::Validation QuizEdits::validate(const QuizQuestion& quiz) {
    // The question text is tested untrimmed.
    const bool common = !quiz.questionText.isEmpty() && !quiz.kidAge.empty();
    switch (quiz.questionType) {
    case QuizQuestionType::INFORMATION: return {.valid = common};
    case QuizQuestionType::INPUT_TEXT:
        // Only the first answer counts for a typed answer, and one made of spaces alone is
        // refused.
        if (quiz.correctAnswers.isEmpty() || quiz.correctAnswers.front().trimmed().isEmpty()) return {};
        return {.valid = common};
    case QuizQuestionType::SELECT_ONE:
    case QuizQuestionType::SELECT_MULTIPLE: {
        // A set drops repeats, so A, B, A gives a set of 2 against a list of 3. Texts are compared
        // as they are, so "A" and "A " count as different. This test comes before the one for
        // empty options, so two options left empty are reported as duplicates.
        if (QSet<QString>(quiz.answersOptions.begin(), quiz.answersOptions.end()).size() != quiz.answersOptions.size())
            return {.message = u"error_duplicated_answers"_s};
        for (const QString& option : quiz.answersOptions)
            if (option.trimmed().isEmpty()) return {.message = u"error_empty_answers"_s};
        // Reached only when the options are distinct and filled in, so the hint about a missing
        // tick comes after the hints about the texts.
        if (quiz.correctAnswers.isEmpty())
            return {.message = quiz.questionType == QuizQuestionType::SELECT_ONE ? u"error_empty_single_answer"_s
                                                                                  : u"error_empty_multi_answers"_s};
        return {.valid = common};
    }
    }
    return {};
}

// ---- the dialog ----

EditQuizDialog::EditQuizDialog(Dependencies dependencies, QuizQuestion quiz, QWidget* parent)
    : QWidget(parent), dependencies_(std::move(dependencies)), isNew_(quiz.id.isEmpty()), quiz_(std::move(quiz)) {
    setObjectName(u"tid_edit_quiz_dialog"_s);
    // Worked out before the form is built, so that refreshState() below can show the error of a
    // question that arrives incomplete.
    message_ = QuizEdits::validate(quiz_).message;
    scroll_ = new QScrollArea;
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setMinimumHeight(420);
    const QString title = editQuizText(isNew_ ? u"add_quiz"_s : u"edit_quiz"_s);
    const QString saveText = locText(u"global"_s, isNew_ ? u"add"_s : u"edit"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // The callbacks capture the dialog and read head_ when they run, not when they are made, so
    // they find the pointer assigned here. Cancelling closes without a value, while submit()
    // closes with the question.
    head_ = new BasicDialogHead(scroll_,
                                {.title = title,
                                 .onSave = [this]() -> QCoro::Task<bool> { co_return submit(); },
                                 .onCancel = [this] { head_->closeWith(); },
                                 .canSave = [this] { return canSave(); },
                                 .saveText = saveText,
                                 .cancelText = locText(u"global"_s, u"cancel"_s),
                                 .id = u"tid_edit_quiz"_s,
                                 .style = AppStyleEnum::CHILD_STYLE},
                                this);
    column->addWidget(head_);
    buildForm();
    refreshState();
}

bool EditQuizDialog::canSave() const { return QuizEdits::validate(quiz_).valid; }

// Changes to the question after construction go through here, which keeps quiz_ and message_ in
// step. A rebuild is asked for when the set of fields or their contents must be remade: another
// type, an option added or deleted, new media. Text edits go without one, so the field being typed
// in is not replaced. The refresh comes last because a rebuild makes new boxes and a new error
// label that still have to be filled.
void EditQuizDialog::apply(QuizQuestion changed, bool rebuild) {
    quiz_ = std::move(changed);
    message_ = QuizEdits::validate(quiz_).message;
    if (rebuild) buildForm();
    refreshState();
}

void EditQuizDialog::onQuizTypeChanged(QuizQuestionType type) { apply(QuizEdits::quizTypeChanged(quiz_, type), true); }
void EditQuizDialog::onQuestionChanged(const QString& text) { apply(QuizEdits::questionChanged(quiz_, text), false); }
void EditQuizDialog::onInputAnswerChanged(const QString& text) {
    apply(QuizEdits::inputAnswerChanged(quiz_, text), false);
}
void EditQuizDialog::onAnswerChanged(int index, const QString& newText, const QString& oldText) {
    apply(QuizEdits::answerChanged(quiz_, index, newText, oldText), false);
}
void EditQuizDialog::onCheckCorrectAnswer(bool checked, const QString& text) {
    apply(QuizEdits::checkCorrectAnswer(quiz_, checked, text), false);
}
void EditQuizDialog::onDeleteAnswer(int index) { apply(QuizEdits::deleteAnswer(quiz_, index), true); }
void EditQuizDialog::onAddAnswersOption() { apply(QuizEdits::addAnswersOption(quiz_), true); }
void EditQuizDialog::onKidAgeChanged(const std::vector<qint64>& ages) {
    apply(QuizEdits::kidAgeChanged(quiz_, ages), false);
}
void EditQuizDialog::onDifficultyChanged(QuizDifficulty difficulty) {
    apply(QuizEdits::difficultyChanged(quiz_, difficulty), false);
}

// Runs in two steps, first picking a file and then uploading it, and does nothing unless both
// functions are set.
void EditQuizDialog::uploadImage() {
    if (!dependencies_.pickMedia || !dependencies_.uploadMedia) return;
    guarded(this, dependencies_.pickMedia(), [this](const platform::Expected<std::optional<PlatformFile>>& picked) {
        if (!picked) {
            if (dependencies_.showError) dependencies_.showError(picked.error().message);
            return;
        }
        // The pick succeeded but holds no file, so there is nothing to upload and nothing to
        // report.
        if (!*picked) return;
        // Set before the rebuild, because buildForm() reads it to put a busy button in place of
        // the media and the upload button.
        uploading_ = true;
        buildForm();
        const platform::Timestamp now = dependencies_.now ? dependencies_.now() : platform::Timestamp{};
        // The upload is named after the question's id. A new question has none yet, so it gets a
        // name based on the time.
        const QString name = quiz_.id.isEmpty() ? timeBasedUuid(now.microsecondsSinceEpoch()) : quiz_.id;
        guarded(this, dependencies_.uploadMedia(**picked, name), [this](const platform::Expected<QString>& url) {
            // Cleared before either outcome is handled, since both rebuild the form and the upload
            // button has to come back.
            uploading_ = false;
            if (!url) {
                // The media stays as it was; the staff can try again.
                if (dependencies_.showError) dependencies_.showError(url.error().message);
                buildForm();
                refreshState();
                return;
            }
            // Set on the question as it is now: other changes went on during the upload.
            apply(quiz_.copyWith({.mediaFile = url->isEmpty() ? std::nullopt : std::optional<QString>(*url)}), true);
        });
    });
}

// Checks the question again before closing and answers false, with the dialog still open, when it
// isn't valid. The changes for a new question are made on a copy, so quiz_ stays as edited.
bool EditQuizDialog::submit() {
    if (!canSave()) return false;
    QuizQuestion result = quiz_;
    // Only a new question gets a creation time here, and only staff have it published to PUBLIC.
    // An edited one keeps both values as they came in.
    if (isNew_) {
        if (dependencies_.now) result.createdAt = dependencies_.now();
        if (dependencies_.isStaff) result.publishedTo = {PublishOptionExtension::value(QuizPublishOption::PUBLIC)};
    }
    head_->closeWith(QVariant::fromValue(result));
    return true;
}

// Builds a whole new form from quiz_ and then swaps it for the old one. The ticks and the error
// text are not set here but by refreshState(), which has to run afterwards.
void EditQuizDialog::buildForm() {
    // These boxes belong to the form about to be replaced. buildAnswerBlock() fills the list
    // again, one box per option in the same order, and refreshState() relies on that order to
    // match box and option.
    rightBoxes_.clear();
    auto* form = new QWidget;
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(24, 16, 24, 16);
    column->setSpacing(8);

    const LocKey typeLabel(u"quizzes"_s, u"field_question_type"_s);
    constexpr auto allTypes = enumValues<QuizQuestionType>();
    const std::vector<QuizQuestionType> types(allTypes.begin(), allTypes.end());
    column->addWidget(new InputDropdownField<QuizQuestionType>(
        {.label = typeLabel.text(),
         .items = types,
         .value = quiz_.questionType,
         // The field reports its own value as it is built; only a change resets the answers.
         .onChanged =
             [this](const QuizQuestionType& type) {
                 if (type != quiz_.questionType) onQuizTypeChanged(type);
             },
         .itemLabel = [](const QuizQuestionType& type) { return QuestionTypeExtension::title(type); },
         .id = typeLabel.mapKey()},
        form));

    if (uploading_) {
        auto* spinner = new ProgressButton({.testId = u"tid_quiz_media_uploading"_s,
                                            .style = ButtonStyles::PRIMARY_WHITE(),
                                            .busy = true,
                                            .spinnerColor = KitColors::kPrimary,
                                            .height = 50,
                                            .width = 50},
                                           form);
        spinner->setEnabled(false);
        column->addWidget(spinner, 0, Qt::AlignLeft);
    } else {
        // The media is shown only when the question has a file and a maker is set, and the maker
        // may still return null. The upload button is added in each of these cases.
        if (quiz_.mediaFile && dependencies_.makeMedia)
            if (QWidget* media = dependencies_.makeMedia(form, *quiz_.mediaFile)) {
                media->setObjectName(u"tid_quiz_media"_s);
                media->setFixedHeight(150);
                column->addWidget(media);
            }
        column->addWidget(TextButtonT(u"tid_upload_media"_s, u"Upload media"_s, [this] { uploadImage(); }, form), 0,
                          Qt::AlignLeft);
    }

    // An information item uses the same text field as a question, only with another label and
    // hint.
    const bool information = quiz_.questionType == QuizQuestionType::INFORMATION;
    auto* question = new InputField({.id = u"quiz_question"_s,
                                     .label = editQuizText(information ? u"type_info"_s : u"label_question"_s),
                                     .hint = editQuizText(information ? u"hint_enter_information"_s
                                                                      : u"hint_enter_question"_s),
                                     .initialValue = quiz_.questionText,
                                     .onChanged = [this](const QString& text) { onQuestionChanged(text); },
                                     .maxLength = 2000,
                                     .maxLines = 3},
                                    form);
    column->addWidget(question);
    column->addWidget(buildAnswerBlock(form));

    auto* ageRow = new QHBoxLayout();
    ageRow->setSpacing(4);
    ageRow->addWidget(TextT(u"tid_quiz_age_label"_s, editQuizText(u"label_children_age"_s), {}, form));
    ageRow->addWidget(TextT(u"tid_quiz_age_required"_s, u"*"_s, TextStyle{.color = KitColors::kRed}, form));
    ageRow->addStretch(1);
    column->addLayout(ageRow);
    TagsSuggest::Tags suggestions;
    // Offers the ages 5 to 13, nine in all. The question's own ages are added below as they are,
    // even if they lie outside this range.
    for (qint64 age = 5; age <= 13; ++age) suggestions.append(QVariant::fromValue(age));
    TagsSuggest::Tags chosen;
    for (qint64 age : quiz_.kidAge) chosen.append(QVariant::fromValue(age));
    // The first argument turns an age into its label, so 7 reads "7yo". The tags themselves stay
    // numbers, and onChanged turns them back into the list that the question stores.
    auto* ages = new TagsSuggest(
        [](const TagsSuggest::Tag& tag) -> QString { return QString::number(tag.toLongLong()) + u"yo"_s; }, suggestions, chosen,
        {.id = u"tid_quiz_ages"_s,
         .onChanged =
             [this](const TagsSuggest::Tags& tags) {
                 std::vector<qint64> list;
                 for (const auto& tag : tags) list.push_back(tag.toLongLong());
                 onKidAgeChanged(list);
             },
         .placeholder = editQuizText(u"placeholder_select_ages"_s)},
        form);
    ages->setAccessibleName(editQuizText(u"label_children_age"_s));
    column->addWidget(ages);

    const LocKey difficultyLabel(u"quizzes"_s, u"field_difficulty"_s);
    constexpr auto allLevels = enumValues<QuizDifficulty>();
    const std::vector<QuizDifficulty> levels(allLevels.begin(), allLevels.end());
    column->addWidget(new InputDropdownField<QuizDifficulty>(
        {.label = difficultyLabel.text(),
         .items = levels,
         .value = quiz_.difficulty,
         .onChanged =
             [this](const QuizDifficulty& level) {
                 // As with the type field, a report of the value already held is ignored.
                 if (level != quiz_.difficulty) onDifficultyChanged(level);
             },
         .itemLabel = [](const QuizDifficulty& level) { return QuizDifficultyExtension::title(level); },
         .id = difficultyLabel.mapKey()},
        form));
    column->addStretch(1);

    // The old form goes once the new one is in place; a field that called this is
    // still on the stack, so it is deleted later.
    if (form_) form_->deleteLater();
    // QScrollArea::setWidget() deletes the widget it replaces at once, which would undo the
    // delayed deletion, so the old form is taken out first. Hiding it keeps it off the screen
    // until it is deleted. On the first build there is no old form and both steps are skipped.
    if (QWidget* old = scroll_->takeWidget()) old->hide();
    form_ = form;
    scroll_->setWidget(form);
}

// Makes the part of the form that depends on the type: one text field for INPUT_TEXT, a row per
// option for the choice types, and an empty block for INFORMATION.
QWidget* EditQuizDialog::buildAnswerBlock(QWidget* parent) {
    auto* block = new QWidget(parent);
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    // The previous label goes away with the old form. Only choice questions make a new one, and
    // for the others the null pointer tells refreshState() to leave the error out.
    error_ = nullptr;
    if (quiz_.questionType == QuizQuestionType::INPUT_TEXT) {
        const LocKey label(u"quizzes"_s, u"field_answer"_s);
        // value(0) below gives an empty text when the question has no answer yet, as right after a
        // switch to this type.
        column->addWidget(new InputField({.id = label.mapKey(),
                                          .label = label.text(),
                                          .hint = editQuizText(u"hint_enter_answer"_s),
                                          .initialValue = quiz_.correctAnswers.value(0),
                                          .onChanged = [this](const QString& text) { onInputAnswerChanged(text); },
                                          .maxLength = 1000,
                                          .maxLines = 3},
                                         block));
        return block;
    }
    if (!QuestionTypeExtension::isChoice(quiz_.questionType)) return block;

    column->addWidget(TextT(u"tid_quiz_options_label"_s, editQuizText(u"label_answer_options"_s), {}, block));
    for (int i = 0; i < quiz_.answersOptions.size(); ++i) {
        auto* row = new QWidget(block);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        auto* box = new CheckboxField({}, row);
        box->setObjectName(u"tid_quiz_right_"_s + QString::number(i));
        // The row's text at the moment of the change, not when the row was built.
        connect(box, &CheckboxField::changedByUser, this,
                [this, i](bool checked) { onCheckCorrectAnswer(checked, quiz_.answersOptions.value(i)); });
        line->addWidget(box);
        rightBoxes_.push_back(box);
        auto* field = new InputField({.id = u"quiz_answer_option"_s + QString::number(i),
                                      .hint = editQuizText(u"hint_please_enter_answer_option"_s),
                                      .initialValue = quiz_.answersOptions[i],
                                      .onChanged =
                                          [this, i](const QString& text) {
                                              // quiz_ still holds the option's text from before
                                              // this change, which is what answerChanged() has to
                                              // look for among the right answers. After "Ca"
                                              // becomes "Cat", the old text passed here is "Ca".
                                              onAnswerChanged(i, text, quiz_.answersOptions.value(i));
                                          }},
                                     row);
        field->setAccessibleName(editQuizText(u"label_answer_options"_s) + u" "_s + QString::number(i + 1));
        box->setAccessibleName(field->accessibleName());
        line->addWidget(field, 1);
        // The first row has no delete button, so the user can't remove the last remaining option.
        if (i > 0) {
            auto* remove = new KsIconButton({.glyph = kEditQuizDeleteGlyph,
                                             .onPressed = [this, i] { onDeleteAnswer(i); },
                                             .tooltip = locText(u"global"_s, u"delete"_s),
                                             .color = KitColors::kRed},
                                            row);
            remove->setObjectName(u"tid_delete_"_s + QString::number(i));
            line->addWidget(remove);
        }
        column->addWidget(row);
    }
    // Made empty; refreshState() fills it and shows it only while there is a message.
    error_ = TextT(u"tid_quiz_error"_s, QString(), TextStyle{.color = KitColors::kRed}, block);
    column->addWidget(error_);
    column->addWidget(new ProgressButton({.testId = u"tid_add_answer_option"_s,
                                          .onPressed = [this] { onAddAnswersOption(); },
                                          .style = ButtonStyles::SECONDARY(),
                                          .text = editQuizText(u"btn_add_answer_option"_s),
                                          .icon = kEditQuizAddGlyph},
                                         block),
                      0, Qt::AlignLeft);
    return block;
}

// Brings the widgets in line with quiz_ and message_ without making new ones, so it can run after
// each keystroke.
void EditQuizDialog::refreshState() {
    // For SELECT_ONE only the first row holding a right text shows checked.
    bool shownOne = false;
    for (int i = 0; i < int(rightBoxes_.size()); ++i) {
        CheckboxField* box = rightBoxes_[std::size_t(i)];
        if (!box) continue;
        // A row is ticked when its text is among the right answers. If two rows both read A and A
        // is right, both are ticked for SELECT_MULTIPLE, but only the upper one for SELECT_ONE.
        bool checked = quiz_.correctAnswers.contains(quiz_.answersOptions.value(i));
        if (quiz_.questionType == QuizQuestionType::SELECT_ONE) {
            checked = checked && !shownOne;
            // Updated after the test above, so the row that is shown checked doesn't rule itself
            // out, only the rows below it.
            shownOne = shownOne || checked;
        }
        // Set on unticked rows as well, which clears the earlier tick when a SELECT_ONE answer
        // moves to another row.
        box->setValue(checked);
    }
    if (error_) {
        error_->setText(message_ ? editQuizText(*message_) : QString());
        error_->setVisible(message_.has_value());
    }
    if (head_) head_->refresh();
}
