/*
 * Reads and writes surveys and their votes in two Firestore collections and reports failures
 * through the shared log. Live reads go through listenList, which takes a query, a reader and a
 * callback and yields the Subscription handed to the caller. The survey writes are started without
 * waiting, so their callers learn of a failure from the log alone, while vote() is awaited and
 * returns its result. Ids are checked before they reach a query or a document path, but a rejected
 * one is treated differently: the vote reads log it, update and remove do nothing, and vote
 * returns false.
 */
#include "app/services/survey_service.h"

#include "app/services/firestore_provider.h"
#include "app/services/log_service.h"
#include "app/services/service_reads.h"
#include "app/services/start_logged.h"
#include "platform/firestore/firestore.h"
#include "platform/firestore/transaction.h"
#include "platform/firestore/write_batch.h"

#include <algorithm>

using namespace Qt::StringLiterals;
using platform::Value;
using platform::ValueMap;
using service_reads::origin;

namespace {

const QString kSurveyServiceClass = u"SurveyService"_s;
// Votes deleted per batch when a survey goes.
constexpr qsizetype kSurveyVoteDeleteChunk = 400;

bool surveyServiceHasId(const std::optional<QString>& id) { return id && service_reads::isDocumentId(*id); }

// The body of the vote transaction: it looks the document up and writes only when there is none.
// Firestore wants a transaction's reads before its writes, and having both in one transaction
// keeps two devices from each finding no vote and both writing. False means an earlier vote was
// found and left as it is.
QCoro::Task<platform::Expected<bool>> surveyVoteCreateIn(platform::firestore::Transaction& t,
                                                         platform::firestore::DocumentReference document,
                                                         ValueMap data) {
    auto reading = t.get(document);
    auto existing = co_await std::move(reading);
    if (!existing) co_return existing.error();
    if (existing->exists()) co_return false;
    t.set(document, data);
    co_return true;
}

}  // namespace

SurveyService::SurveyService(FirestoreProvider& firestore, LogService& log) : firestore_(firestore), log_(log) {}

platform::firestore::CollectionReference SurveyService::surveys() const {
    return firestore_.instance().collection(u"surveys"_s);
}

platform::firestore::CollectionReference SurveyService::surveyVotes() const {
    return firestore_.instance().collection(u"survey_votes"_s);
}

void SurveyService::sortNewestFirst(std::vector<Survey>& surveys) {
    // Pairs compare seconds first and nanoseconds second, so (10, 5) comes before (10, 2), and
    // both before (9, 999). A survey without a time gets (0, 0).
    const auto at = [](const Survey& survey) {
        return survey.createdAt ? std::pair(survey.createdAt->seconds, qint64(survey.createdAt->nanoseconds))
                                : std::pair(qint64(0), qint64(0));
    };
    std::stable_sort(surveys.begin(), surveys.end(), [&](const Survey& a, const Survey& b) { return at(a) > at(b); });
}

platform::Subscription SurveyService::getAllSurveys(SurveysCallback onSurveys) {
    return service_reads::listenList<Survey>(surveys(), kSurveyServiceClass + u".getAllSurveys"_s, Survey::read, log_,
                                             origin(kSurveyServiceClass, u"getAllSurveys"_s),
                                             [onSurveys = std::move(onSurveys)](const std::vector<Survey>& list) {
                                                 // The delivered list is const, so a copy is sorted
                                                 // and passed on.
                                                 std::vector<Survey> sorted = list;
                                                 sortNewestFirst(sorted);
                                                 onSurveys(sorted);
                                             });
}

platform::Subscription SurveyService::getAvatarVotes(const QString& avatarId, const std::optional<QString>& accountId,
                                                     VotesCallback onVotes) {
    if (!service_reads::isDocumentId(avatarId) || !accountId || !service_reads::isDocumentId(*accountId)) {
        log_.error(kSurveyServiceClass + u".getAvatarVotes: no usable avatar or account id"_s,
                   origin(kSurveyServiceClass, u"getAvatarVotes"_s));
        // The caller gets an empty Subscription, and onVotes is not called on this path.
        return {};
    }
    // The avatar first: its few votes are what the store reads, whatever the family's size.
    const auto query =
        surveyVotes().where(u"avatarId"_s, u"==", Value(avatarId)).where(u"accountId"_s, u"==", Value(*accountId));
    return service_reads::listenList<SurveyVote>(query, kSurveyServiceClass + u".getAvatarVotes"_s, SurveyVote::read,
                                                 log_, origin(kSurveyServiceClass, u"getAvatarVotes"_s),
                                                 std::move(onVotes));
}

platform::Subscription SurveyService::getVotesForSurveyStream(const QString& surveyId, VotesCallback onVotes) {
    if (!service_reads::isDocumentId(surveyId)) {
        log_.error(kSurveyServiceClass + u".getVotesForSurveyStream: no usable survey id"_s,
                   origin(kSurveyServiceClass, u"getVotesForSurveyStream"_s));
        return {};
    }
    const auto query = surveyVotes().where(u"surveyId"_s, u"==", Value(surveyId));
    return service_reads::listenList<SurveyVote>(
        query, kSurveyServiceClass + u".getVotesForSurveyStream"_s, SurveyVote::read, log_,
        origin(kSurveyServiceClass, u"getVotesForSurveyStream"_s), std::move(onVotes));
}

