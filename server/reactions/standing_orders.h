#pragma once

#include "platform/core/expected.h"

#include <QDateTime>
#include <QString>

#include <vector>

#include <qcoro/qcorotask.h>

class Calendar;

namespace platform::firestore {
class Firestore;
}

namespace server {

// How far back a pass still writes an occurrence that went by while the program was
// off: an order left alone for months catches up on this many days, never on all.
inline constexpr int kStandingOrderCatchUpDays = 31;
// The most runs one order writes in one pass (one store transaction); the rest follow
// in the next pass.
inline constexpr int kMaxStandingOrderRunsPerPass = 64;

// The id of the movement that a standing order writes for its occurrence at `moment`:
// "<order id>_<yyyyMMddTHHmmssZ>" (the moment in UTC), so the same occurrence always
// names the same document.
QString standingOrderRunId(const QString& orderId, const QDateTime& moment);

// The occurrences of `calendars` from `from` to `to` (both included), earliest first,
// each moment once. On each day (on the wall clock of `to`'s zone, the family's) that a
// calendar's day rule picks, its occurrence is the first moment of that day the calendar
// covers: midnight, the calendar's start or a slot's start, whichever comes first.
std::vector<QDateTime> standingOrderOccurrences(const std::vector<Calendar>& calendars, const QDateTime& from,
                                                const QDateTime& to);

// Carries out the standing order at "accounts/{account}/transactions/{id}" (a movement
// with recurring calendars) up to `now`, given in the family's time zone: writes one
// pending single movement per occurrence not yet run (the order's account, avatar,
// action, amounts and description, "meta.recurrentTransactionId" the order's id, no
// calendars, "createdAt" the occurrence), which settling then applies. An occurrence
// runs once: its movement's id comes from standingOrderRunId, and the order's
// bookmark ("accounts/{account}/standing_order_runs/{id}") keeps the last occurrence
// run, so a movement a parent deleted is not written again. Occurrences older than
// kStandingOrderCatchUpDays, or on days before the one the order was made, never run.
// The order itself is never settled; its "concreteTypes" are kept to the balance kinds
// its runs touch. A missing, unreadable or no longer standing order writes nothing. The
// number of movements written.
QCoro::Task<platform::Expected<int>> runStandingOrder(platform::firestore::Firestore& store, QString path,
                                                      QDateTime now);

}  // namespace server
