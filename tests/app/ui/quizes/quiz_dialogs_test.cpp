#include "app/main/globals_provider.h"
#include "app/root/icon_routes.h"
#include "app/root/root_openers.h"
#include "app/routing/openers.h"
#include "app/services/quiz_service.h"
#include "app/ui/quizes/edit_quiz_dialog.h"
#include "app/ui/quizes/play_quiz_dialog.h"
#include "app/widget/overlay/blurred_popup.h"
#include "platform/firestore/firestore.h"

#include "tests/support/screen_test.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedLayout>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

QuizQuestion quizDialogsQuestion(const QString& id, QStringList options, QStringList right) {
    QuizQuestion question;
    question.id = id;
    question.publishedTo = {u"PUBLIC"_s};
    question.questionText = u"Question "_s + id;
    question.questionType = u"SINGLE"_s;
    question.answersOptions = std::move(options);
    question.correctAnswers = std::move(right);
    return question;
}

class QuizDialogsTest : public testing_support::ScreenTest {
protected:
    QLabel& label(const QString& tid) { return static_cast<QLabel&>(get(tid)); }
    // A page with the popup layer above it, for the dialogs the registry opens.
    QWidget& pageWithPopups() {
        auto* root = new QWidget;
        auto* stack = new QStackedLayout(root);
        stack->setStackingMode(QStackedLayout::StackAll);
        auto* page = new QWidget(root);
        page->setObjectName(u"tid_quiz_page"_s);
        auto* host = new QWidget(root);
        host->setObjectName(QString::fromUtf16(PopupStack::kOverlayHostName));
        stack->addWidget(page);
        stack->addWidget(host);
        host->raise();
        host->hide();
        show(root);
        return *page;
    }
};

enum class QuizAnswerBy { click, space };

struct PlayQuizCase {
    const char* name;
    std::vector<int> answers;  // one per question, in turn
    QuizAnswerBy by;
    int right;
};

class PlayQuizDialogTest : public QuizDialogsTest, public ::testing::WithParamInterface<PlayQuizCase> {};

TEST_P(PlayQuizDialogTest, PlaysEachQuestionPausesAfterTheAnswerAndEndsWithTheScore) {
    auto* dialog = show(
        new PlayQuizDialog({.questions = {quizDialogsQuestion(u"q1"_s, {u"3"_s, u"4"_s}, {u"4"_s}),
                                          quizDialogsQuestion(u"q2"_s, {u"red"_s, u"blue"_s, u"sky"_s}, {u"blue"_s})},
                            .pauseAfterAnswerMs = 500}));
    auto* pause = dialog->findChild<QTimer*>();
    ASSERT_NE(pause, nullptr);
    for (std::size_t i = 0; i < GetParam().answers.size(); ++i) {
        EXPECT_EQ(dialog->currentQuestion(), int(i));
        EXPECT_EQ(label(u"tid_quiz_question"_s).text(), i == 0 ? u"Question q1"_s : u"Question q2"_s);
        dialog->next();  // nothing before an answer
        EXPECT_EQ(dialog->currentQuestion(), int(i));
        auto& button = static_cast<QPushButton&>(get(u"tid_quiz_answer_"_s + QString::number(GetParam().answers[i])));
        if (GetParam().by == QuizAnswerBy::click) {
            click(button);
        } else {
            button.setFocus();
            QTest::keyClick(&button, Qt::Key_Space);
        }
        EXPECT_TRUE(dialog->answered());
        EXPECT_TRUE(pause->isActive());
        EXPECT_EQ(pause->interval(), 500);
        dialog->answer(0);  // a second answer does not count
        dialog->next();     // what the pause ends with
    }
    EXPECT_TRUE(dialog->finished());
    EXPECT_EQ(dialog->rightAnswers(), GetParam().right);
    // The test's text table is empty: the score's text shows as its address.
    EXPECT_EQ(label(u"tid_quiz_question"_s).text(), u"quiz::result"_s);
    EXPECT_EQ(find(u"tid_quiz_answer_0"_s) && find(u"tid_quiz_answer_0"_s)->isVisible(), false);
}

