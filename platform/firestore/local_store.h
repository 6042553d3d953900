#pragma once

#include "platform/core/expected.h"
#include "platform/core/sqlite_statement.h"
#include "platform/firestore/core_query.h"
#include "platform/firestore/document.h"
#include "platform/firestore/document_store.h"
#include "platform/firestore/index_definition.h"
#include "platform/firestore/index_entries.h"

#include <QCache>
#include <QHash>
#include <QSet>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

struct sqlite3;

namespace platform::firestore {

struct QueryPlan;

// The documents on disk: one SQLite file in WAL mode, each document one row holding
// its tagged binary fields, beside the index entries that every commit keeps in step
// in the same transaction (the order-preserving keys of the fields queries have named,
// their list elements, and the declared composite indexes). Queries read one index
// range and decode only the rows they look at; a small cache keeps the documents read
// last. Memory does not grow with the file.
class LocalStore final : public DocumentStore {
public:
    // Opens (creating when new) the file. A damaged, unreadable or truncated (0 or 1
    // byte) file gives a "data-loss" error naming the file; nothing is thrown. After an
    // unclean close only what a first read needs is checked here (the header, the
    // schema, the first page of every table and index); checkFile() checks the rest.
    // A file an earlier checkFile() found damaged stays "data-loss". `indexes` of one
    // field declare a field index kept from the start; of more, a composite index.
    // A new index of a collection id of at most `buildAtOnceRows` documents is built at
    // once, in the job that asks for it; a bigger one's in the background (indexStep).
    // A file of an earlier layout is converted first, once; `progress` hears how far
    // that has come, in percent (on the opening thread).
    static constexpr qint64 kBuildAtOnceRows = 2000;
    using OpenProgress = std::function<void(int percent)>;
    static Expected<std::unique_ptr<LocalStore>> open(const QString& filePath,
                                                      std::vector<IndexDefinition> indexes = {},
                                                      qint64 buildAtOnceRows = kBuildAtOnceRows,
                                                      const OpenProgress& progress = {});
    ~LocalStore() override;

    LocalStore(const LocalStore&) = delete;
    LocalStore& operator=(const LocalStore&) = delete;

    const QString& filePath() const { return filePath_; }
    // True when opening found the file not closed cleanly and checked what a first
    // read needs.
    bool wasChecked() const { return checked_; }
    // True until checkFile() has passed over a file that was not closed cleanly: until
    // then closing leaves it marked unclean, so the next open checks again.
    bool needsCheck() const { return checkPending_; }

    // The whole-file check, on a connection of its own: callable from any thread while
    // the store reads and writes (it checks a snapshot). Damage gives "data-loss";
    // setting `stop` ends it early with "aborted".
    static Expected<void> checkFile(const QString& filePath, const std::atomic<bool>* stop = nullptr);
    // What checkFile() found: passed, the next clean close is marked clean again;
    // damage is remembered in the file, so that every later open reports it.
    void recordCheck(const Expected<void>& verdict);

    // The document at `path`, or nullptr when there is none.
    Expected<DocumentPtr> get(const QString& path) override;
    // Every document, in path order within each collection, for copying the store
    // elsewhere; `visit` may stop early by failing. A damaged document fails with
    // "data-loss" naming it.
    Expected<void> forEachDocument(const std::function<Expected<void>(const DocumentPtr&)>& visit);

    // The result of a valid query: filtered, ordered, cut to its cursors and limit. A
    // damaged document is left out (reading it alone reports the damage).
    Expected<std::vector<DocumentPtr>> runQuery(const CoreQuery& query) override;

    // One write of a commit: the new document, or a deletion when `document` is null.
    using Write = DocumentStore::Write;
    // Applies all writes and their index entries in one SQLite transaction: all or
    // nothing, durable when it returns.
    Expected<void> commit(const std::vector<Write>& writes) override;

    // The counter a new commit stamps on the documents it writes.
    qint64 nextVersion() { return ++lastVersion_; }
    Expected<qint64> commitVersion() override { return nextVersion(); }

    // The paths of the collections below the document at `documentPath`, at any depth,
    // in path order (a collection whose documents are all gone may be among them).
    Expected<std::vector<QString>> collectionsUnder(const QString& documentPath) override;

    // Paths of documents whose top-level "ttl" timestamp is at or before `now`.
    Expected<std::vector<QString>> expiredPaths(qint64 nowSeconds) override;

    // Forgets the in-memory copies; the file is untouched.
    void dropCaches() override;

