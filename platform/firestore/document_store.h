#pragma once

#include "platform/core/expected.h"
#include "platform/firestore/core_query.h"
#include "platform/firestore/document.h"

#include <QString>

#include <chrono>
#include <functional>
#include <vector>

namespace platform::firestore {

class LocalStore;

// Where the documents live, beneath the store's engine (StoreEngine, which does the
// access checks, the mutations and the listeners): the embedded SQLite file
// (LocalStore), or a database that several server processes share. Used on the
// store's worker thread only.
class DocumentStore {
public:
    virtual ~DocumentStore() = default;

    // The document at `path`, or nullptr when there is none.
    virtual Expected<DocumentPtr> get(const QString& path) = 0;
    // The documents at `paths`, each answered as get answers it; a store reached over a
    // connection reads them in a few statements instead of one each.
    virtual std::vector<Expected<DocumentPtr>> getMany(const std::vector<QString>& paths) {
        std::vector<Expected<DocumentPtr>> found;
        found.reserve(paths.size());
        for (const QString& path : paths) found.push_back(get(path));
        return found;
    }
    // The result of a valid query: filtered, ordered, cut to its cursors and limit.
    virtual Expected<std::vector<DocumentPtr>> runQuery(const CoreQuery& query) = 0;
    // The paths of the collections below the document at `documentPath`, at any depth,
    // in path order.
    virtual Expected<std::vector<QString>> collectionsUnder(const QString& documentPath) = 0;
    // Paths of documents whose top-level "ttl" timestamp is at or before `nowSeconds`.
    virtual Expected<std::vector<QString>> expiredPaths(qint64 nowSeconds) = 0;
    // Forgets what is held in memory.
    virtual void dropCaches() = 0;

    // A commit: beginCommit, the reads it judges by (get, runQuery), commitVersion,
    // then commit with its writes, or abandonCommit when it fails on the way. A store
    // that others write too reads and writes inside one transaction; a conflict with
    // another writer fails so that retryCommit says yes, and the whole commit is run again.
    struct Write {
        QString path;
        DocumentPtr document;  // null: the document is deleted
    };
    virtual Expected<void> beginCommit() { return {}; }
    // The version the commit stamps on the documents it writes, greater than every
    // version given before.
    virtual Expected<qint64> commitVersion() = 0;
    // All writes, all or nothing, durable when it returns.
    virtual Expected<void> commit(const std::vector<Write>& writes) = 0;
    virtual void abandonCommit() {}
    // Whether a failed commit lost to a concurrent writer and may run again (asked
    // before abandonCommit).
    virtual bool retryCommit(const Error&) { return false; }
    static constexpr int kCommitAttempts = 20;

    // Index building a step at a time between jobs (the embedded file builds its
    // indexes lazily; a shared database keeps them from the start).
    virtual bool hasIndexWork() const { return false; }
    virtual Expected<bool> indexStep(std::chrono::milliseconds, const std::function<bool()>&) { return false; }
    virtual Expected<void> finishIndexWork() { return {}; }

    // The embedded file, for its check after an unclean close; null for other stores.
    virtual LocalStore* localFile() { return nullptr; }

    // Documents that other processes changed: `changed` hears their paths, on the
    // worker thread, once they are committed (read them back with get). Called once,
    // on the worker thread; a store nobody else writes never calls it.
    using OtherWrites = std::function<void(const std::vector<QString>& paths)>;
    virtual Expected<void> watchOtherWriters(OtherWrites changed) {
        (void)changed;
        return {};
    }
};

}  // namespace platform::firestore
