#pragma once

#include "platform/firestore/references.h"
#include "platform/value/value.h"

#include <QString>

namespace platform::firestore {
class Firestore;
}

// The live queries that keep one family account's state on screen: each names the
// documents one kind of family data lives in, with the filters, order and limit that
// bound what the hub holds (and so its cost) whatever the length of the history.
namespace family_queries {

inline constexpr qint64 kUnpaidSessionsLimit = 100;
inline constexpr qint64 kUnprocessedTransactionsLimit = 100;
inline constexpr qint64 kTodaysSessionsLimit = 1000;

using platform::firestore::Firestore;
using platform::firestore::CollectionReference;
using platform::firestore::DocumentReference;
using platform::firestore::Query;

DocumentReference account(Firestore& store, const QString& accountId);
// Collections under the account's document ("avatars", "profiles", "bonuses", …).
CollectionReference accountCollection(Firestore& store, const QString& accountId, const QString& name);
// The users linked to the account.
Query users(Firestore& store, const QString& accountId);
// The devices the account uses.
Query devices(Firestore& store, const QString& accountId);
Query unpaidSessions(Firestore& store, const QString& accountId);
Query unprocessedTransactions(Firestore& store, const QString& accountId);
// The sessions created in the day that starts at `dayStart`, newest first.
Query todaysSessions(Firestore& store, const QString& accountId, const platform::Timestamp& dayStart);

}  // namespace family_queries
