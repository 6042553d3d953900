/*
 * Creates, copies and prints the record of one given answer; each method returns a new value and
 * leaves its source unchanged.
 */
#include "app/model/quiz_answer.h"

using namespace Qt::StringLiterals;

QuizAnswer QuizAnswer::newInstance(const std::optional<QString>& questionId, const platform::Timestamp& now) {
    QuizAnswer answer;
    answer.questionId = questionId.value_or(QString());
    answer.createdAt = now;
    return answer;
}

QuizAnswer QuizAnswer::copyWith(std::optional<bool> correct) const {
    QuizAnswer copy = *this;
    // Overwrites unconditionally: passing none turns a checked answer back into an unchecked copy
    // instead of keeping the old result.
    copy.correct = correct;
    return copy;
}

QString QuizAnswer::toString() const {
    const QString checked = correct ? (*correct ? u"true"_s : u"false"_s) : u"null"_s;
    return u"QuizAnswer{questionId: "_s + questionId + u", answers: ["_s + answers.join(u", "_s) + u"], correct: "_s +
           checked + u", createdAt: "_s + QString::number(createdAt.millisecondsSinceEpoch()) + u"}"_s;
}
