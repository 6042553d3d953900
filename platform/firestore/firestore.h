#pragma once

#include "platform/core/clock.h"
#include "platform/core/expected.h"
#include "platform/firestore/access_policy.h"
#include "platform/firestore/firestore_error.h"
#include "platform/firestore/index_definition.h"
#include "platform/firestore/references.h"
#include "platform/firestore/snapshots.h"
#include "platform/firestore/transaction.h"
#include "platform/firestore/write_batch.h"

#include <QObject>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace platform::firestore {

class FirestoreClient;
class FirestoreCore;
class DocumentStore;
class LocalStore;
class StoreWorker;

// The document store: collections of documents with sub-collections, queries, live
// listeners, batches and transactions, kept in one SQLite file. Every call is made on
// the UI thread; the file is read and written on the store's own worker thread, and
// the tasks resume on the UI thread with the answer. Operations apply in the order
// they were called: a write that is not awaited is still applied before any read or
// write called after it.
class Firestore : public QObject {
    Q_OBJECT
public:
    struct Options {
        // The instant server timestamps and expiry use (it must outlive the store);
        // the system clock when unset.
        const Clock* clock = nullptr;
        // Sweep expired documents now and every hour (tests call the sweep directly).
        bool scheduleExpirySweeps = true;
        // The composite indexes beside the automatic single-field ones, and the fields
        // whose index is kept from the start (see parseIndexDefinitions); declared ones
        // missing from the file are built after opening.
        std::vector<IndexDefinition> indexes;
        // Collections up to this size have a new index built at once (LocalStore::open
        // says the size when unset).
        std::optional<qint64> buildAtOnceRows;
        // Hears how far the conversion of a file of an earlier layout has come (percent),
        // on the thread that opens it.
        std::function<void(int percent)> openProgress;
    };

    // Opens (creating when new) the store in `filePath`, on the calling thread (the
    // program starts with openInBackground). A damaged or unreadable file gives a
    // "data-loss" error naming it.
    static Expected<std::unique_ptr<Firestore>> open(const QString& filePath, Options options);
    static Expected<std::unique_ptr<Firestore>> open(const QString& filePath) { return open(filePath, Options{}); }
    // The same, with the file opened (the log's recovery and the first reads' check after
    // an unclean shutdown, building newly declared indexes) on the store's own worker
    // thread, so the UI thread stays free meanwhile; the store is then used from the
    // calling thread. The whole-file check comes later (FirestoreCore::checkFile).
    static QCoro::Task<Expected<std::unique_ptr<Firestore>>> openInBackground(QString filePath, Options options);
    // A store reached through `client` (one elsewhere, over the network): every operation
    // goes to it; there is no file here to sweep or check.
    static std::unique_ptr<Firestore> overClient(std::shared_ptr<FirestoreClient> client);
    ~Firestore() override;

    CollectionReference collection(const QString& path) const;
    DocumentReference doc(const QString& path) const;
    // Every collection whose id is `collectionId`, wherever it lies.
    Query collectionGroup(const QString& collectionId) const;
    WriteBatch batch() const;

    // Runs `body` and commits its writes; when a document it read changed before the
    // commit, runs it again (up to `maxAttempts` times in all), then fails with
    // "aborted". A failure `body` returns ends the transaction with nothing written.
    template <typename T>
    [[nodiscard]] QCoro::Task<Expected<T>> runTransaction(std::function<QCoro::Task<Expected<T>>(Transaction&)> body,
                                                          int maxAttempts = 5);

    // Drops what the store holds in memory; "failed-precondition" while a listener of
    // this client is active. The file keeps every document (it is their only copy).
    QCoro::Task<Expected<void>> clearPersistence();
    // Offline, snapshots say `fromCache` and local writes count as pending; writes
    // still apply locally.
    QCoro::Task<Expected<void>> disableNetwork();
    QCoro::Task<Expected<void>> enableNetwork();

    // Deletes every document whose top-level "ttl" timestamp has passed; the number
    // deleted. For tests and tools that want the count at once: it waits on a nested
    // event loop (the UI thread keeps serving events); the scheduled sweep does not wait.
    Expected<int> deleteExpiredDocuments();

    // The paths of the collections below the document at `documentPath`, at any depth,
    // that this client may list; the back end's own work finds a document's
    // sub-collections this way. "unimplemented" for a store reached over a client.
    QCoro::Task<Expected<std::vector<QString>>> collectionsUnder(QString documentPath) const;

    // The check consulted on every read and write (allow-all by default).
    void setAccessPolicy(std::shared_ptr<const AccessPolicy> policy);

    // Another client of the same store whose operations are judged by `policy`
    // instead (the back end's own work runs with one that allows everything). It does
    // not own the store: the store closes with this object.
    std::unique_ptr<Firestore> clientWith(std::shared_ptr<const AccessPolicy> policy) const;

    // Null for a store reached through a client of its own (overClient).
    const std::shared_ptr<FirestoreCore>& core() const { return core_; }

    // Serves documents kept by `store` (a database several server processes share):
    // the store moves to the store's worker thread, which also hears what the other
    // processes change.
    static std::unique_ptr<Firestore> overStore(std::unique_ptr<DocumentStore> store, Options options);

private:
    Firestore(std::shared_ptr<FirestoreCore> core, std::shared_ptr<const AccessPolicy> policy, bool ownsStore);
    explicit Firestore(std::shared_ptr<FirestoreClient> client);
    static std::unique_ptr<Firestore> serve(std::unique_ptr<DocumentStore> store, Options options,
                                            std::unique_ptr<StoreWorker> worker = nullptr);
    void sweepExpired();

    std::shared_ptr<FirestoreCore> core_;
    std::shared_ptr<FirestoreClient> client_;
    bool ownsStore_ = true;
    QTimer expiryTimer_;
};

template <typename T>
QCoro::Task<Expected<T>> Firestore::runTransaction(std::function<QCoro::Task<Expected<T>>(Transaction&)> body,
                                                   int maxAttempts) {
    const std::shared_ptr<FirestoreClient> client = client_;  // the attempts may outlast this object
    for (int attempt = 0; attempt < maxAttempts; ++attempt) {
        Transaction transaction(client);
        auto attemptTask = body(transaction);
        Expected<T> result = co_await std::move(attemptTask);
        if (!result) co_return result;
        auto commitTask = transaction.commit();
        Expected<void> committed = co_await std::move(commitTask);
        if (committed) co_return result;
        if (committed.error().code != codes::kAborted) co_return committed.error();
    }
    co_return makeError(codes::kAborted,
                        QStringLiteral("Transaction failed all retries: the documents it read kept changing."));
}

}  // namespace platform::firestore
