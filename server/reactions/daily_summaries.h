#pragma once

#include "platform/core/expected.h"
#include "platform/value/value.h"

#include <QDate>
#include <QString>
#include <QTimeZone>

#include <qcoro/qcorotask.h>

namespace platform::firestore {
class Firestore;
}

namespace server {

// The family's time zone: the account's "timezone" (a zone name); UTC when it is unset
// or names no zone this computer knows.
QTimeZone accountTimeZone(const platform::ValueMap& account);

// The id of an avatar's summary of one day: "<avatar id>_<yyyy-MM-dd>".
QString dailySummaryId(const QString& avatarId, QDate day);

// Writes one summary per avatar of the account for `day` (midnight to midnight in
// `zone`) into "accounts/{account}/dailysummary", from the day's sessions, activities
// and settled movements: the balances at the start of the day (the stored balance less
// everything settled since), what was earned and spent that day, the free and the
// token-paid seconds ("spentSeconds" holds the free part, as the summary pages show it),
// the activity counts, the sessions and the steps (from the day's settled "steps"
// movements: the tokens they name and, at the account's "stepsPerToken", the steps
// those stand for). A summary is computed afresh from the day's documents each time
// and written only when it differs from the stored one, so writing again changes
// nothing. The number written.
QCoro::Task<platform::Expected<int>> writeDailySummaries(platform::firestore::Firestore& store, QString account,
                                                         QDate day, QTimeZone zone);

}  // namespace server
