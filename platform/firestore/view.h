#pragma once

#include "platform/firestore/core_query.h"
#include "platform/firestore/document.h"

#include <QHash>

#include <functional>
#include <optional>
#include <vector>

namespace platform::firestore {

enum class DocumentChangeType { Added, Modified, Removed };

// One entry of a snapshot's list of changes. Indexes follow the order in which the
// changes apply: oldIndex is -1 for an added document, newIndex -1 for a removed one.
struct ViewDocumentChange {
    DocumentChangeType type;
    DocumentPtr document;
    int oldIndex = -1;
    int newIndex = -1;
};

// True when the two documents hold exactly the same fields (kinds included).
bool sameContent(const Document& a, const Document& b);

// The changes that turn `oldDocuments` into `newDocuments` (both in `orders`' order):
// removals first, then additions, then modifications, each group in query order.
std::vector<ViewDocumentChange> computeDocumentChanges(const std::vector<DocumentPtr>& oldDocuments,
                                                       const std::vector<DocumentPtr>& newDocuments,
                                                       const std::vector<OrderBy>& orders);

// A query's current result, kept up to date from the documents each commit changed.
class View {
public:
    explicit View(CoreQuery query);

    const CoreQuery& query() const { return query_; }
    const std::vector<OrderBy>& orders() const { return orders_; }
    const std::vector<DocumentPtr>& documents() const { return documents_; }

    // The first result: every document added.
    std::vector<ViewDocumentChange> initialize(const std::vector<DocumentPtr>& candidates);

    // Documents written by one commit: the new document, or nullptr where one was deleted.
    using ChangedDocuments = QHash<QString, DocumentPtr>;

    // Whether the listener may read a document it is about to be shown.
    using MayRead = std::function<bool(const DocumentPtr& document)>;

    // The changes the commit makes to the result, or nothing when the result is
    // unaffected. A full limited result that loses a document is read again whole by
    // `loadResult` (the query's result, in its order: the store reads at most the
    // limit through an index). With `mayRead`, a written document that would be in the
    // result is judged by it and left out when refused (leaving the result when it was
    // in it), as is a refused document of a result read again.
    std::optional<std::vector<ViewDocumentChange>> apply(const ChangedDocuments& changed,
                                                         const std::function<std::vector<DocumentPtr>()>& loadResult,
                                                         const MayRead& mayRead = {});

private:
    CoreQuery query_;
    std::vector<OrderBy> orders_;
    std::vector<DocumentPtr> documents_;
};

}  // namespace platform::firestore
