#pragma once

#include "platform/firestore/core_query.h"
#include "platform/firestore/index_definition.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace platform::firestore {

// How a query reads its candidates: one range of one index (or of the documents by
// id), in which direction, and whether the rows already come in the query's order so
// the read can stop at the limit. The plan only narrows the rows; every row read is
// still matched and ordered by the query's own pure functions, so a loose plan costs
// time, never correctness. An engine (SQLite here) executes it.
struct QueryPlan {
    enum class Source {
        Index,            // rows of `index` in the query's collection, keys in [lower, upper)
        Collection,       // documents of the query's collection, by id
        CollectionGroup,  // documents of every collection with the query's id
    };
    Source source = Source::Collection;
    QString index;
    QByteArray lower;  // inclusive; empty: from the start
    QByteArray upper;  // exclusive; empty: to the end
    bool descending = false;
    // Rows come in the query's order of their keys, so reading may stop once the limit
    // is reached and the rows sharing the last key are in.
    bool ordered = false;
    // Rows with equal keys come in the query's document-id order, so reading may stop
    // right at the limit.
    bool tiesOrdered = false;
    // Set when no index fits the query: the composite index that would serve it, in
    // the index-definition form, for a log line.
    QString missingIndex;
    // Set when the single-field index that would serve the query is not built yet (the
    // plan then reads the documents instead): its name, for the store to build it.
    QString unbuilt;
};

// Whether the index named so (an automatic or a declared one) is built for the query's
// collection id.
using IndexBuilt = std::function<bool(const QString& name)>;

// The plan for a valid query, using the automatic single-field indexes and the
// composite `definitions` that `built` says are built (all when it is empty).
QueryPlan planQuery(const CoreQuery& query, const std::vector<IndexDefinition>& definitions,
                    const IndexBuilt& built = {});

// The documents a collection query's `__name__ ==` or `in` filter names, to be read by
// their paths instead of through an index or the collection; none when it has no such
// filter (or is a collection group query). The rows read are still matched and ordered
// by the query.
std::optional<std::vector<QString>> namedPaths(const CoreQuery& query);

}  // namespace platform::firestore
