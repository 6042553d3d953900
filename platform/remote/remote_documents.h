#pragma once

#include "platform/firestore/firestore_client.h"

#include <QPointer>

namespace platform::firestore {
class Firestore;
}

namespace platform::remote {

class RemoteConnection;

// The document store of the back-end server, reached over the program's connection to
// it: the same client operations as the store in this program, so references, batches,
// transactions and listeners work unchanged over it. Every request carries the
// connection's identity token; the server judges it by the document rules.
class RemoteDocuments final : public firestore::FirestoreClient {
public:
    explicit RemoteDocuments(RemoteConnection& connection);

    // The store the App uses, over `connection` (which must outlive what it hands out).
    static std::unique_ptr<firestore::Firestore> open(RemoteConnection& connection);

    QCoro::Task<Expected<firestore::DocumentRead>> getDocument(QString path) override;
    QCoro::Task<Expected<firestore::QueryRead>> runQuery(firestore::CoreQuery query) override;
    QCoro::Task<Expected<void>> commit(std::vector<firestore::Mutation> mutations,
                                       QHash<QString, qint64> expectedVersions = {}) override;
    // Nothing is kept here yet, so there is nothing to answer from offline.
    QCoro::Task<Expected<void>> setNetworkEnabled(bool enabled) override;

protected:
    Subscription startQueryListener(const firestore::CoreQuery& query, firestore::FirestoreCore::QueryResult callback) override;
    Subscription startDocumentListener(const QString& path, firestore::FirestoreCore::DocumentResult callback) override;

private:
    Subscription listening(const QString& op, const QCborMap& args, std::function<void(const QCborMap&)> onEvent);

    QPointer<RemoteConnection> connection_;
};

}  // namespace platform::remote
