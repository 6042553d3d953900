#pragma once

#include "app/ui/mobile_main/dashboard_screen/dashboard_screen_new.h"
#include "app/ui/mobile_main/dashboard_screen/mobile_child_style_dashboard.h"
#include "app/ui/mobile_main/desktop_main_screen.h"
#include "app/ui/mobile_main/web_main_screen.h"
#include "app/ui/mobile_settings/mobile_parent_settings_view.h"

class GlobalsProvider;
class QWidget;

// The main screens' routes: the desktop main screen with the parent shell and the child's
// dashboard, the web main screen, and the side menu and page table they share.
namespace MainScreenRoutes {

// Hands the tracking engine the host's screen lock: a request to lock locks every screen,
// one to unlock unlocks them. Nothing outside the host. The root and every main screen
// install the same binding.
void installLockCallback(GlobalsProvider& container);

DesktopMainScreen::Dependencies desktopMainScreen(GlobalsProvider& container);
DesktopMainScreen* makeDesktopMainScreen(GlobalsProvider& container, QWidget* parent);
DashboardScreenNew::Dependencies dashboardScreen(GlobalsProvider& container, const QString& avatarId);
MobileParentSettingsView::Dependencies sideMenu(GlobalsProvider& container);
QWidget* makeSideMenu(GlobalsProvider& container, const DashboardScreenNew::SideMenu& menu, QWidget* parent);
WebMainScreen::Dependencies webMainScreen(GlobalsProvider& container);
WebMainScreen* makeWebMainScreen(GlobalsProvider& container, QWidget* parent);

// Asks for a page of the shell: on the desktop through the navigation service's tab
// navigations, on the web as a page request of the shown main screen.
void openPage(GlobalsProvider& container, const QString& route);

}  // namespace MainScreenRoutes
