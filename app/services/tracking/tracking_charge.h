#pragma once

#include "app/model/avatar.h"
#include "app/model/profile.h"
#include "app/model/session.h"
#include "app/utils/result.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

// How the seconds of one tick are charged to a session: the multipliers of the mode
// and the child (shared among the child's running sessions when the mode allows
// concurrency), the part left uncharged, and the tokens owed for paid time.
class TrackingCharge {
public:
    // What the charge needs to know about the moment besides the session.
    struct Context {
        QDateTime now;                      // corrected now in the family zone
        bool appInFront = false;            // the program's own window is in front
        bool freeUseInFrontAllowed = true;  // an account is current and lets use of the program itself go free
    };
    struct Charged {
        double seconds = 0;
        Session session;
    };

    // The mode's and the child's multipliers and the concurrency share; fails (body
    // all ones) when none of them has an effect.
    static Result<session_info::SessionInfo> calculateMultiplier(const Profile& mode, const Avatar& avatar,
                                                                 const std::vector<Session>& sessions);
    // The same for time outside what the rules allow.
    static Result<session_info::SessionInfo> calculateIllegalMultiplier(const Profile& mode, const Avatar& avatar,
                                                                        const std::vector<Session>& sessions);
    // The seconds to charge for `elapsed` seconds, with the session's multiplier
    // history, info and discounted seconds brought up to date.
    static Charged recalculateSpentTime(const session_info::SessionInfo& info, const Session& session, double elapsed,
                                        const std::optional<QString>& modeRuleDisplayName, const Context& context);
    // Tokens owed for the session's paid seconds at the child's price.
    static Result<double> timeToTokens(const Avatar& avatar, const Session& session);

    // The note of a historical multiplier: the text of `key` with the label injected.
    static QString note(const QString& key, const QString& label);
    // The label of a session's own time ("session").
    static QString sessionLabel();
};
