/*
 * Turns an optional date range into a bounded live query and passes each delivery to the caller's
 * callbacks as whole lists. Records are converted one by one on the way. Both services are kept by
 * reference and must outlive this object.
 */
#include "app/services/account_report_service.h"

#include "app/services/firestore_provider.h"
#include "app/services/log_service.h"
#include "app/services/record_query.h"
#include "app/services/service_reads.h"
#include "app/services/time_service.h"
#include "platform/firestore/firestore.h"

using namespace Qt::StringLiterals;

AccountReportService::AccountReportService(FirestoreProvider& firestore, LogService& log)
    : firestore_(firestore), log_(log) {}

std::optional<platform::Subscription> AccountReportService::accountReportTableStream(
    std::optional<platform::Timestamp> start, std::optional<platform::Timestamp> end,
    std::function<void(std::vector<AccountReport>)> onReports, std::function<void(const QString&)> onError) {
    platform::firestore::Query query = firestore_.instance().collection(u"account_reports"_s);
    // Each bound narrows the query on its own: with only `start` given, the sole condition is
    // createdAt at or after it.
    if (start)
        query = query.where(u"createdAt"_s, platform::firestore::Operator::GreaterThanOrEqual, platform::Value(*start));
    if (end) query = query.where(u"createdAt"_s, platform::firestore::Operator::LessThanOrEqual, platform::Value(*end));
    query = query.limit(kLimit);
    // A query that could not be built is caught before listening starts. `onError` is not called
    // here, so the caller must check for the empty result.
    if (const auto& broken = query.coreQuery().buildError) {
        log_.error(u"accountReportTableStream: "_s + broken->message,
                   service_reads::origin(u"AccountReportService"_s, u"accountReportTableStream"_s));
        return std::nullopt;
    }
    // A report that cannot be read shows as one named by its failure.
    return record_query::listen<AccountReport>(
        query, u"AccountReportService.accountReportTableStream"_s,
        [](const QString& id, const platform::ValueMap& data) -> platform::Expected<AccountReport> {
            return AccountReport::fromDocumentSnapshot(id, data, TimeService::now());
        },
        log_, record_query::OnFailure::LogAndSkip,
        [onReports = std::move(onReports),
         onError = std::move(onError)](const record_query::Records<AccountReport>& reports) {
            if (!reports) {
                // `onError` may be left empty, as it is by default; `onReports` is called
                // unchecked and must be set.
                if (onError) onError(reports.error().message);
                return;
            }
            onReports(*reports);
        });
}
