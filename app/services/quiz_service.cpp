/*
 * Stores quiz questions and draws random samples from them without reading the whole collection.
 * Each saved question carries two random positions, shaped like document ids, which prepared fills
 * in before either save method writes. A sample picks one of the two orders and a pivot in it,
 * reads outwards from the pivot on both sides, then merges, shuffles and cuts the result. The
 * plain save and remove start their write and return, while the AndWait forms hand the outcome
 * back to the caller.
 */
#include "app/services/quiz_service.h"

#include "app/services/firestore_provider.h"
#include "app/services/log_service.h"
#include "app/services/service_reads.h"
#include "app/services/start_logged.h"
#include "platform/core/error_codes.h"
#include "platform/firestore/firestore.h"

#include <QRandomGenerator>
#include <QSet>

#include <algorithm>
#include <random>

using namespace Qt::StringLiterals;
using platform::Expected;
using platform::Value;
using platform::ValueList;
using platform::ValueMap;
using platform::firestore::Direction;
using platform::firestore::FieldPath;
using service_reads::origin;

namespace {

const QString kQuizServiceClass = u"QuizService"_s;

Value quizAudiences(const QStringList& audiences) {
    ValueList list;
    for (const QString& audience : audiences) list.push_back(Value(audience));
    return Value(std::move(list));
}

}  // namespace

QuizService::QuizService(FirestoreProvider& firestore, LogService& log, TimeService& time)
    : firestore_(firestore), log_(log), time_(time) {
    (void)time_;
}

platform::firestore::CollectionReference QuizService::quizzesQuestionsCol() const {
    return firestore_.instance().collection(u"quizzes_questions"_s);
}

// Works on a copy, so the caller's question keeps its missing id or positions; the AndWait forms
// return only the write's result, not the id that was chosen.
Expected<QuizQuestion> QuizService::prepared(const QuizQuestion& question) const {
    const auto questions = quizzesQuestionsCol();
    QuizQuestion saved = question;
    if (saved.id.isEmpty()) saved.id = questions.doc().id();
    // An id brought by the caller is checked as well, before it can reach doc() in the save
    // methods.
    if (!service_reads::isDocumentId(saved.id))
        return platform::Error{QString(platform::errc::kInvalidArgument), u"no usable question id"_s};
    // Existing positions stay untouched, so saving a question again does not move it in either
    // random order.
    if (!saved.random) {
        const QString first = questions.doc().id();
        QString second = questions.doc().id();
        while (second == first) second = questions.doc().id();
        // The keys "0" and "1" are the ones getRandomQuestionsFrom addresses as "random.0" and
        // "random.1"; changing them here alone would leave new questions out of the samples.
        saved = saved.copyWith({.random = ValueMap{{u"0"_s, first}, {u"1"_s, second}}});
    }
    return saved;
}

void QuizService::save(const QuizQuestion& question) {
    const auto saved = prepared(question);
    if (!saved) {
        log_.error(kQuizServiceClass + u".save: "_s + saved.error().message, origin(kQuizServiceClass, u"save"_s));
        return;
    }
    startLogged(quizzesQuestionsCol().doc(saved->id).set(saved->forRequest()), log_, kQuizServiceClass + u".save",
                origin(kQuizServiceClass, u"save"_s));
}

// Log entries use the name "delete", not the method's own name, here and in removeAndWait.
void QuizService::remove(const QuizQuestion& question) {
    if (!service_reads::isDocumentId(question.id)) {
        log_.error(kQuizServiceClass + u".delete: no usable question id", origin(kQuizServiceClass, u"delete"_s));
        return;
    }
    startLogged(quizzesQuestionsCol().doc(question.id).remove(), log_, kQuizServiceClass + u".delete",
                origin(kQuizServiceClass, u"delete"_s));
}

// The question is taken by value because the coroutine may outlive the caller's object while the
// write is pending.
QCoro::Task<Expected<void>> QuizService::saveAndWait(QuizQuestion question) {
    const auto saved = prepared(question);
    if (!saved) {
        log_.error(kQuizServiceClass + u".save: "_s + saved.error().message, origin(kQuizServiceClass, u"save"_s));
        co_return saved.error();
    }
    auto writing = quizzesQuestionsCol().doc(saved->id).set(saved->forRequest());
    Expected<void> written = co_await std::move(writing);
    if (!written)
        log_.error(kQuizServiceClass + u".save: "_s + written.error().message, origin(kQuizServiceClass, u"save"_s));
    co_return written;
}

