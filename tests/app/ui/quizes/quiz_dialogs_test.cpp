/*
 * Tests the quiz editor and the quiz player, each first through its plain functions and then on
 * screen. Tables run the editor's changes and validation and the player's comparison of answers
 * without a widget. The screen tests find fields by their ids and give the dialogs callbacks that
 * record uploads, errors and draws, while results and closings are recorded from the dialog head's
 * finished signal. Time comes from the test's clock, so the save time and the player's pauses are
 * set by the tests. The last test looks at the group of choices by itself.
 */
#include "app/ui/quizes/edit_quiz_dialog.h"
#include "app/ui/quizes/play_quiz_dialog.h"
#include "app/widget/buttons/progress_button.h"
#include "app/widget/dialogs/basic_dialog_head.h"
#include "app/widget/fields/checkbox_field.h"
#include "app/widget/fields/checkbox_group_field.h"
#include "app/widget/fields/checkbox_text_field.h"
#include "app/widget/fields/input_field.h"
#include "app/widget/fields/radio_field.h"
#include "app/widget/fields/radio_widget_field.h"
#include "app/widget/steps/step_wise_navigator.h"

#include "tests/support/screen_test.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The creation time is fixed, so a question does not depend on when the test runs. Fields not set
// here keep the values newInstance gives them.
QuizQuestion quizDialogsQuestion(const QString& id, QuizQuestionType type, QStringList options, QStringList right) {
    QuizQuestion question = QuizQuestion::newInstance(platform::Timestamp{1'700'000'000, 0});
    question.id = id;
    question.questionText = u"Question "_s + id;
    question.questionType = type;
    question.answersOptions = std::move(options);
    question.correctAnswers = std::move(right);
    return question;
}

// ---- the editor's changes and checks, as tables ----

struct QuizEditCase {
    const char* name;
    // A function and not a finished question, so the edits run inside the test and not while the
    // table is being built.
    std::function<QuizQuestion()> edits;
    QStringList options;
    QStringList right;
    // The text's key. An empty message does not mean that the question is valid: a missing text, a
    // blank typed answer and an empty list of ages are refused without one.
    std::optional<QString> message;
    bool valid;
};

class QuizEditsTable : public ::testing::TestWithParam<QuizEditCase> {};

// Checks the edited lists before the validation, so a failure shows whether the edit or the check
// went wrong.
TEST_P(QuizEditsTable, HandlersChangeTheQuestionAndValidationNamesTheFirstFault) {
    const QuizQuestion edited = GetParam().edits();
    EXPECT_EQ(edited.answersOptions, GetParam().options);
    EXPECT_EQ(edited.correctAnswers, GetParam().right);
    const QuizEdits::Validation validation = QuizEdits::validate(edited);
    EXPECT_EQ(validation.message, GetParam().message);
    EXPECT_EQ(validation.valid, GetParam().valid);
}

// The question gets the text "Question q", so a missing text cannot be the reason when one of
// these cases is invalid.
QuizQuestion quizEditsChoice(QuizQuestionType type, QStringList options, QStringList right) {
    return quizDialogsQuestion(u"q"_s, type, std::move(options), std::move(right));
}

// The function at the end uses the case names as test names, so they must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Edits, QuizEditsTable,
    ::testing::Values(
        QuizEditCase{"ANewQuestionNeedsItsText",
                     [] { return QuizQuestion::newInstance({}); }, {}, {}, std::nullopt, false},
        QuizEditCase{"ANewQuestionWithTextIsValid",
                     [] { return QuizEdits::questionChanged(QuizQuestion::newInstance({}), u"Look!"_s); }, {}, {},
                     std::nullopt, true},
        QuizEditCase{"ATypeChangeGivesOneEmptyRightOption",
                     [] {
                         // The new option's empty text is also put among the right answers, so the
                         // fault reported is the empty option and not a missing right answer.
                         return QuizEdits::quizTypeChanged(quizEditsChoice(QuizQuestionType::INFORMATION, {}, {}),
                                                           QuizQuestionType::SELECT_ONE);
                     },
                     {u""_s}, {u""_s}, u"error_empty_answers"_s, false},
        QuizEditCase{"TypingIntoTheRightOptionKeepsItRight",
                     [] {
                         const QuizQuestion one = QuizEdits::quizTypeChanged(
                             quizEditsChoice(QuizQuestionType::INFORMATION, {}, {}), QuizQuestionType::SELECT_ONE);
                         // Right answers are kept as texts, not as positions. Changing option 0
                         // from "" to "Paris" must therefore change both lists; otherwise "" would
                         // stay the right answer and no option would match it.
                         return QuizEdits::answerChanged(one, 0, u"Paris"_s, u""_s);
                     },
                     {u"Paris"_s}, {u"Paris"_s}, std::nullopt, true},
        QuizEditCase{"DuplicatesComeBeforeEmpties",
                     [] { return quizEditsChoice(QuizQuestionType::SELECT_MULTIPLE, {u"A"_s, u"A"_s, u""_s}, {u"A"_s}); },
                     {u"A"_s, u"A"_s, u""_s}, {u"A"_s}, u"error_duplicated_answers"_s, false},
        QuizEditCase{"ABlankOptionIsEmpty",
                     [] { return quizEditsChoice(QuizQuestionType::SELECT_ONE, {u"A"_s, u"  "_s}, {u"A"_s}); },
                     {u"A"_s, u"  "_s}, {u"A"_s}, u"error_empty_answers"_s, false},
        QuizEditCase{"UncheckingTheOnlyRightOne",
                     [] {
                         // Taking the only right answer away is allowed as an edit and is caught
                         // by validation, which has separate messages for questions with one and
                         // with several right answers.
                         return QuizEdits::checkCorrectAnswer(
                             quizEditsChoice(QuizQuestionType::SELECT_ONE, {u"A"_s, u"B"_s}, {u"A"_s}), false, u"A"_s);
                     },
                     {u"A"_s, u"B"_s}, {}, u"error_empty_single_answer"_s, false},
        QuizEditCase{"CheckingAnotherSingleAnswerMovesIt",
                     [] {
                         // With a single right answer, checking B replaces the list: {A} becomes
                         // {B}.
                         return QuizEdits::checkCorrectAnswer(
                             quizEditsChoice(QuizQuestionType::SELECT_ONE, {u"A"_s, u"B"_s}, {u"A"_s}), true, u"B"_s);
                     },
                     {u"A"_s, u"B"_s}, {u"B"_s}, std::nullopt, true},
        QuizEditCase{"CheckingAnotherMultipleAnswerAddsIt",
                     [] {
                         // The same edit on a question with several right answers adds to the
                         // list: {A} becomes {A, B}.
                         return QuizEdits::checkCorrectAnswer(
                             quizEditsChoice(QuizQuestionType::SELECT_MULTIPLE, {u"A"_s, u"B"_s}, {u"A"_s}), true,
                             u"B"_s);
                     },
                     {u"A"_s, u"B"_s}, {u"A"_s, u"B"_s}, std::nullopt, true},
        QuizEditCase{"DeletingTheOnlyRightMultipleAnswer",
                     [] {
                         // Index 1 is B, the only right answer. Its text must leave both lists, or
                         // the question would keep a right answer that nobody can choose.
                         return QuizEdits::deleteAnswer(
                             quizEditsChoice(QuizQuestionType::SELECT_MULTIPLE, {u"A"_s, u"B"_s}, {u"B"_s}), 1);
                     },
                     {u"A"_s}, {}, u"error_empty_multi_answers"_s, false},
        QuizEditCase{"AddingAnOptionAddsAnEmptyOne",
                     [] {
                         // Unlike the option made by a type change, an added one is not marked as
                         // right: the right answers stay {A}.
                         return QuizEdits::addAnswersOption(
                             quizEditsChoice(QuizQuestionType::SELECT_MULTIPLE, {u"A"_s}, {u"A"_s}));
                     },
                     {u"A"_s, u""_s}, {u"A"_s}, u"error_empty_answers"_s, false},
        QuizEditCase{"ABlankTypedAnswerHasNoMessage",
                     [] {
                         // The blanks are stored as typed, not trimmed away; only the validation
                         // treats them as no answer.
                         return QuizEdits::inputAnswerChanged(
                             quizEditsChoice(QuizQuestionType::INPUT_TEXT, {}, {}), u"   "_s);
                     },
                     {}, {u"   "_s}, std::nullopt, false},
        QuizEditCase{"ATypedAnswer",
                     [] {
                         // A question with a typed answer has no options; the expected text is the
                         // one entry among the right answers.
                         return QuizEdits::inputAnswerChanged(quizEditsChoice(QuizQuestionType::INPUT_TEXT, {}, {}),
                                                              u"Oslo"_s);
                     },
                     {}, {u"Oslo"_s}, std::nullopt, true},
        QuizEditCase{"NoAgesHasNoMessage",
                     [] {
                         // An information question needs no answers and this one has its text, so
                         // the empty list of ages alone makes it invalid.
                         return QuizEdits::kidAgeChanged(quizEditsChoice(QuizQuestionType::INFORMATION, {}, {}), {});
                     },
                     {}, {}, std::nullopt, false},
        QuizEditCase{"ChangingTheTypeBackStartsAgain",
                     [] {
                         // The options A and B do not survive the detour through the typed answer:
                         // going back gives one empty right option, as with a first type change.
                         const QuizQuestion typed = QuizEdits::quizTypeChanged(
                             quizEditsChoice(QuizQuestionType::SELECT_MULTIPLE, {u"A"_s, u"B"_s}, {u"B"_s}),
                             QuizQuestionType::INPUT_TEXT);
                         return QuizEdits::quizTypeChanged(typed, QuizQuestionType::SELECT_MULTIPLE);
                     },
                     {u""_s}, {u""_s}, u"error_empty_answers"_s, false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the editor on screen ----

class EditQuizDialogTest : public testing_support::ScreenTest {
protected:
    // Callbacks that work on the fixture's fields, so a test steers them through picked and
    // uploadWorks and reads what happened from uploads and errors.
    EditQuizDialog::Dependencies editorDependencies(bool staff) {
        return {.now = [this] { return platform::Timestamp::fromMillisecondsSinceEpoch(now().toMSecsSinceEpoch()); },
                .isStaff = staff,
                .pickMedia = [this]() -> QCoro::Task<platform::Expected<std::optional<PlatformFile>>> {
                    co_return std::optional<PlatformFile>(picked);
                },
                .uploadMedia = [this](PlatformFile file, QString name) -> QCoro::Task<platform::Expected<QString>> {
                    // Recorded before the outcome is decided, so a failed upload is listed too.
                    uploads.push_back(name + u"."_s + file.extension);
                    if (!uploadWorks) co_return platform::Error{u"unavailable"_s, u"the storage is down"_s};
                    co_return QString(u"https://files.test/quiz/"_s + name + u"."_s + file.extension);
                },
                .showError = [this](const QString& text) { errors.append(text); }};
    }
    EditQuizDialog& open(const QuizQuestion& question, bool staff = true) {
        auto* dialog = show(new EditQuizDialog(editorDependencies(staff), question));
        // The dialog is the connection's context object, so the connection ends with it. Results
        // are collected in a list, which lets a test check that exactly one arrived.
        QObject::connect(dialog->head(), &DialogFrame::finished, dialog,
                         [this](const BlurredPopup::Result& result) { results.push_back(result); });
        return *dialog;
    }
    // The save button's state is how the tests see whether the editor accepts the question as it
    // stands.
    bool saveEnabled() { return get(u"tid_edit_quiz_dialog_submit"_s).isEnabled(); }
    // A field's id names its editor.
    void typeInto(const QString& id, const QString& text) { type(get(id), text); }

    // The file name ends in "PNG" but the extension field says "png"; the uploads are named with
    // the field, as in "q9.png".
    PlatformFile picked{u"/tmp/owl.PNG"_s, u"owl.PNG"_s, u"png"_s};
    bool uploadWorks = true;
    QStringList uploads;
    QStringList errors;
    // One entry for each finished dialog: the saved question, or an empty result after a cancel.
    std::vector<BlurredPopup::Result> results;
};

TEST_F(EditQuizDialogTest, ANewQuestionIsSavedPublicWithTheSaveTimeOnlyWhenValid) {
    QuizQuestion fresh = QuizQuestion::newInstance(platform::Timestamp{5, 0});
    // Set to something other than "PUBLIC" to show that saving a new question replaces its
    // audiences and does not add to them.
    fresh.publishedTo = {u"COMMUNITY"_s};
    auto& dialog = open(fresh);
    EXPECT_FALSE(saveEnabled());
    typeInto(u"quiz_question"_s, u"The sun is a star."_s);
    EXPECT_TRUE(saveEnabled());
    // Separates the moment of saving from the moment of opening, so the comparison with now()
    // below shows that the time is taken on saving.
    advanceClock(std::chrono::minutes(3));
    click(get(u"tid_edit_quiz_dialog_submit"_s));
    ASSERT_EQ(results.size(), 1u);
    ASSERT_TRUE(results[0]);
    const QuizQuestion saved = results[0]->value<QuizQuestion>();
    EXPECT_EQ(saved.questionText, u"The sun is a star."_s);
    EXPECT_EQ(saved.publishedTo, QStringList{u"PUBLIC"_s});
    EXPECT_EQ(saved.createdAt.millisecondsSinceEpoch(), now().toMSecsSinceEpoch());
    EXPECT_TRUE(dialog.head()->closed());
}

TEST_F(EditQuizDialogTest, AQuestionWithAnIdKeepsItsAudiencesAndTime) {
    QuizQuestion stored = quizDialogsQuestion(u"q7"_s, QuizQuestionType::INPUT_TEXT, {}, {u"Oslo"_s});
    stored.publishedTo = {u"COMMUNITY"_s};
    open(stored);
    click(get(u"tid_edit_quiz_dialog_submit"_s));
    ASSERT_EQ(results.size(), 1u);
    // Compares the whole question, so a changed audience or creation time would fail here.
    EXPECT_EQ(results[0]->value<QuizQuestion>(), stored);
}

TEST_F(EditQuizDialogTest, CancelLeavesTheCallersQuestionAsItWas) {
    const QuizQuestion row = quizDialogsQuestion(u"q1"_s, QuizQuestionType::SELECT_ONE, {u"A"_s, u"B"_s}, {u"A"_s});
    const QuizQuestion copy = row;
    auto& dialog = open(row);
    // Typing adds to the text already in the field, so option 1 goes from "B" to "BC".
    typeInto(u"quiz_answer_option1"_s, u"C"_s);
    click(get(u"tid_add_answer_option"_s));
    EXPECT_EQ(dialog.quiz().answersOptions, (QStringList{u"A"_s, u"BC"_s, u""_s}));
    click(get(u"tid_edit_quiz_dialog_cancel"_s));
    ASSERT_EQ(results.size(), 1u);
    // A cancelled dialog still reports that it has finished, but with an empty result.
    EXPECT_FALSE(results[0]);
    // The edits above did change the dialog's own question, so this shows that the editor works on
    // a copy.
    EXPECT_EQ(row, copy);
}

TEST_F(EditQuizDialogTest, TheTypeChangeShowsOneCheckedEmptyOptionAndItsMessage) {
    auto& dialog = open(QuizQuestion::newInstance({}));
    // Calls the handlers directly; the fields are used only once the rows for the new type are
    // there.
    dialog.onQuestionChanged(u"Capital of France?"_s);
    dialog.onQuizTypeChanged(QuizQuestionType::SELECT_ONE);
    testing_support::drainEvents();
    // The box is checked although nothing has been typed, because the empty text is both the
    // option and the right answer.
    EXPECT_TRUE(static_cast<CheckboxField&>(get(u"tid_quiz_right_0"_s)).value());
    EXPECT_EQ(find(u"tid_delete_0"_s), nullptr);  // the first option stays
    auto& error = static_cast<QLabel&>(get(u"tid_quiz_error"_s));
    EXPECT_TRUE(error.isVisible());
    EXPECT_EQ(error.text(), u"quizzes::error_empty_answers"_s);
    EXPECT_FALSE(saveEnabled());
    typeInto(u"quiz_answer_option0"_s, u"Paris"_s);
    EXPECT_TRUE(static_cast<CheckboxField&>(get(u"tid_quiz_right_0"_s)).value());
    // The label was looked up before the typing, so this relies on the editor hiding it and not
    // deleting it.
    EXPECT_FALSE(error.isVisible());
    EXPECT_TRUE(saveEnabled());
    grab(dialog, u"edit_quiz_select_one"_s);
}

TEST_F(EditQuizDialogTest, AnUploadIsNamedAfterTheIdOrANewTimeBasedUuid) {
    auto& stored = open(quizDialogsQuestion(u"q9"_s, QuizQuestionType::INFORMATION, {}, {}));
    click(get(u"tid_upload_media"_s));
    ASSERT_TRUE(waitUntil([&] { return stored.quiz().mediaFile.has_value(); }));
    EXPECT_EQ(uploads, QStringList{u"q9.png"_s});
    EXPECT_EQ(stored.quiz().mediaFile, u"https://files.test/quiz/q9.png"_s);
    EXPECT_FALSE(stored.uploading());
    closeWindow();

    // Emptied so that the count below is that of the second dialog alone.
    uploads.clear();
    auto& fresh = open(QuizQuestion::newInstance({}));
    fresh.uploadImage();
    ASSERT_TRUE(waitUntil([&] { return fresh.quiz().mediaFile.has_value(); }));
    ASSERT_EQ(uploads.size(), 1);
    // The name differs on each run, so only its form is checked. The 1 that starts the third group
    // is the UUID's version, which stands for a time-based one.
    EXPECT_TRUE(QRegularExpression(u"^[0-9a-f]{8}-[0-9a-f]{4}-1[0-9a-f]{3}-[0-9a-f]{4}-[0-9a-f]{12}\\.png$"_s)
                    .match(uploads[0])
                    .hasMatch())
        << uploads[0].toStdString();
}

TEST_F(EditQuizDialogTest, AFailedUploadEndsTheSpinnerKeepsTheMediaAndSaysWhy) {
    QuizQuestion stored = quizDialogsQuestion(u"q9"_s, QuizQuestionType::INFORMATION, {}, {});
    stored.mediaFile = u"https://files.test/quiz/old.png"_s;
    uploadWorks = false;
    auto& dialog = open(stored);
    dialog.uploadImage();
    // Waits for the error and not for the media file, because after a failure the file's address
    // stays as it was.
    ASSERT_TRUE(waitUntil([&] { return !errors.isEmpty(); }));
    EXPECT_FALSE(dialog.uploading());
    EXPECT_EQ(find(u"tid_quiz_media_uploading"_s), nullptr);
    // The upload button is back in place of the spinner, so the user can try again.
    EXPECT_NE(find(u"tid_upload_media"_s), nullptr);
    EXPECT_EQ(dialog.quiz().mediaFile, u"https://files.test/quiz/old.png"_s);
    EXPECT_EQ(errors, QStringList{u"the storage is down"_s});
}

// ---- the player ----

struct QuizCheckCase {
    const char* name;
    QStringList right;
    QStringList given;
    bool isRight;
};

class QuizAnswerChecks : public ::testing::TestWithParam<QuizCheckCase> {};

// Whole texts are compared: letter case and trailing blanks count, the order does not. Both lists
// are checked afterwards because sorting them in place would change the caller's data.
TEST_P(QuizAnswerChecks, CompareTheSameTextsInAnyOrder) {
    const QuizQuestion question =
        quizDialogsQuestion(u"q"_s, QuizQuestionType::SELECT_MULTIPLE, GetParam().right, GetParam().right);
    QuizAnswer answer = QuizAnswer::newInstance(question.id, {});
    answer.answers = GetParam().given;
    EXPECT_EQ(PlayQuizDialog::isRight(question, answer), GetParam().isRight);
    // The question's own lists stay in their order.
    EXPECT_EQ(question.correctAnswers, GetParam().right);
    EXPECT_EQ(answer.answers, GetParam().given);
}

// In "SplitDifferently" both lists join to "abc", so comparing the joined texts would wrongly
// accept it. Two empty lists are equal, which makes a step without right answers count as right.
INSTANTIATE_TEST_SUITE_P(
    Checks, QuizAnswerChecks,
    ::testing::Values(QuizCheckCase{"AnyOrder", {u"b"_s, u"a"_s}, {u"a"_s, u"b"_s}, true},
                      QuizCheckCase{"SplitDifferently", {u"ab"_s, u"c"_s}, {u"a"_s, u"bc"_s}, false},
                      QuizCheckCase{"OtherCase", {u"Paris"_s}, {u"paris"_s}, false},
                      QuizCheckCase{"TrailingBlank", {u"Paris"_s}, {u"Paris "_s}, false},
                      QuizCheckCase{"OneMissing", {u"a"_s, u"b"_s}, {u"a"_s}, false},
                      QuizCheckCase{"NothingAskedNothingGiven", {}, {}, true}),
    [](const auto& info) { return std::string(info.param.name); });

class PlayQuizDialogTest : public testing_support::ScreenTest {
protected:
    PlayQuizDialog::Dependencies playerDependencies() {
        return {.loadRandom = [this]() -> QCoro::Task<platform::Expected<std::vector<QuizQuestion>>> {
                    // Counted before the outcome is decided, so a failed draw counts as well.
                    ++draws;
                    if (!drawWorks) co_return platform::Error{u"unavailable"_s, u"offline"_s};
                    co_return drawn;
                },
                .now = [this] { return platform::Timestamp::fromMillisecondsSinceEpoch(now().toMSecsSinceEpoch()); },
                .showError = [this](const QString& text) { errors.append(text); }};
    }
    // Without a list the dialog draws its questions through loadRandom. The delay is the length of
    // the pause after each checked step.
    PlayQuizDialog& play(std::optional<std::vector<QuizQuestion>> questions, int delayMs = 500) {
        auto* dialog = show(new PlayQuizDialog(playerDependencies(), {.questions = std::move(questions), .delayMs = delayMs}));
        // Counts how often the dialog has finished; the result itself is not looked at.
        if (auto* head = dialog->findChild<BasicDialogHead*>())
            QObject::connect(head, &DialogFrame::finished, dialog, [this](const BlurredPopup::Result&) { ++closes; });
        return *dialog;
    }
    QAbstractButton& button() { return static_cast<QAbstractButton&>(get(u"tid_quiz_submit"_s)); }
    // The pause ends once the fake clock has moved past it.
    void pauseEnds(PlayQuizDialog& dialog, int delayMs = 500) {
        EXPECT_TRUE(dialog.pausing());
        // The timer's interval is checked, but the test does not wait for it: it moves the clock
        // and ends the pause by hand. This may be called only during a pause.
        EXPECT_EQ(dialog.findChild<QTimer*>()->interval(), delayMs);
        advanceClock(std::chrono::milliseconds(delayMs));
        dialog.endPause();
    }

    std::vector<QuizQuestion> drawn;
    bool drawWorks = true;
    int draws = 0;
    int closes = 0;
    QStringList errors;
};

// Four steps, one of each kind. The second is answered wrongly on purpose, so the summary has both
// a right and a wrong count to show.
TEST_F(PlayQuizDialogTest, PlaysEachKindOfStepChecksItAndEndsWithTheSummary) {
    auto& dialog = play(std::vector<QuizQuestion>{
        quizDialogsQuestion(u"q1"_s, QuizQuestionType::SELECT_ONE, {u"3"_s, u"4"_s}, {u"4"_s}),
        quizDialogsQuestion(u"q2"_s, QuizQuestionType::SELECT_MULTIPLE, {u"red"_s, u"blue"_s, u"sky"_s},
                            {u"blue"_s, u"sky"_s}),
        quizDialogsQuestion(u"q3"_s, QuizQuestionType::INPUT_TEXT, {}, {u"Oslo"_s}),
        quizDialogsQuestion(u"q4"_s, QuizQuestionType::INFORMATION, {}, {})});
    // The steps are labelled from 1, while currentIndex() counts from 0: after "#1" it is 1.
    EXPECT_EQ(static_cast<StepWiseNavigator&>(get(u"tid_quiz_steps"_s)).steps(),
              (QStringList{u"#1"_s, u"#2"_s, u"#3"_s, u"#4"_s}));
    // The tests' text table is empty: a text shows as its address.
    EXPECT_EQ(static_cast<QLabel&>(get(u"dialog_title"_s)).text(), u"quizzes::question_x_out_of_x"_s);

    // One answer by the arrow keys and Space; choosing again replaces it.
    EXPECT_FALSE(button().isEnabled());
    auto& choices = static_cast<CheckboxGroupFieldBase&>(get(u"tid_quiz_choices"_s));
    // Keys go to the widget with the focus, so the first row needs it before Space can choose it.
    // Afterwards the focus is asked for each time, because the arrow key moves it.
    choices.row(0)->radio()->setFocus();
    QTest::keyClick(choices.row(0)->radio(), Qt::Key_Space);
    EXPECT_EQ(dialog.answers().back().second.answers, QStringList{u"3"_s});
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    // Still the one entry: the new choice has replaced "3" and was not added to it.
    EXPECT_EQ(dialog.answers().back().second.answers, QStringList{u"4"_s});
    EXPECT_TRUE(button().isEnabled());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);  // Enter is Next
    // The banner has three states: true for a right answer, false for a wrong one, and empty when
    // none is shown.
    EXPECT_EQ(dialog.banner(), true);
    // The answer is still there, so it is the pause that disables the button and keeps the same
    // step from being checked twice.
    EXPECT_FALSE(button().isEnabled());
    EXPECT_EQ(static_cast<QLabel&>(get(u"tid_quiz_banner"_s)).text(), u"quizzes::answer_correct"_s);
    pauseEnds(dialog);
    EXPECT_FALSE(dialog.banner());
    EXPECT_EQ(dialog.currentIndex(), 1);

    // Several answers, one of them wrong.
    click(get(u"tid_quiz_option_0"_s));
    click(get(u"tid_quiz_option_1"_s));
    EXPECT_EQ(dialog.answers().back().second.answers, (QStringList{u"red"_s, u"blue"_s}));
    click(button());
    // Given are red and blue, right are blue and sky. Sharing one answer is not enough: the lists
    // have to match in full.
    EXPECT_EQ(dialog.banner(), false);
    EXPECT_EQ(static_cast<QLabel&>(get(u"tid_quiz_banner"_s)).text(), u"quizzes::answer_wrong"_s);
    pauseEnds(dialog);

    // A typed answer: cleared, the button is disabled again.
    QWidget& field = get(u"quizzes::field_answer"_s);
    type(field, u"Oslo"_s);
    EXPECT_TRUE(button().isEnabled());
    // Four presses, one for each letter of "Oslo".
    for (int i = 0; i < 4; ++i) QTest::keyClick(&field, Qt::Key_Backspace);
    // The entry stays with an empty text when the field is cleared, so the button has to go by the
    // text and not by whether there is an entry.
    EXPECT_EQ(dialog.answers().back().second.answers, QStringList{u""_s});
    EXPECT_FALSE(button().isEnabled());
    type(field, u"Oslo"_s);
    click(button());
    pauseEnds(dialog);

    // An information step counts as right; the last pause ends the quiz.
    EXPECT_TRUE(button().isEnabled());
    click(button());
    // No banner is shown for an information step, although it adds to the right count.
    EXPECT_FALSE(dialog.banner());
    click(button());  // a second press during the pause checks nothing again
    pauseEnds(dialog);
    EXPECT_TRUE(dialog.finished());
    // Right are the first, third and fourth step, wrong is the second. Had the extra press been
    // counted, the sum would be more than four.
    EXPECT_EQ(dialog.rightAndWrong(), std::make_pair(3, 1));
    EXPECT_TRUE(static_cast<QLabel&>(get(u"tid_quiz_right_count"_s)).text().startsWith(u"quizzes::correct_answers_x"_s));
    EXPECT_TRUE(static_cast<QLabel&>(get(u"tid_quiz_wrong_count"_s)).text().startsWith(u"quizzes::wrong_answers_x"_s));
    EXPECT_NE(find(u"tid_quiz_summary_pie"_s), nullptr);
    EXPECT_NE(find(u"tid_quiz_thumbs_up"_s), nullptr);
    EXPECT_EQ(static_cast<ProgressButton&>(button()).shownText(), u"global::tid_finish"_s);
    grab(dialog, u"play_quiz_summary"_s);
    // Reaching the summary does not close the dialog; that takes one more press of the same
    // button, which now reads as finish.
    EXPECT_EQ(closes, 0);
    click(button());
    EXPECT_EQ(closes, 1);
}

TEST_F(PlayQuizDialogTest, WithoutQuestionsItDrawsTenPublicOnesBehindItsSpinner) {
    drawn = {quizDialogsQuestion(u"r1"_s, QuizQuestionType::INFORMATION, {}, {})};
    auto& dialog = play(std::nullopt, 1000);
    // The draw is a coroutine, so the questions may be there only after the event loop has run.
    ASSERT_TRUE(waitUntil([&] { return !dialog.loading(); }));
    EXPECT_EQ(draws, 1);
    EXPECT_EQ(dialog.questions().size(), 1u);
    click(button());
    // A delay other than the default shows that the value passed in reaches the timer.
    pauseEnds(dialog, 1000);
    EXPECT_EQ(dialog.rightAndWrong(), std::make_pair(1, 0));
    EXPECT_NE(find(u"tid_quiz_thumbs_up"_s), nullptr);
}

struct EmptyQuizCase {
    const char* name;
    // When true, no draw is needed, and the value of drawWorks makes no difference to the expected
    // outcome.
    bool given;      // an empty list given, else drawn
    bool drawWorks;  // the draw's outcome
};

// Adds only the parameter interface, because the fixture already derives from the test base class;
// TestWithParam would bring in that base a second time.
class EmptyQuizTest : public PlayQuizDialogTest, public ::testing::WithParamInterface<EmptyQuizCase> {};

TEST_P(EmptyQuizTest, SaysTheQuizIsEmptyAndTheButtonCloses) {
    drawWorks = GetParam().drawWorks;
    // An empty list and no list are different things: the first is taken as the quiz, the second
    // asks for a draw.
    auto& dialog = play(GetParam().given ? std::optional(std::vector<QuizQuestion>{}) : std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return !dialog.loading(); }));
    EXPECT_EQ(static_cast<QLabel&>(get(u"tid_quiz_empty"_s)).text(), u"quizzes::quiz_is_empty"_s);
    EXPECT_EQ(find(u"tid_quiz_steps"_s), nullptr);
    // A draw that finds nothing is not an error. Only the failed one is reported, once, and it
    // ends on the same empty page.
    EXPECT_EQ(errors.size(), GetParam().drawWorks ? 0 : 1);
    EXPECT_TRUE(button().isEnabled());
    click(button());
    // With no steps to play, the first press already closes the dialog.
    EXPECT_EQ(closes, 1);
}

INSTANTIATE_TEST_SUITE_P(Empty, EmptyQuizTest,
                         ::testing::Values(EmptyQuizCase{"Given", true, true},
                                           EmptyQuizCase{"NonePublic", false, true},
                                           EmptyQuizCase{"DrawFailed", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A second click on the chosen row must neither clear the choice nor be swallowed: a group that
// reported only changes would give one report here and not two.
TEST_F(PlayQuizDialogTest, ChoosingTheChosenRowAgainReportsItAgain) {
    std::vector<std::optional<QString>> reports;
    auto* group = show(new CheckboxGroupField<QString>(
        {.options = {{u"a"_s, u"a"_s}, {u"b"_s, u"b"_s}},
         .onChanged = [&reports](const std::optional<QString>& value) { reports.push_back(value); }}));
    // The group starts with no row chosen, so the first click is a real change and the second is
    // not.
    EXPECT_FALSE(group->chosen());
    click(*group->row(1));
    click(*group->row(1));
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[1], u"b"_s);
    EXPECT_EQ(group->rowsChosen(), (std::vector<bool>{false, true}));
}

}  // namespace
