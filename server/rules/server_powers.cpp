#include "server/rules/server_powers.h"

#include <QHash>

namespace server {

namespace {

using platform::firestore::AccessPolicy;
using platform::firestore::Firestore;

struct Installed {
    std::shared_ptr<const AccessPolicy> rules;
    int held = 0;  // ServerPowers living now
};

// By store; used on the UI thread only, where every operation is issued.
QHash<const Firestore*, Installed>& installed() {
    static QHash<const Firestore*, Installed> stores;
    return stores;
}

}  // namespace

void ServerPowers::installRules(Firestore& store, std::shared_ptr<const AccessPolicy> rules) {
    if (rules) installed().insert(&store, Installed{rules, 0});
    else installed().remove(&store);
    store.setAccessPolicy(std::move(rules));
}

ServerPowers::ServerPowers(Firestore& store) : store_(store) {
    auto it = installed().find(&store_);
    if (it != installed().end() && it->held++ == 0) store_.setAccessPolicy(nullptr);  // allows everything
}

ServerPowers::~ServerPowers() {
    auto it = installed().find(&store_);
    if (it != installed().end() && --it->held == 0) store_.setAccessPolicy(it->rules);
}

platform::Error storeGone() {
    return platform::firestore::makeError(platform::firestore::codes::kFailedPrecondition,
                                          QStringLiteral("The document store has closed."));
}

QCoro::Task<platform::Expected<platform::firestore::DocumentSnapshot>> PoweredTransaction::get(
    const platform::firestore::DocumentReference& document) {
    if (!store_) co_return storeGone();
    auto read = startWithServerPowers(*store_, [&] { return transaction_.get(document); });
    auto snapshot = co_await std::move(read);
    if (!store_) co_return storeGone();
    co_return snapshot;
}

namespace {
// The store's commit is a task where the store runs on its own thread, and answers at
// once where it does not.
template <typename Committed>
QCoro::Task<platform::Expected<void>> outcomeOf(Committed committed) {
    if constexpr (std::is_same_v<Committed, platform::Expected<void>>)
        co_return committed;
    else
        co_return co_await std::move(committed);
}
}  // namespace

QCoro::Task<platform::Expected<void>> PoweredTransaction::commit() {
    if (!store_) co_return storeGone();
    auto committed = startWithServerPowers(*store_, [&] { return transaction_.commit(); });
    auto outcome = outcomeOf(std::move(committed));
    co_return co_await std::move(outcome);
}

}  // namespace server
