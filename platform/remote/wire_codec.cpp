/*
 * Turns the store's values, writes, queries, documents and snapshots into CBOR and back. The
 * encoders return plain CBOR, while the decoders check shape and range and hand back the first
 * failure in place of a result; decodeError alone yields an Error whatever it is given. Values
 * pass through encodeValue and decodeAt, which recurse through lists and maps, and the larger
 * forms are built on these and on field paths. Several optional parts are left out when unset and
 * read back as defaults. Snapshots travel as changes, so applyViewChanges needs the documents they
 * start from.
 */
#include "platform/remote/wire_codec.h"

#include "platform/firestore/firestore_error.h"

#include <QCborArray>
#include <QCborParserError>

using namespace Qt::StringLiterals;

namespace platform::remote {

namespace {

using firestore::codes::kInvalidArgument;

// Tags of our own (from the range CBOR leaves to first come, first served) for the
// kinds CBOR has no word for.
enum WireTag : quint64 {
    // These numbers are the wire form itself, so both ends must agree on them. If only one end
    // changes a number, the other refuses the value as an unknown tag or reads it as another kind.
    kTimestampTag = 60001,  // [seconds, nanoseconds]
    kGeoPointTag = 60002,   // [latitude, longitude]
    kReferenceTag = 60003,  // the document's path
    // Wraps a null, as kDeleteFieldTag does: the tag alone is the message, and decodeTagged does
    // not look at what is inside.
    kServerTimestampTag = 60010,
    kIncrementTag = 60011,    // the amount
    kArrayUnionTag = 60012,   // the elements
    kArrayRemoveTag = 60013,  // the elements
    kDeleteFieldTag = 60014,
};

// Shape errors found by this codec share one code and prefix. Errors from validate, checkUpdates
// and makeFilter are passed on as they come.
Error malformed(const QString& what) { return firestore::makeError(kInvalidArgument, u"Malformed request: "_s + what); }

QCborValue tagged(WireTag tag, QCborValue inner) { return QCborValue(QCborTag(tag), std::move(inner)); }

QCborArray encodeList(const ValueList& list) {
    QCborArray array;
    for (const Value& element : list) array.append(encodeValue(element));
    return array;
}

// Declared ahead because lists, maps and tagged values all call back into it.
Expected<Value> decodeAt(const QCborValue& cbor, int depth);

// The depth is the level of this list itself: in a list within a list decoded by decodeValue, the
// outer one is at 0 and the inner one at 1.
Expected<ValueList> decodeListAt(const QCborValue& cbor, int depth) {
    if (!cbor.isArray()) return malformed(u"a list was expected"_s);
    // The recursion follows the nesting of the message, so this bound keeps a very deep one from
    // exhausting the stack. A list at exactly kMaxWireDepth still passes.
    if (depth > kMaxWireDepth) return malformed(u"values nested too deep"_s);
    const QCborArray array = cbor.toArray();
    ValueList list;
    list.reserve(size_t(array.size()));
    for (const QCborValue& element : array) {
        auto value = decodeAt(element, depth + 1);
        if (!value) return value.error();
        list.push_back(std::move(*value));
    }
    return list;
}

// Counts depth as decodeListAt does, so lists and maps nested in each other share one limit.
Expected<ValueMap> decodeMapAt(const QCborValue& cbor, int depth) {
    if (!cbor.isMap()) return malformed(u"a map was expected"_s);
    if (depth > kMaxWireDepth) return malformed(u"values nested too deep"_s);
    const QCborMap map = cbor.toMap();
    std::vector<ValueMap::Entry> entries;
    entries.reserve(size_t(map.size()));
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        // CBOR lets a key be of any type, while a ValueMap entry is keyed by text. Converting
        // without this test would turn other keys into empty strings.
        if (!it.key().isString()) return malformed(u"a map key must be text"_s);
        auto value = decodeAt(it.value(), depth + 1);
        if (!value) return value.error();
        entries.emplace_back(it.key().toString(), std::move(*value));
    }
    return ValueMap::fromEntries(std::move(entries));
}

Expected<Value> decodeTagged(const QCborValue& cbor, int depth) {
    const quint64 tag = quint64(cbor.tag());
    const QCborValue inner = cbor.taggedValue();
    switch (tag) {
    case kTimestampTag: {
        // For anything but an array toArray gives an empty one, so it can be called before the
        // isArray test. The size test then has to come before the elements are looked at.
        const QCborArray pair = inner.toArray();
        if (!inner.isArray() || pair.size() != 2 || !pair[0].isInteger() || !pair[1].isInteger())
            return malformed(u"a timestamp is [seconds, nanoseconds]"_s);
        // A fraction cannot be negative, so half a second before second 0 has to be written as
        // [-1, 500000000]. The range is tested on the 64-bit number, before it is narrowed to 32
        // bits.
        const qint64 nanos = pair[1].toInteger();
        if (nanos < 0 || nanos > 999'999'999) return malformed(u"nanoseconds out of range"_s);
        return Value(Timestamp{pair[0].toInteger(), qint32(nanos)});
    }
    case kGeoPointTag: {
        const QCborArray pair = inner.toArray();
        // An integer coordinate is refused. encodeValue writes both as doubles, so a latitude of
        // 52 travels as 52.0.
        if (!inner.isArray() || pair.size() != 2 || !pair[0].isDouble() || !pair[1].isDouble())
            return malformed(u"a geo point is [latitude, longitude]"_s);
        return Value(GeoPoint{pair[0].toDouble(), pair[1].toDouble()});
    }
    case kReferenceTag:
        if (!inner.isString()) return malformed(u"a reference is a path"_s);
        return Value(DocumentPath{inner.toString()});
    case kServerTimestampTag:
        return Value::serverTimestamp();
    case kDeleteFieldTag:
        return Value::deleteField();
    // The amount keeps its kind: an increment by the integer 1 and one by the double 1.0 stay
    // different after the trip.
    case kIncrementTag: {
        if (!inner.isInteger() && !inner.isDouble()) return malformed(u"an increment is by a number"_s);
        return Value::increment(inner.isInteger() ? Value(inner.toInteger()) : Value(inner.toDouble()));
    }
    case kArrayUnionTag:
    case kArrayRemoveTag: {
        // The list of elements counts as one level below its tag, so unions nested in unions run
        // into the depth limit as nested lists do.
        auto elements = decodeListAt(inner, depth + 1);
        if (!elements) return elements.error();
        return tag == kArrayUnionTag ? Value::arrayUnion(std::move(*elements)) : Value::arrayRemove(std::move(*elements));
    }
    default:
        return malformed(u"an unknown tag"_s);
    }
}

// The CBOR type alone picks the kind, so the integer 3 and the double 3.0 come back as different
// kinds of Value.
Expected<Value> decodeAt(const QCborValue& cbor, int depth) {
    switch (cbor.type()) {
    case QCborValue::Null:
        return Value();
    case QCborValue::False:
        return Value(false);
    case QCborValue::True:
        return Value(true);
    case QCborValue::Integer:
        return Value(cbor.toInteger());
    case QCborValue::Double:
        return Value(cbor.toDouble());
    case QCborValue::String:
        return Value(cbor.toString());
    case QCborValue::ByteArray:
        return Value(cbor.toByteArray());
    case QCborValue::Array: {
        // The depth is passed on unchanged because this value is the list itself; decodeListAt
        // adds one for the elements.
        auto list = decodeListAt(cbor, depth);
        if (!list) return list.error();
        return Value(std::move(*list));
    }
    case QCborValue::Map: {
        auto map = decodeMapAt(cbor, depth);
        if (!map) return map.error();
        return Value(std::move(*map));
    }
    case QCborValue::Tag:
        return decodeTagged(cbor, depth);
    // An undefined value, which is what looking up an absent map key gives, ends here as an error.
    // So do the types Qt makes of the standard tags, such as dates, URLs and UUIDs, which
    // therefore do not reach decodeTagged.
    default:
        return malformed(u"a value of an unknown kind"_s);
    }
}

QCborArray encodeBound(const std::optional<firestore::Bound>& bound) {
    if (!bound) return {};
    return QCborArray{encodeList(bound->position), bound->inclusive};
}

Expected<std::optional<firestore::Bound>> decodeBound(const QCborValue& cbor) {
    // A query without a cursor leaves the key out and the lookup gives undefined, so absence is a
    // successful empty optional and not an error.
    if (cbor.isUndefined() || cbor.isNull()) return std::optional<firestore::Bound>();
    const QCborArray pair = cbor.toArray();
    if (!cbor.isArray() || pair.size() != 2 || !pair[1].isBool()) return malformed(u"a cursor is [values, inclusive]"_s);
    // Starts at 1, not 0, because the values already sit inside the cursor's pair.
    auto values = decodeListAt(pair[0], 1);
    if (!values) return values.error();
    return std::optional(firestore::Bound{std::move(*values), pair[1].toBool()});
}

}  // namespace

