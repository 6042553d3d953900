#pragma once

#include <QWidget>

#include <memory>

class AppSignOutShell;
class GlobalsProvider;
class Navigator;
class OfflineWidget;

// What the App's window shows: the navigator's pages and, beneath them, the offline
// bar. While it is up it is the navigator of the navigation service and the sign-outs'
// shell; it starts on the splash route "/".
class DesktopRoot : public QWidget {
    Q_OBJECT
public:
    DesktopRoot(GlobalsProvider& container, QWidget* parent = nullptr);
    ~DesktopRoot() override;

    Navigator* navigator() const { return navigator_; }
    OfflineWidget* offlineWidget() const { return offline_; }

private:
    GlobalsProvider& container_;
    Navigator* navigator_ = nullptr;
    OfflineWidget* offline_ = nullptr;
    std::unique_ptr<AppSignOutShell> signOutShell_;
};
