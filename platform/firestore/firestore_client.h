#pragma once

#include "platform/firestore/firestore_core.h"

#include <QCoreApplication>
#include <QThread>

#include <memory>

namespace platform::firestore {

// One client of the store, as references, batches, transactions and snapshots hold
// it: it issues their operations to the store, judged by the client's own access
// policy when it has one (the back end's own work) or else by the store's. References
// made from a client's references and snapshots stay with that client.
//
// The five operations are the whole of what references, batches, transactions and
// snapshots ask of a store, so a client that reaches a store elsewhere (over the
// network) overrides them and everything above works unchanged; it has no core.
class FirestoreClient {
public:
    using PolicyPtr = FirestoreCore::PolicyPtr;

    explicit FirestoreClient(std::shared_ptr<FirestoreCore> core, PolicyPtr policy = nullptr)
        : core_(std::move(core)), policy_(std::move(policy)) {}
    virtual ~FirestoreClient() = default;

    virtual QCoro::Task<Expected<DocumentRead>> getDocument(QString path) {
        return core_->getDocument(std::move(path), issuer());
    }
    virtual QCoro::Task<Expected<QueryRead>> runQuery(CoreQuery query) {
        return core_->runQuery(std::move(query), issuer());
    }
    virtual QCoro::Task<Expected<void>> commit(std::vector<Mutation> mutations,
                                               QHash<QString, qint64> expectedVersions = {}) {
        return core_->commit(std::move(mutations), std::move(expectedVersions), issuer());
    }
    // The collections below a document (the store here only: `core()` must be set).
    QCoro::Task<Expected<std::vector<QString>>> collectionsUnder(QString documentPath) {
        return core_->collectionsUnder(std::move(documentPath), issuer());
    }
    Subscription listenQuery(const CoreQuery& query, FirestoreCore::QueryResult callback) {
        return counted(startQueryListener(query, std::move(callback)));
    }
    Subscription listenDocument(const QString& path, FirestoreCore::DocumentResult callback) {
        return counted(startDocumentListener(path, std::move(callback)));
    }
    // The listeners of this client whose handles still live (the store's other clients,
    // such as the back end's own, have theirs).
    int activeListeners() const { return *activeListeners_; }

    // Offline, reads answer from what is held here and writes wait (a client of a store
    // elsewhere); the store here has no network and only marks its snapshots.
    virtual QCoro::Task<Expected<void>> setNetworkEnabled(bool enabled) { return core_->setNetworkEnabled(enabled); }

    // Null for a client of a store elsewhere.
    const std::shared_ptr<FirestoreCore>& core() const { return core_; }

protected:
    virtual Subscription startQueryListener(const CoreQuery& query, FirestoreCore::QueryResult callback) {
        return core_->listenQuery(query, std::move(callback), listener());
    }
    virtual Subscription startDocumentListener(const QString& path, FirestoreCore::DocumentResult callback) {
        return core_->listenDocument(path, std::move(callback), listener());
    }

private:
    // Every operation starts here: it is issued, and its answer delivered, on the UI
    // thread, so the caller's state is never touched from two threads.
    static void assertOnUiThread() {
        Q_ASSERT_X(!QCoreApplication::instance() || QThread::currentThread() == QCoreApplication::instance()->thread(),
                   "FirestoreClient", "called off the UI thread");
    }
    PolicyPtr issuer() const {
        assertOnUiThread();
        return policy_ ? policy_->forIssuer() : nullptr;
    }
    PolicyPtr listener() const {
        assertOnUiThread();
        return policy_ ? policy_->forListener() : nullptr;
    }

    Subscription counted(Subscription subscription) {
        ++*activeListeners_;
        return Subscription(
            [inner = std::make_shared<Subscription>(std::move(subscription)), active = activeListeners_] {
                inner->cancel();
                --*active;
            });
    }

    std::shared_ptr<FirestoreCore> core_;
    PolicyPtr policy_;
    // Shared with the handles, which may outlive the client; only touched on the UI thread.
    std::shared_ptr<int> activeListeners_ = std::make_shared<int>(0);
};

}  // namespace platform::firestore
