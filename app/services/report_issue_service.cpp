/*
 * Reads and writes reports and their votes, two collections joined only by the issueId field of a
 * vote. One-shot work runs as coroutines that hand back what the store answered; live reads come
 * back as subscriptions. Ids are checked before they reach a path or a filter, and an unusable one
 * ends as a success with nothing done, or as an empty result. Deleting a report and releasing or
 * resetting its votes first read the votes by issueId and then write in batches, one awaited after
 * the other, so a failure part way leaves the earlier batches in place.
 */
#include "app/services/report_issue_service.h"

#include "app/services/firestore_provider.h"
#include "app/services/log_service.h"
#include "app/services/record_query.h"
#include "app/services/service_reads.h"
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

// The id handed back is taken from the reference the store answers with, not from the report
// passed in.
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

QCoro::Task<platform::Expected<void>> ReportIssueService::update(QString id, ValueMap fields) {
    if (!service_reads::isDocumentId(id)) co_return platform::Expected<void>();
    // The map is the coroutine's own copy, so taking the key out leaves the caller's map alone.
    // Fields of status and votes go out as status only.
    fields.remove(u"votes"_s);
    auto updating = reports().doc(id).update(fields);
    auto updated = co_await std::move(updating);
    if (!updated)
        log_.error(kReportIssueServiceClass + u".update: "_s + updated.error().message,
                   origin(kReportIssueServiceClass, u"update"_s));
    co_return updated;
}

// Adds only the id check and the logging; the deletion itself, and the order of its steps, is in
// removeWithVotes.
QCoro::Task<platform::Expected<void>> ReportIssueService::remove(QString id) {
    if (!service_reads::isDocumentId(id)) co_return platform::Expected<void>();
    auto removing = removeWithVotes(id);
    auto removed = co_await std::move(removing);
    if (!removed)
        log_.error(kReportIssueServiceClass + u".delete: "_s + removed.error().message,
                   origin(kReportIssueServiceClass, u"delete"_s));
    co_return removed;
}

// The votes are read before anything is deleted, so a failed read changes nothing. The first
// failed commit ends the run. With 900 votes the batches hold the report and 399 votes, then 400
// votes, then 101.
QCoro::Task<platform::Expected<void>> ReportIssueService::removeWithVotes(QString id) {
    // The report goes in the first batch: a failure there leaves report and votes as
    // they were; a later one leaves votes that name no report.
    const platform::firestore::DocumentReference report = reports().doc(id);
    const platform::firestore::CollectionReference voteCollection = votes();
    platform::firestore::Firestore& store = firestore_.instance();
    auto reading = voteCollection.where(u"issueId"_s, u"==", Value(id)).get();
    auto found = co_await std::move(reading);
    if (!found) co_return found.error();
    const auto& docs = found->docs();
    qsizetype start = 0;
    bool first = true;
    // The test of first lets the loop run once for a report without votes; otherwise the report
    // itself would stay.
    while (first || start < qsizetype(docs.size())) {
        platform::firestore::WriteBatch batch = store.batch();
        if (first) batch.remove(report);
        // The report takes one place in the first batch, so that batch has room for one vote fewer
        // and the total stays at kReportVoteBatch.
        const qsizetype end = std::min(qsizetype(docs.size()), start + kReportVoteBatch - (first ? 1 : 0));
        for (qsizetype i = start; i < end; ++i) batch.remove(docs[size_t(i)].reference());
        auto committing = batch.commit();
        auto committed = co_await std::move(committing);
        if (!committed) co_return committed.error();
        start = end;
        first = false;
    }
    co_return platform::Expected<void>();
}