void SurveyService::add(const Survey& survey) {
    ValueMap data = survey.forRequest();
    // A creation time the survey already carries is kept; otherwise the server's clock sets it,
    // not the device's.
    if (!survey.createdAt) data.insert(u"createdAt"_s, Value::serverTimestamp());
    // The coroutine lambda captures nothing on purpose: captures live in the lambda object, which
    // is gone after this statement, while parameters are held in the coroutine's own frame until
    // it ends. It also drops the new document's reference, leaving plain success or the error.
    auto adding = [](platform::firestore::CollectionReference collection,
                     ValueMap data) -> QCoro::Task<platform::Expected<void>> {
        auto task = collection.add(data);
        auto added = co_await std::move(task);
        if (!added) co_return added.error();
        co_return platform::Expected<void>();
    }(surveys(), std::move(data));
    startLogged(std::move(adding), log_, kSurveyServiceClass + u".add"_s, origin(kSurveyServiceClass, u"add"_s));
}

void SurveyService::update(const QString& id, const ValueMap& fields) {
    if (!service_reads::isDocumentId(id)) return;
    startLogged(surveys().doc(id).update(fields), log_, kSurveyServiceClass + u".update"_s,
                origin(kSurveyServiceClass, u"update"_s));
}

void SurveyService::setEnabled(const QString& id, bool enabled) { update(id, ValueMap{{u"enabled"_s, enabled}}); }

// Starts two independent writes, one for the survey document and one for its votes. Neither waits
// for the other, and each logs its failure under its own label, so the log tells which half
// failed.
void SurveyService::remove(const QString& id) {
    if (!service_reads::isDocumentId(id)) return;
    startLogged(surveys().doc(id).remove(), log_, kSurveyServiceClass + u".delete"_s,
                origin(kSurveyServiceClass, u"delete"_s));
    startLogged(removeWithVotes(id), log_, kSurveyServiceClass + u".delete survey votes"_s,
                origin(kSurveyServiceClass, u"delete survey votes"_s));
}

// Finds the votes by their surveyId field and deletes them batch by batch. With no votes the loop
// does not run and the result is success.
QCoro::Task<platform::Expected<void>> SurveyService::removeWithVotes(QString id) {
    // Kept by value: the task may outlive the call that started it.
    const platform::firestore::CollectionReference votes = surveyVotes();
    platform::firestore::Firestore& store = firestore_.instance();
    auto reading = votes.where(u"surveyId"_s, u"==", Value(id)).get();
    auto found = co_await std::move(reading);
    if (!found) co_return found.error();
    const auto& docs = found->docs();
    // Batches are committed one after another: 950 votes go as 0 to 399, 400 to 799 and 800 to
    // 949. Each commit stands by itself, so when one fails the earlier batches stay deleted and
    // the rest is not tried.
    for (qsizetype start = 0; start < qsizetype(docs.size()); start += kSurveyVoteDeleteChunk) {
        platform::firestore::WriteBatch batch = store.batch();
        const qsizetype end = std::min(qsizetype(docs.size()), start + kSurveyVoteDeleteChunk);
        for (qsizetype i = start; i < end; ++i) batch.remove(docs[size_t(i)].reference());
        auto committing = batch.commit();
        auto committed = co_await std::move(committing);
        if (!committed) co_return committed.error();
    }
    co_return platform::Expected<void>();
}

QCoro::Task<platform::Expected<bool>> SurveyService::vote(QString surveyId, std::optional<QString> avatarId,
                                                          std::optional<QString> accountId, qint64 optionIndex,
                                                          std::optional<QString> userEmail) {
    // A missing id ends the call with false and no log entry. The dereferences of avatarId and
    // accountId below rely on this check.
    if (!service_reads::isDocumentId(surveyId) || !surveyServiceHasId(avatarId) || !surveyServiceHasId(accountId))
        co_return false;
    SurveyVote vote;
    vote.surveyId = surveyId;
    vote.avatarId = *avatarId;
    vote.accountId = *accountId;
    vote.optionIndex = optionIndex;
    vote.userEmail = std::move(userEmail);
    ValueMap data = vote.forRequest();
    data.insert(u"createdAt"_s, Value::serverTimestamp());
    // The document id comes from survey and avatar, not from the account or the chosen option. A
    // second answer by the same avatar therefore meets the first one's document, even when it
    // picks another option.
    const platform::firestore::DocumentReference document =
        surveyVotes().doc(SurveyVote::documentId(surveyId, *avatarId));
    // The lambda holds its own copies of the reference and the data, so its body does not depend
    // on this coroutine's locals.
    auto creating = firestore_.instance().runTransaction<bool>(
        [document, data](platform::firestore::Transaction& t) { return surveyVoteCreateIn(t, document, data); });
    platform::Expected<bool> created = co_await std::move(creating);
    // A store failure is logged and also returned to the caller; a vote that already existed is a
    // normal false and is not logged.
    if (!created)
        log_.error(kSurveyServiceClass + u".vote: "_s + created.error().message,
                   origin(kSurveyServiceClass, u"vote"_s));
    co_return created;
}
