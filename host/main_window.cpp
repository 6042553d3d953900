/*
 * Keeps the main window inside the free area of the screens and turns a click on its close button
 * into a callback. The first show connects the screen signals and every show asks for a fit; later
 * screen changes start a timer that ends in the same fit. A frame that the window manager adds
 * afterwards is noticed in event(), by comparison with the one recorded at the last fit. Flag
 * changes take a separate path, in place where the window is visible.
 */
#include "host/main_window.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <algorithm>

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent), appArea_(new QWidget(this)), screensChangedFit_(new QTimer(this)) {
    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(QStringLiteral("Kestrova"));
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    setWindowFlags(
        (windowFlags() | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint) &
        ~Qt::WindowMinimizeButtonHint);
    appArea_->setObjectName(QStringLiteral("appArea"));
    setCentralWidget(appArea_);
    screensChangedFit_->setSingleShot(true);
    // An interval of 0 fires on the next pass of the event loop, and start() restarts a running
    // timer, so three signals in a row end in one fit.
    screensChangedFit_->setInterval(0);
    connect(screensChangedFit_, &QTimer::timeout, this, &MainWindow::fitToScreen);
}

// Each side is bounded alone. With a free area of 1280×800 and a frame of 30 at the top, room is
// 1280×770 and the answer 1260×770. A frame larger than the area would make room negative, which
// becomes 0.
QSize MainWindow::minimumSizeFor(const QRect& available, const QMargins& frame) {
    const QSize room = available.size().shrunkBy(frame);
    return QSize(std::max(0, std::min(kMinimumWidth, room.width())),
                 std::max(0, std::min(kMinimumHeight, room.height())));
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (closeAllowed_) {
        event->accept();
        return;
    }
    event->ignore();
    if (onCloseRequest_) onCloseRequest_();
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    watchScreens();
    fitToScreen();
}

bool MainWindow::event(QEvent* event) {
    const bool handled = QMainWindow::event(event);
    // Moves of the user's own are left alone; a frame that came or grew is fitted again.
    if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) && isVisible()) {
        const QMargins frame = frameMargins();
        if (frame.left() > fittedFrame_.left() || frame.top() > fittedFrame_.top() ||
            frame.right() > fittedFrame_.right() || frame.bottom() > fittedFrame_.bottom())
            fitToScreen();
    }
    return handled;
}

QMargins MainWindow::frameMargins() const {
    const QRect inner = geometry();
    const QRect outer = frameGeometry();
    return QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                    outer.bottom() - inner.bottom());
}

void MainWindow::watchScreens() {
    if (watchingScreens_) return;
    watchingScreens_ = true;
    for (QScreen* screen : QGuiApplication::screens()) watchScreen(screen);
    connect(qApp, &QGuiApplication::screenAdded, this, [this](QScreen* screen) {
        watchScreen(screen);
        screensChangedFit_->start();
    });
    connect(qApp, &QGuiApplication::screenRemoved, screensChangedFit_, qOverload<>(&QTimer::start));
}

void MainWindow::watchScreen(QScreen* screen) {
    connect(screen, &QScreen::geometryChanged, screensChangedFit_, qOverload<>(&QTimer::start));
    connect(screen, &QScreen::availableGeometryChanged, screensChangedFit_, qOverload<>(&QTimer::start));
}

void MainWindow::fitToScreen() {
    QScreen* current = screen();
    if (!current || isFullScreen() || isMaximized()) return;
    const QMargins frame = frameMargins();
    // Recorded before resize() and move() below, because the events they cause come back through
    // event(): with the frame unchanged they find no growth and start no second fit.
    fittedFrame_ = frame;
    // The same least size on every screen: one that changed with the screen would make the
    // window manager place the window anew on each move between them.
    QSize least(kMinimumWidth, kMinimumHeight);
    // boundedTo() takes the smaller width and the smaller height separately, so they may come from
    // different screens: without a frame, 1280×800 and 1080×1920 give 1080×800.
    for (QScreen* each : QGuiApplication::screens())
        least = least.boundedTo(minimumSizeFor(each->availableGeometry(), frame));
    setMinimumSize(least);
    const QRect available = current->availableGeometry();
    const QRect inner = geometry();
    const QRect outer = frameGeometry();
    if (!isVisible() || available.contains(outer)) return;
    // A frame larger than the free area, or lying partly outside it, is brought inside.
    const QSize size = inner.size().boundedTo(available.size().shrunkBy(frame)).expandedTo(minimumSize());
    const QSize outerSize = size.grownBy(frame);
    // right() is the last pixel inside, hence the + 1. On a free area 1920 wide from 0, an outer
    // width of 1300 allows a left edge of 0 to 620, so 900 becomes 620. The max() keeps the upper
    // bound from falling below the lower, which std::clamp does not permit.
    const int left = std::clamp(outer.left(), available.left(),
                                std::max(available.left(), available.right() + 1 - outerSize.width()));
    const int top = std::clamp(outer.top(), available.top(),
                               std::max(available.top(), available.bottom() + 1 - outerSize.height()));
    // resize() counts without the frame and move() with it, so one gets the inner size and the
    // other the outer corner.
    resize(size);
    move(left, top);
}

void MainWindow::setMinimizeButtonEnabled(bool enabled) {
    Qt::WindowFlags flags = windowFlags();
    if (flags.testFlag(Qt::WindowMinimizeButtonHint) == enabled) return;
    changeWindowFlags(*this, flags.setFlag(Qt::WindowMinimizeButtonHint, enabled));
}

void MainWindow::changeWindowFlags(QWidget& window, Qt::WindowFlags flags) {
    if (window.windowFlags() == flags) return;
    QWindow* handle = window.windowHandle();
    if (!handle || !window.isVisible()) {
        window.setWindowFlags(flags);
        return;
    }
    // The widget's record and the native window's, without taking the window down.
    window.overrideWindowFlags(flags);
    handle->setFlags(flags);
}

void MainWindow::bringForward() {
    // Only the minimised bit is cleared, so a maximised or full-screen state is kept.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}
