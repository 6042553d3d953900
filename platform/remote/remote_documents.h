#pragma once

#include "platform/firestore/firestore_client.h"

#include <QPointer>

namespace platform::firestore {
class Firestore;
}

namespace platform {
class Clock;
}

namespace platform::remote {

class ReadCache;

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
// transaction needs the server's answer and fails offline. A read the server cannot
// answer (away, or the network disabled) is answered from the last answers read here
// ("fromCache"), with the kept writes applied over them ("hasPendingWrites"), and fails
// "unavailable" only when it was never read; a read the server answers shows the writes
// still kept here over its answer too (ReadCache).
//
// Live listeners follow the same rule: while the network is disabled each shows the
// result it last heard (or the last answer read here) with the kept writes over it,
// marked "fromCache", again after each write kept meanwhile; once it is enabled, the
// server's result again, told as changes against what was shown.
class RemoteDocuments final : public firestore::FirestoreClient {
public:
    // `clock`: the time server timestamps of kept writes show as until they are sent
    // (the system clock when null); it must outlive this object.
    explicit RemoteDocuments(RemoteConnection& connection, PendingWrites* pending = nullptr,
                             const Clock* clock = nullptr);

    // The store the App uses, over `connection` (which must outlive what it hands out, as
    // must `pending` and `clock`).
    static std::unique_ptr<firestore::Firestore> open(RemoteConnection& connection, PendingWrites* pending = nullptr,
                                                      const Clock* clock = nullptr);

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
    // What the listeners share (in the source file): the cache, the kept writes, whether
    // the network is enabled, and each listener's views.
    struct Local;
    struct LiveView;

    Subscription listening(const QString& op, const QCborMap& args, std::function<void(const QCborMap&)> onEvent);
    // The listeners' views brought up to date on the next turn (the network switched,
    // a write kept while it is disabled).
    void refreshViews();

    // Whether reads go to the cache without asking the server: the network disabled.
    bool offline() const;
    std::vector<firestore::Mutation> keptWrites() const;
    Timestamp now() const;

    QPointer<RemoteConnection> connection_;
    QPointer<PendingWrites> pending_;
    const Clock* clock_;
    // Shared with the reads under way, which may end after this object.
    std::shared_ptr<ReadCache> cache_;
    // Shared with the listeners, which may end after this object.
    std::shared_ptr<Local> local_;
};

}  // namespace platform::remote