// The accessors are dereferenced without a test, relying on the kind just switched on. decodeAt
// and decodeTagged are the reverse of this switch, and a new kind needs a case on both sides.
QCborValue encodeValue(const Value& value) {
    switch (value.kind()) {
    case Value::Kind::Null:
        return QCborValue(nullptr);
    case Value::Kind::Bool:
        return QCborValue(*value.asBool());
    case Value::Kind::Integer:
        return QCborValue(*value.asInteger());
    case Value::Kind::Double:
        return QCborValue(*value.asDouble());
    case Value::Kind::Text:
        return QCborValue(*value.asText());
    case Value::Kind::Bytes:
        return QCborValue(*value.asBytes());
    case Value::Kind::Timestamp: {
        const Timestamp t = *value.asTimestamp();
        return tagged(kTimestampTag, QCborArray{t.seconds, qint64(t.nanoseconds)});
    }
    case Value::Kind::GeoPoint: {
        const GeoPoint g = *value.asGeoPoint();
        return tagged(kGeoPointTag, QCborArray{g.latitude, g.longitude});
    }
    case Value::Kind::Reference:
        return tagged(kReferenceTag, value.asReference()->path);
    case Value::Kind::List:
        return encodeList(*value.asList());
    case Value::Kind::Map:
        return encodeMap(*value.asMap());
    case Value::Kind::ServerTimestamp:
        return tagged(kServerTimestampTag, QCborValue(nullptr));
    case Value::Kind::Increment:
        // The operand goes through encodeValue so that it travels as an integer or a double,
        // whichever it is.
        return tagged(kIncrementTag, encodeValue(value.incrementOperand()));
    case Value::Kind::ArrayUnion:
        return tagged(kArrayUnionTag, encodeList(value.sentinelElements()));
    case Value::Kind::ArrayRemove:
        return tagged(kArrayRemoveTag, encodeList(value.sentinelElements()));
    case Value::Kind::DeleteField:
        return tagged(kDeleteFieldTag, QCborValue(nullptr));
    }
    // Each case above returns, so only a kind without a case gets here, and it would travel as
    // null.
    return QCborValue(nullptr);
}

