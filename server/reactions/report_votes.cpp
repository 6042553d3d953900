/*
 * Recounts a report's votes in two steps: a query outside the transaction takes the total, then a
 * guarded transaction compares it with the stored number and writes only when they differ.
 */
#include "server/reactions/report_votes.h"

#include "platform/firestore/firestore.h"
#include "server/reactions/guarded_transaction.h"

using namespace Qt::StringLiterals;

namespace server {

namespace {

QCoro::Task<platform::Expected<bool>> writeReportVotes(GuardedTransaction& transaction,
                                                       platform::firestore::DocumentReference report, qint64 count) {
    auto reading = transaction.get(report);
    auto stored = co_await std::move(reading);
    if (!stored) co_return stored.error();
    // With 3 stored, a count of 3 ends here as false, while 4 goes on to the update.
    if (!stored->exists() || stored->data().value(u"votes").identicalTo(platform::Value(count))) co_return false;
    transaction.update(report, {{u"votes"_s, platform::Value(count)}});
    co_return true;
}

}  // namespace

QCoro::Task<platform::Expected<bool>> countReportVotes(platform::firestore::Firestore& store, QString reportId) {
    const QPointer<platform::firestore::Firestore> alive(&store);
    auto reading = readWhileAlive(
        store, store.collection(u"report_votes"_s)
                   .where(u"issueId"_s, platform::firestore::Operator::Equal, platform::Value(reportId)));
    auto votes = co_await std::move(reading);
    if (!votes) co_return votes.error();
    // The store can be destroyed during the await, so this check must precede its next use.
    if (!alive) co_return storeGone();
    const qint64 count = qint64(votes->docs().size());
    const platform::firestore::DocumentReference report = store.doc(u"report_issue/"_s + reportId);
    // The count is captured by value and not retaken inside; votes added after the query need
    // another call.
    auto task = runGuardedTransaction<bool>(store, [report, count](GuardedTransaction& transaction) {
        return writeReportVotes(transaction, report, count);
    });
    co_return co_await std::move(task);
}

}  // namespace server
