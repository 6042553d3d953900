/*
 * Builds queries and the addresses of documents and collections, and turns their operations into
 * calls on a shared core. Refining a query copies it and changes the copy; a mistake is stored in
 * the copy as a build error that travels on with it. One-shot reads and writes are coroutines that
 * test for an unusable path or a missing core before they await the core. Listeners hold the core
 * weakly and wrap each result in a snapshot. A collection is a query whose constructor fills in
 * the path, so path mistakes and query mistakes share one error slot.
 */
#include "platform/firestore/references.h"

#include "platform/firestore/firestore_core.h"
#include "platform/firestore/firestore_error.h"
#include "platform/firestore/resource_path.h"

using namespace Qt::StringLiterals;

namespace platform::firestore {

namespace {
Error noClient() { return makeError(codes::kFailedPrecondition, u"The reference belongs to no document store."_s); }

// A non-empty field list wins over the merge flag: merge = true with one listed field gives
// MergeFields, not Merge. An empty list counts as no list, so the flag then decides between Merge
// and Set.
Mutation setMutation(const QString& path, const ValueMap& data, const SetOptions& options) {
    Mutation m;
    m.path = path;
    m.data = data;
    if (!options.mergeFields.empty()) {
        m.kind = Mutation::Kind::MergeFields;
        m.fields = options.mergeFields;
    } else {
        m.kind = options.merge ? Mutation::Kind::Merge : Mutation::Kind::Set;
    }
    return m;
}
}  // namespace

// ---- Query -------------------------------------------------------------------

Query::Query(std::shared_ptr<FirestoreCore> core, CoreQuery query) : core_(std::move(core)), query_(std::move(query)) {}

Query Query::withError(Error error) const {
    Query q = *this;
    // The first error is kept, since later mistakes may merely follow from it. A collection with a
    // bad path therefore still reports the path after a bad filter is added.
    if (!q.query_.buildError) q.query_.buildError = std::move(error);
    return q;
}

Query Query::where(const FieldPath& field, Operator op, const Value& value) const {
    auto filter = makeFilter(field, op, value, query_.collectionPath);
    // The returned query lacks the rejected filter but carries its error.
    if (!filter) return withError(filter.error());
    Query q = *this;
    q.query_.filters.push_back(std::move(*filter));
    return q;
}

Query Query::where(const FieldPath& field, QStringView op, const Value& value) const {
    const auto parsed = operatorFromText(op);
    if (!parsed)
        return withError(makeError(codes::kInvalidArgument, u"Invalid query: unknown operator \"%1\"."_s.arg(op)));
    return where(field, *parsed, value);
}

Query Query::orderBy(const FieldPath& field, Direction direction) const {
    if (auto valid = field.validate(); !valid) return withError(valid.error());
    // Cursor values pair with the orders by position, so an order added after a cursor would
    // change what the stored values stand for.
    if (query_.startAt || query_.endAt)
        return withError(makeError(codes::kInvalidArgument,
                                   u"Invalid query. You must not call startAt() or endAt() before calling orderBy()."_s));
    Query q = *this;
    q.query_.explicitOrderBy.push_back({field, direction});
    return q;
}

Query Query::limit(qint64 count) const {
    Query q = *this;
    // Shares its two fields with limitToLast, so the later call wins: limit(5) followed by
    // limitToLast(3) leaves 3 and Last.
    q.query_.limit = count;
    q.query_.limitType = LimitType::First;
    return q;
}

Query Query::limitToLast(qint64 count) const {
    Query q = *this;
    q.query_.limit = count;
    q.query_.limitType = LimitType::Last;
    return q;
}

Query Query::withBound(ValueList values, bool start, bool inclusive) const {
    // Fewer values than orders are allowed and bound the leading orders. With two orders, one or
    // two values pass and three fail; without an explicit order a single value already fails.
    if (values.size() > query_.explicitOrderBy.size())
        return withError(makeError(codes::kInvalidArgument,
                                   u"Invalid query. Too many arguments provided to a cursor: the number of arguments must be less than or equal to the number of orderBy() clauses."_s));
    // Value i belongs to explicit order i; the size check above keeps this index in range.
    for (size_t i = 0; i < values.size(); ++i) {
        if (values[i].isSentinel())
            return withError(makeError(codes::kInvalidArgument, u"Invalid query. Cursors cannot hold write sentinels."_s));
        if (query_.explicitOrderBy[i].field.isDocumentId() && !values[i].isText() && !values[i].isReference())
            return withError(makeError(codes::kInvalidArgument,
                                       u"Invalid query. A cursor on the document id takes an id or a reference."_s));
    }
    // Start and end are separate slots, so both can be set, while a second start cursor replaces
    // the first, whether inclusive or not.
    Query q = *this;
    (start ? q.query_.startAt : q.query_.endAt) = Bound{std::move(values), inclusive};
    return q;
}

Query Query::withDocumentBound(const DocumentSnapshot& document, bool start, bool inclusive) const {
    if (!document.exists())
        return withError(makeError(codes::kInvalidArgument,
                                   u"Invalid query. You are trying to start or end a query using a document that doesn't exist."_s));
    ValueList values;
    // Walks the normalized orders, not just the explicit ones, so a document cursor also works on
    // a query without orderBy. The count check of withBound does not apply here.
    for (const OrderBy& order : query_.normalizedOrderBy()) {
        if (order.field.isDocumentId()) {
            // The id position holds the document's full path, not its last segment.
            values.push_back(DocumentPath{document.path()});
            continue;
        }
        // A null pointer means the document has no such field, which leaves no value to place the
        // cursor at.
        const Value* value = document.get(order.field);
        if (!value)
            return withError(makeError(codes::kInvalidArgument,
                                       u"Invalid query. You are trying to start or end a query using a document for which the field '%1' (used as the orderBy) does not exist."_s
                                           .arg(order.field.toString())));
        values.push_back(*value);
    }
    Query q = *this;
    (start ? q.query_.startAt : q.query_.endAt) = Bound{std::move(values), inclusive};
    return q;
}

// The two flags are start and inclusive. startAfter and endBefore pass false for the second, which
// leaves rows equal to the cursor out.
Query Query::startAt(ValueList values) const { return withBound(std::move(values), true, true); }
Query Query::startAfter(ValueList values) const { return withBound(std::move(values), true, false); }
Query Query::endAt(ValueList values) const { return withBound(std::move(values), false, true); }
Query Query::endBefore(ValueList values) const { return withBound(std::move(values), false, false); }
Query Query::startAtDocument(const DocumentSnapshot& d) const { return withDocumentBound(d, true, true); }
Query Query::startAfterDocument(const DocumentSnapshot& d) const { return withDocumentBound(d, true, false); }
Query Query::endAtDocument(const DocumentSnapshot& d) const { return withDocumentBound(d, false, true); }
Query Query::endBeforeDocument(const DocumentSnapshot& d) const { return withDocumentBound(d, false, false); }

QCoro::Task<Expected<QuerySnapshot>> Query::get() const {
    if (!core_) co_return noClient();
    // Copied: the query object may be gone by the time the answer arrives.
    const std::shared_ptr<FirestoreCore> core = core_;
    // Worked out before the await because query_ belongs to this object, which may not outlive it.
    const std::vector<OrderBy> orders = query_.normalizedOrderBy();
    auto task = core->runQuery(query_);
    auto read = co_await std::move(task);
    if (!read) co_return read.error();
    // Compared with an empty earlier result, so a one-time read fills in its changes as a first
    // listener snapshot would.
    auto changes = computeDocumentChanges({}, read->documents, orders);
    co_return QuerySnapshot(core, read->documents, changes, read->metadata);
}

Subscription Query::snapshots(QuerySnapshotCallback callback) const {
    if (!core_) return postUnlessCancelled([callback = std::move(callback)] { callback(noClient()); });
    // The callback is handed to the core; a strong pointer inside it could keep the core alive
    // through its own listener.
    std::weak_ptr<FirestoreCore> weak = core_;
    return core_->listenQuery(query_, [weak, callback = std::move(callback)](const Expected<ViewSnapshot>& result) {
        if (!result) {
            callback(result.error());
            return;
        }
        // If the core is gone, lock() gives null and the snapshot is still delivered with its
        // data, but without a core behind it.
        callback(QuerySnapshot(weak.lock(), result->documents, result->changes,
                               SnapshotMetadata{result->fromCache, result->hasPendingWrites}));
    });
}

// ---- DocumentReference -------------------------------------------------------

DocumentReference::DocumentReference(std::shared_ptr<FirestoreCore> core, const QString& path) : core_(std::move(core)) {
    // Construction cannot report failure, so the error is stored and the path kept for id() and
    // path(). "/accounts/a1/" is stored as "accounts/a1" and accepted; "accounts" is stored with
    // an error.
    auto normalized = paths::normalize(path);
    if (!normalized) {
        path_ = path;
        invalid_ = normalized.error();
    } else if (!paths::isDocumentPath(*normalized)) {
        path_ = *normalized;
        invalid_ = makeError(codes::kInvalidArgument,
                             u"Invalid document path \"%1\": a document path has an even number of segments."_s.arg(path));
    } else {
        path_ = std::move(*normalized);
    }
}

QString DocumentReference::id() const { return paths::lastSegment(path_); }

CollectionReference DocumentReference::parent() const { return CollectionReference(core_, paths::parentOf(path_)); }

CollectionReference DocumentReference::collection(const QString& path) const {
    // The constructor checks the joined path afresh: "accounts/a1" with "avatars" is a collection,
    // while "avatars/x" makes four segments and gives a build error.
    return CollectionReference(core_, paths::join(path_, path));
}

QCoro::Task<Expected<DocumentSnapshot>> DocumentReference::get() const {
    // The path is tested before the core, so its error is the one returned when both are unusable.
    if (invalid_) co_return *invalid_;
    if (!core_) co_return noClient();
    // Copied: the reference may be gone by the time the answer arrives.
    const std::shared_ptr<FirestoreCore> core = core_;
    const QString path = path_;
    auto task = core->getDocument(path);
    auto read = co_await std::move(task);
    if (!read) co_return read.error();
    co_return DocumentSnapshot(core, path, read->document, read->metadata);
}

QCoro::Task<Expected<void>> DocumentReference::set(const ValueMap& data, const SetOptions& options) const {
    if (invalid_) co_return *invalid_;
    if (!core_) co_return noClient();
    // The mutation is built from data, options and path_ before the wait, and nothing after it
    // touches them or this object, so no copies are needed as in get.
    auto task = core_->commit({setMutation(path_, data, options)});
    co_return co_await std::move(task);
}

QCoro::Task<Expected<void>> DocumentReference::update(const ValueMap& fields) const {
    // Parsing comes first, so a bad key is reported ahead of an invalid path or a missing core;
    // the overload called below tests those.
    auto updates = Mutation::parseUpdates(fields);
    if (!updates) co_return updates.error();
    auto task = update(std::move(*updates));
    co_return co_await std::move(task);
}

QCoro::Task<Expected<void>> DocumentReference::update(FieldUpdates fields) const {
    if (invalid_) co_return *invalid_;
    if (!core_) co_return noClient();
    auto updates = Mutation::checkUpdates(std::move(fields));
    if (!updates) co_return updates.error();
    Mutation m;
    m.kind = Mutation::Kind::Update;
    m.path = path_;
    // An update carries its entries in updates, whereas set uses data and fields.
    m.updates = std::move(*updates);
    auto task = core_->commit({std::move(m)});
    co_return co_await std::move(task);
}

QCoro::Task<Expected<void>> DocumentReference::remove() const {
    if (invalid_) co_return *invalid_;
    if (!core_) co_return noClient();
    Mutation m;
    m.kind = Mutation::Kind::Delete;
    m.path = path_;
    auto task = core_->commit({std::move(m)});
    co_return co_await std::move(task);
}

Subscription DocumentReference::snapshots(DocumentSnapshotCallback callback) const {
    // Both failures arrive through the callback, like a listener's errors. The error is captured
    // by value, so this reference may be gone by then.
    if (invalid_ || !core_)
        return postUnlessCancelled(
            [callback = std::move(callback), error = invalid_ ? *invalid_ : noClient()] { callback(error); });
    std::weak_ptr<FirestoreCore> weak = core_;
    const QString path = path_;
    return core_->listenDocument(
        path_, [weak, path, callback = std::move(callback)](const Expected<DocumentPtr>& result, bool fromCache,
                                                           bool pending) {
            if (!result) {
                callback(result.error());
                return;
            }
            callback(DocumentSnapshot(weak.lock(), path, *result, SnapshotMetadata{fromCache, pending}));
        });
}

// ---- CollectionReference -----------------------------------------------------

CollectionReference::CollectionReference(std::shared_ptr<FirestoreCore> core, const QString& path) {
    // Assigned in the body because core_ is a member of the base class, which an initializer list
    // here cannot name.
    core_ = std::move(core);
    auto normalized = paths::normalize(path);
    if (!normalized) {
        path_ = path;
        query_.collectionPath = path;
        query_.buildError = normalized.error();
        return;
    }
    path_ = *normalized;
    // query_.collectionPath and path_ must stay equal: the inherited query calls use the first,
    // the address methods the second.
    query_.collectionPath = path_;
    if (!paths::isCollectionPath(path_))
        query_.buildError = makeError(
            codes::kInvalidArgument,
            u"Invalid collection path \"%1\": a collection path has an odd number of segments."_s.arg(path));
}

QString CollectionReference::id() const { return paths::lastSegment(path_); }

std::optional<DocumentReference> CollectionReference::parent() const {
    const QString parent = paths::parentOf(path_);
    // A single segment such as "accounts" has nothing before it, so no document holds it.
    if (parent.isEmpty()) return std::nullopt;
    return DocumentReference(core_, parent);
}

// Each call draws a new id; keep the returned reference to address the same document again.
DocumentReference CollectionReference::doc() const { return doc(paths::autoId()); }

DocumentReference CollectionReference::doc(const QString& path) const {
    return DocumentReference(core_, paths::join(path_, path));
}

QCoro::Task<Expected<DocumentReference>> CollectionReference::add(const ValueMap& data) const {
    // Reports the collection's own path error instead of one about the joined document path. A
    // missing core is left for set to report.
    if (query_.buildError) co_return *query_.buildError;
    // Held in the coroutine across the wait, so the reference returned names the document that was
    // written.
    DocumentReference reference = doc();
    auto task = reference.set(data);
    auto written = co_await std::move(task);
    if (!written) co_return written.error();
    co_return reference;
}

}  // namespace platform::firestore
