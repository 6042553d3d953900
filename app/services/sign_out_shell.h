#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

// What the two sign-outs ask of the screens and the host: the confirmation dialog,
// the progress panel, the navigator, the support chat, the coach marks and the
// host's relaunch agent and screen lock. The shell installs its own when the window
// is up; until then every step does nothing, so a sign-out still clears the selection.
class SignOutShell {
public:
    virtual ~SignOutShell() = default;

    // Asks the person to confirm; without a dialog nobody confirmed.
    virtual QCoro::Task<bool> confirmSignOut() { co_return false; }
    // Shows the panel that cannot be dismissed and gives it a moment on screen.
    virtual QCoro::Task<void> showProgress(QString text) {
        (void)text;
        co_return;
    }
    virtual void stopRelaunchAgent() {}
    virtual void startRelaunchAgent() {}
    virtual void clearGuide() {}
    virtual void resetSupportChat() {}
    virtual void unlockScreens() {}
    // Errors of the navigator are the shell's to swallow: the next step still runs.
    virtual void popToFirstRoute() {}
    virtual void navigateToSplash() {}
    virtual void navigateToDashboard() {}
    virtual void replaceTo(const QString& route) { (void)route; }
};
