#include "app/ui/open_settings_notifications/redirect_to_settings_notifications.h"

#include "app/services/log_service.h"
#include "app/widget/after_frame.h"

using namespace Qt::StringLiterals;

RedirectToSettingsNotifications::RedirectToSettingsNotifications(Dependencies dependencies, QWidget* parent)
    : QWidget(parent), dependencies_(std::move(dependencies)) {
    setObjectName(u"tid_redirect_to_settings_notifications"_s);
    setAccessibleName(u"RedirectToSettingsNotifications"_s);
    // A waiting page over the background: nothing of its own to draw.
    setAttribute(Qt::WA_TranslucentBackground);
    subscriptions_.add(
        dependencies_.accountId([this](const std::optional<QString>& account) { accountId_ = account; }));
    // Once, after the page is up: it navigates away, which the navigator cannot do
    // while it is still placing the page.
    afterFrame(this, [this] { postInit(); });
}

RedirectToSettingsNotifications::~RedirectToSettingsNotifications() { subscriptions_.clear(); }

void RedirectToSettingsNotifications::postInit() {
    // Off the navigator before its first frame: another page took over.
    if (!parentWidget()) return;
    const auto user = dependencies_.loggedUser();
    if (!user) {
        dependencies_.setPostLoginRoute(u"/open-settings-notifications"_s);
        dependencies_.navigateToSplash();
        return;
    }
    setLoggedUser(*user);
}

void RedirectToSettingsNotifications::setLoggedUser(const User& user) {
    const auto first = user.avatarsMap.begin();
    if (!accountId_ || first == user.avatarsMap.end()) {
        LogService::instance().warnN(u"AccountId or avatarId is null, cannot navigate to settings notifications"_s);
        return;
    }
    dependencies_.navigateToAvatarDetails(first->first, true);
}
