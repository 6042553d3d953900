#pragma once

#include "platform/core/expected.h"
#include "platform/firestore/mutation.h"
#include "platform/firestore/references.h"

#include <qcoro/qcorotask.h>

#include <memory>
#include <vector>

namespace platform::firestore {

// Writes gathered and committed together: all apply or none does.
class WriteBatch {
public:
    // The most writes one batch may hold.
    static constexpr int kMaxWrites = 500;

    explicit WriteBatch(std::shared_ptr<FirestoreCore> core);

    WriteBatch& set(const DocumentReference& document, const ValueMap& data, const SetOptions& options = {});
    WriteBatch& update(const DocumentReference& document, const ValueMap& fields);
    WriteBatch& remove(const DocumentReference& document);

    qsizetype size() const { return qsizetype(mutations_.size()); }

    // "invalid-argument" for more than 500 writes or a bad write, "not-found" for an
    // update of a missing document, "failed-precondition" when committed twice;
    // on any failure nothing is written.
    QCoro::Task<Expected<void>> commit();

private:
    void record(const DocumentReference& document, Mutation mutation);

    std::shared_ptr<FirestoreCore> core_;
    std::vector<Mutation> mutations_;
    std::optional<Error> error_;
    bool committed_ = false;
};

}  // namespace platform::firestore
