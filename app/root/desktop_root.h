#pragma once

#include <QWidget>

class GlobalsProvider;
class OfflineWidget;
class QuitShortcuts;

// What the App's window shows: the page area and, beneath it, the offline bar. It also
// listens for the support staff's quit shortcut and shows the services' toasts.
class DesktopRoot : public QWidget {
    Q_OBJECT
public:
    DesktopRoot(GlobalsProvider& container, QWidget* parent = nullptr);
    ~DesktopRoot() override;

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
    OfflineWidget* offline_ = nullptr;
    QuitShortcuts* quitShortcuts_ = nullptr;
    TrackingToasts* trackingToasts_ = nullptr;
};
