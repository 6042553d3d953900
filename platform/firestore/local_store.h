#pragma once

#include "platform/core/expected.h"
#include "platform/firestore/document.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <map>
#include <memory>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace platform::firestore {

// The documents on disk: one SQLite file in WAL mode, each document one row holding
// its tagged binary fields. Collections that were read whole stay in memory, kept in
// step with every commit, so queries and listeners do not decode rows again.
class LocalStore {
public:
    // Opens (creating when new) the file. A damaged or unreadable file gives a
    // "data-loss" error naming the file; nothing is thrown.
    static Expected<std::unique_ptr<LocalStore>> open(const QString& filePath);
    ~LocalStore();

    LocalStore(const LocalStore&) = delete;
    LocalStore& operator=(const LocalStore&) = delete;

    const QString& filePath() const { return filePath_; }

    // The document at `path`, or nullptr when there is none.
    Expected<DocumentPtr> get(const QString& path);
    // Every document directly in the collection at `collectionPath`, in no set order.
    Expected<std::vector<DocumentPtr>> collection(const QString& collectionPath);
    // Every document of every collection whose id is `collectionId`.
    Expected<std::vector<DocumentPtr>> collectionGroup(const QString& collectionId);

    // One write of a commit: the new document, or a deletion when `document` is null.
    struct Write {
        QString path;
        DocumentPtr document;
    };
    // Applies all writes in one SQLite transaction: all or nothing, durable when it
    // returns.
    Expected<void> commit(const std::vector<Write>& writes);

    // The counter a new commit stamps on the documents it writes.
    qint64 nextVersion() { return ++lastVersion_; }

    // Paths of documents whose top-level "ttl" timestamp is at or before `now`.
    Expected<std::vector<QString>> expiredPaths(qint64 nowSeconds);

    // Forgets the in-memory copies; the file is untouched.
    void dropCaches();

private:
    LocalStore(QString filePath, sqlite3* db);
    Expected<void> prepare();
    Error sqlError(const QString& what) const;
    Expected<DocumentPtr> readRow(sqlite3_stmt* statement);
    Expected<std::vector<DocumentPtr>> readAll(sqlite3_stmt* statement, QSet<QString>* damaged = nullptr);

    struct CollectionCache {
        std::map<QString, DocumentPtr> documents;  // by path
        QSet<QString> damaged;                     // rows that did not decode: still data-loss, not missing
    };

    QString filePath_;
    sqlite3* db_ = nullptr;
    qint64 lastVersion_ = 0;
    sqlite3_stmt* get_ = nullptr;
    sqlite3_stmt* byParent_ = nullptr;
    sqlite3_stmt* byGroup_ = nullptr;
    sqlite3_stmt* upsert_ = nullptr;
    sqlite3_stmt* remove_ = nullptr;
    sqlite3_stmt* expired_ = nullptr;
    sqlite3_stmt* begin_ = nullptr;
    sqlite3_stmt* commit_ = nullptr;
    sqlite3_stmt* rollback_ = nullptr;
    QHash<QString, CollectionCache> collections_;  // collections read whole, by path
};

}  // namespace platform::firestore
