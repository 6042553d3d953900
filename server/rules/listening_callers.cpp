/*
 * Gives each live listener a source that reports its caller's present rights. followUser hands out
 * closures that share one Followed per uid and token time; the closures own it, while followed_
 * holds weak pointers, so it goes with its last listener. Signals from the store lead to refresh,
 * which works the caller out again, and a changed client session leads to followClient, which ends
 * other users' entries. The caller inside a Followed is what crosses threads, under its own mutex;
 * followed_ has no lock and belongs to the UI thread.
 */
#include "server/rules/listening_callers.h"

#include "platform/auth/auth_client.h"
#include "platform/auth/auth_store.h"

#include <mutex>

namespace server {

// One user under one sign-in, shared by every listener they start meanwhile.
struct ListeningCallers::Followed {
    QString uid;
    qint64 validAfter = 0;  // the account's "tokens valid after" when it was followed
    mutable std::mutex mutex;
    // Empty means nobody. The mutex guards this field alone; uid and validAfter are set before the
    // object is shared and stay as they are.
    std::optional<Caller> current;

    std::optional<Caller> now() const {
        const std::lock_guard lock(mutex);
        return current;
    }
    void set(std::optional<Caller> caller) {
        const std::lock_guard lock(mutex);
        current = std::move(caller);
    }
};

ListeningCallers::ListeningCallers(platform::AuthClient& auth, platform::AuthStore& store, QObject* parent)
    : QObject(parent), auth_(&auth), store_(&store) {
    connect(&store, &platform::AuthStore::claimsChanged, this, &ListeningCallers::refresh);
    connect(&store, &platform::AuthStore::accessChanged, this, &ListeningCallers::refresh);
    connect(&store, &platform::AuthStore::userDeleted, this, &ListeningCallers::refresh);
    connect(&auth, &platform::AuthClient::sessionChanged, this, &ListeningCallers::followClient);
}

// Here auth_ stays null, so follow() gives a source of nobody; listeners must be started through
// followUser.
ListeningCallers::ListeningCallers(platform::AuthStore& store, QObject* parent) : QObject(parent), store_(&store) {
    connect(&store, &platform::AuthStore::claimsChanged, this, &ListeningCallers::refresh);
    connect(&store, &platform::AuthStore::accessChanged, this, &ListeningCallers::refresh);
    connect(&store, &platform::AuthStore::userDeleted, this, &ListeningCallers::refresh);
}

// Listeners that outlive the rules keep the caller last known.
ListeningCallers::~ListeningCallers() = default;

// Compares the account's token time with the one noted when following began: a listener begun at
// 100 gets nobody once the account says 200. A disabled account that is enabled again with its
// time unchanged gets its caller back at the next refresh.
std::optional<Caller> ListeningCallers::callerNow(const QString& uid, qint64 validAfter) const {
    if (!store_) return std::nullopt;
    const auto record = store_->userByUid(uid);
    if (!record || record->disabled || record->tokensValidAfter != validAfter) return std::nullopt;
    return Caller::fromClaims(record->uid, record->customClaims);
}

AccessRules::CallerSource ListeningCallers::follow() {
    const auto user = auth_ && store_ ? auth_->currentUser() : std::nullopt;
    if (!user) return [] { return std::optional<Caller>(); };
    return followUser(user->uid);
}

AccessRules::CallerSource ListeningCallers::followUser(const QString& uid) {
    const auto record = store_ ? store_->userByUid(uid) : std::nullopt;
    if (!record) return [] { return std::optional<Caller>(); };
    auto& list = followed_[record->uid];
    std::erase_if(list, [](const std::weak_ptr<Followed>& weak) { return weak.expired(); });
    std::shared_ptr<Followed> followed;
    for (const auto& weak : list)
        if (auto candidate = weak.lock(); candidate && candidate->validAfter == record->tokensValidAfter)
            followed = candidate;
    if (!followed) {
        followed = std::make_shared<Followed>();
        followed->uid = record->uid;
        followed->validAfter = record->tokensValidAfter;
        // Filled in before a source is handed out, so the first snapshot need not wait for a
        // signal.
        followed->set(callerNow(record->uid, record->tokensValidAfter));
        list.push_back(followed);
    }
    return [followed] { return followed->now(); };
}

void ListeningCallers::refresh(const QString& uid) {
    auto it = followed_.find(uid);
    if (it == followed_.end()) return;
    std::erase_if(*it, [](const std::weak_ptr<Followed>& weak) { return weak.expired(); });
    for (const auto& weak : *it)
        if (auto followed = weak.lock()) followed->set(callerNow(followed->uid, followed->validAfter));
    if (it->empty()) followed_.erase(it);
}

void ListeningCallers::followClient() {
    const auto user = auth_ ? auth_->currentUser() : std::nullopt;
    // The ended entries are dropped, so a later sign-in of the same user follows anew.
    for (auto it = followed_.begin(); it != followed_.end();) {
        if (user && it.key() == user->uid) {
            ++it;
            continue;
        }
        // Emptied before the entry is dropped: running sources still hold the object, but refresh
        // can no longer reach it, so it stays nobody.
        for (const auto& weak : *it)
            if (auto followed = weak.lock()) followed->set(std::nullopt);
        it = followed_.erase(it);
    }
}

}  // namespace server
