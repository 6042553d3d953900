/*
 * Turns a stored heartbeat into a minute and one state code for charts. State 0 is kept for
 * fillers, which getValue resolves against a set of minutes; a heartbeat that was read has a
 * nonzero state and ignores that set.
 */
#include "app/model/heartbeat/app_heartbeat_metric.h"

#include "app/model/record_fields.h"
#include "app/model/record_log.h"
#include "app/utils/parsing_utils.h"

using namespace Qt::StringLiterals;
using namespace RecordFields;
using platform::Value;
using platform::ValueMap;

AppHeartbeatMetric AppHeartbeatMetric::filler(qint64 minute) {
    AppHeartbeatMetric metric;
    metric.minute = minute;
    return metric;
}

std::optional<AppHeartbeatMetric> AppHeartbeatMetric::fromDocumentSnapshot(const QString& id, const ValueMap& map,
                                                                           RecordLog& log) {
    try {
        AppHeartbeatMetric metric;
        // A missing timestamp throws here, which is why the next line may dereference without a
        // check. Seconds are cut to whole minutes: 125 gives minute 2.
        metric.lastHeartBeatAt = timestamp(map, u"lastHeartBeatAt");
        metric.minute = metric.lastHeartBeatAt->seconds / 60;
        metric.isDeviceLocked = optionalBool(map, u"isDeviceLocked");
        const bool displayDisconnected = optionalBool(map, u"hdmiDisconnected").value_or(false);
        metric.accountId = ParsingUtils::parseStringNullable(map, u"accountId");
        metric.avatarId = ParsingUtils::parseStringNullable(map, u"avatarId");
        // The order is the priority: a missing account hides a disconnected display, which hides
        // the lock state. An unknown lock flag does not equal false, so it counts as locked.
        if (!metric.accountId)
            metric.state = kNoAccount;
        else if (displayDisconnected)
            metric.state = kDisplayDisconnected;
        else if (metric.isDeviceLocked == false)
            metric.state = kUnlocked;
        else
            metric.state = kLocked;
        const Value* device = map.find(u"deviceId");
        // Without a stored device id, the document's id stands in.
        metric.deviceId = device ? device->toString() : id;
        metric.lat = ParsingUtils::parseDoubleNullable(map, u"lat");
        metric.lon = ParsingUtils::parseDoubleNullable(map, u"lon");
        return metric;
    } catch (const RecordFormatError& error) {
        log.readFailure(u"AppHeartbeatMetric"_s, error.message());
        return std::nullopt;
    }
}

qint64 AppHeartbeatMetric::getValue(const QSet<qint64>& minutes) const {
    if (state != 0) return state;
    return minutes.contains(minute) ? 1 : 0;
}
