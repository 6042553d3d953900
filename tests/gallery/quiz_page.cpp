#include "app/ui/quizes/edit_quiz_dialog.h"
#include "app/ui/quizes/play_quiz_dialog.h"
#include "tests/gallery/gallery_registry.h"

using namespace Qt::StringLiterals;

namespace {

QuizQuestion quizGalleryQuestion(const QString& text, QStringList options, QStringList right) {
    QuizQuestion question;
    question.id = text.left(8);
    question.publishedTo = {u"PUBLIC"_s};
    question.questionType = u"SINGLE"_s;
    question.questionText = text;
    question.answersOptions = std::move(options);
    question.correctAnswers = std::move(right);
    question.kidAge = 8;
    return question;
}

QWidget* buildQuizGalleryPage() {
    const std::vector<QuizQuestion> questions{
        quizGalleryQuestion(u"How many legs has a spider?"_s, {u"6"_s, u"8"_s, u"10"_s}, {u"8"_s}),
        quizGalleryQuestion(u"Which one is a fruit?"_s, {u"Carrot"_s, u"Apple"_s}, {u"Apple"_s})};
    auto* answeredWrong = new PlayQuizDialog({.questions = questions, .pauseAfterAnswerMs = 60'000});
    answeredWrong->answer(0);
    auto* finished = new PlayQuizDialog({.questions = {questions[1]}, .pauseAfterAnswerMs = 0});
    finished->answer(1);
    finished->next();
    auto* refused = new EditQuizDialog({}, quizGalleryQuestion(u"Which bird?"_s, {u"Owl"_s}, {u"Owl"_s}));
    refused->submit();
    return gallery::page({
        gallery::section(u"Quiz player"_s,
                         {{u"question"_s, new PlayQuizDialog({.questions = questions, .pauseAfterAnswerMs = 500})},
                          {u"answered wrong"_s, answeredWrong},
                          {u"score"_s, finished},
                          {u"no questions"_s, new PlayQuizDialog({})}}),
        gallery::section(u"Quiz editor"_s,
                         {{u"question"_s, new EditQuizDialog({}, questions[0])}, {u"refused"_s, refused}}),
    });
}

}  // namespace

KESTROVA_GALLERY_PAGE(quiz_dialogs, buildQuizGalleryPage)
