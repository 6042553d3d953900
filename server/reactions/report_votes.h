#pragma once

#include "platform/core/expected.h"

#include <QString>

#include <qcoro/qcorotask.h>

namespace platform::firestore {
class Firestore;
}

namespace server {

// Sets a report's "votes" ("report_issue/{id}") to the number of vote documents that
// name it ("report_votes" whose "issueId" is the id), released ones included: a count
// taken from the votes themselves, so a repeated or missed change never skews it. A
// report that is gone is left alone. True when the count was written.
QCoro::Task<platform::Expected<bool>> countReportVotes(platform::firestore::Firestore& store, QString reportId);

}  // namespace server
