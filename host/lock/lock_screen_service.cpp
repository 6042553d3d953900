#include "host/lock/lock_screen_service.h"

#include <QApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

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
}

LockScreenService::~LockScreenService() {
    releaseInput();
    removeLockWindows();
}

void LockScreenService::watchScreen(QScreen* screen) {
    connect(screen, &QScreen::geometryChanged, this, &LockScreenService::scheduleReconcile);
}

void LockScreenService::lock() {
    const QList<QScreen*> screens = screens_();
    if (screens.isEmpty()) return;
    QScreen* main = screens.first();
    enterLockFullScreen(main);
    // A screen whose size changed is covered whole again.
    if (mainWindow_.geometry() != main->geometry()) mainWindow_.setGeometry(main->geometry());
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
    if (fullScreen_) return;
    savedGeometry_ = mainWindow_.geometry();
    savedMinimumSize_ = mainWindow_.minimumSize();
    savedFlags_ = mainWindow_.windowFlags();
    // The window's minimum may exceed a small screen; full screen must fit it exactly.
    mainWindow_.setMinimumSize(0, 0);
    mainWindow_.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    if (mainWindow_.windowHandle()) mainWindow_.windowHandle()->setScreen(screen);
    mainWindow_.move(screen->availableGeometry().topLeft());
    mainWindow_.showFullScreen();
    // Without a window manager nobody resizes it; do it here.
    mainWindow_.setGeometry(screen->geometry());
    fullScreen_ = true;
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
    removeLockWindows();
    releaseInput();
    if (!fullScreen_) return;
    fullScreen_ = false;
    mainWindow_.setWindowFlags(savedFlags_);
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
    QWindow* window = mainWindow_.windowHandle();
    if (!window) return;
    // Asked for every time: a grab fails while another client holds one (an open menu)
    // and ends when the window is mapped anew (a change of its flags); bringToFront,
    // which the App asks for every few seconds, takes it again.
    keyboardGrabbed_ = window->setKeyboardGrabEnabled(true);
    mouseGrabbed_ = window->setMouseGrabEnabled(true);
}

void LockScreenService::releaseInput() {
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
