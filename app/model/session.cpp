#include "app/model/session.h"

#include "app/extensions/duration_extensions.h"
#include "app/extensions/timestamp_extensions.h"
#include "app/model/record_table.h"
#include "app/model/record_log.h"

#include <cmath>

using namespace Qt::StringLiterals;
using namespace RecordFields;
using platform::Timestamp;
using platform::Value;
using platform::ValueList;
using platform::ValueMap;

namespace {

// Counters read rounded to one decimal, halves away from zero.
double counter(const ValueMap& map, QStringView key) {
    return DoubleExtensions::toPrecision(lenientDouble(map, key, 0), 1);
}

Session errorSession(const QString& id, const QString& failure) {
    Session session;
    session.id = id;
    session.illegallyReason = u"Error: "_s + failure;
    session.readFailure = failure;
    return session;
}

// Any stored value, by its text form.
QString reasonText(const ValueMap& map, QStringView key) {
    const Value* reason = present(map, key);
    return reason ? reason->toString() : QString();
}

ValueMap infoMap(const session_info::SessionInfo& info) { return info.toMap(); }

#define FIELD(name, ...) RECORD_FIELD(Session, name, __VA_ARGS__)

// In the order of the stored map. The reason is not compared; the multipliers are read
// after the table, as an entry that fails is logged and left out.
constexpr auto kSessionFields = std::to_array({
    field<Session, &Session::id, nullptr, &Session::Changes::id>(u"id", FieldUse::All & ~FieldUse::Read),
    FIELD(avatarId, read::required<QString>),
    FIELD(createdAt, read::required<Timestamp>),
    FIELD(deviceId, read::required<QString>),
    FIELD(discountedSeconds, counter),
    FIELD(finished, read::required<bool>),
    FIELD(illegally, read::boolOr<false>),
    field<Session, &Session::illegallyReason, reasonText, &Session::Changes::illegallyReason>(
        u"illegallyReason", FieldUse::All & ~FieldUse::Compare),
    field<Session, &Session::info, read::part<session_info::SessionInfo>, &Session::Changes::info, infoMap>(u"info"),
    FIELD(profileId, read::required<QString>),
    FIELD(secondsOffline, counter),
    FIELD(secondsOnPoints, counter),
    FIELD(secondsOnline, counter),
    FIELD(timeInTokens, counter),
    FIELD(updatedAt, read::required<Timestamp>),
    FIELD(userId, read::required<QString>),
    FIELD(paid, read::optional<bool>),
    FIELD(historicalMultipliers, nullptr),
});

#undef FIELD

}  // namespace

Session Session::fromDocumentSnapshot(const QString& id, const ValueMap& map, RecordLog& log) {
    try {
        Session session;
        session.id = id;
        readFields(session, map, kSessionFields);
        if (auto entries = optionalList(map, u"historicalMultipliers")) {
            for (const Value& element : *entries) {
                const ValueMap& entryMap = elementMap(u"historicalMultipliers", element);
                if (auto entry = HistoricalMultiplier::fromDocumentSnapshot(entryMap, log))
                    session.historicalMultipliers.push_back(std::move(*entry));
            }
        }
        return session;
    } catch (const RecordFormatError& failure) {
        return errorSession(id, failure.message());
    }
}

platform::Expected<ValueMap> Session::forRequest() const {
    if (readFailure) return placeholderWriteRefused(u"Session", id, *readFailure);
    return writeFields(*this, kSessionFields);
}

Session Session::copyWith(const Changes& changes) const { return copyFields(*this, changes, kSessionFields); }