QCoro::Task<Expected<void>> QuizService::removeAndWait(QuizQuestion question) {
    if (!service_reads::isDocumentId(question.id)) {
        log_.error(kQuizServiceClass + u".delete: no usable question id", origin(kQuizServiceClass, u"delete"_s));
        co_return platform::Error{QString(platform::errc::kInvalidArgument), u"no usable question id"_s};
    }
    auto removing = quizzesQuestionsCol().doc(question.id).remove();
    Expected<void> removed = co_await std::move(removing);
    if (!removed)
        log_.error(kQuizServiceClass + u".delete: "_s + removed.error().message,
                   origin(kQuizServiceClass, u"delete"_s));
    co_return removed;
}

platform::Subscription QuizService::quizzesQuestionsStream(const QStringList& audiences,
                                                           QuestionsCallback onQuestions) {
    // Firestore leaves documents without the ordered field out of the result, so a question with
    // no "createdAt" does not appear in this stream.
    const auto query = quizzesQuestionsCol()
                           .where(FieldPath(u"publishedTo"_s), u"array-contains-any", quizAudiences(audiences))
                           .orderBy(FieldPath(u"createdAt"_s), Direction::Descending);
    return service_reads::listenList<QuizQuestion>(
        query, kQuizServiceClass + u".quizzesQuestionsStream", QuizQuestion::fromDocumentSnapshot, log_,
        origin(kQuizServiceClass, u"quizzesQuestionsStream"_s), std::move(onQuestions));
}

QCoro::Task<Expected<std::vector<QuizQuestion>>> QuizService::getRandomQuestions(int count, QStringList audiences) {
    // A fresh document id serves as the pivot because the stored positions are made the same way,
    // so both compare as strings of one kind. bounded(2) yields 0 or 1, the slot.
    const QString pivot = quizzesQuestionsCol().doc().id();
    auto sample = getRandomQuestionsFrom(count, std::move(audiences), pivot, QRandomGenerator::global()->bounded(2));
    co_return co_await std::move(sample);
}

QCoro::Task<Expected<std::vector<QuizQuestion>>> QuizService::getRandomQuestionsFrom(int count, QStringList audiences,
                                                                                     QString pivot, int slot) {
    // Ends before any read; the later cast of `count` to an unsigned size also relies on it being
    // positive.
    if (count <= 0) co_return std::vector<QuizQuestion>{};
    const auto questions = quizzesQuestionsCol();
    // A slot other than 1 falls back to "random.0".
    const FieldPath field(u"random."_s + QString::number(slot == 1 ? 1 : 0));
    const auto published =
        questions.where(FieldPath(u"publishedTo"_s), u"array-contains-any", quizAudiences(audiences));
    const QString name = kQuizServiceClass + u".getQuestions";
    // Both reads start before either is awaited.
    auto below = record_query::get<QuizQuestion>(
        published.where(field, u"<=", Value(pivot)).orderBy(field, Direction::Descending).limit(count), name,
        QuizQuestion::fromDocumentSnapshot, log_, record_query::OnFailure::LogAndSkip);
    // Each side may return the full `count`, so one side can fill the sample when the pivot lies
    // near an end: with count 3 and a pivot above every position, this read is empty and the other
    // can still bring three. Refused documents are dropped after the limit applied, so a sample
    // can be shorter than the bank would allow.
    auto above = record_query::get<QuizQuestion>(
        published.where(field, u">=", Value(pivot)).orderBy(field, Direction::Ascending).limit(count), name,
        QuizQuestion::fromDocumentSnapshot, log_, record_query::OnFailure::LogAndSkip);
    auto first = co_await std::move(below);
    auto second = co_await std::move(above);
    // Both reads have ended by now; if both failed, the error of the lower side is the one
    // returned.
    if (!first) co_return first.error();
    if (!second) co_return second.error();

    // A question holding exactly the pivot is in both reads: each question comes once.
    std::vector<QuizQuestion> joined;
    QSet<QString> ids;
    for (auto* part : {&*first, &*second})
        for (QuizQuestion& question : *part)
            if (!ids.contains(question.id)) {
                ids.insert(question.id);
                joined.push_back(std::move(question));
            }
    // Shuffling must come before the cut, because the lower side was joined first. With count 3
    // and three distinct questions from each side, cutting first would always drop the whole upper
    // side.
    std::mt19937 shuffler(QRandomGenerator::global()->generate());
    std::shuffle(joined.begin(), joined.end(), shuffler);
    if (joined.size() > std::size_t(count)) joined.resize(std::size_t(count));
    co_return joined;
}