Expected<Value> decodeValue(const QCborValue& cbor) { return decodeAt(cbor, 0); }

QCborValue encodeMap(const ValueMap& map) {
    QCborMap out;
    for (const auto& [key, value] : map) out.insert(key, encodeValue(value));
    return out;
}

Expected<ValueMap> decodeMap(const QCborValue& cbor) { return decodeMapAt(cbor, 0); }

// The segments travel as a list and not joined by dots, so a segment may itself hold a dot:
// ["a.b", "c"] stays two segments, where the text a.b.c could be read as three.
QCborValue encodeFieldPath(const firestore::FieldPath& path) {
    QCborArray segments;
    for (const QString& segment : path.segments()) segments.append(segment);
    return segments;
}

Expected<firestore::FieldPath> decodeFieldPath(const QCborValue& cbor) {
    if (!cbor.isArray()) return malformed(u"a field path is a list of segments"_s);
    QStringList segments;
    for (const QCborValue& segment : cbor.toArray()) {
        if (!segment.isString()) return malformed(u"a field path segment is text"_s);
        segments.append(segment.toString());
    }
    auto path = firestore::FieldPath::fromSegments(std::move(segments));
    // The path's own rules are applied here, so the decoders of writes, filters and orders get a
    // path that has already passed validate.
    if (auto valid = path.validate(); !valid) return valid.error();
    return path;
}

QCborValue encodeMutation(const firestore::Mutation& mutation) {
    QCborMap out;
    // The kind travels as its enum number, which makes the numbering of Mutation::Kind part of the
    // wire form.
    out.insert(u"k"_s, qint64(mutation.kind));
    out.insert(u"p"_s, mutation.path);
    // Empty data is left out and comes back as the empty map a new Mutation starts with, so
    // nothing is lost.
    if (!mutation.data.isEmpty()) out.insert(u"d"_s, encodeMap(mutation.data));
    if (!mutation.fields.empty()) {
        QCborArray fields;
        for (const auto& field : mutation.fields) fields.append(encodeFieldPath(field));
        out.insert(u"f"_s, fields);
    }
    if (!mutation.updates.empty()) {
        QCborArray updates;
        // Pairs in a list keep the updates in order and let the field be a list of segments.
        for (const auto& [field, value] : mutation.updates) updates.append(QCborArray{encodeFieldPath(field), encodeValue(value)});
        out.insert(u"u"_s, updates);
    }
    return out;
}

