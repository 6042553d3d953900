/*
 * Turns the elapsed seconds of a tick into charged seconds and tokens. A multiplier calculation
 * combines the mode's and the avatar's factors with a share for sessions that run side by side,
 * and its result feeds recalculateSpentTime. That returns the seconds with an updated copy of the
 * session, which the caller must keep, as nothing is stored here.
 */
#include "app/services/tracking/tracking_charge.h"

#include "app/extensions/string_extensions.h"
#include "app/utils/loc_key.h"

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

const QString kLocPage = u"historical_multiplier"_s;
QString loc(const QString& key, const QString& pageKey = kLocPage) { return locText(pageKey, key); }

// A stored multiplier below 0 (or not a number) has no meaning: it counts as 1.
double trackingChargeBase(double multiplier) { return std::isnan(multiplier) || multiplier < 0 ? 1.0 : multiplier; }

// A session without history gives 0, so a test for more than 0 treats it like one whose entries
// are all free.
double trackingChargeLargestMultiplier(const Session& session) {
    if (session.historicalMultipliers.empty()) return 0;
    double largest = session.historicalMultipliers.front().multiplier;
    for (const auto& entry : session.historicalMultipliers) largest = std::max(largest, entry.multiplier);
    return largest;
}

// Fails only when a, b and c are all exactly 1. Two factors that cancel out, such as 2 and 0.5,
// still succeed with a product of 1.
Result<session_info::SessionInfo> trackingChargeFamily(double a, double b, bool allowConcurrency, qint64 active,
                                                       bool illegal) {
    // Active sessions split the time: with 3 of them each is charged a third. The test for more
    // than 1 also avoids a division by zero.
    const double c = allowConcurrency && active > 1 ? 1.0 / double(active) : 1.0;
    if (a == 1 && b == 1 && c == 1)
        return {false,
                u"No effects from multipliers, allowConcurrency="_s + (allowConcurrency ? u"true"_s : u"false"_s) +
                    u", activeSessions="_s + QString::number(active),
                session_info::SessionInfo{1, 1, 1, std::nullopt}};
    // The product fills one slot and the other stays 1, so recalculateSpentTime must read the slot
    // that fits the session's legality.
    if (illegal) return {true, u"Multiply it"_s, session_info::SessionInfo{1, c, b * a, std::nullopt}};
    return {true, u"Multiply it"_s, session_info::SessionInfo{b * a, c, 1, std::nullopt}};
}

}  // namespace

QString TrackingCharge::note(const QString& key, const QString& label) {
    return StringExtensions::inject(loc(key), label);
}

QString TrackingCharge::sessionLabel() { return loc(u"session"_s, u"global"_s).toLower(); }

Result<session_info::SessionInfo> TrackingCharge::calculateMultiplier(const Profile& mode, const Avatar& avatar,
                                                                      const std::vector<Session>& sessions) {
    // An unfinished session that has only been used for free takes no share.
    const auto active = std::count_if(sessions.begin(), sessions.end(), [](const Session& session) {
        return !session.finished && trackingChargeLargestMultiplier(session) > 0;
    });
    return trackingChargeFamily(trackingChargeBase(mode.multiplier), trackingChargeBase(avatar.multiplier),
                                mode.allowConcurrency, active, false);
}

Result<session_info::SessionInfo> TrackingCharge::calculateIllegalMultiplier(const Profile& mode, const Avatar& avatar,
                                                                             const std::vector<Session>& sessions) {
    // Here each unfinished session takes a share, whatever its multipliers were.
    const auto active =
        std::count_if(sessions.begin(), sessions.end(), [](const Session& session) { return !session.finished; });
    return trackingChargeFamily(trackingChargeBase(mode.illegalMultiplier),
                                trackingChargeBase(avatar.illegalMultiplier), mode.allowConcurrency, active, true);
}

TrackingCharge::Charged TrackingCharge::recalculateSpentTime(const session_info::SessionInfo& info,
                                                             const Session& session, double elapsed,
                                                             const std::optional<QString>& modeRuleDisplayName,
                                                             const Context& context) {
    // Free use charges 0 seconds but leaves a trace: a history entry with multiplier 0, and the
    // whole elapsed time as discounted.
    if (context.appInFront && context.freeUseInFrontAllowed) {
        Session free = session.addNewHistoricalMultiplier(context.now, elapsed, loc(u"app_in_front"_s), 0);
        free = free.copyWith({.discountedSeconds = free.discountedSeconds + elapsed});
        return {0, std::move(free)};
    }
    const QString label = modeRuleDisplayName                ? *modeRuleDisplayName
                          : session.getLastMultiplier() != 0 ? sessionLabel()
                                                             : loc(u"free_usage_mode_session"_s).toLower();
    Session charged = session;
    double m = 1;
    if (session.illegally) {
        const QString key = info.concurrencyMplr > 1 ? u"concurrent_illegal"_s : u"illegal"_s;
        charged = charged.addNewHistoricalMultiplier(context.now, elapsed, note(key, label),
                                                     info.illegalTimeMplr * info.concurrencyMplr);
        charged = charged.copyWith({.info = charged.info.copyWith({.illegalTimeMplr = info.illegalTimeMplr})});
        m = info.illegalTimeMplr;
    } else {
        const QString key = info.concurrencyMplr > 1 ? u"concurrent_regular"_s : u"regular"_s;
        charged = charged.addNewHistoricalMultiplier(context.now, elapsed, note(key, label),
                                                     info.profileMplr * info.concurrencyMplr);
        charged = charged.copyWith({.info = charged.info.copyWith({.profileMplr = info.profileMplr})});
        m = info.profileMplr;
    }
    charged = charged.copyWith({.info = charged.info.copyWith({.concurrencyMplr = info.concurrencyMplr})});
    // 60 seconds with m 1.5 and a share of 0.5 charge 45 and discount 15. With m 2 and a share of
    // 1 they charge 120, and the floor of 0 keeps the surplus from lowering the discount.
    const double seconds = elapsed * m * info.concurrencyMplr;
    charged = charged.copyWith({.discountedSeconds = charged.discountedSeconds + std::max(elapsed - seconds, 0.0)});
    return {seconds, std::move(charged)};
}

Result<double> TrackingCharge::timeToTokens(const Avatar& avatar, const Session& session) {
    // The negated comparison also catches a rate that is not a number, before it serves as a
    // divisor.
    if (!(avatar.tokenTimeRate > 0)) return {false, u"spent time can not be recalculate"_s};
    // The rate is in minutes per token: 1800 paid seconds at a rate of 10 give 1800 / 600 = 3
    // tokens.
    return {true, QString(), session.secondsOnPoints / (avatar.tokenTimeRate * 60)};
}
