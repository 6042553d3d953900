/*
 * Runs the quiz service against a document store to pin how questions are saved, drawn at random
 * and streamed. Saving gives a question two random text positions, and a draw works from a pivot
 * compared with the positions in one of the two slots. Tests that need a filled store go through
 * saveAll, which polls the collection, because plain save is not awaited. Audiences limit both the
 * draws and the live list.
 */
#include "app/services/quiz_service.h"

#include "tests/app/services/family_services_fixture.h"

#include <QSet>

using namespace Qt::StringLiterals;
using family_testing::FamilyServicesTest;
using platform::Timestamp;
using platform::Value;
using platform::ValueList;
using platform::ValueMap;
using testing_support::run;

namespace {

// createdSeconds decides the place in the stream, which lists the newest first; tests that ignore
// order can leave it at 0.
QuizQuestion quizQuestion(const QString& id, QStringList audiences, qint64 createdSeconds = 0) {
    QuizQuestion question;
    question.id = id;
    question.publishedTo = std::move(audiences);
    question.questionText = u"Question "_s + id;
    question.questionType = QuizQuestionType::SELECT_ONE;
    question.answersOptions = {u"a"_s, u"b"_s};
    question.correctAnswers = {u"a"_s};
    question.createdAt = Timestamp{createdSeconds, 0};
    return question;
}

class QuizServiceTest : public FamilyServicesTest {
protected:
    QuizService& quiz() { return provider->quizService(); }
    // Saves through the service and waits until the store holds every question.
    void saveAll(const std::vector<QuizQuestion>& questions) {
        for (const QuizQuestion& question : questions) quiz().save(question);
        // Counting is enough because the ids in a batch differ and the store starts without
        // questions. An empty batch passes as soon as the read succeeds. A failed assertion leaves
        // just this helper, and the calling test runs on.
        ASSERT_TRUE(testing_support::processEventsUntil([&] {
            auto stored = run(documents().collection(u"quizzes_questions"_s).get());
            return stored && std::size_t(stored->size()) >= questions.size();
        }));
    }
    std::vector<QuizQuestion> bank(int size, const QStringList& audiences = {u"PUBLIC"_s}) {
        std::vector<QuizQuestion> questions;
        for (int i = 0; i < size; ++i) questions.push_back(quizQuestion(u"q%1"_s.arg(i), audiences, i));
        return questions;
    }
    static QSet<QString> idsOf(const std::vector<QuizQuestion>& questions) {
        QSet<QString> ids;
        for (const QuizQuestion& question : questions) ids.insert(question.id);
        return ids;
    }
};

// The positions sit in a map under "0" and "1", 20 characters each. The second save starts from
// the document as read back, so it carries the positions along, and the service must keep them
// instead of drawing new ones.
TEST_F(QuizServiceTest, SaveGivesTwoRandomPositionsOnceAndKeepsThem) {
    saveAll({quizQuestion(u"q1"_s, {u"PUBLIC"_s})});
    const auto stored = read(u"quizzes_questions/q1"_s);
    ASSERT_TRUE(stored);
    const ValueMap* random = stored->value(u"random").asMap();
    ASSERT_TRUE(random);
    const QString first = *random->value(u"0").asText();
    const QString second = *random->value(u"1").asText();
    EXPECT_EQ(first.size(), 20);
    EXPECT_EQ(second.size(), 20);
    EXPECT_NE(first, second);

    auto again = QuizQuestion::fromDocumentSnapshot(u"q1"_s, *stored);
    ASSERT_TRUE(again);
    again->questionText = u"Edited"_s;
    quiz().save(*again);
    // Wait for the edited text first, since an earlier comparison could still see the first write
    // and prove nothing.
    ASSERT_TRUE(testing_support::processEventsUntil(
        [&] { return read(u"quizzes_questions/q1"_s)->value(u"questionText") == Value(u"Edited"_s); }));
    EXPECT_EQ(read(u"quizzes_questions/q1"_s)->value(u"random"), stored->value(u"random"));
}

TEST_F(QuizServiceTest, AwaitedWritesGiveTheirOwnResult) {
    // With an empty id the question is stored under a new one, so the test takes the id from the
    // collection.
    QuizQuestion fresh = quizQuestion(QString(), {u"PUBLIC"_s});
    ASSERT_TRUE(run(quiz().saveAndWait(fresh)));
    auto stored = run(documents().collection(u"quizzes_questions"_s).get());
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->size(), 1);
    const auto saved = QuizQuestion::fromDocumentSnapshot(stored->docs().front().id(), stored->docs().front().data());
    ASSERT_TRUE(saved);
    EXPECT_TRUE(saved->random);
    ASSERT_TRUE(run(quiz().removeAndWait(*saved)));
    EXPECT_FALSE(read(u"quizzes_questions/"_s + saved->id));
    // An id that names no document fails the write instead of reporting success.
    EXPECT_FALSE(run(quiz().saveAndWait(quizQuestion(u"a/b"_s, {u"PUBLIC"_s}))));
    EXPECT_FALSE(run(quiz().removeAndWait(quizQuestion(QString(), {u"PUBLIC"_s}))));
}