INSTANTIATE_TEST_SUITE_P(Answers, PlayQuizDialogTest,
                         ::testing::Values(PlayQuizCase{"BothRight", {1, 1}, QuizAnswerBy::click, 2},
                                           PlayQuizCase{"OneRight", {0, 1}, QuizAnswerBy::click, 1},
                                           PlayQuizCase{"NoneRightByKeys", {0, 2}, QuizAnswerBy::space, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(QuizDialogsTest, AnEmptyListSaysThereAreNoQuestions) {
    auto* dialog = show(new PlayQuizDialog({.questions = {}, .pauseAfterAnswerMs = 500}));
    EXPECT_TRUE(dialog->finished());
    EXPECT_EQ(find(u"tid_quiz_answer_0"_s), nullptr);
    EXPECT_FALSE(label(u"tid_quiz_question"_s).text().isEmpty());
}

struct EditQuizCase {
    const char* name;
    QString text;
    QString options;
    QString right;
    QString media;
    std::optional<QString> error;  // the text key refused with; none: saved
};

class EditQuizDialogTest : public QuizDialogsTest, public ::testing::WithParamInterface<EditQuizCase> {};

TEST_P(EditQuizDialogTest, SavesAWellFormedQuestionAndRefusesTheRest) {
    std::vector<QuizQuestion> saved;
    QuizQuestion question = quizDialogsQuestion(u"q1"_s, {u"3"_s, u"4"_s}, {u"4"_s});
    question.publishedTo = {u"ACCOUNT"_s};
    show(new EditQuizDialog({.save = [&saved](const QuizQuestion& q) { saved.push_back(q); }}, question));
    static_cast<QPlainTextEdit&>(get(u"tid_quiz_text"_s)).setPlainText(GetParam().text);
    static_cast<QPlainTextEdit&>(get(u"tid_quiz_options"_s)).setPlainText(GetParam().options);
    static_cast<QPlainTextEdit&>(get(u"tid_quiz_correct"_s)).setPlainText(GetParam().right);
    type(get(u"tid_quiz_media"_s), GetParam().media);
    static_cast<QSpinBox&>(get(u"tid_quiz_age"_s)).setValue(9);
    click(get(u"tid_quiz_audience_PUBLIC"_s));
    click(get(u"global::save"_s));
    if (GetParam().error) {
        EXPECT_TRUE(saved.empty());
        EXPECT_TRUE(get(u"tid_quiz_error"_s).isVisible());
        EXPECT_EQ(label(u"tid_quiz_error"_s).text(), u"quiz::"_s + *GetParam().error);
        return;
    }
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].id, u"q1"_s);
    EXPECT_EQ(saved[0].questionText, GetParam().text.trimmed());
    EXPECT_EQ(saved[0].publishedTo, (QStringList{u"ACCOUNT"_s, u"PUBLIC"_s}));
    EXPECT_EQ(saved[0].kidAge, 9);
    EXPECT_EQ(saved[0].mediaFile.value_or(QString()), GetParam().media);
}

INSTANTIATE_TEST_SUITE_P(
    Edits, EditQuizDialogTest,
    ::testing::Values(
        EditQuizCase{"WellFormed", u"How many legs has a cat?"_s, u"2\n4\n 4 \n\n6"_s, u"4"_s, u""_s, {}},
        EditQuizCase{"WithWebMedia", u"Which bird?"_s, u"owl\nhen"_s, u"owl"_s, u"https://example.org/owl.gif"_s, {}},
        EditQuizCase{"NoText", u"  "_s, u"a\nb"_s, u"a"_s, u""_s, u"error_question_text"_s},
        EditQuizCase{"OneAnswer", u"Q"_s, u"a"_s, u"a"_s, u""_s, u"error_answers"_s},
        EditQuizCase{"NoRightAnswer", u"Q"_s, u"a\nb"_s, u""_s, u""_s, u"error_correct_answers"_s},
        EditQuizCase{"RightAnswerNotOffered", u"Q"_s, u"a\nb"_s, u"c"_s, u""_s, u"error_correct_answers"_s},
        EditQuizCase{"LocalFileMedia", u"Q"_s, u"a\nb"_s, u"a"_s, u"file:///etc/passwd"_s, u"error_media"_s},
        EditQuizCase{"PathMedia", u"Q"_s, u"a\nb"_s, u"a"_s, u"/home/kid/picture.png"_s, u"error_media"_s}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(QuizDialogsTest, TheRegistryOpensThePlayerWithTheNamedQuestionsInTheirOrder) {
    fillOpeners(container());
    ASSERT_TRUE(Openers::current().playQuiz);
    ASSERT_TRUE(Openers::current().editQuiz);
    for (const QString& id : {u"q1"_s, u"q2"_s, u"q3"_s})
        ASSERT_TRUE(testing_support::run(backend()
                                             .firestore()
                                             ->doc(u"quizzes_questions/"_s + id)
                                             .set(quizDialogsQuestion(id, {u"a"_s, u"b"_s}, {u"a"_s}).forRequest())));
    QWidget& page = pageWithPopups();
    Openers::current().playQuiz(&page, {.questionIds = {u"q3"_s, u"q1"_s}, .pauseAfterAnswerMs = 700});
    ASSERT_TRUE(waitUntil([this] { return find<PlayQuizDialog>(u"tid_play_quiz_dialog"_s) != nullptr; }));
    EXPECT_EQ(label(u"tid_quiz_question"_s).text(), u"Question q3"_s);
    // Esc closes it.
    QTest::keyClick(&get(u"tid_quiz_answer_0"_s), Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([this] { return find<PlayQuizDialog>(u"tid_play_quiz_dialog"_s) == nullptr; }));

    Openers::current().editQuiz(&page, quizDialogsQuestion(u"q2"_s, {u"a"_s, u"b"_s}, {u"a"_s}));
    ASSERT_NE(find(u"tid_edit_quiz_dialog"_s), nullptr);
    click(get(u"global::cancel"_s));
    EXPECT_TRUE(waitUntil([this] { return find(u"tid_edit_quiz_dialog"_s) == nullptr; }));
}

}  // namespace
