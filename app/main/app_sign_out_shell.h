#pragma once

#include "app/services/sign_out_shell.h"

class DesktopService;
class GuideDataHolder;
class NavigationService;

// The sign-outs' steps that reach the navigator, the coach marks, the support chat
// and the host's screen lock. The desktop root installs it while it is up.
class AppSignOutShell : public SignOutShell {
public:
    AppSignOutShell(NavigationService& navigation, GuideDataHolder& guide, DesktopService* desktop);

    void clearGuide() override;
    void resetSupportChat() override;
    void unlockScreens() override;
    void popToFirstRoute() override;
    void navigateToSplash() override;
    void navigateToDashboard() override;
    void replaceTo(const QString& route) override;

private:
    NavigationService& navigation_;
    GuideDataHolder& guide_;
    DesktopService* desktop_;
};
