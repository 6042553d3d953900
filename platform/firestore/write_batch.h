#pragma once

#include "platform/firestore/staged_writes.h"

#include "platform/core/expected.h"
#include "platform/firestore/mutation.h"
#include "platform/firestore/references.h"

#include <qcoro/qcorotask.h>

#include <initializer_list>
#include <memory>
#include <vector>

namespace platform::firestore {

// Writes gathered and committed together: all apply or none does.
class WriteBatch {
public:
    // The most writes one batch may hold.
    static constexpr int kMaxWrites = 500;

    explicit WriteBatch(std::shared_ptr<FirestoreClient> core);

    WriteBatch& set(const DocumentReference& document, const ValueMap& data, const SetOptions& options = {});
    WriteBatch& update(const DocumentReference& document, const ValueMap& fields);
    // Updates by field paths, for keys that hold dots.
    WriteBatch& update(const DocumentReference& document, FieldUpdates fields);
    // A braced list of entries is the map form, with dotted keys.
    WriteBatch& update(const DocumentReference& document, std::initializer_list<ValueMap::Entry> fields) {
        return update(document, ValueMap(fields));
    }
    WriteBatch& remove(const DocumentReference& document);

    qsizetype size() const { return qsizetype(writes_.mutations().size()); }

    // "invalid-argument" for more than 500 writes or a bad write, "not-found" for an
    // update of a missing document, "failed-precondition" when committed twice;
    // on any failure nothing is written.
    [[nodiscard]] QCoro::Task<Expected<void>> commit();

private:
    std::shared_ptr<FirestoreClient> core_;
    StagedWrites writes_;
    bool committed_ = false;
};

}  // namespace platform::firestore
