/*
 * Wraps store reads so that a coroutine resumed after its Firestore client was destroyed gets the
 * storeGone() error instead of a result. Reads outside a transaction share one template, and
 * GuardedTransaction::get covers those inside one; both rely on a QPointer, which turns null when
 * its object is destroyed.
 */
#include "server/reactions/guarded_transaction.h"

namespace server {

platform::Error storeGone() {
    return platform::firestore::makeError(platform::firestore::codes::kFailedPrecondition,
                                          QStringLiteral("The document store has closed."));
}

namespace {

// `source` is a query or a document reference: what its get() answers, unless the
// client went away meanwhile.
template <typename Snapshot, typename Source>
QCoro::Task<platform::Expected<Snapshot>> getWhileAlive(platform::firestore::Firestore& store, Source source) {
    // Taken before the read starts, since `store` is a plain reference and cannot tell later
    // whether its object still exists.
    const QPointer<platform::firestore::Firestore> alive(&store);
    auto task = source.get();
    auto snapshot = co_await std::move(task);
    if (!alive) co_return storeGone();
    co_return snapshot;
}

}  // namespace

QCoro::Task<platform::Expected<platform::firestore::QuerySnapshot>> readWhileAlive(
    platform::firestore::Firestore& store, platform::firestore::Query query) {
    return getWhileAlive<platform::firestore::QuerySnapshot>(store, std::move(query));
}

QCoro::Task<platform::Expected<platform::firestore::DocumentSnapshot>> readWhileAlive(
    platform::firestore::Firestore& store, platform::firestore::DocumentReference ref) {
    return getWhileAlive<platform::firestore::DocumentSnapshot>(store, std::move(ref));
}

QCoro::Task<platform::Expected<platform::firestore::DocumentSnapshot>> GuardedTransaction::get(
    const platform::firestore::DocumentReference& document) {
    // Checked before the wait too, as the body may have awaited something else since its last
    // read.
    if (!store_) co_return storeGone();
    auto read = transaction_.get(document);
    auto snapshot = co_await std::move(read);
    if (!store_) co_return storeGone();
    co_return snapshot;
}

}  // namespace server
