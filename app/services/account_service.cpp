/*
 * Reads, streams, updates and deletes account documents in Firestore and turns the outcomes into
 * plain values. Reads and writes build their reference through accounts() on each call, so the
 * object keeps no state beyond the two services it refers to. The coroutines take their arguments
 * by value, because a reference could dangle once they suspend. Streams hand back a subscription
 * and deliver through callbacks.
 */
#include "app/services/account_service.h"

#include "app/services/firestore_provider.h"
#include "app/services/log_service.h"
#include "app/services/service_reads.h"
#include "app/services/start_logged.h"
#include "platform/firestore/firestore.h"

using namespace Qt::StringLiterals;
using platform::Expected;
using platform::ValueMap;
using service_reads::origin;

namespace {

const QString kAccountServiceClass = u"AccountService"_s;

// Accounts never fail to read: an unreadable one is a placeholder.
Expected<Account> readAccountDocument(const QString& id, const ValueMap& data) { return Account::fromDocumentSnapshot(id, data); }

}  // namespace

// Both services are kept by reference, not owned, and must outlive this object.
AccountService::AccountService(FirestoreProvider& firestore, LogService& log) : firestore_(firestore), log_(log) {}

platform::firestore::CollectionReference AccountService::accounts() const {
    return firestore_.instance().collection(u"accounts"_s);
}

QCoro::Task<std::optional<Account>> AccountService::accountFuture(QString accountId) {
    auto read = record_query::get<Account>(accounts().doc(accountId), kAccountServiceClass + u".accountFuture", readAccountDocument);
    auto account = co_await std::move(read);
    // Only the outer result is tested: a missing document passes through below as an empty
    // optional, so callers cannot tell it from a failed read.
    if (!account) co_return std::nullopt;
    co_return *account;
}

QCoro::Task<std::optional<std::vector<Account>>> AccountService::accountsFuture() {
    auto read = record_query::get<Account>(accounts(), kAccountServiceClass + u".accountsFuture", readAccountDocument, log_,
                                           record_query::OnFailure::LogAndSkip);
    auto all = co_await std::move(read);
    // None stands for a failed read, so callers should test the optional and not the size of the
    // list.
    if (!all) {
        log_.error(u"accountsFuture: "_s + all.error().message, origin(kAccountServiceClass, u"accountsFuture"_s));
        co_return std::nullopt;
    }
    co_return *all;
}

platform::Subscription AccountService::accountStream(const QString& accountId, AccountCallback onAccount,
                                                    std::function<void(const QString& error)> onError) {
    // The callback uses log_ through `this`, so the service must outlive the subscription.
    return record_query::listen<Account>(
        accounts().doc(accountId), kAccountServiceClass + u".accountStream", readAccountDocument,
        [this, onAccount = std::move(onAccount),
         onError = std::move(onError)](const record_query::MaybeRecord<Account>& account) {
            if (!account) {
                log_.error(u"accountStream: "_s + account.error().message, origin(kAccountServiceClass, u"accountStream"_s));
                // onError defaults to an empty function, and calling that would throw. onAccount
                // is called unchecked and must be set.
                if (onError) onError(account.error().message);
                return;
            }
            onAccount(*account);
        });
}

platform::Subscription AccountService::accountsStream(AccountsCallback onAccounts) {
    return service_reads::listenList<Account>(accounts(), kAccountServiceClass + u".accountsStream", readAccountDocument, log_,
                                              origin(kAccountServiceClass, u"accountsStream"_s), std::move(onAccounts));
}

// The caller gets no outcome; use updateAndWait when the next step depends on the write.
void AccountService::update(const QString& accountId, const ValueMap& fields) {
    startLogged(accounts().doc(accountId).update(fields), log_, kAccountServiceClass + u".update",
                origin(kAccountServiceClass, u"Update account data"_s));
}

QCoro::Task<bool> AccountService::updateAndWait(QString accountId, ValueMap fields) {
    auto writing = accounts().doc(accountId).update(fields);
    const auto written = co_await std::move(writing);
    // Label and origin match those of update(), so both kinds of write are found under one name in
    // the log.
    if (!written)
        log_.error(kAccountServiceClass + u".update: " + written.error().message,
                   origin(kAccountServiceClass, u"Update account data"_s));
    co_return bool(written);
}

// QCoro tasks start at once, so the delete goes out even if the caller drops the task. Its failure
// is logged under "delete", not "remove".
QCoro::Task<void> AccountService::remove(QString accountId) {
    auto deleting = accounts().doc(accountId).remove();
    if (auto deleted = co_await std::move(deleting); !deleted)
        log_.error(kAccountServiceClass + u".delete: " + deleted.error().message, origin(kAccountServiceClass, u"Delete account data"_s));
}

QCoro::Task<bool> AccountService::removeAndWait(QString accountId) {
    auto deleting = accounts().doc(accountId).remove();
    const auto deleted = co_await std::move(deleting);
    if (!deleted)
        log_.error(kAccountServiceClass + u".delete: " + deleted.error().message,
                   origin(kAccountServiceClass, u"Delete account data"_s));
    co_return bool(deleted);
}

// Gives one account per document in the snapshot's order. The local list hides the accounts()
// method inside this body.
std::vector<Account> AccountService::accountListFromSnapshot(const platform::firestore::QuerySnapshot& snapshot) const {
    std::vector<Account> accounts;
    for (const auto& document : snapshot.docs()) accounts.push_back(Account::fromDocumentSnapshot(document.id(), document.data()));
    return accounts;
}
