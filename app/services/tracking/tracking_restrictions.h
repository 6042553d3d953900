#pragma once

#include "app/model/app_category.h"
#include "app/model/avatar.h"
#include "app/model/profile.h"
#include "app/model/session.h"
#include "app/model/web_rules.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// What the host must enforce for a mode: one list of application names (those that
// may not run, or the only ones that may) and the web rules for the browser extension.
class TrackingRestrictions {
public:
    // Exactly one of the two is meant: `allowList` says which.
    struct AppLists {
        bool allowList = false;
        QStringList names;
        QStringList allowed() const { return allowList ? names : QStringList(); }
        QStringList blocked() const { return allowList ? QStringList() : names; }
        friend bool operator==(const AppLists&, const AppLists&) = default;
    };

    // The names of this program and its host, which no mode may stop: without them an
    // allow-list with no exceptions would have the supervisor end the program itself.
    static const QStringList& keptRunning();

    // The translation table's lists ("global" page); none when the table lacks them.
    static QStringList exceptions();
    static QStringList childRestricted();

    static AppLists appLists(const Avatar& avatar, const Profile& mode, const std::vector<AppCategory>& categories,
                             const QStringList& exceptions, const QStringList& childRestricted);

    static WebRules allowAll();
    static WebRules blockAll();
    // The mode's rules, or allow-all when the account has no web blocking, with the
    // session's ids when there is a session that is not flagged illegal.
    static WebRules computeWebRules(const Profile& mode, const Session* session, bool webBlockingEnabled,
                                    const std::optional<QString>& accountId);
    static WebRules withSessionIds(WebRules rules, const Session* session, const std::optional<QString>& accountId);
};
