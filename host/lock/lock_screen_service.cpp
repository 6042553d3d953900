#include "host/lock/lock_screen_service.h"

#include "host/main_window.h"

#include <QApplication>
#include <QEvent>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <cstdio>

LockScreenService::LockScreenService(QWidget& mainWindow, const platform::Clock& clock, ScreenList screens,
                                     QObject* parent)
    : QObject(parent), mainWindow_(mainWindow), clock_(clock), screens_(std::move(screens)) {
    if (!screens_) screens_ = [] { return QGuiApplication::screens(); };
    reconcileTimer_.setSingleShot(true);
    reconcileTimer_.setTimerType(Qt::PreciseTimer);
    connect(&reconcileTimer_, &QTimer::timeout, this, &LockScreenService::reconcileIfDue);
    connect(qApp, &QGuiApplication::screenAdded, this, [this](QScreen* screen) {
        watchScreen(screen);
        scheduleReconcile();
    });
    connect(qApp, &QGuiApplication::screenRemoved, this, &LockScreenService::scheduleReconcile);
    connect(qApp, &QGuiApplication::primaryScreenChanged, this, &LockScreenService::scheduleReconcile);
    for (QScreen* screen : QGuiApplication::screens()) watchScreen(screen);
    grabsAvailable_ = QGuiApplication::platformName() == u"xcb";
    grabRetryTimer_.setInterval(kGrabRetryInterval);
    connect(&grabRetryTimer_, &QTimer::timeout, this, [this] {
        if (isLocked_ && fullScreen_)
            grabInput();
        else
            grabRetryTimer_.stop();
    });
    mainWindow_.installEventFilter(this);
    watchMainWindowHandle();
}

LockScreenService::~LockScreenService() {
    releaseInput();
    removeLockWindows();
}

void LockScreenService::keepStateIn(LockStateFile file) {
    stateFile_ = std::move(file);
    if (isLocked_) {
        if (auto kept = stateFile_->setLocked(true); !kept)
            std::fprintf(stdout, "The lock state is not kept: %s\n", qPrintable(kept.error().message));
        return;
    }
    if (!stateFile_->lockedInThisSession()) return;
    isLocked_ = true;
    restorePending_ = true;
    // Before the window is shown the program may still find it is a second copy and end.
    if (mainWindow_.isVisible())
        QTimer::singleShot(0, this, [this] {
            restorePending_ = false;
            if (isLocked_) lock();
        });
}

void LockScreenService::setLocked(bool locked) {
    if (locked == isLocked_) return;
    isLocked_ = locked;
    if (!stateFile_) return;
    // The lock itself goes on whether or not it could be written down.
    if (auto kept = stateFile_->setLocked(locked); !kept)
        std::fprintf(stdout, "The lock state is not kept: %s\n", qPrintable(kept.error().message));
}

bool LockScreenService::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &mainWindow_) {
        if (event->type() == QEvent::WinIdChange) watchMainWindowHandle();
        if (event->type() == QEvent::Hide) keyboardGrabbed_ = mouseGrabbed_ = false;
    } else if (watched == watchedHandle_ && event->type() == QEvent::Expose) {
        // Locked again at start once the window is on the screen (and framed), as the App would.
        if (restorePending_ && watchedHandle_->isExposed()) {
            restorePending_ = false;
            QTimer::singleShot(0, this, [this] {
                if (isLocked_) lock();
            });
        }
        // Unmapped, the window lost its grabs; mapped again, it can take them.
        if (!watchedHandle_->isExposed()) keyboardGrabbed_ = mouseGrabbed_ = false;
        if (isLocked_ && fullScreen_) grabInput();
    }
    return QObject::eventFilter(watched, event);
}

void LockScreenService::watchMainWindowHandle() {
    QWindow* handle = mainWindow_.windowHandle();
    if (handle == watchedHandle_) return;
    if (watchedHandle_) watchedHandle_->removeEventFilter(this);
    watchedHandle_ = handle;
    if (handle) handle->installEventFilter(this);
}

void LockScreenService::watchScreen(QScreen* screen) {
    connect(screen, &QScreen::geometryChanged, this, &LockScreenService::scheduleReconcile);
}

void LockScreenService::standDown() {
    stoodDown_ = true;
    restorePending_ = false;
    reconcileScheduled_ = false;
    reconcileTimer_.stop();
    unlock();
}

void LockScreenService::lock() {
    if (stoodDown_) return;
    const QList<QScreen*> screens = screens_();
    if (screens.isEmpty()) return;
    QScreen* main = screens.first();
    // A screen whose size changed is covered whole again.
    enterLockFullScreen(main);
    // Covers that still fit stay (a rearrangement only raises the program).
    if (!coversFit(screens)) createLockWindows(main);
    bringToFront();
}

bool LockScreenService::coversFit(const QList<QScreen*>& screens) const {
    if (lockWindowCount() != screens.size() - 1) return false;
    for (qsizetype i = 1; i < screens.size(); ++i) {
        const LockScreenView& cover = *lockWindows_[size_t(i - 1)];
        if (cover.screen() != screens[i] || cover.geometry() != screens[i]->geometry()) return false;
    }
    return true;
}

