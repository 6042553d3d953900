#pragma once

#include "app/ui/mobile_main/dashboard_screen/dashboard_floating_actions.h"
#include "app/ui/mobile_main/dashboard_screen/dashboard_top_bar.h"
#include "app/ui/mobile_main/dashboard_screen/mobile_new_top_bar_balance.h"
#include "app/ui/mobile_main/super_admin_top_bar.h"
#include "platform/core/expected.h"

#include <qcoro/qcorotask.h>

#include <functional>

class DesktopNativeBridge;
class GlobalsProvider;
class QWidget;
class TrackingService;

// The parent console's top bar and floating actions, the balance strip and the staff
// bar, each given what it uses from the service container.
namespace TopBarRoutes {

// The host's `method` on the bridge (hide the window, shut down, restart), its failure
// logged under `name`; none without a host. The child's bar asks the same.
std::function<void()> hostCall(GlobalsProvider& container,
                               QCoro::Task<platform::Expected<void>> (DesktopNativeBridge::*method)(),
                               const QString& name);

// The tracking engine's stopped flag as a live value.
LiveSource<bool> sessionStoppedOf(TrackingService& tracking);

// The member card under the top bar's toggle; none until the card's screen is wired.
std::function<QWidget*(const QString& avatarId, QWidget* parent)> avatarCardFactory(GlobalsProvider& container);

MobileNewTopBarBalance::Dependencies topBarBalance(GlobalsProvider& container);
// The bar asks the host to hide the window, shut down or restart only where a host holds
// the App (the desktop edition); elsewhere those controls are left out.
DashboardTopBar::Dependencies dashboardTopBar(GlobalsProvider& container);
DashboardFloatingActions::Dependencies dashboardFloatingActions(GlobalsProvider& container);
// The restore write is awaited, and the toast tells whether it was stored.
SuperAdminTopBar::Dependencies superAdminTopBar(GlobalsProvider& container);

DashboardTopBar* makeDashboardTopBar(GlobalsProvider& container, const QString& loggedAvatarId, QWidget* parent);
DashboardFloatingActions* makeDashboardFloatingActions(GlobalsProvider& container, const QString& loggedAvatarId,
                                                       const QString& pageName, QWidget* parent);
SuperAdminTopBar* makeSuperAdminTopBar(GlobalsProvider& container, SuperAdminTopBar::Form form, QWidget* parent);

}  // namespace TopBarRoutes
