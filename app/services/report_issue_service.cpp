#include "app/services/report_issue_service.h"

#include "app/services/firestore_provider.h"
#include "app/services/log_service.h"
#include "app/services/record_query.h"
#include "app/services/service_reads.h"
#include "app/services/start_logged.h"
#include "platform/firestore/firestore.h"
#include "platform/firestore/write_batch.h"

#include <algorithm>

using namespace Qt::StringLiterals;
using platform::Value;
using platform::ValueMap;
using service_reads::origin;

namespace {

const QString kReportIssueServiceClass = u"ReportIssueService"_s;
// Votes written per batch.
constexpr qsizetype kReportVoteBatch = 400;

}  // namespace

ReportIssueService::ReportIssueService(FirestoreProvider& firestore, LogService& log)
    : firestore_(firestore), log_(log) {}

platform::firestore::CollectionReference ReportIssueService::reports() const {
    return firestore_.instance().collection(u"report_issue"_s);
}

platform::firestore::CollectionReference ReportIssueService::votes() const {
    return firestore_.instance().collection(u"report_votes"_s);
}

QCoro::Task<platform::Expected<QString>> ReportIssueService::add(ReportIssue report) {
    const platform::firestore::CollectionReference collection = reports();
    auto adding = collection.add(report.forRequest());
    auto added = co_await std::move(adding);
    if (!added) {
        log_.error(kReportIssueServiceClass + u".add: "_s + added.error().message,
                   origin(kReportIssueServiceClass, u"add"_s));
        co_return added.error();
    }
    co_return added->id();
}

void ReportIssueService::update(const QString& id, ValueMap fields) {
    if (!service_reads::isDocumentId(id)) return;
    fields.remove(u"votes"_s);
    startLogged(reports().doc(id).update(fields), log_, kReportIssueServiceClass + u".update"_s,
                origin(kReportIssueServiceClass, u"update"_s));
}

void ReportIssueService::remove(const QString& id) {
    if (!service_reads::isDocumentId(id)) return;
    startLogged(removeVotes(id), log_, kReportIssueServiceClass + u".delete"_s,
                origin(kReportIssueServiceClass, u"delete"_s));
}

QCoro::Task<platform::Expected<void>> ReportIssueService::removeVotes(QString id) {
    // The report first, then its votes: a vote left by a failure names no report.
    const platform::firestore::DocumentReference report = reports().doc(id);
    const platform::firestore::CollectionReference voteCollection = votes();
    platform::firestore::Firestore& store = firestore_.instance();
    auto removing = report.remove();
    auto removed = co_await std::move(removing);
    if (!removed) co_return removed.error();
    auto reading = voteCollection.where(u"issueId"_s, u"==", Value(id)).get();
    auto found = co_await std::move(reading);
    if (!found) co_return found.error();
    const auto& docs = found->docs();
    for (qsizetype start = 0; start < qsizetype(docs.size()); start += kReportVoteBatch) {
        platform::firestore::WriteBatch batch = store.batch();
        const qsizetype end = std::min(qsizetype(docs.size()), start + kReportVoteBatch);
        for (qsizetype i = start; i < end; ++i) batch.remove(docs[size_t(i)].reference());
        auto committing = batch.commit();
        auto committed = co_await std::move(committing);
        if (!committed) co_return committed.error();
    }
    co_return platform::Expected<void>();
}

platform::Subscription ReportIssueService::getIssueById(const QString& id, IssueCallback onIssue) {
    if (!service_reads::isDocumentId(id)) return {};
    return record_query::listen<ReportIssue>(
        reports().doc(id), kReportIssueServiceClass + u".getIssueById"_s, ReportIssue::read,
        [this, onIssue = std::move(onIssue)](const record_query::MaybeRecord<ReportIssue>& issue) {
            if (!issue)
                return log_.error(kReportIssueServiceClass + u".getIssueById: "_s + issue.error().message,
                                  origin(kReportIssueServiceClass, u"getIssueById"_s));
            onIssue(*issue);
        });
}

