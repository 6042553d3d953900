/*
 * Writes, deletes and streams the movements of the selected account in Firestore. The collection
 * follows the holder's account id; with no usable account, `add` and `update` do nothing, the
 * awaited calls return an error and the streams return no subscription. `add` and `update` only
 * start a write and leave its outcome to the log, while `create`, `rewrite` and `removePending`
 * also hand it to the caller. Writes to a known id run in a store transaction that reads the
 * document first, which is how a repeated creation leaves the first one alone and a settled
 * movement stays as it is.
 */
#include "app/services/transaction_service.h"

#include "app/extensions/custom_date_range.h"
#include "app/services/firestore_provider.h"
#include "app/services/global_data_holder.h"
#include "app/services/log_service.h"
#include "app/services/service_reads.h"
#include "app/services/start_logged.h"
#include "platform/core/error_codes.h"
#include "platform/firestore/firestore.h"
#include "platform/firestore/transaction.h"

#include <algorithm>

using namespace Qt::StringLiterals;
using platform::Expected;
using platform::Value;
using platform::ValueList;
using platform::ValueMap;
using platform::firestore::Direction;
using platform::firestore::DocumentReference;

namespace {

const QString kTransactionServiceClass = u"TransactionService"_s;

// Writes `data` at `document` unless the document exists; true when written.
QCoro::Task<Expected<bool>> transactionCreateIn(platform::firestore::Transaction& t, DocumentReference document,
                                                ValueMap data) {
    // Firestore wants a transaction's reads before its writes, and this read is what makes a
    // concurrent creation of the same document conflict instead of being overwritten. `document`
    // and `data` are taken by value because the coroutine still needs them after it suspends here.
    auto reading = t.get(document);
    auto existing = co_await std::move(reading);
    if (!existing) co_return existing.error();
    // Not an error: the caller learns that nothing was written. The stored movement is not
    // compared with `data`, so false does not say that the two are equal.
    if (existing->exists()) co_return false;
    t.set(document, data);
    co_return true;
}

// Rewrites a pending movement; refuses a settled one, which the back end has applied.
QCoro::Task<Expected<bool>> transactionRewriteIn(platform::firestore::Transaction& t, DocumentReference document,
                                                 ValueMap data) {
    auto reading = t.get(document);
    auto existing = co_await std::move(reading);
    if (!existing) co_return existing.error();
    // A missing document has nothing settled to protect, so it is written below like a new one.
    if (existing->exists()) {
        const Value* doneAt = existing->data().find(u"doneAt");
        // A missing `doneAt` and a null one both count as pending; a value of any other kind means
        // settled.
        if (doneAt && !doneAt->isNull())
            co_return platform::Error{platform::errc::kFailedPrecondition, u"A settled movement is never rewritten"_s};
    }
    t.set(document, data);
    co_return true;
}

// Deletes a pending movement; refuses a settled one.
QCoro::Task<Expected<bool>> transactionRemoveIn(platform::firestore::Transaction& t, DocumentReference document) {
    auto reading = t.get(document);
    auto existing = co_await std::move(reading);
    if (!existing) co_return existing.error();
    // Nothing to delete is a normal end, so repeating a deletion gives false rather than an error.
    if (!existing->exists()) co_return false;
    const Value* doneAt = existing->data().find(u"doneAt");
    if (doneAt && !doneAt->isNull())
        co_return platform::Error{platform::errc::kFailedPrecondition, u"A settled movement is never deleted"_s};
    t.remove(document);
    co_return true;
}

ValueList transactionTypeNames(const std::vector<ConcreteType>& types) {
    ValueList names;
    // Firestore matches strings exactly, case included, so the spelling built here decides what
    // the currency filter finds.
    for (ConcreteType type : types) names.push_back(Value(ConcreteTypes::name(type).toUpper()));
    return names;
}

// Movements of the given currencies. One currency is asked as array-contains, which a
// declared index serves in the history's order; any of several reads the date range.
platform::firestore::Query ofCurrencies(const platform::firestore::Query& query, const std::vector<ConcreteType>& types) {
    // No types means no filter, not an empty result.
    if (types.empty()) return query;
    const ValueList names = transactionTypeNames(types);
    if (names.size() == 1) return query.where(u"concreteTypes"_s, u"array-contains", names.front());
    return query.where(u"concreteTypes"_s, u"array-contains-any", Value(names));
}

}  // namespace

TransactionService::TransactionService(FirestoreProvider& firestore, GlobalDataHolder& holder, LogService& log)
    : firestore_(firestore), holder_(holder), log_(log) {
    // The callback reaches into this object, so its handle is held in a member alongside the
    // collection it updates.
    accountFollower_ = holder_.accountId.subscribe([this](const std::optional<QString>& id) { follow(id); });
}

TransactionService::~TransactionService() = default;

