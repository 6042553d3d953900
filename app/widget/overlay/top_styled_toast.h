#pragma once

#include "app/enum/toast_type.h"

#include <QColor>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

class QGraphicsOpacityEffect;
class QVariantAnimation;

// What a top-of-window toast shows and how long.
struct ToastOptions {
    std::optional<QString> text;
    QWidget* body = nullptr;  // taken by the toast
    ToastType type = ToastType::SUCCESS;
    std::optional<std::chrono::milliseconds> duration;  // none: the type's default
    std::function<void()> onTap;                        // none: the toast takes no tap
};

// One toast at the top of the window: a white card with a border in its type's colour.
// It goes when its time is up, or faded out after a tap (when it has an action) or an
// upward swipe of more than 100 px or a fast upward flick. It takes taps and drags; the
// rest of the toast layer lets clicks through to the window beneath.
class DismissibleToast : public QWidget {
    Q_OBJECT
public:
    DismissibleToast(QWidget* overlay, const ToastOptions& options);
    ~DismissibleToast() override;

    static QColor colourOf(ToastType type);
    static std::chrono::milliseconds defaultDuration(ToastType type);

    ToastType type() const { return type_; }
    std::chrono::milliseconds duration() const { return duration_; }
    double dragOffset() const { return dragOffset_; }
    double dragOpacity() const { return dragOpacity_; }
    double opacity() const;
    bool dismissing() const { return dismissing_; }
    bool shaking() const;

    // What the pointer does, in logical pixels (negative: upward) and pixels per second.
    void dragUpdate(double dy);
    void dragEnd(double velocityY);
    void dragCancel();
    void tap();

    // The toast's time is up: it goes at once, with no fade (the timer calls this).
    void expire();
    // The fade-out has ended: the toast goes (the animation calls this).
    void finishDismiss();

    static constexpr int kToastMargin = 16;
    static constexpr int kDismissDistance = 100;
    static constexpr int kFadeDistance = 150;
    static constexpr int kFlickSpeed = 500;
    static constexpr int kFadeMs = 200;
    static constexpr int kShakeMs = 400;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void startDismiss();
    void applyLook();
    void place();
    void remove();

    QPointer<QWidget> overlay_;
    ToastType type_;
    std::chrono::milliseconds duration_;
    std::function<void()> onTap_;
    QGraphicsOpacityEffect* effect_ = nullptr;
    QVariantAnimation* fade_ = nullptr;
    QVariantAnimation* shake_ = nullptr;
    QTimer expiry_;
    double dragOffset_ = 0;
    double dragOpacity_ = 1;
    double fadeValue_ = 1;
    double shakeOffset_ = 0;
    bool dismissing_ = false;
    bool removed_ = false;
    // The pointer's press, for telling a tap from a drag.
    std::optional<QPointF> pressAt_;
    QPointF lastAt_;
    qint64 lastAtMs_ = 0;
    double velocityY_ = 0;
    bool dragging_ = false;
};

namespace TopToast {

// The toast layer of the window that holds `widget`, or null.
QWidget* overlayFor(const QWidget* widget);

// Shows a toast in `overlay` (the window's toast layer); nothing when there is none.
DismissibleToast* show(QWidget* overlay, const ToastOptions& options);

// Lets the layer take clicks only where its toasts are, and hides it without any.
void updateOverlay(QWidget* overlay);

inline constexpr char16_t kOverlayName[] = u"appToastOverlayKey";

}  // namespace TopToast