platform::Subscription ReportIssueService::getAccountVotes(const QString& accountId, VotesCallback onVotes) {
    if (!service_reads::isDocumentId(accountId)) return {};
    const auto query =
        votes().where(u"accountId"_s, u"==", Value(accountId)).where(u"released"_s, u"==", Value(false));
    return service_reads::listenList<ReportVote>(query, kReportIssueServiceClass + u".getAccountVotes"_s,
                                                 ReportVote::read, log_,
                                                 origin(kReportIssueServiceClass, u"getAccountVotes"_s),
                                                 std::move(onVotes));
}

QCoro::Task<std::vector<ReportVote>> ReportIssueService::getVotesForIssue(QString id) {
    if (!service_reads::isDocumentId(id)) co_return std::vector<ReportVote>();
    auto reading = record_query::get<ReportVote>(votes().where(u"issueId"_s, u"==", Value(id)),
                                                 kReportIssueServiceClass + u".getVotesForIssue"_s, ReportVote::read,
                                                 log_, record_query::OnFailure::LogAndSkip);
    auto found = co_await std::move(reading);
    if (!found) {
        log_.error(kReportIssueServiceClass + u".getVotesForIssue: "_s + found.error().message,
                   origin(kReportIssueServiceClass, u"getVotesForIssue"_s));
        co_return std::vector<ReportVote>();
    }
    co_return std::move(*found);
}

QCoro::Task<platform::Expected<void>> ReportIssueService::toggleVote(QString issueId, QString accountId,
                                                                     QString userEmail) {
    if (!service_reads::isDocumentId(issueId) || !service_reads::isDocumentId(accountId))
        co_return platform::Expected<void>();
    const platform::firestore::DocumentReference document = votes().doc(ReportVote::documentId(issueId, accountId));
    auto reading = document.get();
    auto existing = co_await std::move(reading);
    if (!existing) co_return existing.error();
    if (existing->exists()) {
        auto removing = document.remove();
        co_return co_await std::move(removing);
    }
    ReportVote vote;
    vote.issueId = issueId;
    vote.accountId = accountId;
    vote.userEmail = userEmail;
    ValueMap data = vote.forRequest();
    data.insert(u"createdAt"_s, Value::serverTimestamp());
    auto writing = document.set(data);
    co_return co_await std::move(writing);
}

QCoro::Task<platform::Expected<void>> ReportIssueService::releaseVotesForIssue(QString id) {
    return setReleased(std::move(id), true);
}

QCoro::Task<platform::Expected<void>> ReportIssueService::resetVotesForIssue(QString id) {
    return setReleased(std::move(id), false);
}

QCoro::Task<platform::Expected<void>> ReportIssueService::setReleased(QString id, bool released) {
    if (!service_reads::isDocumentId(id)) co_return platform::Expected<void>();
    platform::firestore::Firestore& store = firestore_.instance();
    auto reading = votes().where(u"issueId"_s, u"==", Value(id)).get();
    auto found = co_await std::move(reading);
    if (!found) co_return found.error();
    std::vector<platform::firestore::DocumentReference> changing;
    for (const auto& doc : found->docs()) {
        const auto vote = ReportVote::read(doc.id(), doc.data());
        if (vote && vote->released != released) changing.push_back(doc.reference());
    }
    for (std::size_t start = 0; start < changing.size(); start += std::size_t(kReportVoteBatch)) {
        platform::firestore::WriteBatch batch = store.batch();
        const std::size_t end = std::min(changing.size(), start + std::size_t(kReportVoteBatch));
        for (std::size_t i = start; i < end; ++i) batch.update(changing[i], ValueMap{{u"released"_s, Value(released)}});
        auto committing = batch.commit();
        auto committed = co_await std::move(committing);
        if (!committed) co_return committed.error();
    }
    co_return platform::Expected<void>();
}
