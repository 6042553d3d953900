#pragma once

#include "platform/firestore/document.h"
#include "platform/firestore/field_path.h"
#include "platform/firestore/index_definition.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace platform::firestore {

// One row a document contributes to an index: the index's name and the document's
// order-preserving key in it.
struct IndexEntry {
    QString index;
    QByteArray value;

    friend bool operator==(const IndexEntry&, const IndexEntry&) = default;
    friend bool operator<(const IndexEntry& a, const IndexEntry& b) {
        return a.index != b.index ? a.index < b.index : a.value < b.value;
    }
};

// An automatic single-field index: the values of one field, or (`elements`) each
// element of a list field, for array-contains.
struct FieldIndex {
    FieldPath field;
    bool elements = false;

    QString name() const { return elements ? arrayIndexName(field) : valueIndexName(field); }
    // The index a stored name (valueIndexName, arrayIndexName) stands for; none for any
    // other name.
    static std::optional<FieldIndex> fromName(QStringView name);
};

// The entries of `data` (a document of the collection `collectionId`) in the field
// indexes `fields` and in the composite `definitions` of that collection whose fields
// it all holds. Sorted, no duplicates.
std::vector<IndexEntry> indexEntries(const ValueMap& data, QStringView collectionId,
                                     const std::vector<FieldIndex>& fields,
                                     const std::vector<IndexDefinition>& definitions);

}  // namespace platform::firestore
