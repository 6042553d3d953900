/*
 * Builds the Firestore queries that run under one account's document.
 */
#include "app/services/selected_dependencies/family_queries.h"

#include "platform/firestore/firestore.h"

using namespace Qt::StringLiterals;
using platform::Value;
using platform::ValueList;

namespace family_queries {

// Builds the path accounts/{accountId}/{name}; other queries here start from it, so they stay
// within one family's data.
CollectionReference accountCollection(Firestore& store, const QString& accountId, const QString& name) {
    return store.collection(u"accounts"_s).doc(accountId).collection(name);
}

Query unprocessedTransactions(Firestore& store, const QString& accountId) {
    // Both filters must hold: no completion time and an empty calendar list.
    return accountCollection(store, accountId, u"transactions"_s)
        .where(u"doneAt"_s, u"==", Value())
        .where(u"recurringCalendars"_s, u"==", Value(ValueList{}))
        .limit(kUnprocessedTransactionsLimit);
}

}  // namespace family_queries
