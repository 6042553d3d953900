#pragma once

#include "platform/core/expected.h"
#include "platform/firestore/mutation.h"
#include "platform/firestore/references.h"

#include <optional>
#include <vector>

namespace platform::firestore {

// The writes a batch or a transaction collects before its commit. A bad write is not
// applied; the first one's error is kept and reported by the commit.
class StagedWrites {
public:
    void set(const DocumentReference& document, const ValueMap& data, const SetOptions& options);
    void update(const DocumentReference& document, const ValueMap& fields);
    void update(const DocumentReference& document, FieldUpdates fields);
    void remove(const DocumentReference& document);

    const std::vector<Mutation>& mutations() const { return mutations_; }
    const std::optional<Error>& error() const { return error_; }

private:
    void record(const DocumentReference& document, Mutation mutation);

    std::vector<Mutation> mutations_;
    std::optional<Error> error_;
};

}  // namespace platform::firestore
