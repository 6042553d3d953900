/*
 * Works out which index entries a document's data gives rise to, and reads the name of an
 * automatic index back into its field. Entries pair an index name with an encoded key of limited
 * length; automatic indexes are handled first, then the definitions for the document's collection
 * id, and the result is sorted without duplicates.
 */
#include "platform/firestore/index_entries.h"

#include "platform/firestore/index_key.h"

#include <algorithm>

namespace platform::firestore {

namespace {

// Long values that share their first kMaxIndexValueBytes bytes end up with the same key, so equal
// keys of that length do not prove equal values.
QByteArray cutIndexKey(QByteArray key) {
    if (key.size() > kMaxIndexValueBytes) key.truncate(kMaxIndexValueBytes);
    return key;
}

}  // namespace

// Accepts only the = and [ marks, so a definition's name, which starts with #, gives nullopt. The
// name =a\.b.c yields the segments "a.b" and "c".
std::optional<FieldIndex> FieldIndex::fromName(QStringView name) {
    if (name.isEmpty() || (name.front() != u'=' && name.front() != u'[')) return std::nullopt;
    // The reverse of indexFieldName: dots split segments unless escaped.
    QStringList segments{QString()};
    for (qsizetype i = 1; i < name.size(); ++i) {
        const QChar c = name[i];
        if (c == u'\\' && i + 1 < name.size())
            segments.back() += name[++i];
        else if (c == u'.')
            segments.append(QString());
        else
            segments.back() += c;
    }
    FieldIndex index{FieldPath::fromSegments(segments), name.front() == u'['};
    if (!index.field.validate() || index.field.segments().size() > kMaxIndexedDepth) return std::nullopt;
    return index;
}

std::vector<IndexEntry> indexEntries(const ValueMap& data, QStringView collectionId,
                                     const std::vector<FieldIndex>& fields,
                                     const std::vector<IndexDefinition>& definitions) {
    std::vector<IndexEntry> entries;
    for (const FieldIndex& index : fields) {
        const Value* value = lookupField(data, index.field);
        if (!value) continue;
        if (!index.elements) {
            entries.push_back({index.name(), cutIndexKey(indexValue(*value))});
        } else if (const ValueList* list = value->asList()) {
            const QString name = index.name();
            for (const Value& element : *list) entries.push_back({name, cutIndexKey(indexValue(element))});
        }
    }
    for (const IndexDefinition& definition : definitions) {
        if (definition.collectionGroup != collectionId) continue;
        // A document is entered once per element of its list field (none without a list).
        const ValueList* elements = nullptr;
        if (definition.contains) {
            const Value* list = lookupField(data, definition.fields[*definition.contains].field);
            elements = list ? list->asList() : nullptr;
            if (!elements) continue;
        }
        const std::size_t keys = elements ? elements->size() : 1;
        for (std::size_t k = 0; k < keys; ++k) {
            QByteArray key;
            bool complete = true;
            for (std::size_t i = 0; i < definition.fields.size(); ++i) {
                const OrderBy& order = definition.fields[i];
                // Only the list field varies with k: tags ["x", "y"] and deviceId 7 give the keys
                // (x, 7) and (y, 7).
                const Value* value = definition.contains == i ? &(*elements)[k] : lookupField(data, order.field);
                if (!value) {
                    complete = false;
                    break;
                }
                if (order.direction == Direction::Ascending)
                    appendIndexValue(key, *value);
                else
                    appendDescendingIndexValue(key, *value);
            }
            if (complete) entries.push_back({definition.name(), cutIndexKey(std::move(key))});
        }
    }
    // std::unique removes only neighbouring duplicates, so the sort must come first. Repeated list
    // elements, or long values cut to the same bytes, leave one entry.
    std::sort(entries.begin(), entries.end());
    entries.erase(std::unique(entries.begin(), entries.end()), entries.end());
    return entries;
}

}  // namespace platform::firestore
