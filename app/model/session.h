#pragma once

#include "app/model/fixed_amount.h"
#include "app/model/historical_multiplier.h"
#include "app/model/session_info.h"
#include "app/model/session_status.h"
#include "app/utils/tuple.h"
#include "platform/core/expected.h"
#include "platform/value/value.h"

#include <QDateTime>
#include <QString>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

class RecordLog;

// One stretch of screen time of one child on one device in one mode. Its counters are
// real numbers of seconds (and tokens) and read rounded to one decimal.
struct Session {
    QString id;
    QString avatarId;
    platform::Timestamp createdAt;
    QString deviceId;
    double discountedSeconds = 0;
    bool finished = false;
    bool illegally = false;
    QString illegallyReason;
    session_info::SessionInfo info;
    QString profileId;
    double secondsOffline = 0;
    double secondsOnPoints = 0;
    double secondsOnline = 0;
    double timeInTokens = 0;
    platform::Timestamp updatedAt;
    QString userId;
    std::optional<bool> paid;
    std::vector<HistoricalMultiplier> historicalMultipliers;

    // Set only on the stand-in that a document which could not be read gives: the
    // failure's text. Such a session is shown, never written back (see forRequest).
    std::optional<QString> readFailure;

    struct Changes {
        std::optional<QString> id;
        std::optional<QString> avatarId;
        std::optional<platform::Timestamp> createdAt;
        std::optional<QString> deviceId;
        std::optional<double> discountedSeconds;
        std::optional<bool> finished;
        std::optional<bool> illegally;
        std::optional<session_info::SessionInfo> info;
        std::optional<QString> profileId;
        std::optional<double> secondsOffline;
        std::optional<double> secondsOnPoints;
        std::optional<double> secondsOnline;
        std::optional<double> timeInTokens;
        std::optional<platform::Timestamp> updatedAt;
        std::optional<QString> userId;
        std::optional<QString> illegallyReason;
        std::optional<bool> paid;
        std::optional<std::vector<HistoricalMultiplier>> historicalMultipliers;
    };

    // Never fails: a document that cannot be read gives the error session, whose
    // `illegallyReason` is "Error: " and the failure.
    static Session fromDocumentSnapshot(const QString& id, const platform::ValueMap& map, RecordLog& log);

    // The whole document, "id" included. Refused for the error
    // session, so a document that could not be read is never overwritten by the stand-in.
    platform::Expected<platform::ValueMap> forRequest() const;
    bool isPlaceholder() const { return readFailure.has_value(); }

    Session copyWith(const Changes& changes) const;

    // At `now`, the corrected clock's present instant.
    SessionStatusEnum getSessionStatusAt(const platform::Timestamp& now) const;
    bool isFreeSession() const;

    double getLastMultiplier() const;
    std::optional<HistoricalMultiplier> getLastHistoricalMultiplier() const;
    // `now` is a date-time of the app time zone; `seconds` the stretch just charged.
    Session addNewHistoricalMultiplier(const QDateTime& now, double seconds, const QString& note,
                                       double multiplier) const;
    // The multiplier text of the session lists and whether it comes from the history.
    Tuple<QString, bool> getHistoricalMultiplier() const;

    // The token cost worked out again against the child's free time of the session's
    // weekday; `sessions` are the child's other sessions of that day.
    template <typename AvatarT>
    Session recalculateSpentTokens(const AvatarT* avatar, const std::vector<Session>& sessions) const;

    double getRealDurationSeconds() const;
    double getCountedFreeTime() const { return secondsOffline + secondsOnline - secondsOnPoints; }
    double getSecondsSinceLastUpdate(const platform::Timestamp& instant) const;

    template <typename MapT>
    auto getAvatar(const MapT& avatarsById) const { return lookup(avatarsById, avatarId); }
    template <typename MapT>
    auto getDevice(const MapT& devicesById) const { return lookup(devicesById, deviceId); }
    template <typename MapT>
    auto getProfile(const MapT& modesById) const { return lookup(modesById, profileId); }

    QString toString() const;

    // Every field but `illegallyReason` (and the read-failure mark).
    friend bool operator==(const Session& a, const Session& b);

private:
    QDateTime createdAtLocal() const;

    template <typename MapT>
    static std::optional<typename MapT::mapped_type> lookup(const MapT& map, const QString& id) {
        auto found = map.find(id);
        if (found == map.end()) return std::nullopt;
        if constexpr (requires { found->second; }) return found->second;
        else return found.value();
    }
};

template <typename AvatarT>
Session Session::recalculateSpentTokens(const AvatarT* avatar, const std::vector<Session>& sessions) const {
    if (!avatar) return *this;
    // Seconds in tenths (the counters' stored precision) and tokens in thousandths: a sum
    // of binary fractions never tips a charge, and what is stored is what was worked out.
    const auto tenths = [](double seconds) { return qint64(std::llround(seconds * 10)); };
    qint64 used = 0;
    for (const Session& other : sessions) used += tenths(other.secondsOffline) + tenths(other.secondsOnline);
    const qint64 limit = qint64(avatar->allowances.get(createdAtLocal()).limitSeconds) * 10;
    const qint64 free = std::max<qint64>(0, limit - used);
    const qint64 total = tenths(secondsOnline) + tenths(secondsOffline);
    if (total <= free) return *this;
    const qint64 excess = total - free;
    const double rate = double(avatar->tokenTimeRate);
    const double tokens = rate > 0 ? FixedAmount::tokens(double(excess) / 600.0 / rate) : 0.0;
    return copyWith({.secondsOnPoints = double(excess) / 10, .timeInTokens = tokens, .paid = false});
}
