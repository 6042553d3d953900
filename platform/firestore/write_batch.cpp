/*
 * Gathers writes in a staging object and hands them to the store core in a single commit. set,
 * update and remove only stage and return the batch for chaining, so a staging error comes out in
 * commit, which makes its checks before the core is called.
 */
#include "platform/firestore/write_batch.h"

#include "platform/firestore/firestore_core.h"
#include "platform/firestore/firestore_error.h"

using namespace Qt::StringLiterals;

namespace platform::firestore {

WriteBatch::WriteBatch(std::shared_ptr<FirestoreCore> core) : core_(std::move(core)) {}

WriteBatch& WriteBatch::set(const DocumentReference& document, const ValueMap& data, const SetOptions& options) {
    writes_.set(document, data, options);
    return *this;
}

WriteBatch& WriteBatch::update(const DocumentReference& document, FieldUpdates fields) {
    writes_.update(document, std::move(fields));
    return *this;
}

WriteBatch& WriteBatch::update(const DocumentReference& document, const ValueMap& fields) {
    writes_.update(document, fields);
    return *this;
}

WriteBatch& WriteBatch::remove(const DocumentReference& document) {
    writes_.remove(document);
    return *this;
}

QCoro::Task<Expected<void>> WriteBatch::commit() {
    if (committed_)
        co_return makeError(codes::kFailedPrecondition, u"A write batch can no longer be used after commit() has been called."_s);
    // Set before the other checks and before waiting, so a batch is used up even when its commit
    // fails, and a second call during the first is refused.
    committed_ = true;
    if (writes_.error()) co_return *writes_.error();
    // Exactly 500 writes pass and 501 are refused. An empty batch is not stopped here and goes on
    // to the core.
    if (writes_.mutations().size() > size_t(kMaxWrites))
        co_return makeError(codes::kInvalidArgument,
                            u"A write batch holds at most %1 writes; this one holds %2."_s.arg(kMaxWrites).arg(writes_.mutations().size()));
    if (!core_) co_return makeError(codes::kFailedPrecondition, u"The batch belongs to no document store."_s);
    auto task = core_->commit(writes_.mutations());
    co_return co_await std::move(task);
}

}  // namespace platform::firestore
