#pragma once

#include "app/model/account_report.h"
#include "platform/core/subscription.h"

#include <functional>
#include <optional>
#include <vector>

class FirestoreProvider;
class LogService;

// The back office's read of the families' usage reports ("account_reports", written by
// the back end; staff only by the rules). It never writes.
class AccountReportService {
public:
    static constexpr int kLimit = 1000;

    AccountReportService(FirestoreProvider& firestore, LogService& log);

    // The reports created from `start` to `end`, both included (an open bound adds no
    // condition), at most kLimit, live and in the order delivered. Errors of the live
    // query go to `onError`; none when the query cannot be set up (logged).
    std::optional<platform::Subscription> accountReportTableStream(
        std::optional<platform::Timestamp> start, std::optional<platform::Timestamp> end,
        std::function<void(std::vector<AccountReport>)> onReports, std::function<void(const QString&)> onError = {});

private:
    FirestoreProvider& firestore_;
    LogService& log_;
};
