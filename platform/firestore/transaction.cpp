#include "platform/firestore/transaction.h"

#include "platform/firestore/firestore_core.h"
#include "platform/firestore/firestore_error.h"

using namespace Qt::StringLiterals;

namespace platform::firestore {

Transaction::Transaction(std::shared_ptr<FirestoreCore> core) : core_(std::move(core)) {}

QCoro::Task<Expected<DocumentSnapshot>> Transaction::get(const DocumentReference& document) {
    if (!mutations_.empty())
        co_return makeError(codes::kInvalidArgument, u"Transactions require all reads to be executed before all writes."_s);
    auto snapshot = co_await document.get();
    if (!snapshot) co_return snapshot;
    const qint64 version = snapshot->exists() ? snapshot->document()->version : 0;
    // The first read of a document is the one the commit checks against.
    if (!readVersions_.contains(document.path())) readVersions_.insert(document.path(), version);
    co_return snapshot;
}

void Transaction::record(const DocumentReference& document, Mutation mutation) {
    if (document.invalid()) {
        if (!error_) error_ = *document.invalid();
        return;
    }
    mutation.path = document.path();
    mutations_.push_back(std::move(mutation));
}

Transaction& Transaction::set(const DocumentReference& document, const ValueMap& data, const SetOptions& options) {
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

Transaction& Transaction::update(const DocumentReference& document, const ValueMap& fields) {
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

Transaction& Transaction::remove(const DocumentReference& document) {
    Mutation m;
    m.kind = Mutation::Kind::Delete;
    record(document, std::move(m));
    return *this;
}

Expected<void> Transaction::commit() {
    if (error_) return *error_;
    if (!core_) return makeError(codes::kFailedPrecondition, u"The transaction belongs to no document store."_s);
    if (mutations_.empty() && readVersions_.isEmpty()) return {};
    return core_->commit(mutations_, readVersions_);
}

}  // namespace platform::firestore
