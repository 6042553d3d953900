/*
 * Sends the person on to another page as soon as it starts. postInit() looks up the logged user:
 * with none it stores a route and goes to the splash screen, otherwise setLoggedUser() opens the
 * details of the first avatar.
 */
#include "app/ui/open_settings_notifications/redirect_to_settings_notifications.h"

#include "app/services/log_service.h"

using namespace Qt::StringLiterals;

RedirectToSettingsNotifications::RedirectToSettingsNotifications(const AccountFacts& facts, Dependencies dependencies,
                                                                 QWidget* parent)
    : BaseState(facts, parent), dependencies_(std::move(dependencies)) {
    setObjectName(u"tid_redirect_to_settings_notifications"_s);
    setAccessibleName(u"RedirectToSettingsNotifications"_s);
    // A waiting page over the background: nothing of its own to draw.
    setAttribute(Qt::WA_TranslucentBackground);
}

QCoro::Task<void> RedirectToSettingsNotifications::postInit() {
    // Off the navigator before its start ran: another page took over.
    if (!parentWidget()) co_return;
    const auto user = dependencies_.loggedUser();
    if (!user) {
        // The route is stored before the navigation, so it is already in place when the splash
        // screen takes over.
        dependencies_.setPostLoginRoute(u"/open-settings-notifications"_s);
        dependencies_.navigateToSplash();
        co_return;
    }
    setLoggedUser(*user);
}

void RedirectToSettingsNotifications::setLoggedUser(const User& user) {
    const auto first = user.avatarsMap.begin();
    // With no account id or an empty avatar map the page only logs a warning and stays where it
    // is.
    if (!accountId() || first == user.avatarsMap.end()) {
        LogService::instance().warnN(u"AccountId or avatarId is null, cannot navigate to settings notifications"_s);
        return;
    }
    dependencies_.navigateToAvatarDetails(first->first, true);
}
