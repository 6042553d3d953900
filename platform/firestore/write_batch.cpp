#include "platform/firestore/write_batch.h"

#include "platform/firestore/firestore_core.h"
#include "platform/firestore/firestore_error.h"

using namespace Qt::StringLiterals;

namespace platform::firestore {

WriteBatch::WriteBatch(std::shared_ptr<FirestoreCore> core) : core_(std::move(core)) {}

void WriteBatch::record(const DocumentReference& document, Mutation mutation) {
    if (document.invalid()) {
        if (!error_) error_ = *document.invalid();
        return;
    }
    mutation.path = document.path();
    mutations_.push_back(std::move(mutation));
}

WriteBatch& WriteBatch::set(const DocumentReference& document, const ValueMap& data, const SetOptions& options) {
    Mutation m;
    m.data = data;
    if (!options.mergeFields.empty()) {
        m.kind = Mutation::Kind::MergeFields;
        m.fields = options.mergeFields;
    } else {
        m.kind = options.merge ? Mutation::Kind::Merge : Mutation::Kind::Set;
    }
    record(document, std::move(m));
    return *this;
}

WriteBatch& WriteBatch::update(const DocumentReference& document, const ValueMap& fields) {
    auto updates = Mutation::parseUpdates(fields);
    if (!updates) {
        if (!error_) error_ = updates.error();
        return *this;
    }
    Mutation m;
    m.kind = Mutation::Kind::Update;
    m.updates = std::move(*updates);
    record(document, std::move(m));
    return *this;
}

WriteBatch& WriteBatch::remove(const DocumentReference& document) {
    Mutation m;
    m.kind = Mutation::Kind::Delete;
    record(document, std::move(m));
    return *this;
}

QCoro::Task<Expected<void>> WriteBatch::commit() {
    if (committed_)
        co_return makeError(codes::kFailedPrecondition, u"A write batch can no longer be used after commit() has been called."_s);
    committed_ = true;
    if (error_) co_return *error_;
    if (mutations_.size() > size_t(kMaxWrites))
        co_return makeError(codes::kInvalidArgument,
                            u"A write batch holds at most %1 writes; this one holds %2."_s.arg(kMaxWrites).arg(mutations_.size()));
    if (!core_) co_return makeError(codes::kFailedPrecondition, u"The batch belongs to no document store."_s);
    co_return core_->commit(mutations_);
}

}  // namespace platform::firestore
