#pragma once

#include "app/model/concrete_type.h"
#include "app/model/transaction.h"
#include "app/services/record_query.h"
#include "platform/core/subscription.h"
#include "platform/firestore/references.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <functional>
#include <optional>
#include <vector>

class CustomDateRange;
class FirestoreProvider;
class GlobalDataHolder;
class LogService;

// The balance movements of the family's children ("accounts/{id}/transactions"). The
// App only writes a movement as pending; the back end settles it. A movement is created
// once: one that exists already is left alone, so a retry or a double click pays once,
// and a settled one is never written again.
class TransactionService {
public:
    using OnTransactions = std::function<void(const record_query::Records<Transaction>&)>;

    // The most standing orders the recurring table reads before it keeps the newest.
    static constexpr qint64 kRecurrentReadLimit = 500;

    TransactionService(FirestoreProvider& firestore, GlobalDataHolder& holder, LogService& log);
    ~TransactionService();
    TransactionService(const TransactionService&) = delete;
    TransactionService& operator=(const TransactionService&) = delete;

    bool isBound() const { return transactions_.has_value(); }

    // Stores a new movement: under a generated id when its id is empty, else under its
    // own id unless a document of that id exists. Not awaited; a failure is logged.
    void add(const Transaction& transaction);
    // Rewrites a pending movement under its id; a settled one is left as it is (logged).
    void update(const Transaction& transaction);

    // The same writes, awaited by a dialog that keeps its input when one fails. A new
    // movement carries the id its dialog fixed before the first try: true once written,
    // false when that id exists already (a retry of a write that went through).
    [[nodiscard]] QCoro::Task<platform::Expected<bool>> create(Transaction transaction);
    // Rewrites a pending movement; an error for a settled one or without an account.
    [[nodiscard]] QCoro::Task<platform::Expected<bool>> rewrite(Transaction transaction);
    // Deletes a pending movement; a settled one is history and stays (an error).
    [[nodiscard]] QCoro::Task<platform::Expected<bool>> removePending(QString id);

    // Live lists; none while no account is selected. Newest first where limited.
    [[nodiscard]] std::optional<platform::Subscription> unprocessedTransactions(OnTransactions onTransactions);
    [[nodiscard]] std::optional<platform::Subscription> transactionTableStream(const std::optional<QString>& avatarId,
                                                                               const CustomDateRange& range,
                                                                               const std::vector<ConcreteType>& types,
                                                                               qint64 limit,
                                                                               OnTransactions onTransactions);
    [[nodiscard]] std::optional<platform::Subscription> transactionRecurrentTableStream(
        const std::optional<QString>& avatarId, const std::vector<ConcreteType>& types, qint64 limit,
        OnTransactions onTransactions);

    // The query of every pending one-off movement (the state hub's balances add them all).
    // It reads through the index on "doneAt" and "recurringCalendars", so its cost follows
    // the movements still pending, never the settled history.
    static platform::firestore::Query unprocessedQuery(const platform::firestore::CollectionReference& transactions);

private:
    void follow(const std::optional<QString>& accountId);
    std::optional<platform::Subscription> listenTo(const platform::firestore::Query& query, const QString& name,
                                                   OnTransactions onTransactions);

    FirestoreProvider& firestore_;
    GlobalDataHolder& holder_;
    LogService& log_;
    std::optional<platform::firestore::CollectionReference> transactions_;
    platform::Subscription accountFollower_;
};