void TransactionService::follow(const std::optional<QString>& accountId) {
    // The id becomes part of a path, so one that is no document id is treated like no account.
    // Dropping the collection keeps later writes from landing in the account selected before.
    if (!accountId || !service_reads::isDocumentId(*accountId)) {
        transactions_.reset();
        return;
    }
    // Streams opened earlier do not move along: their queries were built on the previous
    // collection, so the caller has to open them again after a switch.
    transactions_ = firestore_.instance().collection(u"accounts"_s).doc(*accountId).collection(u"transactions"_s);
}

void TransactionService::add(const Transaction& transaction) {
    if (!transactions_) return;
    // A movement with its own id goes through the create-once transaction; one without takes the
    // plain add at the end.
    if (!transaction.id.isEmpty()) {
        if (!service_reads::isDocumentId(transaction.id)) {
            log_.error(u"A movement's id names no single document"_s,
                       service_reads::origin(kTransactionServiceClass, u"add"_s));
            return;
        }
        // Created once: the same id again (a retry, a second click) leaves the first.
        const DocumentReference document = transactions_->doc(transaction.id);
        const ValueMap data = transaction.forRequest();
        // The task outlives this call and Firestore may run a transaction's body again after a
        // conflict, so the lambda owns copies of `document` and `data` and changes nothing outside
        // the transaction.
        auto creating = firestore_.instance().runTransaction<bool>(
            [document, data](platform::firestore::Transaction& t) { return transactionCreateIn(t, document, data); });
        startLogged(std::move(creating), log_, u"TransactionService.add"_s,
                    service_reads::origin(kTransactionServiceClass, u"add"_s));
        return;
    }
    // The store picks a new id on each call, so a repeat is not recognised and makes a second
    // movement.
    startLogged(transactions_->add(transaction.forRequest()), log_, u"TransactionService.add"_s,
                service_reads::origin(kTransactionServiceClass, u"add"_s));
}

void TransactionService::update(const Transaction& transaction) {
    if (!transactions_) return;
    if (!service_reads::isDocumentId(transaction.id)) {
        log_.error(u"A movement without an id cannot be updated"_s,
                   service_reads::origin(kTransactionServiceClass, u"update"_s));
        return;
    }
    const DocumentReference document = transactions_->doc(transaction.id);
    const ValueMap data = transaction.forRequest();
    // The same transaction as in `rewrite`, but a refusal because the movement is settled reaches
    // only the log, not the caller.
    auto writing = firestore_.instance().runTransaction<bool>(
        [document, data](platform::firestore::Transaction& t) { return transactionRewriteIn(t, document, data); });
    startLogged(std::move(writing), log_, u"TransactionService.update"_s,
                service_reads::origin(kTransactionServiceClass, u"update"_s));
}

// Takes the movement by value, since a coroutine may still be suspended when the caller's object
// is gone. `log_` is used after the wait, so the service must outlive the task.
QCoro::Task<Expected<bool>> TransactionService::create(Transaction transaction) {
    if (!transactions_) co_return platform::Error{platform::errc::kFailedPrecondition, u"No account is selected"_s};
    // Unlike `add`, an empty id is refused: only an id chosen by the caller lets a retry after an
    // unknown outcome find the first attempt.
    if (!service_reads::isDocumentId(transaction.id))
        co_return platform::Error{platform::errc::kInvalidArgument, u"A new movement needs its own id"_s};
    const DocumentReference document = transactions_->doc(transaction.id);
    const ValueMap data = transaction.forRequest();
    auto creating = firestore_.instance().runTransaction<bool>(
        [document, data](platform::firestore::Transaction& t) { return transactionCreateIn(t, document, data); });
    Expected<bool> written = co_await std::move(creating);
    // Only an error is logged. A false, meaning the id was already there, goes back to the caller
    // silently.
    if (!written) log_.error(u"TransactionService.create failed: "_s + written.error().message);
    co_return written;
}

QCoro::Task<Expected<bool>> TransactionService::rewrite(Transaction transaction) {
    if (!transactions_) co_return platform::Error{platform::errc::kFailedPrecondition, u"No account is selected"_s};
    if (!service_reads::isDocumentId(transaction.id))
        co_return platform::Error{platform::errc::kInvalidArgument, u"A movement without an id cannot be updated"_s};
    const DocumentReference document = transactions_->doc(transaction.id);
    const ValueMap data = transaction.forRequest();
    auto writing = firestore_.instance().runTransaction<bool>(
        [document, data](platform::firestore::Transaction& t) { return transactionRewriteIn(t, document, data); });
    // The refusal of a settled movement arrives here as an error, so it is both logged and
    // returned.
    Expected<bool> written = co_await std::move(writing);
    if (!written) log_.error(u"TransactionService.rewrite failed: "_s + written.error().message);
    co_return written;
}

QCoro::Task<Expected<bool>> TransactionService::removePending(QString id) {
    if (!transactions_) co_return platform::Error{platform::errc::kFailedPrecondition, u"No account is selected"_s};
    if (!service_reads::isDocumentId(id))
        co_return platform::Error{platform::errc::kInvalidArgument, u"A movement's id names no single document"_s};
    const DocumentReference document = transactions_->doc(id);
    auto removing = firestore_.instance().runTransaction<bool>(
        [document](platform::firestore::Transaction& t) { return transactionRemoveIn(t, document); });
    // Three outcomes: true when deleted, false when there was no such document, and an error when
    // the movement is settled or the store fails.
    Expected<bool> removed = co_await std::move(removing);
    if (!removed) log_.error(u"TransactionService.removePending failed: "_s + removed.error().message);
    co_return removed;
}

