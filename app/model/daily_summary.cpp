#include "app/model/daily_summary.h"

#include "app/model/record_fields.h"

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;
using platform::Value;
using platform::ValueMap;

namespace {

// Seconds stored as a number or numeric text, cut toward zero ("90.7" gives 90); a
// missing value or one that is no number fails.
qint64 wholeSeconds(const ValueMap& map, QStringView key) {
    const Value& value = map.value(key);
    bool ok = false;
    const double seconds = value.toString().trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(seconds)) RecordFields::fail(u"\""_s + key + u"\" is not a number: "_s + value.toString());
    // Beyond the 64-bit range the count saturates: converting such a double is undefined.
    const double whole = std::trunc(seconds);
    if (whole >= 9'223'372'036'854'775'808.0) return std::numeric_limits<qint64>::max();
    if (whole < -9'223'372'036'854'775'808.0) return std::numeric_limits<qint64>::min();
    return qint64(whole);
}

}  // namespace

platform::Expected<DailySummary> DailySummary::fromDocumentSnapshot(const QString& id, const ValueMap& map) {
    return RecordFields::guarded([&] {
        DailySummary s;
        s.id = id;
        s.linkedSmartIds = RecordFields::textList(map, u"linkedSmartIds");
        s.avatarMap = RecordFields::map(map, u"avatarMap");
        s.deviceMap = RecordFields::map(map, u"deviceMap");
        s.profileMap = RecordFields::map(map, u"profileMap");
        s.date = RecordFields::timestamp(map, u"date");
        s.countOfSessions = RecordFields::integer(map, u"countOfSessions");
        s.lastSessionUpdatedAt = RecordFields::optionalTimestamp(map, u"lastSessionUpdatedAt");
        s.lastSessionCreatedAt = RecordFields::optionalTimestamp(map, u"lastSessionCreatedAt");
        s.lastSessionFinished = RecordFields::optionalBool(map, u"lastSessionFinished");
        s.lastSessionDeviceId = RecordFields::optionalText(map, u"lastSessionDeviceId");
        s.earned = ActivityReward::fromJson(RecordFields::map(map, u"earned"));
        s.spent = ActivityReward::fromJson(RecordFields::map(map, u"spent"));
        s.start = ActivityReward::fromJson(RecordFields::map(map, u"start"));
        s.spentSeconds = wholeSeconds(map, u"spentSeconds");
        s.secondsOnPoints = wholeSeconds(map, u"secondsOnPoints");
        s.activities = DailySummaryActivities::fromJson(RecordFields::map(map, u"activities"));
        if (auto steps = RecordFields::optionalMap(map, u"steps")) s.steps = StepsReward::fromJson(*steps);
        return s;
    });
}

QString DailySummary::toString() const {
    const auto opt = [](const auto& value) -> QString { return value ? Value(*value).toString() : u"null"_s; };
    return u"DailySummary{id: "_s + id + u", linkedSmartIds: ["_s + linkedSmartIds.join(u", "_s) +
           u"], avatarMap: "_s + Value(avatarMap).toString() + u", deviceMap: "_s + Value(deviceMap).toString() +
           u", profileMap: "_s + Value(profileMap).toString() + u", date: "_s + Value(date).toString() +
           u", lastSessionUpdatedAt: "_s + opt(lastSessionUpdatedAt) + u", lastSessionCreatedAt: "_s +
           opt(lastSessionCreatedAt) + u", lastSessionFinished: "_s + opt(lastSessionFinished) +
           u", lastSessionDeviceId: "_s + opt(lastSessionDeviceId) + u", countOfSessions: "_s +
           QString::number(countOfSessions) + u", earned: "_s + earned.toString() + u", spent: "_s +
           spent.toString() + u", spentSeconds: "_s + QString::number(spentSeconds) + u", secondsOnPoints: "_s +
           QString::number(secondsOnPoints) + u", start: "_s + start.toString() + u", activities: "_s +
           activities.toString() + u", steps: "_s + steps.toString() + u"}"_s;
}