struct SampleCase {
    int bank;
    int count;
    // Compared when the bank is no larger than count; for larger banks the test checks the upper
    // limit and that no question repeats.
    int expected;
};

// WithParamInterface adds the parameter without a second ::testing::Test base, which TestWithParam
// would bring to a fixture that already has one.
class QuizSamples : public QuizServiceTest, public ::testing::WithParamInterface<SampleCase> {};

TEST_P(QuizSamples, AnswerAtMostCountDistinctQuestions) {
    saveAll(bank(GetParam().bank));
    // The draw is random, so several attempts give a repeated question more chances to show.
    for (int attempt = 0; attempt < 5; ++attempt) {
        const auto sample = run(quiz().getRandomQuestions(GetParam().count, {u"PUBLIC"_s}));
        ASSERT_TRUE(sample) << sample.error().message.toStdString();
        EXPECT_LE(int(sample->size()), GetParam().count);
        EXPECT_EQ(idsOf(*sample).size(), sample->size()) << "a question came twice";
        if (GetParam().bank <= GetParam().count) EXPECT_EQ(int(sample->size()), GetParam().expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Banks, QuizSamples,
                         ::testing::Values(SampleCase{0, 10, 0}, SampleCase{3, 10, 3}, SampleCase{10, 10, 10},
                                           SampleCase{25, 10, 10}, SampleCase{25, 1, 1}));

// The pivot is q1's own stored position, tried in both slots. Ten questions are asked for and
// three exist, so the draw must cover both sides of the pivot: taking q1 on both sides would give
// 4 questions, on neither side 2.
TEST_F(QuizServiceTest, AQuestionAtThePivotComesOnce) {
    saveAll(bank(3));
    const auto stored = read(u"quizzes_questions/q1"_s);
    ASSERT_TRUE(stored);
    for (int slot : {0, 1}) {
        const QString pivot = *stored->value(u"random").asMap()->value(QString::number(slot)).asText();
        const auto sample = run(quiz().getRandomQuestionsFrom(10, {u"PUBLIC"_s}, pivot, slot));
        ASSERT_TRUE(sample);
        EXPECT_EQ(sample->size(), 3u);
        EXPECT_EQ(idsOf(*sample), (QSet<QString>{u"q0"_s, u"q1"_s, u"q2"_s}));
    }
}

TEST_F(QuizServiceTest, SamplesAndListsKeepToTheirAudiences) {
    std::vector<QuizQuestion> questions = bank(4);
    questions.push_back(quizQuestion(u"c1"_s, {u"COMMUNITY"_s}, 10));
    questions.push_back(quizQuestion(u"both"_s, {u"COMMUNITY"_s, u"PUBLIC"_s}, 11));
    saveAll(questions);
    const auto sample = run(quiz().getRandomQuestions(10, {u"PUBLIC"_s}));
    ASSERT_TRUE(sample);
    EXPECT_FALSE(idsOf(*sample).contains(u"c1"_s));
    EXPECT_TRUE(idsOf(*sample).contains(u"both"_s));
    // Four public questions plus "both", which has two audiences, make 5.
    EXPECT_EQ(sample->size(), 5u);

    std::vector<QuizQuestion> listed;
    bool heard = false;
    auto subscription = quiz().quizzesQuestionsStream({u"COMMUNITY"_s}, [&](const std::vector<QuizQuestion>& list) {
        listed = list;
        heard = true;
    });
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return heard; }));
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].id, u"both"_s);  // newest first
    EXPECT_EQ(listed[1].id, u"c1"_s);

    // The subscription is still alive, so the removal reaches listed through the same callback.
    quiz().remove(listed[0]);
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return listed.size() == 1; }));
    EXPECT_FALSE(read(u"quizzes_questions/both"_s));
}

}  // namespace
