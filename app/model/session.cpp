#include "app/model/session.h"

#include "app/extensions/duration_extensions.h"
#include "app/extensions/timestamp_extensions.h"
#include "app/model/record_fields.h"
#include "app/services/time_service.h"
#include "app/services/log_service.h"
#include "app/utils/parsing_utils.h"

#include <cmath>

using namespace Qt::StringLiterals;
using platform::Timestamp;
using platform::Value;
using platform::ValueList;
using platform::ValueMap;

namespace {

// Counters read rounded to one decimal, halves away from zero.
double counter(const ValueMap& map, const QString& key) {
    return DoubleExtensions::toPrecision(ParsingUtils::parseDouble(map, key, 0), 1);
}

Session errorSession(const QString& id, const QString& failure) {
    Session session;
    session.id = id;
    session.illegallyReason = u"Error: "_s + failure;
    session.readFailure = failure;
    return session;
}

}  // namespace

Session Session::fromDocumentSnapshot(const QString& id, const ValueMap& map, LogService& log) {
    try {
        Session session;
        session.id = id;
        session.avatarId = RecordFields::text(map, u"avatarId");
        session.createdAt = RecordFields::timestamp(map, u"createdAt");
        session.deviceId = RecordFields::text(map, u"deviceId");
        session.discountedSeconds = counter(map, u"discountedSeconds"_s);
        session.finished = RecordFields::boolean(map, u"finished");
        session.illegally = RecordFields::boolOr(map, u"illegally", false);
        if (const Value* reason = RecordFields::present(map, u"illegallyReason")) session.illegallyReason = reason->toString();
        session.info = session_info::SessionInfo::fromJson(RecordFields::map(map, u"info"));
        session.profileId = RecordFields::text(map, u"profileId");
        session.secondsOffline = counter(map, u"secondsOffline"_s);
        session.secondsOnPoints = counter(map, u"secondsOnPoints"_s);
        session.secondsOnline = counter(map, u"secondsOnline"_s);
        session.timeInTokens = counter(map, u"timeInTokens"_s);
        session.updatedAt = RecordFields::timestamp(map, u"updatedAt");
        session.userId = RecordFields::text(map, u"userId");
        session.paid = RecordFields::optionalBool(map, u"paid");
        if (auto entries = RecordFields::optionalList(map, u"historicalMultipliers")) {
            for (const Value& element : *entries) {
                const ValueMap& entryMap = RecordFields::elementMap(u"historicalMultipliers", element);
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
    if (readFailure) return RecordFields::placeholderWriteRefused(u"Session", id, *readFailure);
    ValueList entries;
    for (const HistoricalMultiplier& entry : historicalMultipliers) entries.emplace_back(entry.forRequest());
    return ValueMap{
        {u"id"_s, id},
        {u"avatarId"_s, avatarId},
        {u"createdAt"_s, createdAt},
        {u"deviceId"_s, deviceId},
        {u"discountedSeconds"_s, discountedSeconds},
        {u"finished"_s, finished},
        {u"illegally"_s, illegally},
        {u"illegallyReason"_s, illegallyReason},
        {u"info"_s, info.toMap()},
        {u"profileId"_s, profileId},
        {u"secondsOffline"_s, secondsOffline},
        {u"secondsOnPoints"_s, secondsOnPoints},
        {u"secondsOnline"_s, secondsOnline},
        {u"timeInTokens"_s, timeInTokens},
        {u"updatedAt"_s, updatedAt},
        {u"userId"_s, userId},
        {u"paid"_s, paid ? Value(*paid) : Value()},
        {u"historicalMultipliers"_s, std::move(entries)},
    };
}

Session Session::copyWith(const Changes& c) const {
    Session copy = *this;
    RecordFields::keepOr(copy.id, c.id);
    RecordFields::keepOr(copy.avatarId, c.avatarId);
    RecordFields::keepOr(copy.createdAt, c.createdAt);
    RecordFields::keepOr(copy.deviceId, c.deviceId);
    RecordFields::keepOr(copy.discountedSeconds, c.discountedSeconds);
    RecordFields::keepOr(copy.finished, c.finished);
    RecordFields::keepOr(copy.illegally, c.illegally);
    RecordFields::keepOr(copy.info, c.info);
    RecordFields::keepOr(copy.profileId, c.profileId);
    RecordFields::keepOr(copy.secondsOffline, c.secondsOffline);
    RecordFields::keepOr(copy.secondsOnPoints, c.secondsOnPoints);
    RecordFields::keepOr(copy.secondsOnline, c.secondsOnline);
    RecordFields::keepOr(copy.timeInTokens, c.timeInTokens);
    RecordFields::keepOr(copy.updatedAt, c.updatedAt);
    RecordFields::keepOr(copy.userId, c.userId);
    RecordFields::keepOr(copy.illegallyReason, c.illegallyReason);
    RecordFields::keepOr(copy.paid, c.paid);
    RecordFields::keepOr(copy.historicalMultipliers, c.historicalMultipliers);
    return copy;
}

SessionStatusEnum Session::getSessionStatus() const { return getSessionStatusAt(TimeService::now()); }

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

bool operator==(const Session& a, const Session& b) {
    return a.id == b.id && a.avatarId == b.avatarId && a.createdAt == b.createdAt && a.deviceId == b.deviceId &&
           a.discountedSeconds == b.discountedSeconds && a.finished == b.finished && a.illegally == b.illegally &&
           a.info == b.info && a.profileId == b.profileId && a.secondsOffline == b.secondsOffline &&
           a.secondsOnPoints == b.secondsOnPoints && a.secondsOnline == b.secondsOnline &&
           a.timeInTokens == b.timeInTokens && a.updatedAt == b.updatedAt && a.userId == b.userId &&
           a.paid == b.paid && a.historicalMultipliers == b.historicalMultipliers;
}
