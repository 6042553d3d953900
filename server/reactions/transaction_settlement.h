#pragma once

#include "platform/core/expected.h"

#include <QString>

#include <qcoro/qcorotask.h>

namespace platform::firestore {
class Firestore;
}

namespace server {

// Settles one pending movement ("accounts/{account}/transactions/{id}"): applies it to
// the avatar's stored balance and marks it done with its outcome ("doneAt", "success",
// "result", "resultPoints", "concreteTypes"), in one store transaction. A movement that
// is already done, a standing order or a missing document is left as it is, so settling
// again never pays again. One that cannot be applied (unreadable, no avatar, an unknown
// kind) is marked done with success false and the reason, so it stops being pending.
// True when the document was changed.
QCoro::Task<platform::Expected<bool>> settleTransaction(platform::firestore::Firestore& store, QString path);

}  // namespace server
