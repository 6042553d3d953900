#pragma once

#include "host/lock/lock_screen_view.h"
#include "host/lock/lock_state_file.h"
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
class QWindow;

// Locks the computer's screens for the App: the main window goes full screen and top-most
// on the first screen and every other screen is covered by a LockScreenView; keyboard and
// mouse are grabbed by the main window, so only the App (which shows its own lock screen
// there) can be used. One second after screens are added, removed or changed, the state
// that isLocked names is applied again.
//
// On X11 the grabs hold against every other client. The X server takes a grab only for a
// window that is viewable and drops it when the window is unmapped (the window manager
// may map it anew), so the grabs are taken when the window is exposed and asked for again
// until they hold. Wayland lets no client grab input or place windows above others; there the
// windows are only full screen.
//
// With a state file, a lock asked for in this log-in session outlives the program: the
// next start on the same data folder locks again as soon as the main window is shown,
// until the App unlocks. The program hands the file over only once its start succeeded.
class LockScreenService : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kReconcileDelay{1000};
    // How often a grab that the X server refused is asked for again.
    static constexpr std::chrono::milliseconds kGrabRetryInterval{50};
    using ScreenList = std::function<QList<QScreen*>()>;

    // screens: the screens in order, the first being the main one (the system's list by
    // default; tests may show a part of it).
    LockScreenService(QWidget& mainWindow, const platform::Clock& clock, ScreenList screens = {},
                      QObject* parent = nullptr);
    ~LockScreenService() override;

    // Keeps the requested state in the file from now on; when the file says this session
    // is locked, the screens are locked once the main window is shown. A lock the App
    // asked for before is written down.
    void keepStateIn(LockStateFile file);

    // The program ends on a failure that the user must read: the screens and the input are
    // given back and stay so, whatever asks for the lock meanwhile. The kept state is left
    // as it is for the next start.
    void standDown();
    bool stoodDown() const { return stoodDown_; }
    // The start went on after all (a salvage mended the failure): locks hold again.
    void resume() { stoodDown_ = false; }

    // The requested state; the channel's handler sets it before lock() or unlock().
    bool isLocked() const { return isLocked_; }
    void setLocked(bool locked);

    // Locks the screens; while locked, puts full screen, stacking, covers and grabs back
    // where they belong.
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

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void enterLockFullScreen(QScreen* screen);
    void createLockWindows(QScreen* mainScreen);
    // True when there is one cover on each screen but the main one, lying exactly on it.
    bool coversFit(const QList<QScreen*>& screens) const;
    void removeLockWindows();
    void grabInput();
    void releaseInput();
    // Follows the main window's native window, whose exposure tells when a grab can hold.
    void watchMainWindowHandle();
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
    QPointer<QWindow> watchedHandle_;
    QTimer grabRetryTimer_;
    bool grabsAvailable_ = false;
    std::optional<LockStateFile> stateFile_;
    bool restorePending_ = false;
    bool stoodDown_ = false;
    bool reconcileScheduled_ = false;
    qint64 reconcileDueMillis_ = 0;
    QTimer reconcileTimer_;
};
