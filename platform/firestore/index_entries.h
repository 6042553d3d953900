#pragma once

#include "platform/firestore/document.h"
#include "platform/firestore/index_definition.h"

#include <QByteArray>
#include <QString>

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

// Every entry of `data` (a document of the collection `collectionId`): each field at
// every map depth up to kMaxIndexedDepth, each distinct element of every list, and the
// composite `definitions` of that collection whose fields it all holds. Sorted, no
// duplicates.
std::vector<IndexEntry> indexEntries(const ValueMap& data, QStringView collectionId,
                                     const std::vector<IndexDefinition>& definitions);

}  // namespace platform::firestore
