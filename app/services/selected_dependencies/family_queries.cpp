#include "app/services/selected_dependencies/family_queries.h"

#include "platform/firestore/field_path.h"
#include "platform/firestore/firestore.h"

using namespace Qt::StringLiterals;
using platform::Value;
using platform::ValueList;
using platform::firestore::Direction;
using platform::firestore::FieldPath;

namespace family_queries {

namespace {
constexpr qint64 kDaySeconds = 86'400;
}

DocumentReference account(Firestore& store, const QString& accountId) {
    return store.collection(u"accounts"_s).doc(accountId);
}

CollectionReference accountCollection(Firestore& store, const QString& accountId, const QString& name) {
    return account(store, accountId).collection(name);
}

Query users(Firestore& store, const QString& accountId) {
    // Every text sorts at or after "": the users whose account map holds the id.
    return store.collection(u"users"_s).where(FieldPath::fromSegments({u"accountsMap"_s, accountId}), u">=",
                                              Value(QString()));
}

Query devices(Firestore& store, const QString& accountId) {
    return store.collection(u"devices"_s).where(u"accountIds"_s, u"array-contains", Value(accountId));
}

Query unpaidSessions(Firestore& store, const QString& accountId) {
    return accountCollection(store, accountId, u"sessions"_s)
        .where(u"paid"_s, u"==", Value(false))
        .limit(kUnpaidSessionsLimit);
}

Query unprocessedTransactions(Firestore& store, const QString& accountId) {
    return accountCollection(store, accountId, u"transactions"_s)
        .where(u"doneAt"_s, u"==", Value())
        .where(u"recurringCalendars"_s, u"==", Value(ValueList{}))
        .limit(kUnprocessedTransactionsLimit);
}

Query todaysSessions(Firestore& store, const QString& accountId, const platform::Timestamp& dayStart) {
    const platform::Timestamp dayEnd{dayStart.seconds + kDaySeconds, dayStart.nanoseconds};
    return accountCollection(store, accountId, u"sessions"_s)
        .where(u"createdAt"_s, u">=", Value(dayStart))
        .where(u"createdAt"_s, u"<", Value(dayEnd))
        .orderBy(u"createdAt"_s, Direction::Descending)
        .limit(kTodaysSessionsLimit);
}

}  // namespace family_queries