    // How a commit reaches the disk. The program keeps Synced (every commit synced
    // before it returns); the others are the settings it was weighed against
    // (bench/store_durability_bench.cpp): synced only when the log is checkpointed (a
    // power cut loses the commits since), and that with a checkpoint after every commit.
    enum class CommitSync { Synced, AtCheckpoint, CheckpointEachCommit };
    Expected<void> setCommitSync(CommitSync sync);
    // Indexes are built (and dropped ones' entries removed) a short step at a time,
    // between the store's other work: true while some of that is left.
    bool hasIndexWork() const override;
    // One step of it, taking about `budget` (at least one batch of rows) or less when
    // `yield` says other work waits; true while more is left.
    static constexpr std::chrono::milliseconds kIndexStep{20};
    Expected<bool> indexStep(std::chrono::milliseconds budget = kIndexStep,
                             const std::function<bool()>& yield = {}) override;
    // All of it now, for tools and tests that want every query served by its index.
    Expected<void> finishIndexWork() override;
    LocalStore* localFile() override { return this; }

private:
    LocalStore(QString filePath, sqlite3* db, std::vector<IndexDefinition> indexes, qint64 buildAtOnceRows);
    Expected<void> prepare();
    Expected<void> checkFirstReads();
    Expected<void> prepareStatements();
    // The indexes the file keeps (local_store.cpp says which and why).
    struct IndexBuild {
        bool built = false;
        QString cursor;  // while building: the path of the last document indexed
    };
    struct CollectionIndexes {
        std::vector<FieldIndex> fields;
        std::vector<IndexDefinition> definitions;
        QHash<QString, IndexBuild> builds;  // by index name, for all of the above
    };
    const CollectionIndexes& indexesOf(const QString& collectionId) const;
    Expected<void> prepareTables(int version);
    static Expected<void> convertFormerFile(const QString& filePath, const std::vector<IndexDefinition>& indexes,
                                            const OpenProgress& progress);
    Expected<void> syncDeclaredIndexes();
    Expected<void> loadIndexStates();
    // The documents of the collection id, counted up to `limit`.
    Expected<qint64> groupSize(const QString& collectionId, qint64 limit);
    // Builds now, in one transaction, every index still unbuilt in a collection id small
    // enough (buildAtOnceRows_), of every collection id or only of
    // `onlyCollectionId`; a bigger one's is left to indexStep.
    Expected<void> buildSmallAtOnce(const QString& onlyCollectionId = {});
    // Requests the field indexes the program declared that the file lacks.
    Expected<void> requestDeclaredFields();
    // Builds now every declared field index still unbuilt (a file of an earlier format).
    Expected<void> buildDeclaredFields();
    Expected<void> addIndexState(const QString& collectionId, const QString& name);
    Expected<void> requestFieldIndex(const QString& collectionId, const QString& name);
    Expected<void> dropIndex(const QString& name);
    // One step of building the index `name`, or of removing a dropped index's entries,
    // until `over` (checked after each batch of rows).
    Expected<void> buildStep(const QString& collectionId, const QString& name, const std::function<bool()>& over);
    Expected<void> sweepStep(const std::function<bool()>& over);
    Error sqlError(const QString& what) const;
    enum Kept : int;
    SqlStatement& kept(Kept which);
    Error damaged(const QString& detail) const;
    bool exec(const char* sql);
    DocumentPtr decode(const QString& path, const SqlStatement& statement, int dataColumn, int versionColumn);
    // The number the documents of the collection at `path` are stored under (made when
    // `create`); none when no document was ever written there.
    Expected<std::optional<qint64>> collectionNumber(const QString& path, bool create);
    Expected<std::optional<qint64>> scopeId(const QString& parent, const QString& index, bool create);
    Expected<void> writeEntries(const QString& path, const std::vector<IndexEntry>& removed,
                                const std::vector<IndexEntry>& added);
    Expected<std::vector<DocumentPtr>> execute(const CoreQuery& query, const QueryPlan& plan);
    // A query whose filter names its documents by id reads just those.
    Expected<std::vector<DocumentPtr>> readNamed(const CoreQuery& query, const std::vector<QString>& paths);
    // One collection's range of the plan's index (or its documents, or the group's
    // documents when `scope` is absent), read into `state`.
    struct ReadRange {
        QString collection;
        std::optional<qint64> scope;
    };
    struct ReadState {
        std::vector<OrderBy> orders;
        std::vector<DocumentPtr> found;
        QSet<QString> seen;      // a document whose old entries outlived damage may show up twice
        bool sawCutKey = false;  // keys cut to their first bytes order only by those
    };
    Expected<void> read(const CoreQuery& query, const QueryPlan& plan, const ReadRange& range, ReadState& state);

    QString filePath_;
    sqlite3* db_ = nullptr;
    std::vector<IndexDefinition> indexes_;                        // the declared composite indexes
    std::vector<std::pair<QString, FieldIndex>> declaredFields_;  // (collection id, field) kept from the start
    qint64 buildAtOnceRows_ = kBuildAtOnceRows;
    qint64 lastVersion_ = 0;
    bool checked_ = false;
    bool checkPending_ = false;
    CommitSync commitSync_ = CommitSync::Synced;
    OpenProgress progress_;  // while opening
    // The statements kept prepared while the file is open, by Kept (local_store.cpp).
    std::vector<SqlStatement> kept_;
    QCache<QString, DocumentPtr> recent_;                  // documents read or written last
    QHash<std::pair<QString, QString>, qint64> scopes_;    // (collection, index) → scope id
    QHash<QString, qint64> collections_;                   // collection path → its number
    QSet<QString> reportedMissing_;                        // index hints already logged
    QHash<QString, CollectionIndexes> collectionIndexes_;  // by collection id
    bool sweepPending_ = false;                            // dropped indexes still have entries
};

}  // namespace platform::firestore
