/*
 * Turns two Firestore queries on the heartbeat collection into live subscriptions. Both go through
 * `record_query::listen` with the same reader, which gives an optional per document, and each
 * callback then reduces the records to what its caller wants. The callbacks use the service's log,
 * so a subscription must be dropped before the service and its log go.
 */
#include "app/services/heartbeat_metrics_service.h"

#include "app/services/firestore_provider.h"
#include "app/services/log_service.h"
#include "app/services/record_query.h"
#include "platform/firestore/firestore.h"

using namespace Qt::StringLiterals;
using platform::firestore::Direction;
using record_query::OnFailure;

namespace {

using MaybeHeartbeat = std::optional<AppHeartbeatMetric>;

// The record's own reader logs and refuses what it cannot read, so the query keeps
// the refusal as an absent record rather than logging it twice.
record_query::Reader<MaybeHeartbeat> heartbeatMetricReader(LogService& log) {
    return [&log](const QString& id, const platform::ValueMap& data) -> platform::Expected<MaybeHeartbeat> {
        return AppHeartbeatMetric::fromDocumentSnapshot(id, data, log);
    };
}

// Keeps the order of the query: of three records whose second was refused, the first and third
// remain.
std::vector<AppHeartbeatMetric> readHeartbeats(const std::vector<MaybeHeartbeat>& records) {
    std::vector<AppHeartbeatMetric> metrics;
    for (const MaybeHeartbeat& record : records)
        if (record) metrics.push_back(*record);
    return metrics;
}

platform::ValueMap heartbeatMetricsFailure(const QString& method) {
    return {{u"methodName"_s, method}, {u"className"_s, u"HeartbeatMetricsService"_s}};
}

}  // namespace

HeartbeatMetricsService::HeartbeatMetricsService(FirestoreProvider& firestore, LogService& log)
    : firestore_(firestore), log_(log) {}

platform::Subscription HeartbeatMetricsService::streamApp(const QString& deviceId, platform::Timestamp since,
                                                          MetricsCallback onMetrics) {
    // An equality filter on one field with a range and order on another needs a composite index in
    // Firestore. Changing these fields means changing that index too.
    const auto query = firestore_.instance()
                           .collection(u"device_healthcheck"_s)
                           .where(u"deviceId"_s, u"==", platform::Value(deviceId))
                           .where(u"lastHeartBeatAt"_s, u">=", platform::Value(since))
                           .orderBy(u"lastHeartBeatAt"_s, Direction::Descending);
    return record_query::listen<MaybeHeartbeat>(
        query, u"HeartbeatMetricsService.streamApp"_s, heartbeatMetricReader(log_), log_, OnFailure::PassOn,
        [this, onMetrics = std::move(onMetrics)](const record_query::Records<MaybeHeartbeat>& records) {
            // The caller is not told of the failure: `onMetrics` is not called, so a chart keeps
            // what it last received.
            if (!records) return log_.error(records.error().message, heartbeatMetricsFailure(u"streamApp"_s));
            onMetrics(readHeartbeats(*records));
        });
}

platform::Subscription HeartbeatMetricsService::lastAvatarHeartbeat(const QString& accountId, const QString& avatarId,
                                                                    MetricCallback onMetric) {
    // The family is pinned too: an avatar id alone may also be used by another family.
    const auto query = firestore_.instance()
                           .collection(u"device_healthcheck"_s)
                           .where(u"accountId"_s, u"==", platform::Value(accountId))
                           .where(u"avatarId"_s, u"==", platform::Value(avatarId))
                           .orderBy(u"lastHeartBeatAt"_s, Direction::Descending)
                           .limit(1);
    return record_query::listen<MaybeHeartbeat>(
        query, u"HeartbeatMetricsService.lastAvatarHeartbeat"_s, heartbeatMetricReader(log_), log_, OnFailure::PassOn,
        [this, onMetric = std::move(onMetric)](const record_query::Records<MaybeHeartbeat>& records) {
            if (!records) return log_.error(records.error().message, heartbeatMetricsFailure(u"lastAvatarHeartbeat"_s));
            // None can mean two things: no heartbeat matches, or the newest one could not be read.
            // Because of the limit of 1 there is no older record to fall back on, even if a
            // readable one exists.
            onMetric(records->empty() ? std::nullopt : records->front());
        });
}
