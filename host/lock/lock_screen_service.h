#pragma once

#include "host/lock/lock_screen_view.h"
#include "platform/core/clock.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QScreen;

// Locks the computer's screens for the App: the main window goes full screen and top-most
// on the first screen and every other screen is covered by a LockScreenView; keyboard and
// mouse are grabbed by the main window, so only the App (which shows its own lock screen
// there) can be used. One second after screens are added, removed or changed, the state
// that isLocked names is applied again.
//
// On X11 the grabs hold against every other client. Wayland lets no client grab input or
// place windows above others; there the windows are only full screen.
class LockScreenService : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kReconcileDelay{1000};
    using ScreenList = std::function<QList<QScreen*>()>;

    // screens: the screens in order, the first being the main one (the system's list by
    // default; tests may show a part of it).
    LockScreenService(QWidget& mainWindow, const platform::Clock& clock, ScreenList screens = {},
                      QObject* parent = nullptr);
    ~LockScreenService() override;

    // The requested state; the channel's handler sets it before lock() or unlock().
    bool isLocked() const { return isLocked_; }
    void setLocked(bool locked) { isLocked_ = locked; }

    void lock();
    void unlock();
    // Activates the program and raises the main window; while locked it also takes the
    // keyboard and mouse again if another client had them.
    void bringToFront();

    // A screen change: reconcile once, kReconcileDelay after the first of a burst.
    void scheduleReconcile();
    // Applies the state if the delay is over; the timer calls it, tests call it after
    // moving their clock.
    void reconcileIfDue();

    qsizetype lockWindowCount() const { return qsizetype(lockWindows_.size()); }
    const std::vector<std::unique_ptr<LockScreenView>>& lockWindows() const { return lockWindows_; }
    bool isFullScreen() const { return fullScreen_; }
    // True while both the keyboard and the mouse are grabbed by the main window.
    bool inputGrabbed() const { return keyboardGrabbed_ && mouseGrabbed_; }

private:
    void enterLockFullScreen(QScreen* screen);
    void createLockWindows(QScreen* mainScreen);
    // True when there is one cover on each screen but the main one, lying exactly on it.
    bool coversFit(const QList<QScreen*>& screens) const;
    void removeLockWindows();
    void grabInput();
    void releaseInput();
    void watchScreen(QScreen* screen);

    QWidget& mainWindow_;
    const platform::Clock& clock_;
    ScreenList screens_;
    bool isLocked_ = false;
    bool fullScreen_ = false;
    std::vector<std::unique_ptr<LockScreenView>> lockWindows_;
    std::optional<QRect> savedGeometry_;
    QSize savedMinimumSize_;
    Qt::WindowFlags savedFlags_;
    bool keyboardGrabbed_ = false;
    bool mouseGrabbed_ = false;
    bool reconcileScheduled_ = false;
    qint64 reconcileDueMillis_ = 0;
    QTimer reconcileTimer_;
};
