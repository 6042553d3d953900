/*
 * Passes the sign-out steps on to the navigator, the guide data, the support chat and the host's
 * bridge; the steps share no state here, and their order is the caller's.
 */
#include "app/main/app_sign_out_shell.h"

#include "app/bridge/desktop_native_bridge.h"
#include "app/desktop/desktop_service.h"
#include "app/main/guide_data_holder.h"
#include "app/main/navigation_service.h"
#include "app/bridge/desktop_crisp_bridge.h"

AppSignOutShell::AppSignOutShell(NavigationService& navigation, GuideDataHolder& guide, DesktopService* desktop)
    : navigation_(navigation), guide_(guide), desktop_(desktop) {}

void AppSignOutShell::clearGuide() { guide_.clear(); }

void AppSignOutShell::resetSupportChat() { DesktopCrispBridge::instance().resetChat(); }

void AppSignOutShell::unlockScreens() {
    // The desktop service is optional: with a null pointer the unlock does nothing.
    if (desktop_) desktop_->desktopNativeBridge().forceUnlock();
}

void AppSignOutShell::popToFirstRoute() { navigation_.popUntilFirst(); }

void AppSignOutShell::navigateToSplash() { navigation_.navigateToSplash(); }

void AppSignOutShell::navigateToDashboard() { navigation_.navigateToDashboard(); }

void AppSignOutShell::replaceTo(const QString& route) { navigation_.replaceTo(route); }