void LockScreenService::enterLockFullScreen(QScreen* screen) {
    if (!fullScreen_) {
        savedGeometry_ = mainWindow_.geometry();
        savedMinimumSize_ = mainWindow_.minimumSize();
        savedFlags_ = mainWindow_.windowFlags();
        // The window's minimum may exceed a small screen; full screen must fit it exactly.
        mainWindow_.setMinimumSize(0, 0);
        if (mainWindow_.windowHandle()) mainWindow_.windowHandle()->setScreen(screen);
        fullScreen_ = true;
    }
    // Locked already, whatever took the window out of full screen or off the top is undone.
    MainWindow::changeWindowFlags(mainWindow_, mainWindow_.windowFlags() | Qt::WindowStaysOnTopHint);
    const QWindow* handle = mainWindow_.windowHandle();
    const bool inPlace = mainWindow_.isVisible() && mainWindow_.windowState().testFlag(Qt::WindowFullScreen) &&
                         handle && handle->windowStates().testFlag(Qt::WindowFullScreen) &&
                         mainWindow_.geometry() == screen->geometry();
    if (inPlace) return;
    // The frame first: without a window manager nobody else sizes the window, and a frame
    // set on a full-screen window takes it out of full screen again. Then the state, asked
    // afresh: Qt passes on only a state it does not believe the window has, and its belief
    // and the window manager's may differ.
    mainWindow_.setGeometry(screen->geometry());
    mainWindow_.setWindowState(mainWindow_.windowState() & ~Qt::WindowFullScreen);
    mainWindow_.showFullScreen();
}

void LockScreenService::createLockWindows(QScreen* mainScreen) {
    removeLockWindows();
    for (QScreen* screen : screens_()) {
        if (screen == mainScreen) continue;
        auto& view = *lockWindows_.emplace_back(std::make_unique<LockScreenView>(screen));
        // X11 places the window where it is told, above managed windows; elsewhere (Wayland)
        // only asking for full screen on its screen covers it.
        if (QGuiApplication::platformName() == u"xcb")
            view.show();
        else
            view.showFullScreen();
        view.raise();
    }
}

void LockScreenService::removeLockWindows() {
    for (auto& view : lockWindows_) view->close();
    lockWindows_.clear();
}

void LockScreenService::unlock() {
    restorePending_ = false;
    removeLockWindows();
    releaseInput();
    if (!fullScreen_) return;
    fullScreen_ = false;
    MainWindow::changeWindowFlags(mainWindow_, savedFlags_);
    mainWindow_.showNormal();
    mainWindow_.setMinimumSize(savedMinimumSize_);
    if (savedGeometry_) mainWindow_.setGeometry(*savedGeometry_);
    savedGeometry_.reset();
}

void LockScreenService::bringToFront() {
    if (!mainWindow_.isVisible()) mainWindow_.show();
    mainWindow_.raise();
    mainWindow_.activateWindow();
    if (!fullScreen_) {
        if (const QList<QScreen*> screens = screens_(); !screens.isEmpty())
            mainWindow_.move(screens.first()->availableGeometry().topLeft());
    }
    for (auto& view : lockWindows_) view->raise();
    if (isLocked_) grabInput();
}

void LockScreenService::grabInput() {
    if (stoodDown_) return;
    watchMainWindowHandle();
    QWindow* window = watchedHandle_;
    // Asked for every time: a grab fails while the window is not viewable yet or another
    // client holds one (an open menu), and ends when the window is mapped anew. Until both
    // hold, they are asked for again every kGrabRetryInterval and at every exposure.
    if (window && window->isExposed()) {
        keyboardGrabbed_ = window->setKeyboardGrabEnabled(true);
        // The keyboard's answer tells whether the window is viewable; the pointer's may
        // not, so the pointer is taken only after the keyboard.
        mouseGrabbed_ = keyboardGrabbed_ && window->setMouseGrabEnabled(true);
    } else {
        keyboardGrabbed_ = mouseGrabbed_ = false;
    }
    // Only X11 grants grabs; elsewhere asking again would only fill the log with refusals.
    if (inputGrabbed() || !grabsAvailable_)
        grabRetryTimer_.stop();
    else if (!grabRetryTimer_.isActive())
        grabRetryTimer_.start();
}

void LockScreenService::releaseInput() {
    grabRetryTimer_.stop();
    QWindow* window = mainWindow_.windowHandle();
    if (window && keyboardGrabbed_) window->setKeyboardGrabEnabled(false);
    if (window && mouseGrabbed_) window->setMouseGrabEnabled(false);
    keyboardGrabbed_ = mouseGrabbed_ = false;
}

void LockScreenService::scheduleReconcile() {
    if (reconcileScheduled_) return;
    reconcileScheduled_ = true;
    reconcileDueMillis_ = clock_.nowMillis() + kReconcileDelay.count();
    reconcileTimer_.start(kReconcileDelay);
}

void LockScreenService::reconcileIfDue() {
    if (!reconcileScheduled_) return;
    if (const qint64 left = reconcileDueMillis_ - clock_.nowMillis(); left > 0) {
        reconcileTimer_.start(std::chrono::milliseconds(std::min<qint64>(left, kReconcileDelay.count())));
        return;
    }
    reconcileScheduled_ = false;
    if (isLocked_)
        lock();
    else
        unlock();
}
