#pragma once

#include "app/ui/sessions/add_manual_session_dialog.h"
#include "app/ui/sessions/session_detail_dialog.h"
#include "app/ui/sessions/sessions_screen_mobile_web.h"
#include "platform/value/value.h"

#include <QString>

#include <optional>

class GlobalsProvider;
struct Openers;
class QWidget;

// The sessions page, the detail of one session and the manual session dialog, given what
// they use from the service container.
namespace SessionsRoutes {

SessionsScreenMobileWeb::Dependencies sessionsPage(GlobalsProvider& container);
SessionDetailDialog::Dependencies sessionDetail(GlobalsProvider& container);
AddManualSessionDialog::Dependencies addManualSession(GlobalsProvider& container);

// The page for the "/sessions" page request; its argument may carry the avatar filter.
QWidget* makeSessionsPage(GlobalsProvider& container, const platform::Value& arguments, QWidget* parent);

// Fills the session-detail and manual-session slots.
void fillOpeners(Openers& openers, GlobalsProvider& container);

}  // namespace SessionsRoutes