platform::firestore::Query TransactionService::unprocessedQuery(
    const platform::firestore::CollectionReference& transactions) {
    // Firestore's equality filters pass over documents that lack the field, so a movement is found
    // here only if it stores `doneAt` as an explicit null and `recurringCalendars` as an empty
    // list.
    return transactions.where(u"doneAt"_s, u"==", Value()).where(u"recurringCalendars"_s, u"==", Value(ValueList{}));
}

std::optional<platform::Subscription> TransactionService::listenTo(const platform::firestore::Query& query,
                                                                   const QString& name, OnTransactions onTransactions) {
    // The converter captures this object to reach `log_`, so the returned subscription must not
    // outlive the service.
    return record_query::listen<Transaction>(
        query, kTransactionServiceClass + u'.' + name,
        [this](const QString& id, const ValueMap& data) { return Transaction::fromDocumentSnapshot(id, data, log_); },
        log_, record_query::OnFailure::LogAndSkip, std::move(onTransactions));
}

std::optional<platform::Subscription> TransactionService::unprocessedTransactions(OnTransactions onTransactions) {
    if (!transactions_) return std::nullopt;
    return listenTo(unprocessedQuery(*transactions_), u"unprocessedTransactions"_s, std::move(onTransactions));
}

std::optional<platform::Subscription> TransactionService::transactionTableStream(const std::optional<QString>& avatarId,
                                                                                 const CustomDateRange& range,
                                                                                 const std::vector<ConcreteType>& types,
                                                                                 qint64 limit,
                                                                                 OnTransactions onTransactions) {
    if (!transactions_) return std::nullopt;
    platform::firestore::Query query = *transactions_;
    if (avatarId) query = query.where(u"avatarId"_s, u"==", Value(*avatarId));
    // Both bounds are inclusive and independent: a range with only a start runs on without an end,
    // and one with neither covers all dates.
    if (range.startDate()) query = query.where(u"createdAt"_s, u">=", Value(*range.startDate()));
    if (range.endDate()) query = query.where(u"createdAt"_s, u"<=", Value(*range.endDate()));
    // Standing orders are filtered out by the store itself, so they take up none of the `limit`
    // places.
    query = query.where(u"recurringCalendars"_s, u"==", Value(ValueList{}));
    query = ofCurrencies(query, types);
    // The newest movements, not whichever the store meets first.
    query = query.orderBy(u"createdAt"_s, Direction::Descending).limit(limit);
    return listenTo(query, u"transactionTableStream"_s, std::move(onTransactions));
}

std::optional<platform::Subscription> TransactionService::transactionRecurrentTableStream(
    const std::optional<QString>& avatarId, const std::vector<ConcreteType>& types, qint64 limit,
    OnTransactions onTransactions) {
    if (!transactions_) return std::nullopt;
    platform::firestore::Query query = *transactions_;
    if (avatarId) query = query.where(u"avatarId"_s, u"==", Value(*avatarId));
    // The counterpart of the filter in `transactionTableStream`: only movements with some calendar
    // pass. Firestore's inequality also leaves out documents that lack the field.
    query = query.where(u"recurringCalendars"_s, u"!=", Value(ValueList{}));
    query = ofCurrencies(query, types);
    // The inequality makes the store order by the calendars, so its limit would keep
    // arbitrary orders: standing orders are few, so read them (within a bound) and keep
    // the newest.
    query = query.limit(std::max(limit, kRecurrentReadLimit));
    // The read size is the larger of the two figures, so a small `limit` still reads up to the
    // bound and the callback can choose the newest among them. The callback owns its copies of
    // `limit` and `onTransactions` because it runs long after this call has returned.
    return listenTo(
        query, u"transactionRecurrentTableStream"_s,
        [limit, onTransactions = std::move(onTransactions)](const record_query::Records<Transaction>& read) {
            // A failed read is passed on as it is; there are no records to sort.
            if (!read) return onTransactions(read);
            std::vector<Transaction> newest = *read;
            std::sort(newest.begin(), newest.end(), [](const Transaction& a, const Transaction& b) {
                // The operands are swapped to put the newest first. Equal times fall back to the
                // id, which keeps the order the same from one snapshot to the next.
                if (a.createdAt != b.createdAt) return b.createdAt < a.createdAt;
                return a.id < b.id;
            });
            // With a limit of 2, five orders are cut to the two newest, and 0 leaves none. A
            // negative limit keeps everything read; without the first check the cast to `size_t`
            // would turn it into a huge size.
            if (limit >= 0 && qint64(newest.size()) > limit) newest.resize(size_t(limit));
            onTransactions(record_query::Records<Transaction>(std::move(newest)));
        });
}
