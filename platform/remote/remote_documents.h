#pragma once

#include "platform/firestore/firestore_client.h"

#include <QPointer>

namespace platform::firestore {
class Firestore;
}

namespace platform::remote {

class RemoteConnection;
class PendingWrites;

// The document store of the back-end server, reached over the program's connection to
// it: the same client operations as the store in this program, so references, batches,
// transactions and listeners work unchanged over it. Every request carries the
// connection's identity token; the server judges it by the document rules.
//
// With `pending`, a write made while the server cannot be reached (or the network is
// disabled) is kept there and acknowledged at once, and so is every write after it until
// the kept ones have reached the server, so they land in the order they were made. A
// transaction needs the server's answer and fails offline. Reads are not kept: offline
// they fail "unavailable".
class RemoteDocuments final : public firestore::FirestoreClient {
public:
    explicit RemoteDocuments(RemoteConnection& connection, PendingWrites* pending = nullptr);

    // The store the App uses, over `connection` (which must outlive what it hands out, as
    // must `pending`).
    static std::unique_ptr<firestore::Firestore> open(RemoteConnection& connection, PendingWrites* pending = nullptr);

    QCoro::Task<Expected<firestore::DocumentRead>> getDocument(QString path) override;
    QCoro::Task<Expected<firestore::QueryRead>> runQuery(firestore::CoreQuery query) override;
    QCoro::Task<Expected<void>> commit(std::vector<firestore::Mutation> mutations,
                                       QHash<QString, qint64> expectedVersions = {}) override;
    // Disabled: writes are kept (with `pending`) and reads fail "unavailable" until it is
    // enabled again, when the kept writes go.
    QCoro::Task<Expected<void>> setNetworkEnabled(bool enabled) override;

protected:
    Subscription startQueryListener(const firestore::CoreQuery& query, firestore::FirestoreCore::QueryResult callback) override;
    Subscription startDocumentListener(const QString& path, firestore::FirestoreCore::DocumentResult callback) override;

private:
    Subscription listening(const QString& op, const QCborMap& args, std::function<void(const QCborMap&)> onEvent);

    QPointer<RemoteConnection> connection_;
    QPointer<PendingWrites> pending_;
    bool networkEnabled_ = true;
};

}  // namespace platform::remote
