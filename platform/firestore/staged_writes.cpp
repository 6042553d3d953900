/*
 * Turns each staged call into a Mutation and appends it in call order through record(). Nothing is
 * reported to the caller: the first error is kept in error_, and good writes after it are still
 * staged. Whoever commits therefore has to look at error() before using mutations().
 */
#include "platform/firestore/staged_writes.h"

namespace platform::firestore {

void StagedWrites::record(const DocumentReference& document, Mutation mutation) {
    if (document.invalid()) {
        if (!error_) error_ = *document.invalid();
        return;
    }
    mutation.path = document.path();
    mutations_.push_back(std::move(mutation));
}

void StagedWrites::set(const DocumentReference& document, const ValueMap& data, const SetOptions& options) {
    Mutation m;
    m.data = data;
    // A non-empty mergeFields decides the kind by itself; options.merge is then not looked at.
    if (!options.mergeFields.empty()) {
        m.kind = Mutation::Kind::MergeFields;
        m.fields = options.mergeFields;
    } else {
        m.kind = options.merge ? Mutation::Kind::Merge : Mutation::Kind::Set;
    }
    record(document, std::move(m));
}

void StagedWrites::update(const DocumentReference& document, const ValueMap& fields) {
    auto updates = Mutation::parseUpdates(fields);
    if (!updates) {
        if (!error_) error_ = updates.error();
        return;
    }
    // The parsed entries go through the other overload, so they pass checkUpdates as well.
    update(document, std::move(*updates));
}

void StagedWrites::update(const DocumentReference& document, FieldUpdates fields) {
    auto updates = Mutation::checkUpdates(std::move(fields));
    if (!updates) {
        if (!error_) error_ = updates.error();
        return;
    }
    Mutation m;
    m.kind = Mutation::Kind::Update;
    m.updates = std::move(*updates);
    record(document, std::move(m));
}

void StagedWrites::remove(const DocumentReference& document) {
    Mutation m;
    m.kind = Mutation::Kind::Delete;
    record(document, std::move(m));
}

}  // namespace platform::firestore
