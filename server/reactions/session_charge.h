#pragma once

#include "platform/core/expected.h"
#include "platform/value/value.h"

#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

namespace platform::firestore {
class Firestore;
}

namespace server {

// The id of the movement that records what a session has been charged.
QString sessionChargeId(const QString& sessionId);

// Charges a finished session ("accounts/{account}/sessions/{id}") whose "paid" is false:
// takes its "timeInTokens" from the avatar's stored tokens and marks it paid, in one
// store transaction. What was charged is kept in a settled "session-for-tokens" movement
// of the account (id from sessionChargeId, "linkedSessionId" the session), so a session
// whose cost is computed again (a parent's edit writes "paid" false) is charged only
// the difference, and charging again never pays twice. A session still running is left
// unpaid: the App counts its whole cost against the balance until it ends. One not
// written since `abandonedBefore` (when given) counts as ended: the App that ran it
// stopped without ending it. True when anything was written.
QCoro::Task<platform::Expected<bool>> chargeSession(platform::firestore::Firestore& store, QString path,
                                                    std::optional<platform::Timestamp> abandonedBefore = std::nullopt);

}  // namespace server
