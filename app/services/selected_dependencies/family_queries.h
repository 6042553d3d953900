#pragma once

#include "platform/firestore/references.h"
#include "platform/value/value.h"

#include <QString>

namespace platform::firestore {
class Firestore;
}

// The live queries the hub still opens itself, for kinds of family data whose own
// service is not there yet: each names the documents, with the filters and limit that
// bound what the hub holds whatever the length of the history.
namespace family_queries {

inline constexpr qint64 kUnprocessedTransactionsLimit = 100;

using platform::firestore::CollectionReference;
using platform::firestore::Firestore;
using platform::firestore::Query;

// Collections under the account's document ("bonuses", "rewards", "goals", …).
CollectionReference accountCollection(Firestore& store, const QString& accountId, const QString& name);
Query unprocessedTransactions(Firestore& store, const QString& accountId);

}  // namespace family_queries
