#pragma once

#include "platform/firestore/mutation.h"
#include "platform/firestore/store_engine.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <deque>
#include <optional>
#include <vector>

namespace platform::remote {

// The last answer the server gave for each document and query read on this computer, in
// memory, to answer a read while the server cannot be reached ("fromCache"); the writes
// this computer keeps for the server are applied over what it answers, as they will be
// once sent ("hasPendingWrites"). Bounded: past the limits the oldest reads go first. A
// query answers as the store would run it over the documents it last had and those the
// kept writes create or change into its range (over what was read of them here), each as
// the kept writes leave it, cut again to its limit.
class ReadCache {
public:
    static constexpr qsizetype kMaxDocuments = 5000;
    static constexpr qsizetype kMaxQueries = 500;

    // The document at `path` as the server answered it (null: it does not exist).
    void rememberDocument(const QString& path, const firestore::DocumentPtr& document);
    // A query's answer, under its wire form.
    void rememberQuery(const QByteArray& query, const std::vector<firestore::DocumentPtr>& documents);

    // The remembered document with `pending` (kept writes, in the order made) applied,
    // marked as from the cache; absent when never read, unless a kept write makes it.
    std::optional<firestore::DocumentRead> document(const QString& path,
                                                    const std::vector<firestore::Mutation>& pending,
                                                    Timestamp now) const;
    // The query's last answer (remembered under its wire form `key`) with the kept writes
    // over it (overlay).
    std::optional<firestore::QueryRead> query(const QByteArray& key, const firestore::CoreQuery& query,
                                              const std::vector<firestore::Mutation>& pending, Timestamp now) const;
    // `answered`, a result of the valid `query`, as the kept writes `pending` leave it: the
    // query run again over its documents and those the writes touch, each as they leave
    // it. Not marked from the cache; "hasPendingWrites" when a write changed the result.
    firestore::QueryRead overlay(const firestore::CoreQuery& query, const std::vector<firestore::DocumentPtr>& answered,
                                 const std::vector<firestore::Mutation>& pending, Timestamp now) const;
    // The document as last read here: absent when never read, null when it was missing.
    std::optional<firestore::DocumentPtr> remembered(const QString& path) const;

    // `document` with the kept writes to it applied (null: deleted, or still missing);
    // `changed` tells whether any applied.
    static firestore::DocumentPtr withPending(const QString& path, firestore::DocumentPtr document,
                                              const std::vector<firestore::Mutation>& pending, Timestamp now,
                                              bool* changed);

private:
    struct RememberedDocuments {
        QHash<QString, firestore::DocumentPtr> entries;
        std::deque<QString> order;  // oldest first
    };

    RememberedDocuments documents_;
    QHash<QByteArray, std::vector<firestore::DocumentPtr>> queries_;
    std::deque<QByteArray> queryOrder_;
};

}  // namespace platform::remote