Expected<firestore::Mutation> decodeMutation(const QCborValue& cbor) {
    if (!cbor.isMap()) return malformed(u"a write is a map"_s);
    const QCborMap map = cbor.toMap();
    firestore::Mutation mutation;
    // A missing kind reads as -1 and not as 0, so it cannot pass for an enumerator numbered 0.
    const qint64 kind = map.value(u"k"_s).toInteger(-1);
    // The test must precede the cast, which would accept a number that names no kind. It relies on
    // Set being the lowest enumerator and Delete the highest.
    if (kind < qint64(firestore::Mutation::Kind::Set) || kind > qint64(firestore::Mutation::Kind::Delete))
        return malformed(u"an unknown kind of write"_s);
    mutation.kind = firestore::Mutation::Kind(kind);
    if (!map.value(u"p"_s).isString()) return malformed(u"a write names its document"_s);
    mutation.path = map.value(u"p"_s).toString();
    // An absent key means empty data, but a key that is present must hold a map: a null here is an
    // error.
    if (map.contains(u"d"_s)) {
        auto data = decodeMap(map.value(u"d"_s));
        if (!data) return data.error();
        mutation.data = std::move(*data);
    }
    if (map.contains(u"f"_s)) {
        if (!map.value(u"f"_s).isArray()) return malformed(u"merge fields are a list"_s);
        for (const QCborValue& field : map.value(u"f"_s).toArray()) {
            auto path = decodeFieldPath(field);
            if (!path) return path.error();
            mutation.fields.push_back(std::move(*path));
        }
    }
    if (map.contains(u"u"_s)) {
        if (!map.value(u"u"_s).isArray()) return malformed(u"updates are a list"_s);
        for (const QCborValue& entry : map.value(u"u"_s).toArray()) {
            const QCborArray pair = entry.toArray();
            if (!entry.isArray() || pair.size() != 2) return malformed(u"an update is [field, value]"_s);
            auto path = decodeFieldPath(pair[0]);
            if (!path) return path.error();
            auto value = decodeAt(pair[1], 1);
            if (!value) return value.error();
            mutation.updates.emplace_back(std::move(*path), std::move(*value));
        }
        // The store trusts updates to be checked as an update call checks them.
        auto checked = firestore::Mutation::checkUpdates(std::move(mutation.updates));
        if (!checked) return checked.error();
        // The list was moved out for the check, so the checked one has to be put back or the write
        // would lose its updates.
        mutation.updates = std::move(*checked);
    }
    return mutation;
}

QCborValue encodeQuery(const firestore::CoreQuery& query) {
    QCborMap out;
    // Just one of the two keys is written, and it tells the decoder which sort of query this is.
    if (query.isCollectionGroup())
        out.insert(u"g"_s, query.collectionGroup);
    else
        out.insert(u"c"_s, query.collectionPath);
    QCborArray filters;
    // A filter on age above 5 becomes [["age"], operator text, 5]. The operator travels as text,
    // so renumbering its enum does not change the wire form.
    for (const auto& filter : query.filters)
        filters.append(QCborArray{encodeFieldPath(filter->field()), firestore::operatorText(filter->op()),
                                  encodeValue(filter->operand())});
    out.insert(u"w"_s, filters);
    QCborArray orders;
    for (const auto& order : query.explicitOrderBy)
        orders.append(QCborArray{encodeFieldPath(order.field), order.direction == firestore::Direction::Descending});
    out.insert(u"o"_s, orders);
    if (query.limit) out.insert(u"l"_s, *query.limit);
    // Written for Last alone; without the key the decoder leaves the limit type a new CoreQuery
    // has.
    if (query.limitType == firestore::LimitType::Last) out.insert(u"last"_s, true);
    if (query.startAt) out.insert(u"s"_s, encodeBound(query.startAt));
    if (query.endAt) out.insert(u"e"_s, encodeBound(query.endAt));
    return out;
}

