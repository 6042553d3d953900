#pragma once

#include "app/model/quiz_question.h"
#include "platform/core/expected.h"
#include "platform/core/subscription.h"
#include "platform/firestore/references.h"

#include <QStringList>

#include <functional>
#include <vector>

#include <qcoro/qcorotask.h>

class FirestoreProvider;
class LogService;
class TimeService;

// The shared quiz bank ("quizzes_questions"): saving and deleting questions, the live
// list per audience, and random samples that read only what they return.
class QuizService {
public:
    using QuestionsCallback = std::function<void(const std::vector<QuizQuestion>&)>;

    QuizService(FirestoreProvider& firestore, LogService& log, TimeService& time);

    platform::firestore::CollectionReference quizzesQuestionsCol() const;

    // Writes the whole question under its id (a new id when it has none), not awaited;
    // a question without random positions gets two fresh ones and keeps them after.
    void save(const QuizQuestion& question);
    void remove(const QuizQuestion& question);
    // The same, awaited: the write's own result (a failure is also logged).
    QCoro::Task<platform::Expected<void>> saveAndWait(QuizQuestion question);
    QCoro::Task<platform::Expected<void>> removeAndWait(QuizQuestion question);

    // The questions published to any of `audiences`, newest first.
    [[nodiscard]] platform::Subscription quizzesQuestionsStream(const QStringList& audiences,
                                                                QuestionsCallback onQuestions);

    // At most `count` questions published to any of `audiences`, each once, in random
    // order: the neighbours on both sides of a random place in one of the two random
    // orders. A failed read fails the result.
    QCoro::Task<platform::Expected<std::vector<QuizQuestion>>> getRandomQuestions(int count, QStringList audiences);
    // The same from a given place: `pivot` in the random order `slot` (0 or 1).
    QCoro::Task<platform::Expected<std::vector<QuizQuestion>>> getRandomQuestionsFrom(int count, QStringList audiences,
                                                                                      QString pivot, int slot);

private:
    // The question as written: its id and random positions given.
    platform::Expected<QuizQuestion> prepared(const QuizQuestion& question) const;

    FirestoreProvider& firestore_;
    LogService& log_;
    TimeService& time_;
};
