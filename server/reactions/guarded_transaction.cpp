#include "server/reactions/guarded_transaction.h"

namespace server {

platform::Error storeGone() {
    return platform::firestore::makeError(platform::firestore::codes::kFailedPrecondition,
                                          QStringLiteral("The document store has closed."));
}

QCoro::Task<platform::Expected<platform::firestore::DocumentSnapshot>> GuardedTransaction::get(
    const platform::firestore::DocumentReference& document) {
    if (!store_) co_return storeGone();
    auto read = transaction_.get(document);
    auto snapshot = co_await std::move(read);
    if (!store_) co_return storeGone();
    co_return snapshot;
}

}  // namespace server
