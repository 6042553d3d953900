/*
 * Keeps a reference to the selected account's "dailysummary" collection and builds live queries on
 * it. The subscription to the account id sets or clears the reference, and
 * dailySummaryTableStream() reads it when called, so a later change of account does not redirect a
 * stream already handed out.
 */
#include "app/services/daily_summary_service.h"

#include "app/services/firestore_provider.h"
#include "app/services/global_data_holder.h"
#include "app/services/log_service.h"
#include "app/services/service_reads.h"
#include "app/extensions/custom_date_range.h"
#include "platform/firestore/firestore.h"

using namespace Qt::StringLiterals;
using platform::Value;

DailySummaryService::DailySummaryService(FirestoreProvider& firestore, GlobalDataHolder& holder, LogService& log)
    : firestore_(firestore), log_(log) {
    accountFollower_ = holder.accountId.subscribe([this](const std::optional<QString>& id) {
        // Without a usable id the reference is cleared, so no new stream can read the account
        // selected before.
        if (!id || !service_reads::isDocumentId(*id)) return summaries_.reset();
        summaries_ = firestore_.instance().collection(u"accounts"_s).doc(*id).collection(u"dailysummary"_s);
    });
}

DailySummaryService::~DailySummaryService() = default;

std::optional<platform::Subscription> DailySummaryService::dailySummaryTableStream(const CustomDateRange& range,
                                                                                   qint64 limit,
                                                                                   OnSummaries onSummaries) {
    if (!summaries_) return std::nullopt;
    platform::firestore::Query query = *summaries_;
    // Both bounds are inclusive, and a missing one adds no filter: a range open at both ends is
    // cut by `limit` alone.
    if (range.startDate()) query = query.where(u"date"_s, u">=", Value(*range.startDate()));
    if (range.endDate()) query = query.where(u"date"_s, u"<=", Value(*range.endDate()));
    // The newest days, not whichever the store meets first.
    query = query.orderBy(u"date"_s, platform::firestore::Direction::Descending).limit(limit);
    return record_query::listen<DailySummary>(query, u"DailySummaryService.dailySummaryTableStream"_s,
                                              &DailySummary::fromDocumentSnapshot, log_,
                                              record_query::OnFailure::LogAndSkip, std::move(onSummaries));
}
