#pragma once

#include "app/routing/navigator.h"
#include "app/ui/mobile_settings/mobile_avatar_details_settings_tab.h"
#include "app/ui/mobile_settings/mobile_avatar_settings_view.h"
#include "app/ui/mobile_settings/settings_notifications_mobile_web.h"

#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

class GlobalsProvider;
struct Openers;
class QWidget;

// One member's settings sheet, built from the service container: its details and
// notifications tabs, the allowance and modes tabs of the member's time, the member's
// deletion, and the route and opener that show it.
namespace MemberSettingsRoutes {

MobileAvatarDetailsSettingsTab::Dependencies detailsTab(GlobalsProvider& container);
QWidget* makeDetailsTab(GlobalsProvider& container, const QString& avatarId, QWidget* parent);

SettingsNotificationsMobileWeb::Dependencies notificationsTab(GlobalsProvider& container);
QWidget* makeNotificationsTab(GlobalsProvider& container, const QString& avatarId, QWidget* parent);

MobileAvatarSettingsView::Dependencies settingsView(GlobalsProvider& container);
MobileAvatarSettingsView* makeSettingsView(GlobalsProvider& container, MobileAvatarSettingsArgs args, QWidget* parent);

// Deletes a member: logs who did it, deletes the avatar, then its user when this avatar
// is the user's only one (its login unlinked first), else takes the avatar out of the
// user's avatars. True once every write is stored.
QCoro::Task<bool> deleteMember(GlobalsProvider& container, Avatar avatar);

// Shows the sheet in the modal bottom sheet over `from`'s window.
void openAvatarSettings(GlobalsProvider& container, QWidget* from, MobileAvatarSettingsArgs args);

// The sheet's arguments as a route carries them: a map with "initialTab" (or "tab") and
// "avatarId"; anything else opens the details of the member selected here.
MobileAvatarSettingsArgs argsFromRoute(const platform::Value& arguments);
// The route "/mobile_avatar_settings": the sheet over the page on top, no page pushed.
Navigator::Route route(GlobalsProvider& container, const RouteSettings& settings);

void fillOpeners(Openers& openers, GlobalsProvider& container);

}  // namespace MemberSettingsRoutes
