#pragma once

#include <QMainWindow>
#include <QMargins>
#include <QTimer>

#include <functional>

class QScreen;

// The program's one main window: at least 1260×840, or as much of that as the smallest
// screen's free area takes, with no minimise button. A click on its close button does not close
// it; it is reported, and the App decides.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int kMinimumWidth = 1260;
    static constexpr int kMinimumHeight = 840;

    explicit MainWindow(QWidget* parent = nullptr);

    // The least size of a window whose frame adds `frame` on a screen whose free area is
    // `available`: 1260×840, or smaller where that would not fit.
    static QSize minimumSizeFor(const QRect& available, const QMargins& frame);

    // The area the App fills.
    QWidget* appArea() const { return appArea_; }
    void setCloseRequestHandler(std::function<void()> handler) { onCloseRequest_ = std::move(handler); }
    // Lets the next close through (the App asked to quit).
    void allowClose() { closeAllowed_ = true; }
    // Gives the window a minimise button, or takes it away.
    void setMinimizeButtonEnabled(bool enabled);
    // Changes a top-level window's flags. A shown window stays shown and mapped:
    // QWidget::setWindowFlags would hide it and show it anew, which ends its hold on the
    // keyboard and mouse and, quickly done, can leave it unmapped by the window manager.
    static void changeWindowFlags(QWidget& window, Qt::WindowFlags flags);
    // Bounds the minimum size by the free area of the smallest screen and brings a frame
    // that does not fit on the window's screen inside it. Done when the window is shown,
    // when its frame comes or grows, and once per change of the screens (one added or
    // removed, a size or free area changed); a full-screen window is left alone. Moving
    // to another screen is no reason: a fit that moves the window would otherwise answer
    // the window manager's own placement, and the two could pass it between two screens
    // for ever.
    void fitToScreen();

    // Brings the window forward (another start of the program, a click on one of its
    // notifications): a minimised window is shown again, but a full-screen one (the lock)
    // stays full screen.
    void bringForward();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;

private:
    void watchScreens();
    void watchScreen(QScreen* screen);
    QMargins frameMargins() const;

    QWidget* appArea_ = nullptr;
    std::function<void()> onCloseRequest_;
    bool closeAllowed_ = false;
    bool watchingScreens_ = false;
    // One fit for the several signals one change of the screens brings.
    QTimer* screensChangedFit_ = nullptr;
    // The frame at the last fit: a window manager adds its frame after the window is shown.
    QMargins fittedFrame_;
};
