#pragma once

#include "platform/core/expected.h"

#include <QString>

#include <qcoro/qcorotask.h>

namespace platform::firestore {
class Firestore;
}

namespace server {

// Pays an activity ("accounts/{account}/activities/{id}") what it earned, once. An
// approved activity that pays anything (and was not completed too late for rewards)
// gets one pending "reward" movement per assigned child; a paid one that is no longer
// approved (rejected, undone, sent back for approval) gets one "activity-reject" of the
// same amounts per child. What was paid is kept in "activity_payments/{id}", which only
// the back end writes, and each movement's id follows from the activity and its
// completion time, so a replay, a restart or a second approval pays once. A member's own
// activity (made by a member who is not a manager) that was approved as it was completed
// is paid only where the trusted-child approval lets that member approve it for itself
// (a trusted child, on its own activity that allows it, for no more tokens than its
// stored trust level); otherwise it waits for a parent's approval, and the payment
// record keeps the reason ("unpaidReason"). True when something was written.
QCoro::Task<platform::Expected<bool>> payActivity(platform::firestore::Firestore& store, QString path);

// The ids of one child's reward for one completion, and of its reversal.
QString activityRewardId(const QString& activityId, qint64 completedAtMs, const QString& avatarId);
QString activityRejectId(const QString& rewardId);

}  // namespace server
