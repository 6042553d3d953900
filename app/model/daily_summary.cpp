/*
 * Turns a stored summary map into a DailySummary, and a DailySummary into debug text. A table
 * pairs each stored key with a member and a reader, and readFields applies it inside a guard, so a
 * value that cannot be read gives the caller an Error rather than a half-filled summary. The two
 * seconds counts use their own reader, wholeSeconds, because they may arrive as numeric text.
 */
#include "app/model/daily_summary.h"

#include "app/model/record_table.h"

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
    // Going through text lets one path serve both numbers and strings: " 90.7 " is trimmed, parsed
    // as 90.7 and cut to 90, and -90.7 gives -90.
    const double seconds = value.toString().trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(seconds)) RecordFields::fail(u"\""_s + key + u"\" is not a number: "_s + value.toString());
    // Beyond the 64-bit range the count saturates: converting such a double is undefined.
    const double whole = std::trunc(seconds);
    // The limit is 2^63, one more than the largest qint64, which a double cannot hold exactly;
    // hence >= here. -2^63 is itself a valid qint64, so the lower test is a strict <.
    if (whole >= 9'223'372'036'854'775'808.0) return std::numeric_limits<qint64>::max();
    if (whole < -9'223'372'036'854'775'808.0) return std::numeric_limits<qint64>::min();
    return qint64(whole);
}

using namespace RecordFields;

// Read only: the back end writes the summary.
#define FIELD(name, ...) field<DailySummary, &DailySummary::name, __VA_ARGS__>(u"" #name, FieldUse::Read)

// FIELD builds each key from the member's name, so renaming a member also changes the key it is
// read from.
constexpr auto kDailySummaryFields = std::to_array({
    FIELD(linkedSmartIds, read::required<QStringList>),
    FIELD(avatarMap, read::required<ValueMap>),
    FIELD(deviceMap, read::required<ValueMap>),
    FIELD(profileMap, read::required<ValueMap>),
    FIELD(date, read::required<platform::Timestamp>),
    FIELD(countOfSessions, read::required<qint64>),
    FIELD(lastSessionUpdatedAt, read::optional<platform::Timestamp>),
    FIELD(lastSessionCreatedAt, read::optional<platform::Timestamp>),
    FIELD(lastSessionFinished, read::optional<bool>),
    FIELD(lastSessionDeviceId, read::optional<QString>),
    FIELD(earned, read::part<ActivityReward>),
    FIELD(spent, read::part<ActivityReward>),
    FIELD(start, read::part<ActivityReward>),
    FIELD(spentSeconds, wholeSeconds),
    FIELD(secondsOnPoints, wholeSeconds),
    FIELD(activities, read::part<DailySummaryActivities>),
    FIELD(steps, read::partOr<StepsReward>),
});

#undef FIELD

}  // namespace

platform::Expected<DailySummary> DailySummary::fromDocumentSnapshot(const QString& id, const ValueMap& map) {
    return RecordFields::guarded([&] {
        DailySummary s;
        // The id comes from the caller and has no entry in the table, so readFields does not set
        // it.
        s.id = id;
        RecordFields::readFields(s, map, kDailySummaryFields);
        return s;
    });
}

QString DailySummary::toString() const {
    // Prints an unset optional as "null", which keeps it apart from a value that is present but
    // empty or false.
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
