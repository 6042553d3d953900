#pragma once

#include "platform/firestore/staged_writes.h"

#include "platform/core/expected.h"
#include "platform/firestore/mutation.h"
#include "platform/firestore/references.h"

#include <QHash>

#include <qcoro/qcorotask.h>

#include <initializer_list>
#include <memory>
#include <vector>

namespace platform::firestore {

// The reads and writes of one attempt of a transaction. Reads come first; the writes
// apply together at the end, and only if no document read has changed meanwhile.
class Transaction {
public:
    explicit Transaction(std::shared_ptr<FirestoreClient> core);

    // "invalid-argument" when called after a write of this transaction.
    QCoro::Task<Expected<DocumentSnapshot>> get(const DocumentReference& document);
    Transaction& set(const DocumentReference& document, const ValueMap& data, const SetOptions& options = {});
    Transaction& update(const DocumentReference& document, const ValueMap& fields);
    // Updates by field paths, for keys that hold dots.
    Transaction& update(const DocumentReference& document, FieldUpdates fields);
    // A braced list of entries is the map form, with dotted keys.
    Transaction& update(const DocumentReference& document, std::initializer_list<ValueMap::Entry> fields) {
        return update(document, ValueMap(fields));
    }
    Transaction& remove(const DocumentReference& document);

    // Applies the writes; "aborted" when a document read has changed since.
    QCoro::Task<Expected<void>> commit();

private:
    std::shared_ptr<FirestoreClient> core_;
    QHash<QString, qint64> readVersions_;
    StagedWrites writes_;
};

}  // namespace platform::firestore
