#pragma once

#include "app/model/account.h"
#include "platform/core/subscription.h"
#include "platform/value/value.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

namespace platform::firestore {
class CollectionReference;
class QuerySnapshot;
}

class FirestoreProvider;
class LogService;

// The family account documents: the top-level collection "accounts". Reads give a
// neutral value on failure; writes start at once and log their failure.
class AccountService {
public:
    using AccountCallback = std::function<void(const std::optional<Account>&)>;
    using AccountsCallback = std::function<void(const std::vector<Account>&)>;

    AccountService(FirestoreProvider& firestore, LogService& log);

    // None when missing; a failed read gives none without a log.
    QCoro::Task<std::optional<Account>> accountFuture(QString accountId);
    // Every account (staff only, by the store's rules); none when the read fails (logged).
    QCoro::Task<std::optional<std::vector<Account>>> accountsFuture();
    // The live account (none while the document does not exist). A read that fails, or
    // a document that is no account, is logged and reported to `onError` when given.
    [[nodiscard]] platform::Subscription accountStream(const QString& accountId, AccountCallback onAccount,
                                                       std::function<void(const QString& error)> onError = {});
    // Every account, live; staff only like accountsFuture.
    [[nodiscard]] platform::Subscription accountsStream(AccountsCallback onAccounts);

    // Fails (logged) when the document does not exist.
    void update(const QString& accountId, const platform::ValueMap& fields);
    // The same write, awaited: true once it is stored; a failure is logged as above.
    QCoro::Task<bool> updateAndWait(QString accountId, platform::ValueMap fields);
    // Completes when the delete has ended (its failure logged).
    QCoro::Task<void> remove(QString accountId);
    // The same delete: true once it is done (a failure logged as above).
    QCoro::Task<bool> removeAndWait(QString accountId);

    std::vector<Account> accountListFromSnapshot(const platform::firestore::QuerySnapshot& snapshot) const;

private:
    platform::firestore::CollectionReference accounts() const;

    FirestoreProvider& firestore_;
    LogService& log_;
};
