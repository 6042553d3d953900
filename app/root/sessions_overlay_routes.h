#pragma once

#include "app/ui/mobile_main/dashboard_screen/mobile_avatar_sessions_overlay.h"

#include <QString>

class GlobalsProvider;
class QWidget;

// The sessions panel of one family member, built from the service container: the
// family's live modes, avatars and devices from the state hub, the signed-in avatar,
// the corrected clock and the newest sessions of the member.
namespace SessionsOverlayRoutes {

MobileAvatarSessionsOverlay::Dependencies sessionsOverlay(GlobalsProvider& container);
MobileAvatarSessionsOverlay* makeSessionsOverlay(GlobalsProvider& container, const QString& avatarId, QWidget* parent);
// Shows the panel in a sheet over the window of `from`; Esc and its close button close it.
void openSessionsOverlay(GlobalsProvider& container, QWidget* from, const QString& avatarId);

}  // namespace SessionsOverlayRoutes
