#pragma once

#include "app/model/rule/mode_rule.h"
#include "app/model/session.h"
#include "app/enum/user_card_header_type.h"
#include "app/utils/tuple.h"
#include "platform/value/value.h"

#include <QString>

#include <optional>
#include <vector>

class Avatar;
class Device;
class Profile;
class CorrectedClock;
class TimeService;

// The figures shown about an avatar's remaining time today: seconds left, the mode's
// own time, the three-part time bar of the avatar card and the card's header state.
// Pure computations over the arguments and the corrected clock; nothing is stored.
class TimeBarService {
public:
    // Tokens buy at most this much time in one day.
    static constexpr qint64 kMaxTokenSecondsPerDay = 64'800;

    explicit TimeBarService(TimeService& timeService);

    // (seconds left today: free time left plus what the tokens buy within the day's
    // maximum; seconds possible today if tokens were no limit). `sessions` are the
    // avatar's of today; `balance` its token balance.
    Tuple<qint64, qint64> getTimeLeftToday(const Avatar& avatar, const std::vector<Session>& sessions,
                                           double balance) const;
    // The mode's own limit today; 86,400 for a mode whose time does not count.
    qint64 getModeMaxTime(const Profile& mode) const;
    // What the mode still allows today, never below 0.
    qint64 getModeRemainTime(const std::vector<Session>& sessions, const Profile& mode) const;
    // The avatar card's time bar: "totalUsedTime", "baseTimeProgress",
    // "tokenTimeProgress", "lockedTimeProgress" (percent of the day's total),
    // "baseTimeText", "tokenTimeText", "totalUsedTimeText", "isLessTimeRemainWarning",
    // and "tokenTimeLeft" (the token time's seconds, never below 0).
    platform::ValueMap getTotalTimeDailyAllowance(const Avatar& avatar, const Profile* mode, const Session* lastSession,
                                                  const std::vector<Session>& sessions, double balance) const;
    // The card header's state; `matchedRules` are the rules that apply now (disabled
    // ones are passed over).
    UserCardHeaderType getUserCardHeaderType(const std::optional<QString>& accountId, const Avatar& avatar,
                                             const std::vector<Session>& sessions, const Profile* mode,
                                             const Session* lastSession, double balance, const Device* device,
                                             const std::vector<ModeRule>& matchedRules,
                                             const std::vector<UserCardHeaderType>& ignoreStatuses = {}) const;

    // Whole seconds a session counts for: offline plus online, cut to a whole number.
    static qint64 usedSeconds(const Session& session);
    static qint64 usedSeconds(const std::vector<Session>& sessions);

private:
    const CorrectedClock& clock_;
};
