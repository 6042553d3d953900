#pragma once

#include "platform/core/expected.h"
#include "platform/core/subscription.h"
#include "platform/firestore/core_query.h"
#include "platform/firestore/mutation.h"
#include "platform/firestore/snapshots.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>

namespace platform::firestore {

class FirestoreClient;
class CollectionReference;

// How set writes: replace the document (default), merge every given field into it,
// or merge only the listed fields.
struct SetOptions {
    bool merge = false;
    std::vector<FieldPath> mergeFields;

    static SetOptions merged() { return {true, {}}; }
    static SetOptions mergingFields(std::vector<FieldPath> fields) { return {false, std::move(fields)}; }
};

using QuerySnapshotCallback = std::function<void(const Expected<QuerySnapshot>&)>;
using DocumentSnapshotCallback = std::function<void(const Expected<DocumentSnapshot>&)>;

// A query over a collection or a collection group. Each refining call returns a new
// query; a mistake (an invalid filter, too many cursor values) is kept and reported
// as "invalid-argument" when the query runs.
class Query {
public:
    Query() = default;
    Query(std::shared_ptr<FirestoreClient> core, CoreQuery query);

    Query where(const FieldPath& field, Operator op, const Value& value) const;
    // The operator in its text form: "==", "array-contains", "not-in", …
    Query where(const FieldPath& field, QStringView op, const Value& value) const;
    Query orderBy(const FieldPath& field, Direction direction = Direction::Ascending) const;
    Query limit(qint64 count) const;
    Query limitToLast(qint64 count) const;

    // Cursors by values of the explicit orders, in order.
    Query startAt(ValueList values) const;
    Query startAfter(ValueList values) const;
    Query endAt(ValueList values) const;
    Query endBefore(ValueList values) const;
    // Cursors at a document (its values for every order, then its id).
    Query startAtDocument(const DocumentSnapshot& document) const;
    Query startAfterDocument(const DocumentSnapshot& document) const;
    Query endAtDocument(const DocumentSnapshot& document) const;
    Query endBeforeDocument(const DocumentSnapshot& document) const;

    QCoro::Task<Expected<QuerySnapshot>> get() const;
    // The first snapshot, then one on every change of the result; delivered on the
    // event loop. Delivery stops when the handle is dropped or cancelled.
    [[nodiscard]] Subscription snapshots(QuerySnapshotCallback callback) const;

    const CoreQuery& coreQuery() const { return query_; }

protected:
    Query withError(Error error) const;
    Query withBound(ValueList values, bool start, bool inclusive) const;
    Query withDocumentBound(const DocumentSnapshot& document, bool start, bool inclusive) const;

    std::shared_ptr<FirestoreClient> core_;
    CoreQuery query_;
};

// A document's address. Cheap to copy; operations read and write the store.
class DocumentReference {
public:
    DocumentReference() = default;
    // `path` must be a document path; otherwise every operation fails with "invalid-argument".
    DocumentReference(std::shared_ptr<FirestoreClient> core, const QString& path);

    QString id() const;
    const QString& path() const { return path_; }
    CollectionReference parent() const;
    CollectionReference collection(const QString& path) const;

    QCoro::Task<Expected<DocumentSnapshot>> get() const;
    // A write's outcome is awaited or handed to a logger, never dropped.
    [[nodiscard]] QCoro::Task<Expected<void>> set(const ValueMap& data, const SetOptions& options = {}) const;
    // Keys are dotted field paths; fails with "not-found" when the document is missing.
    [[nodiscard]] QCoro::Task<Expected<void>> update(const ValueMap& fields) const;
    // The same with field paths, for keys that hold dots (FieldPath::fromSegments).
    [[nodiscard]] QCoro::Task<Expected<void>> update(FieldUpdates fields) const;
    // A braced list of entries is the map form, with dotted keys: update({{u"a.b"_s, 1}}).
    [[nodiscard]] QCoro::Task<Expected<void>> update(std::initializer_list<ValueMap::Entry> fields) const {
        return update(ValueMap(fields));
    }
    [[nodiscard]] QCoro::Task<Expected<void>> remove() const;

    [[nodiscard]] Subscription snapshots(DocumentSnapshotCallback callback) const;

    // The error that makes this reference unusable, if any.
    const std::optional<Error>& invalid() const { return invalid_; }

    friend bool operator==(const DocumentReference& a, const DocumentReference& b) { return a.path_ == b.path_; }

private:
    std::shared_ptr<FirestoreClient> core_;
    QString path_;
    std::optional<Error> invalid_;
};

// A collection's address; as a query it yields every document of the collection.
class CollectionReference : public Query {
public:
    CollectionReference() = default;
    // `path` must be a collection path; otherwise every operation fails with "invalid-argument".
    CollectionReference(std::shared_ptr<FirestoreClient> core, const QString& path);

    QString id() const;
    const QString& path() const { return path_; }
    // The document that holds this sub-collection; absent for a top-level collection.
    std::optional<DocumentReference> parent() const;
    // A new document with an automatic id (nothing is written).
    DocumentReference doc() const;
    // The document at `path` (an id, or a relative path with an even number of segments).
    DocumentReference doc(const QString& path) const;
    // Writes a new document with an automatic id.
    [[nodiscard]] QCoro::Task<Expected<DocumentReference>> add(const ValueMap& data) const;

private:
    QString path_;
};

}  // namespace platform::firestore