SessionStatusEnum Session::getSessionStatusAt(const Timestamp& now) const {
    if (finished) return illegally ? SessionStatusEnum::FINISHED_ILLEGAL : SessionStatusEnum::FINISHED_NORMAL;
    const qint64 apart = std::abs(now.millisecondsSinceEpoch() - updatedAt.millisecondsSinceEpoch());
    if (apart < 60'000) return illegally ? SessionStatusEnum::LIVE_ILLEGAL : SessionStatusEnum::LIVE;
    return SessionStatusEnum::LIVE_OFFLINE;
}

bool Session::isFreeSession() const {
    return std::trunc(secondsOnPoints) == 0 && std::trunc(secondsOffline + secondsOnline) == 0 &&
           getLastMultiplier() == 0;
}

std::optional<HistoricalMultiplier> Session::getLastHistoricalMultiplier() const {
    if (historicalMultipliers.empty()) return std::nullopt;
    // Newest by createdAt; of equal instants the first listed.
    const HistoricalMultiplier* newest = &historicalMultipliers.front();
    for (const HistoricalMultiplier& entry : historicalMultipliers)
        if (entry.createdAt.millisecondsSinceEpoch() > newest->createdAt.millisecondsSinceEpoch()) newest = &entry;
    return *newest;
}

double Session::getLastMultiplier() const {
    const auto last = getLastHistoricalMultiplier();
    return last ? last->multiplier : 1.0;
}

Session Session::addNewHistoricalMultiplier(const QDateTime& now, double seconds, const QString& note,
                                            double multiplier) const {
    const QDateTime begin = now.addMSecs(-qint64(std::llround(seconds * 1000)));
    HistoricalMultiplier entry;
    entry.startTime = begin.time().hour() * 3600 + begin.time().minute() * 60;
    entry.createdAt = Timestamp::fromMillisecondsSinceEpoch(now.toMSecsSinceEpoch());
    entry.multiplier = multiplier;
    entry.note = note;
    if (const auto last = getLastHistoricalMultiplier(); last && *last == entry) return *this;
    auto entries = historicalMultipliers;
    entries.push_back(std::move(entry));
    return copyWith({.historicalMultipliers = std::move(entries)});
}

Tuple<QString, bool> Session::getHistoricalMultiplier() const {
    const auto twoDecimals = [](double value) { return QString::number(value, 'f', 2); };
    if (historicalMultipliers.empty()) {
        const double product = info.product();
        return {product == 1 ? u"—"_s : twoDecimals(product), false};
    }
    double lo = historicalMultipliers.front().multiplier;
    double hi = lo;
    for (const HistoricalMultiplier& entry : historicalMultipliers) {
        lo = std::min(lo, entry.multiplier);
        hi = std::max(hi, entry.multiplier);
    }
    if (lo != hi) return {twoDecimals(lo) + u" - "_s + twoDecimals(hi), true};
    if (lo != 1) return {twoDecimals(lo), true};
    return {u"—"_s, false};
}

double Session::getRealDurationSeconds() const {
    return double(updatedAt.millisecondsSinceEpoch() - createdAt.millisecondsSinceEpoch()) / 1000.0;
}

double Session::getSecondsSinceLastUpdate(const Timestamp& instant) const {
    return std::round(double(instant.millisecondsSinceEpoch() - updatedAt.millisecondsSinceEpoch()) / 1000.0);
}

QDateTime Session::createdAtLocal() const { return TimestampExtensions::toDateTime(createdAt); }

QString Session::toString() const {
    QStringList entries;
    for (const HistoricalMultiplier& entry : historicalMultipliers) entries.append(entry.toString());
    const auto num = [](double value) { return platform::doubleToString(value); };
    const auto boolean = [](bool value) { return value ? u"true"_s : u"false"_s; };
    return u"Session{id: "_s + id + u", avatarId: "_s + avatarId + u", createdAt: "_s + Value(createdAt).toString() +
           u", deviceId: "_s + deviceId + u", discountedSeconds: "_s + num(discountedSeconds) + u", finished: "_s +
           boolean(finished) + u", illegally: "_s + boolean(illegally) + u", illegallyReason: "_s + illegallyReason +
           u", info: "_s + info.toString() + u", profileId: "_s + profileId + u", secondsOffline: "_s +
           num(secondsOffline) + u", secondsOnPoints: "_s + num(secondsOnPoints) + u", secondsOnline: "_s +
           num(secondsOnline) + u", timeInTokens: "_s + num(timeInTokens) + u", updatedAt: "_s +
           Value(updatedAt).toString() + u", userId: "_s + userId + u", historicalMultipliers: ["_s +
           entries.join(u", "_s) + u"]}"_s;
}

bool operator==(const Session& a, const Session& b) { return sameFields(a, b, kSessionFields); }