Expected<firestore::CoreQuery> decodeQuery(const QCborValue& cbor) {
    if (!cbor.isMap()) return malformed(u"a query is a map"_s);
    const QCborMap map = cbor.toMap();
    firestore::CoreQuery query;
    // The path is tried first, so if both keys hold text the group is ignored.
    if (map.value(u"c"_s).isString())
        query.collectionPath = map.value(u"c"_s).toString();
    else if (map.value(u"g"_s).isString())
        query.collectionGroup = map.value(u"g"_s).toString();
    else
        return malformed(u"a query names its collection"_s);
    // An empty string passes the isString tests above, so it needs a test of its own.
    if (query.collectionPath.isEmpty() && query.collectionGroup.isEmpty())
        return malformed(u"a query names its collection"_s);
    if (query.collectionGroup.contains(u'/')) return malformed(u"a collection group id has no '/'"_s);
    // An absent list reads as an empty array, so the loop does nothing and the query has no
    // filters. The orders below work the same way.
    for (const QCborValue& entry : map.value(u"w"_s).toArray()) {
        const QCborArray triple = entry.toArray();
        if (!entry.isArray() || triple.size() != 3 || !triple[1].isString())
            return malformed(u"a filter is [field, operator, value]"_s);
        auto field = decodeFieldPath(triple[0]);
        if (!field) return field.error();
        const auto op = firestore::operatorFromText(triple[1].toString());
        if (!op) return malformed(u"an unknown operator"_s);
        auto operand = decodeAt(triple[2], 1);
        if (!operand) return operand.error();
        // Increments, deletions and the other sentinels decode as ordinary values, so they must be
        // turned away here before a filter is made from one.
        if (operand->isSentinel()) return malformed(u"a filter compares with a value"_s);
        // The filter is made with the collection's path, so the collection has to be decoded
        // before the filters. For a collection group that path is empty.
        auto filter = firestore::makeFilter(*field, *op, *operand, query.collectionPath);
        if (!filter) return filter.error();
        query.filters.push_back(std::move(*filter));
    }
    for (const QCborValue& entry : map.value(u"o"_s).toArray()) {
        const QCborArray pair = entry.toArray();
        if (!entry.isArray() || pair.size() != 2 || !pair[1].isBool()) return malformed(u"an order is [field, descending]"_s);
        auto field = decodeFieldPath(pair[0]);
        if (!field) return field.error();
        // The bool is true for descending: [["age"], true] sorts by age from the highest down.
        query.explicitOrderBy.push_back(
            {std::move(*field), pair[1].toBool() ? firestore::Direction::Descending : firestore::Direction::Ascending});
    }
    if (map.contains(u"l"_s)) {
        if (!map.value(u"l"_s).isInteger()) return malformed(u"a limit is a number"_s);
        query.limit = map.value(u"l"_s).toInteger();
    }
    if (map.value(u"last"_s).toBool(false)) query.limitType = firestore::LimitType::Last;
    auto start = decodeBound(map.value(u"s"_s));
    if (!start) return start.error();
    query.startAt = std::move(*start);
    auto end = decodeBound(map.value(u"e"_s));
    if (!end) return end.error();
    query.endAt = std::move(*end);
    // Runs last so that validate sees the complete query, with its filters, orders, limit and both
    // cursors. A part decoded after it would go unchecked.
    if (auto valid = query.validate(); !valid) return valid.error();
    return query;
}

// A null pointer travels as CBOR null, which keeps it apart from a document whose data is an empty
// map.
QCborValue encodeDocument(const firestore::DocumentPtr& document) {
    if (!document) return QCborValue(nullptr);
    return QCborMap{{u"p"_s, document->path}, {u"d"_s, encodeMap(document->data)}, {u"v"_s, document->version}};
}

// Success may still hold a null pointer. A caller that needs a document must test the pointer as
// well as the Expected, as decodeQueryRead and applyViewChanges do.
Expected<firestore::DocumentPtr> decodeDocument(const QCborValue& cbor) {
    if (cbor.isNull()) return firestore::DocumentPtr();
    if (!cbor.isMap()) return malformed(u"a document is a map"_s);
    const QCborMap map = cbor.toMap();
    if (!map.value(u"p"_s).isString() || !map.value(u"v"_s).isInteger()) return malformed(u"a document has a path and a version"_s);
    // The data is required even when empty, unlike in a write: encodeDocument puts it in each
    // time, and an absent key fails as not a map.
    auto data = decodeMap(map.value(u"d"_s));
    if (!data) return data.error();
    auto document = std::make_shared<firestore::Document>();
    document->path = map.value(u"p"_s).toString();
    document->data = std::move(*data);
    document->version = map.value(u"v"_s).toInteger();
    return firestore::DocumentPtr(std::move(document));
}

