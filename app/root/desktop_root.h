#pragma once

#include <QWidget>

#include <memory>

class AppSignOutShell;
class DesktopAppStore;
class GlobalsProvider;
class Navigator;
class OfflineWidget;
class QuitShortcuts;

// What the App's window shows: the navigator's pages and, beneath them, the offline
// bar. While it is up it is the navigator of the navigation service and the sign-outs'
// shell; it starts on the splash route "/". Inside the host it owns the desktop store,
// shows the quit PIN dialog the store asks for, and hands the tracking engine the
// host's screen lock; Ctrl+Alt+C opens the quit-code dialog.
class DesktopRoot : public QWidget {
    Q_OBJECT
public:
    DesktopRoot(GlobalsProvider& container, QWidget* parent = nullptr);
    ~DesktopRoot() override;

    Navigator* navigator() const { return navigator_; }
    OfflineWidget* offlineWidget() const { return offline_; }
    // The store of the App inside the host; none without the host's channels.
    DesktopAppStore* store() const { return store_; }

    // Gives the tracking engine and the desktop store their way to show toasts over this
    // window, for as long as it lives. Done at construction; a second call changes nothing.
    void bindScreens();

    // The quit-code dialog over the window, one at a time; a code it accepts runs the
    // store's orderly exit.
    void openQuitShortcutDialog();

Q_SIGNALS:
    // Ctrl+Alt+C was pressed.
    void quitRequested();

private:
    class TrackingToasts;

    void showQuitPinDialog();
    void forceExit();

    GlobalsProvider& container_;
    Navigator* navigator_ = nullptr;
    OfflineWidget* offline_ = nullptr;
    std::unique_ptr<AppSignOutShell> signOutShell_;
    QuitShortcuts* quitShortcuts_ = nullptr;
    TrackingToasts* trackingToasts_ = nullptr;
    DesktopAppStore* store_ = nullptr;
    bool quitCodeOpen_ = false;
};

// The web edition's root: `WebApp` in production and staging builds, the web application
// under the UI-test harness (`AutomationWebApp`) in every other build.
QWidget* makeWebRoot(GlobalsProvider& container, QWidget* parent = nullptr);
