#pragma once

#include <QPointer>
#include <QRectF>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

class ProgressButton;
class QHBoxLayout;
class QLabel;
class QVariantAnimation;
class QGraphicsOpacityEffect;

// The parent home's two-step tour: the window darkened except a spotlight hole round
// one control, a pulsing ring round the hole and a panel that explains it. Step one
// points at the first learning card, step two at the help button. Only the panel's
// button moves on (it shows 3 s after each step starts); taps elsewhere do nothing,
// and while the tour shows its button is the only place focus can go. It is a layer of
// the window's overlay host.
class DashboardCoachMark : public QWidget {
    Q_OBJECT
public:
    struct Dependencies {
        std::function<QWidget*()> learningCard;  // the first learning card, or none
        std::function<QWidget*()> helpButton;    // the shell's help button, or none
        std::function<qint64()> monotonicMs;     // the device clock
    };
    // A rounded rectangle in the layer's coordinates.
    struct Hole {
        QRectF rect;
        qreal radius = 0;
        friend bool operator==(const Hole&, const Hole&) = default;
    };
    struct Placement {
        QRectF panel;  // its height is the panel height asked for
        qreal maxHeight = 0;
        bool above = false;
    };

    static constexpr int kFadeMs = 400;
    static constexpr int kFocusMs = 700;
    static constexpr int kPulseMs = 1800;
    static constexpr int kButtonDelayMs = 3000;
    static constexpr int kInitialPanelHeight = 218;

    // Shows the tour over the window of `from`; `done` runs after the second step's
    // button and the fade-out, once the layer has gone. Never when the tour is torn down.
    static DashboardCoachMark* show(QWidget* from, Dependencies dependencies, std::function<void()> done);

    // The hole round `target` in `layer`'s coordinates, grown by `margin`; none while the
    // target is not laid out with a size.
    static std::optional<Hole> holeOf(const QWidget* target, const QWidget* layer, qreal margin, bool circle = false,
                                      qreal radius = 18);
    // Where the panel goes for a layer of `size` with the safe-area insets `top` and
    // `bottom`.
    static Placement place(QSizeF size, qreal top, qreal bottom, const Hole& hole, int step, qreal panelHeight);

    int step() const { return step_; }
    bool isButtonShown() const { return buttonShown_; }
    ProgressButton* button() const { return button_; }
    QWidget* panel() const { return panel_; }
    // The hole drawn now: the current step's, else the last one, else none.
    std::optional<Hole> currentHole() const;
    // The button timer's work: shows the button once its 3 s have passed on the clock.
    void onButtonDelay();
    // The button's action.
    void advance();
    // Runs the fade-in and the step's hole and panel transitions to their ends at once
    // (pictures of the tour).
    void settle();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    DashboardCoachMark(QWidget* host, Dependencies dependencies, std::function<void()> done);
    std::optional<Hole> targetHole() const;
    void makeButton();
    void startButtonDelay();
    void showStep();
    void relayout();
    void finish();
    void keepFocus();

    Dependencies dependencies_;
    std::function<void()> done_;
    QPointer<QWidget> host_;
    int step_ = 0;
    bool buttonShown_ = false;
    bool finishing_ = false;
    bool glideNext_ = false;
    qint64 buttonDueMs_ = 0;
    qreal panelHeight_ = kInitialPanelHeight;
    qreal pulse_ = 0;
    qreal focus_ = 1;
    qreal opacity_ = 0;
    std::optional<Hole> previousHole_;
    std::optional<Hole> lastHole_;
    QTimer buttonTimer_;
    QVariantAnimation* fade_ = nullptr;
    QVariantAnimation* focusAnimation_ = nullptr;
    QVariantAnimation* pulseAnimation_ = nullptr;
    QVariantAnimation* glide_ = nullptr;
    QWidget* panel_ = nullptr;
    QLabel* label_ = nullptr;
    QLabel* count_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* body_ = nullptr;
    QWidget* dots_[2] = {nullptr, nullptr};
    ProgressButton* button_ = nullptr;
    QHBoxLayout* footer_ = nullptr;
    QGraphicsOpacityEffect* buttonOpacity_ = nullptr;
};