namespace {

// Both flags start as false, the meaning of an absent key on the wire.
struct SnapshotMetadataBits {
    bool fromCache = false;
    bool hasPendingWrites = false;
};

SnapshotMetadataBits metadataOf(const QCborMap& map) {
    return {map.value(u"fc"_s).toBool(false), map.value(u"pw"_s).toBool(false)};
}

// Writes a flag only when it is true. metadataOf is the reading half and must use the same two
// keys.
void putMetadata(QCborMap& map, bool fromCache, bool hasPendingWrites) {
    if (fromCache) map.insert(u"fc"_s, true);
    if (hasPendingWrites) map.insert(u"pw"_s, true);
}

}  // namespace

QCborValue encodeDocumentRead(const firestore::DocumentRead& read) {
    QCborMap out{{u"doc"_s, encodeDocument(read.document)}};
    putMetadata(out, read.metadata.fromCache, read.metadata.hasPendingWrites);
    return out;
}

Expected<firestore::DocumentRead> decodeDocumentRead(const QCborValue& cbor) {
    if (!cbor.isMap()) return malformed(u"a read is a map"_s);
    const QCborMap map = cbor.toMap();
    // An absent key gives undefined, which is not null and so fails. Only an explicit null says
    // that there is no document.
    auto document = decodeDocument(map.value(u"doc"_s));
    if (!document) return document.error();
    const auto bits = metadataOf(map);
    return firestore::DocumentRead{std::move(*document), {bits.fromCache, bits.hasPendingWrites}};
}

QCborValue encodeQueryRead(const firestore::QueryRead& read) {
    QCborArray documents;
    for (const auto& document : read.documents) documents.append(encodeDocument(document));
    QCborMap out{{u"docs"_s, documents}};
    putMetadata(out, read.metadata.fromCache, read.metadata.hasPendingWrites);
    return out;
}

Expected<firestore::QueryRead> decodeQueryRead(const QCborValue& cbor) {
    if (!cbor.isMap() || !cbor.toMap().value(u"docs"_s).isArray()) return malformed(u"a query's answer lists documents"_s);
    const QCborMap map = cbor.toMap();
    firestore::QueryRead read;
    for (const QCborValue& entry : map.value(u"docs"_s).toArray()) {
        auto document = decodeDocument(entry);
        if (!document) return document.error();
        // decodeDocument takes null as a success, but in a list of results a null entry has no
        // meaning, so it is refused here.
        if (!*document) return malformed(u"a query's answer holds documents"_s);
        read.documents.push_back(std::move(*document));
    }
    const auto bits = metadataOf(map);
    read.metadata = {bits.fromCache, bits.hasPendingWrites};
    return read;
}

// Sends what changed instead of the whole result. The indexes count in the list as the earlier
// changes left it, since applyViewChanges replays them one by one.
QCborValue encodeViewChanges(const firestore::ViewSnapshot& snapshot) {
    QCborArray changes;
    for (const auto& change : snapshot.changes) {
        const bool removed = change.type == firestore::DocumentChangeType::Removed;
        // A removal carries only the path: the receiver still holds the document and uses the path
        // to check that it is dropping the right one.
        changes.append(QCborArray{qint64(change.type),
                                  removed ? QCborValue(change.document->path) : encodeDocument(change.document),
                                  change.oldIndex, change.newIndex});
    }
    // The final size goes along so that the receiver can check its replay against it.
    QCborMap out{{u"changes"_s, changes}, {u"n"_s, qint64(snapshot.documents.size())}};
    putMetadata(out, snapshot.fromCache, snapshot.hasPendingWrites);
    return out;
}

