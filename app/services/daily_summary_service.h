#pragma once

#include "app/model/daily_summary.h"
#include "app/services/record_query.h"
#include "platform/core/subscription.h"
#include "platform/firestore/references.h"

#include <optional>

class CustomDateRange;
class FirestoreProvider;
class GlobalDataHolder;
class LogService;

// The per-day reports the back end writes ("accounts/{id}/dailysummary"); read only.
class DailySummaryService {
public:
    using OnSummaries = std::function<void(const record_query::Records<DailySummary>&)>;

    DailySummaryService(FirestoreProvider& firestore, GlobalDataHolder& holder, LogService& log);
    ~DailySummaryService();
    DailySummaryService(const DailySummaryService&) = delete;
    DailySummaryService& operator=(const DailySummaryService&) = delete;

    // The summaries whose `date` is in the range, newest first, at most `limit`; errors
    // reach the listener. None while no account is selected.
    [[nodiscard]] std::optional<platform::Subscription> dailySummaryTableStream(const CustomDateRange& range,
                                                                                qint64 limit, OnSummaries onSummaries);

private:
    FirestoreProvider& firestore_;
    LogService& log_;
    std::optional<platform::firestore::CollectionReference> summaries_;
    platform::Subscription accountFollower_;
};
