#pragma once

#include "app/model/avatar.h"
#include "app/widget/live_source.h"
#include "app/widget/subscription_bag.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

// The screen of the main route and every page route of the desktop: it waits for the
// avatar selected on this computer and keeps the first one it gets, then shows the
// parent shell for a parent and the child's dashboard for a child. As it is made it
// starts the application supervisor and hands the tracking engine the host's screen lock.
class DesktopMainScreen : public QWidget {
    Q_OBJECT
public:
    struct Dependencies {
        LiveSource<Avatar> selectedAvatar;
        // Supervises the running applications at once and every 6 s, in place of any
        // earlier supervision; none off the desktop edition.
        std::function<void()> startSupervision;
        // Binds the tracking engine's lock requests to the host's screen lock.
        std::function<void()> installLockCallback;
        std::function<QWidget*(const QString& avatarId, QWidget* parent)> makeParentShell;
        std::function<QWidget*(const QString& avatarId, QWidget* parent)> makeChildDashboard;
        // The waiting screen's way out.
        std::function<QCoro::Task<void>()> signOut;
    };

    explicit DesktopMainScreen(Dependencies dependencies, QWidget* parent = nullptr);
    ~DesktopMainScreen() override;

    // The avatar the screen shows, none while it waits.
    const std::optional<Avatar>& avatar() const { return avatar_; }
    bool isWaiting() const { return !avatar_; }
    // The shell or the child's dashboard, none while waiting.
    QWidget* dashboard() const { return dashboard_; }

private:
    void setAvatar(const Avatar& avatar);

    Dependencies dependencies_;
    std::optional<Avatar> avatar_;
    QPointer<QWidget> waiting_;
    QPointer<QWidget> dashboard_;
    SubscriptionBag subscriptions_;
};
