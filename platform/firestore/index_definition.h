#pragma once

#include "platform/core/expected.h"
#include "platform/firestore/order_by.h"

#include <QString>

#include <cstddef>
#include <optional>
#include <vector>

namespace platform::firestore {

// A composite index: for every collection with the id `collectionGroup`, its
// documents in the order of `fields` (each field present). Queries with equality on
// the leading fields and orders on the rest read it as one range. One leading field
// may hold a list (`contains`, its position in `fields`): a document is then entered
// once per element, and an array-contains filter on that field pins it as an
// equality would.
// A definition of one field stands for that field's automatic index (of its list's
// elements when `contains`), declared to be kept from the start.
struct IndexDefinition {
    QString collectionGroup;
    std::vector<OrderBy> fields;
    std::optional<std::size_t> contains;

    // The stable name its entries are stored under.
    QString name() const;
    friend bool operator==(const IndexDefinition&, const IndexDefinition&) = default;
};

// Definitions in the hosted service's index-definition form:
// {"indexes": [{"collectionGroup": "sessions", "queryScope": "COLLECTION",
//   "fields": [{"fieldPath": "deviceId", "order": "ASCENDING"}, …]}]}, where one field
// may be {"fieldPath": "tags", "arrayConfig": "CONTAINS"}; and the fields whose
// automatic index is kept from the start, {"fieldOverrides": [{"collectionGroup":
// "sessions", "fieldPath": "createdAt", "indexes": [{"order": "ASCENDING"}]}]} (an
// index of `arrayConfig` CONTAINS for a list's elements), each a definition of one field.
// invalid-argument for anything else (collection-group scope, fewer than two fields
// in a composite index, two array fields).
Expected<std::vector<IndexDefinition>> parseIndexDefinitions(QByteArrayView json);

// The text a stored index name uses for a field: segments joined by dots, with dots
// and backslashes inside segments escaped.
QString indexFieldName(const FieldPath& field);

// Names of the automatic single-field indexes: values of the field, and elements of
// a list field (for array-contains).
QString valueIndexName(const FieldPath& field);
QString arrayIndexName(const FieldPath& field);

// Map fields are indexed this many levels deep; a query on a deeper field reads
// without an index.
inline constexpr int kMaxIndexedDepth = 16;

}  // namespace platform::firestore
