#pragma once

#include <QWidget>

#include <memory>

class AppSignOutShell;
class GlobalsProvider;
class Navigator;
class OfflineWidget;
class QuitShortcuts;

// What the App's window shows: the navigator's pages and, beneath them, the offline
// bar. While it is up it is the navigator of the navigation service and the sign-outs'
// shell; it starts on the splash route "/". It also listens for the support staff's quit
// shortcut and shows the services' toasts.
class DesktopRoot : public QWidget {
    Q_OBJECT
public:
    DesktopRoot(GlobalsProvider& container, QWidget* parent = nullptr);
    ~DesktopRoot() override;

    Navigator* navigator() const { return navigator_; }
    OfflineWidget* offlineWidget() const { return offline_; }

    // Gives the tracking engine and the desktop store their way to show toasts over this
    // window, for as long as it lives.
    void bindScreens();

Q_SIGNALS:
    // Ctrl+Alt+C was pressed: the quit-code dialog opens from here.
    void quitRequested();

private:
    class TrackingToasts;

    GlobalsProvider& container_;
    Navigator* navigator_ = nullptr;
    OfflineWidget* offline_ = nullptr;
    std::unique_ptr<AppSignOutShell> signOutShell_;
    QuitShortcuts* quitShortcuts_ = nullptr;
    TrackingToasts* trackingToasts_ = nullptr;
};
