#pragma once

#include "platform/core/expected.h"
#include "platform/firestore/access_policy.h"
#include "platform/firestore/firestore.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <type_traits>

#include <qcoro/qcorotask.h>

namespace server {

// The back end's own work (reactions, functions, publishing) runs with the powers the
// hosted service gives its admin clients. The store takes its access policy when an
// operation is issued and judges the operation by it, then or later on its own thread;
// while a ServerPowers lives, the store's rules are swapped out, so the operations
// issued meanwhile pass unchecked.
//
// Hold one only around the synchronous calls that issue operations, never across a
// co_await: the App's calls run on the same thread, and none may be issued while it
// is held. Without rules installed on the store it does nothing.
class ServerPowers {
public:
    explicit ServerPowers(platform::firestore::Firestore& store);
    ~ServerPowers();
    ServerPowers(const ServerPowers&) = delete;
    ServerPowers& operator=(const ServerPowers&) = delete;

    // Installs `rules` on `store`, where ServerPowers finds them (null removes them).
    static void installRules(platform::firestore::Firestore& store,
                             std::shared_ptr<const platform::firestore::AccessPolicy> rules);

private:
    platform::firestore::Firestore& store_;
};

// Issues an operation with the back end's powers: `start` runs while they are held and
// gives a task, which the caller awaits after they end.
template <typename Start>
auto startWithServerPowers(platform::firestore::Firestore& store, Start&& start) {
    ServerPowers powers(store);
    return start();
}

// A store transaction whose reads and commit are issued with the back end's powers.
class PoweredTransaction {
public:
    explicit PoweredTransaction(platform::firestore::Firestore& store) : store_(&store), transaction_(store.core()) {}

    QCoro::Task<platform::Expected<platform::firestore::DocumentSnapshot>> get(
        const platform::firestore::DocumentReference& document);
    PoweredTransaction& set(const platform::firestore::DocumentReference& document, const platform::ValueMap& data) {
        transaction_.set(document, data);
        return *this;
    }
    PoweredTransaction& update(const platform::firestore::DocumentReference& document, const platform::ValueMap& fields) {
        transaction_.update(document, fields);
        return *this;
    }
    QCoro::Task<platform::Expected<void>> commit();

private:
    // The store may go while an answer is awaited (at shutdown): nothing is issued then.
    QPointer<platform::firestore::Firestore> store_;
    platform::firestore::Transaction transaction_;
};

// The error of an operation whose store has gone.
platform::Error storeGone();

// Runs `body` and commits its writes with the back end's powers; when a document it
// read changed before the commit, runs it again (up to `maxAttempts` times), then fails
// with "aborted", as Firestore::runTransaction does.
template <typename T>
QCoro::Task<platform::Expected<T>> transactWithServerPowers(
    platform::firestore::Firestore& store, std::function<QCoro::Task<platform::Expected<T>>(PoweredTransaction&)> body,
    int maxAttempts = 5) {
    for (int attempt = 0; attempt < maxAttempts; ++attempt) {
        PoweredTransaction transaction(store);
        auto run = body(transaction);
        platform::Expected<T> result = co_await std::move(run);
        if (!result) co_return result;
        auto commit = transaction.commit();
        platform::Expected<void> committed = co_await std::move(commit);
        if (committed) co_return result;
        if (committed.error().code != platform::firestore::codes::kAborted) co_return committed.error();
    }
    co_return platform::firestore::makeError(platform::firestore::codes::kAborted,
                                             QStringLiteral("Transaction failed all retries: the documents it read kept changing."));
}

}  // namespace server