// The documents must be the result the sender's changes start from. They are replayed on a copy,
// so after an error the caller's list is as it was and the partly built snapshot is dropped.
Expected<firestore::ViewSnapshot> applyViewChanges(const QCborValue& cbor, const std::vector<firestore::DocumentPtr>& documents) {
    if (!cbor.isMap() || !cbor.toMap().value(u"changes"_s).isArray()) return malformed(u"a snapshot lists its changes"_s);
    const QCborMap map = cbor.toMap();
    firestore::ViewSnapshot snapshot;
    snapshot.documents = documents;
    auto& result = snapshot.documents;
    for (const QCborValue& entry : map.value(u"changes"_s).toArray()) {
        const QCborArray change = entry.toArray();
        if (!entry.isArray() || change.size() != 4) return malformed(u"a change is [type, document, old, new]"_s);
        const qint64 type = change[0].toInteger(-1);
        // The default is -2 because -1 has a meaning here, no position. A missing index thus fails
        // the tests for each kind of change.
        const qint64 oldIndex = change[2].toInteger(-2);
        const qint64 newIndex = change[3].toInteger(-2);
        firestore::ViewDocumentChange applied;
        if (type == qint64(firestore::DocumentChangeType::Removed)) {
            // The range tests stand before the path comparison, so the list is never indexed out
            // of bounds. A path that differs means that the two ends no longer hold the same
            // result.
            if (oldIndex < 0 || oldIndex >= qint64(result.size()) || newIndex != -1 || result[size_t(oldIndex)]->path != change[1].toString())
                return malformed(u"a removal that does not fit the result"_s);
            // The document is taken from the list before the erase, since the message holds only
            // its path and the change still has to report it.
            applied = {firestore::DocumentChangeType::Removed, result[size_t(oldIndex)], int(oldIndex), -1};
            result.erase(result.begin() + oldIndex);
        } else if (type == qint64(firestore::DocumentChangeType::Added) || type == qint64(firestore::DocumentChangeType::Modified)) {
            auto document = decodeDocument(change[1]);
            if (!document) return document.error();
            if (!*document) return malformed(u"a change carries its document"_s);
            const bool added = type == qint64(firestore::DocumentChangeType::Added);
            // An added document must have no old position, and a modified one must be found at its
            // old index under the same path.
            if (added ? oldIndex != -1 : (oldIndex < 0 || oldIndex >= qint64(result.size()) || result[size_t(oldIndex)]->path != (*document)->path))
                return malformed(u"a change that does not fit the result"_s);
            // The old entry goes first, so the new index counts in the shortened list. With [a, b,
            // c], moving b from 1 to 2 gives [a, c] and then [a, c, b]; inserting first would put
            // it elsewhere.
            if (!added) result.erase(result.begin() + oldIndex);
            // Tested after the erase, against the size the insert will meet. An index equal to
            // that size is allowed and appends.
            if (newIndex < 0 || newIndex > qint64(result.size())) return malformed(u"a change that does not fit the result"_s);
            result.insert(result.begin() + newIndex, *document);
            applied = {added ? firestore::DocumentChangeType::Added : firestore::DocumentChangeType::Modified, *document,
                       int(oldIndex), int(newIndex)};
        } else {
            return malformed(u"an unknown kind of change"_s);
        }
        snapshot.changes.push_back(std::move(applied));
    }
    // Finds a starting list that was out of step even though each change happened to fit: from 10
    // documents, two additions and one removal must end at 11.
    if (map.value(u"n"_s).toInteger(-1) != qint64(result.size())) return malformed(u"a snapshot whose size does not fit"_s);
    const auto bits = metadataOf(map);
    snapshot.fromCache = bits.fromCache;
    snapshot.hasPendingWrites = bits.hasPendingWrites;
    return snapshot;
}

QCborValue encodeError(const Error& error) { return QCborMap{{u"code"_s, error.code}, {u"message"_s, error.message}}; }

// Cannot fail itself: input that is not a map reads as an empty one and gives the internal code
// with an empty message.
Error decodeError(const QCborValue& cbor) {
    const QCborMap map = cbor.toMap();
    const QString code = map.value(u"code"_s).toString();
    // The lengths are capped at 64 and 2000 UTF-16 units, so the other end cannot make an error
    // arbitrarily long.
    return Error{code.isEmpty() ? QString(firestore::codes::kInternal) : code.left(64),
                 map.value(u"message"_s).toString().left(2000)};
}

Expected<QCborMap> decodeFrame(const QByteArray& bytes) {
    QCborParserError error;
    const QCborValue value = QCborValue::fromCbor(bytes, &error);
    // Parsing without an error is not enough, since a bare number or a list is well-formed CBOR
    // too, and the caller is promised a map.
    if (error.error != QCborError::NoError || !value.isMap()) return malformed(u"a frame is one CBOR map"_s);
    return value.toMap();
}

}  // namespace platform::remote
