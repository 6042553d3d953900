#pragma once

#include "platform/core/expected.h"
#include "platform/firestore/firestore.h"

#include <QPointer>

#include <functional>

#include <qcoro/qcorotask.h>

namespace server {

// The error of a reaction whose store client has gone (at shutdown) while it awaited
// an answer.
platform::Error storeGone();

// A read through `store` outside a transaction, answering storeGone() when the client
// has gone while it waited, since the caller goes on with the store.
QCoro::Task<platform::Expected<platform::firestore::QuerySnapshot>> readWhileAlive(
    platform::firestore::Firestore& store, platform::firestore::Query query);
QCoro::Task<platform::Expected<platform::firestore::DocumentSnapshot>> readWhileAlive(
    platform::firestore::Firestore& store, platform::firestore::DocumentReference ref);

// A store transaction of a reaction, which reads and writes through `store` (the back
// end's own client). The reaction's code goes on using `store` after each answer; when
// the client has gone meanwhile, the read answers storeGone() instead, so nothing
// touches it any more, and nothing is committed.
class GuardedTransaction {
public:
    GuardedTransaction(platform::firestore::Transaction& transaction, QPointer<platform::firestore::Firestore> store)
        : store_(std::move(store)), transaction_(transaction) {}

    QCoro::Task<platform::Expected<platform::firestore::DocumentSnapshot>> get(
        const platform::firestore::DocumentReference& document);
    GuardedTransaction& set(const platform::firestore::DocumentReference& document, const platform::ValueMap& data) {
        transaction_.set(document, data);
        return *this;
    }
    GuardedTransaction& update(const platform::firestore::DocumentReference& document,
                               const platform::ValueMap& fields) {
        transaction_.update(document, fields);
        return *this;
    }

private:
    QPointer<platform::firestore::Firestore> store_;
    platform::firestore::Transaction& transaction_;
};

template <typename T>
using GuardedBody = std::function<QCoro::Task<platform::Expected<T>>(GuardedTransaction&)>;

namespace detail {
template <typename T>
QCoro::Task<platform::Expected<T>> guardedAttempt(platform::firestore::Transaction& transaction,
                                                  QPointer<platform::firestore::Firestore> store, GuardedBody<T> body) {
    if (!store) co_return storeGone();
    GuardedTransaction guarded(transaction, std::move(store));
    auto attempt = body(guarded);
    co_return co_await std::move(attempt);
}
}  // namespace detail

// Runs `body` in a store transaction of `store` (as Firestore::runTransaction, retried
// when a document it read changed before the commit); a store that goes meanwhile
// ends it with storeGone().
template <typename T>
QCoro::Task<platform::Expected<T>> runGuardedTransaction(platform::firestore::Firestore& store, GuardedBody<T> body) {
    const QPointer<platform::firestore::Firestore> alive(&store);
    auto task = store.runTransaction<T>([alive, body = std::move(body)](platform::firestore::Transaction& transaction) {
        return detail::guardedAttempt<T>(transaction, alive, body);
    });
    co_return co_await std::move(task);
}

}  // namespace server