// Staff get one listener on the whole collection. A family gets four, three by status and one for
// its own reports, whose lists are merged here.
platform::Subscription ReportIssueService::getAllIssues(const std::optional<QString>& accountId, bool staff,
                                                        IssuesCallback onIssues) {
    const QString tracker = kReportIssueServiceClass + u".getAllIssues"_s;
    const ValueMap where = origin(kReportIssueServiceClass, u"getAllIssues"_s);
    if (staff)
        return service_reads::listenList<ReportIssue>(reports(), tracker, ReportIssue::read, log_, where,
                                                      std::move(onIssues));
    // The callback is dropped here, so the caller hears nothing, not even an empty list.
    if (!accountId || !service_reads::isDocumentId(*accountId)) return {};
    // The reports out of review and the family's own, as last heard; the merged list goes
    // out once both have spoken.
    struct Merged {
        // One slot per query, at the query's index. A slot without a value has not been heard
        // from; an empty list is an answer and counts as heard.
        std::vector<std::optional<std::vector<ReportIssue>>> parts;
        IssuesCallback onIssues;
        // Sends nothing while a slot is still unheard. A family's own released report arrives from
        // the RELEASED query and from the accountId query; the copy in the earlier slot is kept,
        // so it appears once.
        void publish() const {
            std::vector<ReportIssue> all;
            for (const auto& part : parts) {
                if (!part) return;
                for (const ReportIssue& report : *part)
                    if (std::none_of(all.begin(), all.end(), [&](const ReportIssue& r) { return r.id == report.id; }))
                        all.push_back(report);
            }
            onIssues(all);
        }
    };
    // One query per status out of review: each reads its own index range, where one "in"
    // query would read the whole collection.
    std::vector<platform::firestore::Query> queries;
    for (IssueStatus status : {IssueStatus::RELEASED, IssueStatus::SCHEDULED, IssueStatus::OPEN_FOR_VOTING})
        queries.push_back(reports().where(u"status"_s, u"==", Value(enumName(status))));
    queries.push_back(reports().where(u"accountId"_s, u"==", Value(*accountId)));
    auto merged = std::make_shared<Merged>();
    merged->onIssues = std::move(onIssues);
    // Sized before the first listener starts: publish can only wait for slots that exist, and each
    // listener writes to its own index.
    merged->parts.resize(queries.size());
    auto listeners = std::make_shared<std::vector<platform::Subscription>>();
    for (std::size_t i = 0; i < queries.size(); ++i)
        listeners->push_back(service_reads::listenList<ReportIssue>(
            queries[i], tracker, ReportIssue::read, log_, where, [merged, i](const std::vector<ReportIssue>& issues) {
                // A delivery replaces the slot as a whole, so a report that no longer matches this
                // query leaves the merged list unless another slot still holds it.
                merged->parts[i] = issues;
                merged->publish();
            }));
    // The listeners live in the shared vector that this closure holds; ending the returned
    // subscription clears them all together.
    return platform::Subscription([listeners] { listeners->clear(); });
}

platform::Subscription ReportIssueService::getIssueById(const QString& id, IssueCallback onIssue) {
    if (!service_reads::isDocumentId(id)) return {};
    // The callback uses the log through this, so the service must outlive the subscription. After
    // a failure onIssue is not called and the receiver keeps what it last had.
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
    // An equality filter passes over documents that lack the field, so a vote is listed only when
    // released is stored as false. Once it is released it drops out of the live list.
    const auto query = votes().where(u"accountId"_s, u"==", Value(accountId)).where(u"released"_s, u"==", Value(false));
    return service_reads::listenList<ReportVote>(
        query, kReportIssueServiceClass + u".getAccountVotes"_s, ReportVote::read, log_,
        origin(kReportIssueServiceClass, u"getAccountVotes"_s), std::move(onVotes));
}

// Released votes are included, as there is no filter on that field. An empty list can mean no
// votes, an unusable id or a failed read.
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
    // The document id is built from the report and the account, so an account has at most one vote
    // document per report and no query is needed to find it.
    const platform::firestore::DocumentReference document = votes().doc(ReportVote::documentId(issueId, accountId));
    auto reading = document.get();
    auto existing = co_await std::move(reading);
    if (!existing) co_return existing.error();
    // Existence alone decides: a vote already released is removed as well, not opened again.
    if (existing->exists()) {
        auto removing = document.remove();
        co_return co_await std::move(removing);
    }
    ReportVote vote;
    vote.issueId = issueId;
    vote.accountId = accountId;
    vote.userEmail = userEmail;
    ValueMap data = vote.forRequest();
    // The store fills in the time when it takes the write, so this computer's clock plays no part.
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

// Writes only the votes whose flag differs, so a repeated call writes nothing and a call after a
// partial failure touches just the rest. Of 1000 votes with 150 already released, releasing
// updates 850, in batches of 400, 400 and 50.
QCoro::Task<platform::Expected<void>> ReportIssueService::setReleased(QString id, bool released) {
    if (!service_reads::isDocumentId(id)) co_return platform::Expected<void>();
    platform::firestore::Firestore& store = firestore_.instance();
    auto reading = votes().where(u"issueId"_s, u"==", Value(id)).get();
    auto found = co_await std::move(reading);
    if (!found) co_return found.error();
    std::vector<platform::firestore::DocumentReference> changing;
    for (const auto& doc : found->docs()) {
        const auto vote = ReportVote::read(doc.id(), doc.data());
        // A vote document that cannot be read is left as it is and does not stop the others.
        if (vote && vote->released != released) changing.push_back(doc.reference());
    }
    for (std::size_t start = 0; start < changing.size(); start += std::size_t(kReportVoteBatch)) {
        platform::firestore::WriteBatch batch = store.batch();
        const std::size_t end = std::min(changing.size(), start + std::size_t(kReportVoteBatch));
        // An update of this one field keeps the rest of the vote, such as its account and creation
        // time.
        for (std::size_t i = start; i < end; ++i) batch.update(changing[i], ValueMap{{u"released"_s, Value(released)}});
        auto committing = batch.commit();
        auto committed = co_await std::move(committing);
        if (!committed) co_return committed.error();
    }
    co_return platform::Expected<void>();
}
