/*
 * Works out what the host must enforce for a mode. The application list is built in three steps
 * whose order matters: the mode's setting picks the names, the child's restrictions tighten them,
 * and the program's own names are settled last so that no earlier step can stop it. The web rules
 * take a separate path: a copy of the mode's settings, which gets the session's ids only where
 * they apply.
 */
#include "app/services/tracking/tracking_restrictions.h"

#include "app/utils/loc_key.h"

#include <QSet>

using namespace Qt::StringLiterals;

namespace {

// A key the table lacks reads as its own address, which is no application name.
QStringList trackingRestrictionsList(const QString& key) {
    const LocKey text(u"global"_s, key);
    if (text.text() == text.mapKey()) return {};
    return text.array();
}

// The applications of the categories that `pick` selects, each name once, in order.
template <typename Pick>
QStringList trackingRestrictionsGroup(const std::vector<AppCategory>& categories, Pick pick) {
    QStringList names;
    QSet<QString> seen;
    for (const AppCategory& category : categories) {
        if (!pick(category)) continue;
        for (const AppIdentifier& app : category.macOSApps)
            if (!seen.contains(app.identifier)) {
                seen.insert(app.identifier);
                names.append(app.identifier);
            }
    }
    return names;
}

}  // namespace

const QStringList& TrackingRestrictions::keptRunning() {
    static const QStringList names{u"Kestrova"_s, u"kestrova"_s};
    return names;
}

QStringList TrackingRestrictions::exceptions() { return trackingRestrictionsList(u"macos_apps_exceptions"_s); }

QStringList TrackingRestrictions::childRestricted() {
    return trackingRestrictionsList(u"macos_apps_child_restricted"_s);
}

TrackingRestrictions::AppLists TrackingRestrictions::appLists(const Avatar& avatar, const Profile& mode,
                                                              const std::vector<AppCategory>& categories,
                                                              const QStringList& exceptions,
                                                              const QStringList& childRestricted) {
    const QString modeId = mode.id.value_or(QString());
    // A mode's own applications sit in a category whose id is the mode's id plus a suffix, so a
    // mode m1 blocks those of the category m1_blocked_apps.
    const auto withId = [&categories](const QString& id) {
        return trackingRestrictionsGroup(categories, [&id](const AppCategory& c) { return c.id == id; });
    };
    const auto listed = [&categories](const QStringList& ids) {
        return trackingRestrictionsGroup(categories, [&ids](const AppCategory& c) { return ids.contains(c.id); });
    };
    const auto alwaysAllowed = [&categories] {
        return trackingRestrictionsGroup(categories, [](const AppCategory& c) { return c.isAlwaysAllowedCategory(); });
    };

    // Starts as an empty block list, which is what a mode that allows all applications keeps until
    // the child's restrictions are added below.
    AppLists lists;
    switch (mode.appsManageMode()) {
    case AppsManageMode::ALL_APPS_ALLOWED: break;
    case AppsManageMode::RESTRICT_SOME_APPS: lists.names = withId(modeId + u"_blocked_apps"_s); break;
    case AppsManageMode::ALLOW_SOME_APPS:
        lists.allowList = true;
        // Each group is free of repeats, but the joined list may name an application twice.
        lists.names = alwaysAllowed() + withId(modeId + u"_allowed_apps"_s) + exceptions;
        break;
    case AppsManageMode::RESTRICT_SOME_APP_CATEGORIES: lists.names = listed(mode.blockedCategories); break;
    case AppsManageMode::ALLOW_SOME_APP_CATEGORIES:
        lists.allowList = true;
        lists.names = alwaysAllowed() + listed(mode.allowedCategories) + exceptions;
        break;
    }

    if (!avatar.isAdmin()) {
        // The same names tighten both kinds of list: they are taken out of an allow list, even
        // where the mode or the exceptions put them in, and added to a block list.
        if (lists.allowList) {
            lists.names.removeIf([&childRestricted](const QString& name) { return childRestricted.contains(name); });
        } else {
            lists.names += childRestricted;
        }
    }
    // An allow list has to name the program to spare it, while a block list must not name it.
    // Running last, this also overrides a category or child restriction that says otherwise.
    if (lists.allowList) {
        for (const QString& name : keptRunning())
            if (!lists.names.contains(name)) lists.names.append(name);
    } else {
        lists.names.removeIf([](const QString& name) { return keptRunning().contains(name); });
    }
    return lists;
}

WebRules TrackingRestrictions::allowAll() { return WebRules(WebManageMode::ALL_WEBSITES_ALLOWED, {}, {}, {}, {}); }

// An allow list without entries: no site is on it, so none passes.
WebRules TrackingRestrictions::blockAll() { return WebRules(WebManageMode::ALLOW_SOME_WEBSITES, {}, {}, {}, {}); }

WebRules TrackingRestrictions::computeWebRules(const Profile& mode, const Session* session, bool webBlockingEnabled,
                                               const std::optional<QString>& accountId) {
    if (!webBlockingEnabled) return allowAll();
    WebRules rules(mode.webManageMode, mode.webBlockedDomains, mode.webAllowedDomains, mode.webBlockedCategories,
                   mode.webAllowedCategories);
    return withSessionIds(std::move(rules), session, accountId);
}

WebRules TrackingRestrictions::withSessionIds(WebRules rules, const Session* session,
                                              const std::optional<QString>& accountId) {
    // The six ids are filled in together or not at all, so a set of rules does not name a session
    // without its account.
    if (!accountId || !session || session->illegally) return rules;
    rules.accountId = accountId;
    rules.userId = session->userId;
    rules.avatarId = session->avatarId;
    rules.deviceId = session->deviceId;
    rules.modeId = session->profileId;
    rules.sessionId = session->id;
    return rules;
}
