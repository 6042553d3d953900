#pragma once

#include "platform/core/expected.h"
#include "platform/firestore/core_query.h"
#include "platform/firestore/listener_registry.h"
#include "platform/firestore/mutation.h"
#include "platform/firestore/store_engine.h"
#include "platform/value/value.h"

#include <QByteArray>
#include <QCborMap>
#include <QCborValue>

#include <vector>

// The forms in which the documents' values, writes, queries and answers travel between
// a client and the back-end server. Everything is CBOR, which keeps what JSON loses:
// integers and doubles apart, bytes, and (under tags of our own) timestamps, geo points,
// references and the write sentinels. Decoding treats its input as hostile: a wrong
// kind, a missing field or nesting too deep is an "invalid-argument" error, never a
// crash.
namespace platform::remote {

// Levels of lists and maps a value may have on the wire (the store keeps no deeper ones).
inline constexpr int kMaxWireDepth = 110;

QCborValue encodeValue(const Value& value);
Expected<Value> decodeValue(const QCborValue& cbor);
QCborValue encodeMap(const ValueMap& map);
Expected<ValueMap> decodeMap(const QCborValue& cbor);

QCborValue encodeFieldPath(const firestore::FieldPath& path);
Expected<firestore::FieldPath> decodeFieldPath(const QCborValue& cbor);

QCborValue encodeMutation(const firestore::Mutation& mutation);
Expected<firestore::Mutation> decodeMutation(const QCborValue& cbor);

// A query that built without a mistake (a built-in error stays with the caller).
QCborValue encodeQuery(const firestore::CoreQuery& query);
// The query rebuilt with the store's own checks of each filter; validated.
Expected<firestore::CoreQuery> decodeQuery(const QCborValue& cbor);

QCborValue encodeDocument(const firestore::DocumentPtr& document);
// Null stays null (a missing document).
Expected<firestore::DocumentPtr> decodeDocument(const QCborValue& cbor);

QCborValue encodeDocumentRead(const firestore::DocumentRead& read);
Expected<firestore::DocumentRead> decodeDocumentRead(const QCborValue& cbor);
QCborValue encodeQueryRead(const firestore::QueryRead& read);
Expected<firestore::QueryRead> decodeQueryRead(const QCborValue& cbor);

// A query listener's snapshot as the changes since the last one: each added or modified
// document whole, a removed one by its path. The first snapshot adds every document.
QCborValue encodeViewChanges(const firestore::ViewSnapshot& snapshot);
// Applies the changes to `documents` (the listener's result so far, in its order): the
// new snapshot, or "invalid-argument" when they do not fit the result.
Expected<firestore::ViewSnapshot> applyViewChanges(const QCborValue& cbor, const std::vector<firestore::DocumentPtr>& documents);

QCborValue encodeError(const Error& error);
Error decodeError(const QCborValue& cbor);

// A frame's bytes to its map; "invalid-argument" for anything that is not one map.
Expected<QCborMap> decodeFrame(const QByteArray& bytes);

}  // namespace platform::remote
