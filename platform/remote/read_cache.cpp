/*
 * Stores the server's answers in two bounded maps and lays the unsent writes over them when a read
 * is answered. The remember methods put in only what they are given, and the overlaid results are
 * not stored back, so a write refused later leaves no trace in the maps. Reads go through
 * withPending, which replays the mutations in order on one document; overlay does this for each
 * candidate of a query and then runs the query again. overlay takes its answer as an argument, so
 * it can serve a fresh answer as well as a remembered one.
 */
#include "platform/remote/read_cache.h"

#include <QSet>

namespace platform::remote {

void ReadCache::rememberDocument(const QString& path, const firestore::DocumentPtr& document) {
    // A path enters order once, when it is first stored, so order and entries name the same paths.
    // Reading it again replaces the document but keeps its place in the line for removal.
    if (!documents_.entries.contains(path)) documents_.order.push_back(path);
    documents_.entries.insert(path, document);
    // A document known to be missing takes up a place like any other. The 5,001st path pushes out
    // the one at the front.
    while (documents_.entries.size() > kMaxDocuments && !documents_.order.empty()) {
        documents_.entries.remove(documents_.order.front());
        documents_.order.pop_front();
    }
}

void ReadCache::rememberQuery(const QByteArray& query, const std::vector<firestore::DocumentPtr>& documents) {
    if (!queries_.contains(query)) queryOrder_.push_back(query);
    queries_.insert(query, documents);
    while (queries_.size() > kMaxQueries && !queryOrder_.empty()) {
        queries_.remove(queryOrder_.front());
        queryOrder_.pop_front();
    }
    // Each document of the answer is also stored under its own path, so that document() can answer
    // for it later. Dropping a query above does not drop its documents.
    for (const auto& document : documents)
        if (document) rememberDocument(document->path, document);
}

firestore::DocumentPtr ReadCache::withPending(const QString& path, firestore::DocumentPtr document,
                                              const std::vector<firestore::Mutation>& pending, Timestamp now,
                                              bool* changed) {
    for (const firestore::Mutation& mutation : pending) {
        if (mutation.path != path) continue;
        // Each mutation works on the result of the one before it; a null base stands for a missing
        // document.
        auto applied = firestore::applyMutation(mutation, document ? &document->data : nullptr, now);
        // One the server will refuse (an update of a missing document) changes nothing.
        if (!applied) continue;
        // This is only ever set to true here, so the caller has to start it at false.
        if (changed) *changed = true;
        // An applied write without data is a deletion. The loop goes on, because a later write may
        // create the document again.
        if (!*applied) {
            document = nullptr;
            continue;
        }
        // The given document may be shared with the maps, so the result goes into a new one and
        // the remembered answer stays as the server gave it.
        auto next = std::make_shared<firestore::Document>();
        next->path = path;
        next->data = std::move(**applied);
        // The version remains the server's; a document that exists only through kept writes gets
        // 0, also when it was deleted and made again within the list.
        next->version = document ? document->version : 0;
        document = std::move(next);
    }
    return document;
}

std::optional<firestore::DocumentRead> ReadCache::document(const QString& path,
                                                           const std::vector<firestore::Mutation>& pending,
                                                           Timestamp now) const {
    const auto found = documents_.entries.constFind(path);
    bool changed = false;
    if (found == documents_.entries.constEnd()) {
        // Never read, but written whole here: that write is what the server will hold.
        auto written = withPending(path, nullptr, pending, now, &changed);
        // Empty means that nothing can be said about this path, which differs from a DocumentRead
        // holding null, where the document is known to be missing.
        if (!written) return std::nullopt;
        return firestore::DocumentRead{std::move(written), firestore::SnapshotMetadata{true, true}};
    }
    // The result may be null, and that is still an answer: the server said it was missing, or a
    // kept write deletes it.
    firestore::DocumentPtr document = withPending(path, *found, pending, now, &changed);
    return firestore::DocumentRead{std::move(document), firestore::SnapshotMetadata{true, changed}};
}

std::optional<firestore::DocumentPtr> ReadCache::remembered(const QString& path) const {
    const auto found = documents_.entries.constFind(path);
    if (found == documents_.entries.constEnd()) return std::nullopt;
    return *found;
}

std::optional<firestore::QueryRead> ReadCache::query(const QByteArray& key, const firestore::CoreQuery& query,
                                                     const std::vector<firestore::Mutation>& pending,
                                                     Timestamp now) const {
    const auto found = queries_.constFind(key);
    // Only a query with the identical wire form is answered. The remembered documents alone could
    // not show whether they include every match.
    if (found == queries_.constEnd()) return std::nullopt;
    firestore::QueryRead read = overlay(query, *found, pending, now);
    // overlay leaves this flag false because it also serves answers that do not come from the
    // cache.
    read.metadata.fromCache = true;
    return read;
}

firestore::QueryRead ReadCache::overlay(const firestore::CoreQuery& query,
                                        const std::vector<firestore::DocumentPtr>& answered,
                                        const std::vector<firestore::Mutation>& pending, Timestamp now) const {
    firestore::QueryRead read{{}, firestore::SnapshotMetadata{false, false}};
    // With nothing pending the answer is passed on in the server's order, without running the
    // query again.
    if (pending.empty()) {
        read.documents = answered;
        return read;
    }
    // The candidates: the answer's documents, then every other document of the query's
    // collection a kept write touches, each as the writes leave it.
    std::vector<firestore::DocumentPtr> candidates;
    candidates.reserve(answered.size());
    QSet<QString> considered;
    QSet<QString> changedPaths;
    for (const firestore::DocumentPtr& document : answered) {
        considered.insert(document->path);
        bool changed = false;
        auto current = withPending(document->path, document, pending, now, &changed);
        if (changed) changedPaths.insert(document->path);
        if (current) candidates.push_back(std::move(current));
    }
    for (const firestore::Mutation& mutation : pending) {
        // Marking paths as considered lets one withPending call cover several mutations of the
        // same document, so it cannot become a candidate twice.
        if (considered.contains(mutation.path) || !query.containsPath(mutation.path)) continue;
        considered.insert(mutation.path);
        bool changed = false;
        // The base is what was last read of the document, or null if it was not read. An update of
        // a document unknown here therefore applies to nothing, and the document is left out.
        auto current = withPending(mutation.path, remembered(mutation.path).value_or(nullptr), pending, now, &changed);
        if (!changed || !current) continue;
        changedPaths.insert(mutation.path);
        candidates.push_back(std::move(current));
    }
    // With a limit of 2, an answer of A and B and a kept write creating C that sorts first, the
    // candidates A, B, C come out as C, A.
    read.documents = query.run(candidates);
    // Changed by a kept write: a document shown, or one of the answer no longer shown.
    QSet<QString> shown;
    for (const firestore::DocumentPtr& document : read.documents) {
        shown.insert(document->path);
        if (changedPaths.contains(document->path)) read.metadata.hasPendingWrites = true;
    }
    // Needed for documents that vanished: if the answer was A and B and a kept write deletes B,
    // only A is shown and A is unchanged, yet the result differs from the server's.
    for (const firestore::DocumentPtr& document : answered)
        if (!shown.contains(document->path) && changedPaths.contains(document->path)) read.metadata.hasPendingWrites = true;
    return read;
}

}  // namespace platform::remote
