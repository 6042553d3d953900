#include "platform/firestore/index_entries.h"

#include "platform/firestore/index_key.h"

#include <algorithm>

namespace platform::firestore {

namespace {

QByteArray cut(QByteArray key) {
    if (key.size() > kMaxIndexValueBytes) key.truncate(kMaxIndexValueBytes);
    return key;
}

void addFields(const ValueMap& map, QStringList& prefix, std::vector<IndexEntry>& out) {
    for (const auto& [key, value] : map) {
        prefix.append(key);
        const FieldPath field = FieldPath::fromSegments(prefix);
        out.push_back({valueIndexName(field), cut(indexValue(value))});
        if (const ValueList* list = value.asList()) {
            const QString arrayIndex = arrayIndexName(field);
            for (const Value& element : *list) out.push_back({arrayIndex, cut(indexValue(element))});
        } else if (const ValueMap* inner = value.asMap(); inner && prefix.size() < kMaxIndexedDepth) {
            addFields(*inner, prefix, out);
        }
        prefix.removeLast();
    }
}

}  // namespace

std::vector<IndexEntry> indexEntries(const ValueMap& data, QStringView collectionId,
                                     const std::vector<IndexDefinition>& definitions) {
    std::vector<IndexEntry> entries;
    entries.reserve(size_t(data.size()) + 4);
    QStringList prefix;
    addFields(data, prefix, entries);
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
            if (complete) entries.push_back({definition.name(), cut(std::move(key))});
        }
    }
    std::sort(entries.begin(), entries.end());
    entries.erase(std::unique(entries.begin(), entries.end()), entries.end());
    return entries;
}

}  // namespace platform::firestore
