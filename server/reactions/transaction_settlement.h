#pragma once

#include "platform/core/expected.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

namespace platform::firestore {
class Firestore;
}

namespace server {

// The most movements settled in one store transaction: each writes itself, and each
// avatar it touches is written once, within the store's limit on a commit.
inline constexpr int kMaxMovementsPerSettlement = 100;

// Settles pending movements of one family account ("accounts/{account}/transactions/{id}",
// at most kMaxMovementsPerSettlement): applies each to its avatar's stored balance and
// marks it done with its outcome ("doneAt", "success", "result", "resultPoints",
// "concreteTypes"), all in one store transaction. A movement that is already done, a
// standing order or a missing document is left as it is, so settling again never pays
// again. One that cannot be applied (unreadable, no avatar, no defined effect, or one that
// would take a balance below what the child may borrow, judged on the balance the
// movements settled before it leave) is marked done with success false and the reason
// in "result", so it stops being pending; a goal's redemption whose gems were refused so
// is marked rejected with it. The number of movements changed.
QCoro::Task<platform::Expected<int>> settleTransactions(platform::firestore::Firestore& store, QStringList paths);

// The same for one movement; true when it was changed.
QCoro::Task<platform::Expected<bool>> settleTransaction(platform::firestore::Firestore& store, QString path);

}  // namespace server
