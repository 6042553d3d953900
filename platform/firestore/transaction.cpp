/*
 * Carries one attempt of a transaction from its reads to its commit. get() notes the version of
 * each document it reads, the write methods stage their mutations in writes_, and commit() sends
 * both to the client together. Since get() refuses to run once a write is staged, the reads have
 * to come first; a write that failed to stage shows up in commit().
 */
#include "platform/firestore/transaction.h"

#include "platform/firestore/firestore_client.h"
#include "platform/firestore/firestore_error.h"

using namespace Qt::StringLiterals;

namespace platform::firestore {

Transaction::Transaction(std::shared_ptr<FirestoreClient> core) : core_(std::move(core)) {}

QCoro::Task<Expected<DocumentSnapshot>> Transaction::get(const DocumentReference& document) {
    if (!writes_.mutations().empty())
        co_return makeError(codes::kInvalidArgument, u"Transactions require all reads to be executed before all writes."_s);
    // Copied before the coroutine suspends, so the code after the wait does not need the caller's
    // reference.
    const QString path = document.path();
    auto task = document.get();
    auto snapshot = co_await std::move(task);
    if (!snapshot) co_return snapshot;
    // A copy kept on this computer (the server away) is no ground for a commit the server
    // checks against what it holds.
    if (snapshot->metadata().fromCache)
        co_return makeError(codes::kUnavailable, u"A transaction reads from the server, which cannot be reached"_s);
    // Version 0 records that the document was missing, so its creation by someone else also counts
    // as a change.
    const qint64 version = snapshot->exists() ? snapshot->document()->version : 0;
    // The first read of a document is the one the commit checks against.
    if (!readVersions_.contains(path)) readVersions_.insert(path, version);
    co_return snapshot;
}

Transaction& Transaction::set(const DocumentReference& document, const ValueMap& data, const SetOptions& options) {
    writes_.set(document, data, options);
    return *this;
}

Transaction& Transaction::update(const DocumentReference& document, FieldUpdates fields) {
    writes_.update(document, std::move(fields));
    return *this;
}

Transaction& Transaction::update(const DocumentReference& document, const ValueMap& fields) {
    writes_.update(document, fields);
    return *this;
}

Transaction& Transaction::remove(const DocumentReference& document) {
    writes_.remove(document);
    return *this;
}

QCoro::Task<Expected<void>> Transaction::commit() {
    if (writes_.error()) co_return *writes_.error();
    if (!core_) co_return makeError(codes::kFailedPrecondition, u"The transaction belongs to no document store."_s);
    // A transaction that only read still goes to the client, so that its versions are checked.
    if (writes_.mutations().empty() && readVersions_.isEmpty()) co_return Expected<void>();
    auto task = core_->commit(writes_.mutations(), readVersions_);
    co_return co_await std::move(task);
}

}  // namespace platform::firestore
