/*
 * Puts the quiz player and the quiz editor on one page in their main states. Four sample
 * questions, one for each type used here, feed both. The player states are reached by driving the
 * dialogs as a user would: choose a row, submit, end the pause. The editor states come from
 * calling its change handlers directly, with stubs in place of the file picker and the upload.
 */
#include "app/ui/quizes/edit_quiz_dialog.h"
#include "app/ui/quizes/play_quiz_dialog.h"
#include "app/ui/quizes/quizzes_view.h"
#include "app/widget/fields/checkbox_field.h"
#include "app/widget/fields/checkbox_group_field_base.h"
#include "app/widget/fields/checkbox_text_field.h"
#include "app/widget/fields/radio_field.h"
#include "app/widget/fields/radio_widget_field.h"
#include "tests/gallery/gallery_registry.h"

#include <QCoreApplication>

using namespace Qt::StringLiterals;

namespace {

QuizQuestion quizGalleryQuestion(const QString& text, QuizQuestionType type, QStringList options, QStringList right) {
    QuizQuestion question = QuizQuestion::newInstance(platform::Timestamp{1'700'000'000, 0});
    // The id is the first eight characters of the text, so sample questions must differ there:
    // "How many" and "Which on" do, but two texts that both start with "Which on" would share an
    // id.
    question.id = text.left(8);
    question.questionType = type;
    question.questionText = text;
    question.answersOptions = std::move(options);
    question.correctAnswers = std::move(right);
    return question;
}

std::vector<QuizQuestion> quizGalleryQuestions() {
    return {quizGalleryQuestion(u"How many legs has a **spider**?"_s, QuizQuestionType::SELECT_ONE,
                                {u"6"_s, u"8"_s, u"10"_s}, {u"8"_s}),
            quizGalleryQuestion(u"Which ones are fruit?"_s, QuizQuestionType::SELECT_MULTIPLE,
                                {u"Carrot"_s, u"Apple"_s, u"Pear"_s}, {u"Apple"_s, u"Pear"_s}),
            quizGalleryQuestion(u"The capital of Norway?"_s, QuizQuestionType::INPUT_TEXT, {}, {u"Oslo"_s}),
            quizGalleryQuestion(u"Owls can turn their heads very far."_s, QuizQuestionType::INFORMATION, {}, {})};
}

PlayQuizDialog* quizGalleryPlayer(std::optional<std::vector<QuizQuestion>> questions) {
    // The long delay of 60,000 ms keeps the banner on screen while the page is looked at; code
    // that needs the next step calls endPause() instead of waiting.
    auto* player = new PlayQuizDialog({}, {.questions = std::move(questions), .delayMs = 60'000});
    player->setFixedSize(520, 640);
    return player;
}

EditQuizDialog* quizGalleryEditor(const QuizQuestion& question, bool uploadFails = false) {
    EditQuizDialog::Dependencies deps;
    // Answers at once with a made-up file, so no file chooser opens; the path is only handed on to
    // the upload stub, which ignores it.
    deps.pickMedia = []() -> QCoro::Task<platform::Expected<std::optional<PlatformFile>>> {
        co_return std::optional<PlatformFile>(PlatformFile{u"/tmp/a.png"_s, u"a.png"_s, u"png"_s});
    };
    deps.uploadMedia = [uploadFails](PlatformFile, QString) -> QCoro::Task<platform::Expected<QString>> {
        if (uploadFails) co_return platform::Error{u"unavailable"_s, u"down"_s};
        co_return u"https://files.test/quiz/a.png"_s;
    };
    auto* editor = new EditQuizDialog(std::move(deps), question);
    editor->setFixedSize(560, 720);
    return editor;
}

// Answers the current step as a user would: a choice row or a checkbox row by index.
void quizGalleryChoose(PlayQuizDialog* player, int row) {
    // A single-choice step is recognised by its radio group, and the row must exist in it.
    // Otherwise the checkbox is looked up by its object name, for example tid_quiz_option_2 for
    // row 2, and nothing happens if there is none.
    if (auto* group = player->findChild<CheckboxGroupFieldBase*>()) group->row(row)->radio()->chooseByUser();
    else if (auto* box = player->findChild<CheckboxTextField*>(u"tid_quiz_option_"_s + QString::number(row)))
        box->checkbox()->toggleByUser();
}

QWidget* buildQuizGalleryPage() {
    const auto questions = quizGalleryQuestions();
    // A step answered wrong, with its banner.
    auto* wrong = quizGalleryPlayer(std::vector<QuizQuestion>{questions[0]});
    // Row 0 is "6" while the right answer is "8", so submitting brings up the banner for a wrong
    // answer.
    quizGalleryChoose(wrong, 0);
    wrong->submit();
    // Several answers, two of them chosen.
    auto* several = quizGalleryPlayer(std::vector<QuizQuestion>{questions[1]});
    quizGalleryChoose(several, 1);
    quizGalleryChoose(several, 2);
    // The summary: two right, one wrong.
    auto* summary = quizGalleryPlayer(std::vector<QuizQuestion>{questions[0], questions[1], questions[3]});
    // One choice per question: row 1 is "8", which is right; row 0 is "Carrot", which is wrong; -1
    // stands for the information step, which has nothing to choose and is only submitted. Each
    // submit is followed by endPause(), so the next choice lands on the next question and the last
    // one leads to the summary.
    for (int choice : {1, 0, -1}) {
        if (choice >= 0) quizGalleryChoose(summary, choice);
        summary->submit();
        summary->endPause();
    }

    auto* typeErrors = quizGalleryEditor(QuizQuestion::newInstance({}));
    typeErrors->onQuestionChanged(u"Capital of France?"_s);
    typeErrors->onQuizTypeChanged(QuizQuestionType::SELECT_ONE);
    auto* duplicates = quizGalleryEditor(questions[1]);
    // Row 2 held "Pear" and becomes "Apple", which row 1 already holds, so the editor has two
    // equal options to report.
    duplicates->onAnswerChanged(2, u"Apple"_s, u"Pear"_s);
    auto* uploaded = quizGalleryEditor(questions[3]);
    // Neither stub suspends, so picking and uploading need no timer or network reply.
    uploaded->uploadImage();

    return gallery::page({
        gallery::section(u"Quiz player"_s,
                         {{u"one answer"_s, quizGalleryPlayer(questions)},
                          {u"several answers"_s, several},
                          {u"typed answer"_s, quizGalleryPlayer(std::vector<QuizQuestion>{questions[2]})},
                          {u"information"_s, quizGalleryPlayer(std::vector<QuizQuestion>{questions[3]})},
                          {u"banner"_s, wrong},
                          {u"summary"_s, summary},
                          {u"empty"_s, quizGalleryPlayer(std::vector<QuizQuestion>{})}}),
        gallery::section(u"Quiz editor"_s,
                         {{u"information"_s, quizGalleryEditor(questions[3])},
                          {u"one answer"_s, quizGalleryEditor(questions[0])},
                          {u"several answers"_s, quizGalleryEditor(questions[1])},
                          {u"typed answer"_s, quizGalleryEditor(questions[2])},
                          {u"new choice"_s, typeErrors},
                          {u"duplicates"_s, duplicates},
                          {u"uploaded"_s, uploaded}}),
    });
}

}  // namespace

KESTROVA_GALLERY_PAGE(quiz_dialogs, buildQuizGalleryPage)
