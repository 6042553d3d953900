/*
 * Keeps a query's result current as commits arrive and describes each step as an ordered list of
 * changes. initialize runs the query over the candidates; after that, apply patches the held
 * documents with those a commit wrote, or loads the result again when a full limited window may
 * have lost its edge. Both end in computeDocumentChanges, which compares the old and new lists.
 * Everything depends on the held documents staying sorted by orders_, since positions are found by
 * binary search.
 */
#include "platform/firestore/view.h"

#include <QSet>

#include <algorithm>

namespace platform::firestore {

// The first loop walks both maps in step and stops at the first differing key. The lookups then
// start over from the beginning; as the sizes are equal, finding every field of a in b is enough.
bool sameContent(const Document& a, const Document& b) {
    if (&a == &b) return true;
    if (a.data.size() != b.data.size()) return false;
    auto ai = a.data.begin();
    auto bi = b.data.begin();
    // Same key order is the common case; fall back to lookups otherwise.
    for (; ai != a.data.end(); ++ai, ++bi) {
        if (ai->first != bi->first) break;
        if (!ai->second.identicalTo(bi->second)) return false;
    }
    if (ai == a.data.end()) return true;
    for (const auto& [key, value] : a.data) {
        const Value* other = b.data.find(key);
        if (!other || !value.identicalTo(*other)) return false;
    }
    return true;
}

std::vector<ViewDocumentChange> computeDocumentChanges(const std::vector<DocumentPtr>& oldDocuments,
                                                       const std::vector<DocumentPtr>& newDocuments,
                                                       const std::vector<OrderBy>& orders) {
    QHash<QString, DocumentPtr> oldByPath, newByPath;
    oldByPath.reserve(qsizetype(oldDocuments.size()));
    newByPath.reserve(qsizetype(newDocuments.size()));
    for (const auto& d : oldDocuments) oldByPath.insert(d->path, d);
    for (const auto& d : newDocuments) newByPath.insert(d->path, d);

    std::vector<ViewDocumentChange> removed, added, modified;
    for (const auto& d : oldDocuments)
        if (!newByPath.contains(d->path)) removed.push_back({DocumentChangeType::Removed, d});
    for (const auto& d : newDocuments) {
        // value() gives a null pointer for a path that was not in the old result, which is what
        // marks the document as added.
        const DocumentPtr old = oldByPath.value(d->path);
        if (!old)
            added.push_back({DocumentChangeType::Added, d});
        else if (old != d && !sameContent(*old, *d))
            modified.push_back({DocumentChangeType::Modified, d});
    }
    // `oldDocuments` and `newDocuments` are already in query order, so each group is too.

    auto less = [&](const DocumentPtr& a, const DocumentPtr& b) { return CoreQuery::compare(*a, *b, orders) < 0; };
    // The tracker replays the changes one by one, so each index refers to the list as the earlier
    // changes left it. With [A, B, C], removing A gives oldIndex 0 and leaves [B, C]; if C then
    // moves before B, its oldIndex is 1 and its newIndex 0.
    std::vector<DocumentPtr> tracker = oldDocuments;
    std::vector<ViewDocumentChange> changes;
    changes.reserve(removed.size() + added.size() + modified.size());
    auto track = [&](ViewDocumentChange change) {
        if (change.type != DocumentChangeType::Added) {
            const DocumentPtr old = oldByPath.value(change.document->path);
            // The search uses the old version, because the new one's fields may sort it elsewhere.
            // It lands on the right entry only if the order tells any two documents apart, and the
            // entry must be present for the erase to be valid.
            auto it = std::lower_bound(tracker.begin(), tracker.end(), old, less);
            change.oldIndex = int(it - tracker.begin());
            tracker.erase(it);
        }
        if (change.type != DocumentChangeType::Removed) {
            // The new position is taken after the old entry is gone, so a modified document is not
            // counted against itself.
            auto it = std::lower_bound(tracker.begin(), tracker.end(), change.document, less);
            change.newIndex = int(it - tracker.begin());
            tracker.insert(it, change.document);
        }
        changes.push_back(std::move(change));
    };
    for (auto& c : removed) track(std::move(c));
    for (auto& c : added) track(std::move(c));
    for (auto& c : modified) track(std::move(c));
    return changes;
}

// orders_ is computed from the member query_, not from the moved-from parameter. This relies on
// query_ being declared before orders_.
View::View(CoreQuery query) : query_(std::move(query)), orders_(query_.normalizedOrderBy()) {}

std::vector<ViewDocumentChange> View::initialize(const std::vector<DocumentPtr>& candidates) {
    documents_ = query_.run(candidates);
    return computeDocumentChanges({}, documents_, orders_);
}

std::optional<std::vector<ViewDocumentChange>> View::apply(const ChangedDocuments& changed,
                                                           const std::function<std::vector<DocumentPtr>()>& loadResult,
                                                           const MayRead& mayRead) {
    bool relevant = false;
    for (auto it = changed.begin(); it != changed.end() && !relevant; ++it) relevant = query_.containsPath(it.key());
    if (!relevant) return std::nullopt;

    // Only the written documents that would be shown are judged, each once; a refused
    // one counts as not matching.
    QSet<QString> refused;
    if (mayRead)
        for (auto it = changed.begin(); it != changed.end(); ++it)
            if (it.value() && query_.containsPath(it.key()) && query_.matches(*it.value(), orders_) &&
                !mayRead(it.value()))
                refused.insert(it.key());
    // Does not check that the path belongs to the query; callers either pass a document already in
    // the result or check containsPath first.
    const auto shown = [&](const QString& path, const DocumentPtr& document) {
        return document && query_.matches(*document, orders_) && !refused.contains(path);
    };

    auto less = [&](const DocumentPtr& a, const DocumentPtr& b) { return CoreQuery::compare(*a, *b, orders_) < 0; };
    bool windowLost = false;  // a document of a full limited window left it or moved to its edge
    const bool limited = query_.limit.has_value();
    // Only a window at its limit can be marked lost; a shorter one is patched in place.
    const bool full = limited && documents_.size() == size_t(*query_.limit);
    for (const auto& d : documents_) {
        auto it = changed.find(d->path);
        if (it == changed.end()) continue;
        const DocumentPtr& replacement = it.value();
        if (shown(d->path, replacement)) {
            if (full) {
                // Beyond the old window's edge there may be documents that now come first.
                const bool first = query_.limitType == LimitType::First;
                const DocumentPtr& edge = first ? documents_.back() : documents_.front();
                // The replacement is compared with the edge as it was before the commit. With
                // limit 3, ascending order and 10, 20, 30 shown, changing 20 to 40 passes the edge
                // 30, and an unseen 35 could now belong in the window. Changing 20 to 25 stays
                // inside and needs no reload.
                const int c = CoreQuery::compare(*replacement, *edge, orders_);
                if ((first && c > 0) || (!first && c < 0)) windowLost = true;
            }
        } else if (full) {
            windowLost = true;
        }
    }

    std::vector<DocumentPtr> next;
    if (windowLost) {
        // The changed documents are not merged into this result, so loadResult must already
        // reflect the commit.
        next = loadResult();
        if (mayRead) std::erase_if(next, [&](const DocumentPtr& document) { return !mayRead(document); });
    } else {
        // The unchanged documents keep their order; the changed ones that match go in
        // at their places.
        next.reserve(documents_.size() + 1);
        // Every changed document is taken out, even one that still matches, so its old version
        // cannot remain beside the new one.
        for (const auto& d : documents_)
            if (!changed.contains(d->path)) next.push_back(d);
        for (auto it = changed.begin(); it != changed.end(); ++it) {
            if (!query_.containsPath(it.key()) || !shown(it.key(), it.value())) continue;
            // The hash yields documents in no useful order, so each is placed by binary search,
            // which keeps next sorted after every insertion.
            next.insert(std::upper_bound(next.begin(), next.end(), it.value(), less), it.value());
        }
        if (limited && next.size() > size_t(*query_.limit)) {
            const auto n = std::ptrdiff_t(*query_.limit);
            // Surplus documents are dropped from the end for a first-type limit and from the front
            // otherwise. With limit 3 and four documents, the latter erases just the first.
            if (query_.limitType == LimitType::First)
                next.resize(size_t(n));
            else
                next.erase(next.begin(), next.end() - n);
        }
    }

    // The comparison needs the old list, so it must run before documents_ is replaced. The
    // replacement happens even without changes, so the view holds the newest document objects.
    auto changes = computeDocumentChanges(documents_, next, orders_);
    documents_ = std::move(next);
    if (changes.empty()) return std::nullopt;
    return changes;
}

}  // namespace platform::firestore
