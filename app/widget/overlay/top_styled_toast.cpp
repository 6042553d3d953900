/*
 * Builds toasts as children of an overlay widget that is masked to their rectangles. A toast
 * places itself from the overlay's size plus its shake and drag offsets, and each change of place
 * updates the mask. Timer expiry removes it at once, while a tap with an action, a long swipe or a
 * flick goes through startDismiss() and fades first. Both ways end in remove(), which hides the
 * toast, shrinks the mask and queues the deletion.
 */
#include "app/widget/overlay/top_styled_toast.h"

#include "app/widget/kit_motion.h"
#include "app/widget/theme/kit_colors.h"

#include <QAccessible>
#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <numbers>

using namespace Qt::StringLiterals;

namespace {
constexpr int kToastPadding = 16;
constexpr int kToastRadius = 16;
constexpr int kToastBorder = 2;
constexpr int kToastTextSize = 16;
constexpr int kToastShadowOffset = 4;
constexpr double kToastShakeAmplitude = 8.0;
constexpr int kToastTapSlop = 4;
}  // namespace

DismissibleToast::DismissibleToast(QWidget* overlay, const ToastOptions& options)
    : QWidget(overlay),
      overlay_(overlay),
      type_(options.type),
      duration_(options.duration.value_or(defaultDuration(options.type))),
      onTap_(options.onTap) {
    setObjectName(u"tid_top_toast"_s);
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(options.text.value_or(QString()));
    auto* layout = new QVBoxLayout(this);
    // The bottom margin is 16 + 4 = 20, because the card ends above the strip kept for its shadow.
    layout->setContentsMargins(kToastPadding, kToastPadding, kToastPadding, kToastPadding + kToastShadowOffset);
    if (options.text) {
        auto* label = new QLabel(*options.text, this);
        label->setObjectName(u"tid_top_toast_text"_s);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignCenter);
        QFont font = label->font();
        font.setPixelSize(kToastTextSize);
        font.setBold(true);
        label->setFont(font);
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, colourOf(type_));
        label->setPalette(palette);
        // A tap or drag on the text is the toast's.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout->addWidget(label);
    }
    if (options.body) {
        options.body->setParent(this);
        layout->addWidget(options.body);
    }
    // Even without text or body the toast keeps 2 * 16 + 4 = 36 pixels of height; place() uses
    // this as its lower limit.
    setMinimumHeight(2 * kToastPadding + kToastShadowOffset);
    effect_ = new QGraphicsOpacityEffect(this);
    effect_->setOpacity(1.0);
    setGraphicsEffect(effect_);

    overlay->installEventFilter(this);
    // Placed while still hidden, so place() leaves the mask alone; the mask is updated once the
    // toast is shown and counts as present.
    place();
    show();
    raise();
    TopToast::updateOverlay(overlay);

    expiry_.setSingleShot(true);
    connect(&expiry_, &QTimer::timeout, this, &DismissibleToast::expire);
    expiry_.start(duration_);

    if (type_ == ToastType::ERROR && !KitMotion::reduced()) {
        shake_ = new QVariantAnimation(this);
        shake_->setDuration(kShakeMs);
        shake_->setStartValue(0.0);
        shake_->setEndValue(1.0);
        shake_->setEasingCurve(QEasingCurve::InOutQuad);
        connect(shake_, &QVariantAnimation::valueChanged, this, [this](const QVariant& t) {
            // The sine makes two full swings as t goes from 0 to 1: at t = 0.125 the toast is 8
            // pixels to the right, at 0.375 8 pixels to the left, and at t = 1 it is back at rest.
            shakeOffset_ = kToastShakeAmplitude * std::sin(4 * std::numbers::pi * t.toDouble());
            place();
        });
        shake_->start();
    }
    QAccessibleEvent alert(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

// Covers a toast destroyed without remove(). overlay_ is a QPointer, so it reads null once the
// overlay itself is gone.
DismissibleToast::~DismissibleToast() {
    if (!removed_ && overlay_) {
        removed_ = true;
        overlay_->removeEventFilter(this);
    }
}

QColor DismissibleToast::colourOf(ToastType type) {
    switch (type) {
    case ToastType::INFO: return KitColors::withAlpha(KitColors::kTextLabel, 179 / 255.0);
    case ToastType::SUCCESS: return KitColors::kGreen;
    case ToastType::WARNING: return KitColors::kOrange;
    case ToastType::ERROR: return KitColors::kRed;
    }
    return KitColors::kGreen;
}

std::chrono::milliseconds DismissibleToast::defaultDuration(ToastType type) {
    switch (type) {
    case ToastType::WARNING: return std::chrono::milliseconds(3000);
    case ToastType::ERROR: return std::chrono::milliseconds(4000);
    default: return std::chrono::milliseconds(2000);
    }
}

// A product, so a fade starts from whatever the drag has left: with drag opacity 0.5, a half-done
// fade shows 0.25.
double DismissibleToast::opacity() const { return dragOpacity_ * fadeValue_; }

bool DismissibleToast::shaking() const { return shake_ && shake_->state() == QAbstractAnimation::Running; }

void DismissibleToast::dragUpdate(double dy) {
    if (dismissing_ || removed_) return;
    // Follows upward movements only.
    if (dy >= 0) return;
    // Steps add up: 75 pixels upward give 1 - 75 / 150 = 0.5 opacity, and from 150 pixels on the
    // toast is fully transparent.
    dragOffset_ += dy;
    dragOpacity_ = 1.0 - std::min(1.0, std::abs(dragOffset_) / kFadeDistance);
    applyLook();
}

void DismissibleToast::dragEnd(double velocityY) {
    if (dismissing_ || removed_) return;
    // Upward is negative, and both limits are strict: an offset of exactly -100 at a slow speed
    // springs back, -101 dismisses. A flick faster than 500 pixels per second dismisses at any
    // offset.
    if (dragOffset_ < -kDismissDistance || velocityY < -kFlickSpeed) {
        startDismiss();
        return;
    }
    dragCancel();
}

void DismissibleToast::dragCancel() {
    if (dismissing_ || removed_) return;
    dragOffset_ = 0;
    dragOpacity_ = 1;
    applyLook();
}

void DismissibleToast::tap() {
    // Without an action a tap neither runs anything nor closes the toast.
    if (!onTap_ || removed_) return;
    onTap_();
    startDismiss();
}

void DismissibleToast::expire() { remove(); }

void DismissibleToast::finishDismiss() {
    if (!dismissing_) return;
    remove();
}

// Starts the fade at most once. dismissing_ also freezes the drag state, so the toast fades where
// the pointer left it. The expiry timer keeps running and may remove the toast before the fade
// ends.
void DismissibleToast::startDismiss() {
    if (dismissing_ || removed_) return;
    dismissing_ = true;
    // With reduced motion there is no animation to report its end, so the toast is finished
    // directly.
    if (KitMotion::reduced()) {
        fadeValue_ = 0;
        finishDismiss();
        return;
    }
    fade_ = new QVariantAnimation(this);
    fade_->setDuration(kFadeMs);
    fade_->setStartValue(1.0);
    fade_->setEndValue(0.0);
    fade_->setEasingCurve(QEasingCurve::InOutQuad);
    connect(fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        fadeValue_ = value.toDouble();
        applyLook();
    });
    connect(fade_, &QVariantAnimation::finished, this, &DismissibleToast::finishDismiss);
    fade_->start();
}

void DismissibleToast::applyLook() {
    effect_->setOpacity(opacity());
    place();
}

// Computes the whole geometry from the overlay's width and the current offsets, so it can be
// called after any change. Shake moves only x and drag only y, which lets both act together.
void DismissibleToast::place() {
    if (!overlay_) return;
    // An overlay 400 wide gives a toast of 400 - 2 * 16 = 368; a very narrow one gives 0 rather
    // than a negative width.
    const int width = std::max(0, overlay_->width() - 2 * kToastMargin);
    // Wrapped text needs its height for this width. heightForWidth() is not positive when the
    // layout has no such dependency, and then the size hint counts.
    const int height =
        std::max(minimumHeight(), heightForWidth(width) > 0 ? heightForWidth(width) : sizeHint().height());
    setGeometry(kToastMargin + qRound(shakeOffset_), kToastMargin + qRound(dragOffset_), width, height);
    if (!isHidden()) TopToast::updateOverlay(overlay_);
}

void DismissibleToast::remove() {
    // Expiry and the end of a fade can both arrive here; the flag lets only the first one hide the
    // toast and queue its deletion.
    if (removed_) return;
    removed_ = true;
    expiry_.stop();
    // Must come before updateOverlay(), which leaves hidden toasts out of the mask and hides the
    // overlay if no others remain.
    hide();
    if (overlay_) {
        overlay_->removeEventFilter(this);
        TopToast::updateOverlay(overlay_);
    }
    // On a later turn, wherever this was called from (a handler of its own, or no loop).
    QMetaObject::invokeMethod(this, [this] { delete this; }, Qt::QueuedConnection);
}

void DismissibleToast::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset by the border width so that the stroke, centred on the path, is not clipped, and by 4
    // more at the bottom for the shadow.
    const QRectF card =
        QRectF(rect()).adjusted(kToastBorder, kToastBorder, -kToastBorder, -kToastBorder - kToastShadowOffset);
    QPainterPath shadow;
    shadow.addRoundedRect(card.translated(0, kToastShadowOffset), kToastRadius, kToastRadius);
    painter.fillPath(shadow, KitColors::withAlpha(KitColors::kShadow, 20 / 255.0));
    QPainterPath path;
    path.addRoundedRect(card, kToastRadius, kToastRadius);
    painter.fillPath(path, KitColors::kSurface);
    painter.setPen(QPen(colourOf(type_), kToastBorder));
    painter.drawPath(path);
}

void DismissibleToast::mousePressEvent(QMouseEvent* event) {
    pressAt_ = event->globalPosition();
    lastAt_ = event->globalPosition();
    lastAtMs_ = static_cast<qint64>(event->timestamp());
    velocityY_ = 0;
    dragging_ = false;
    event->accept();
}

void DismissibleToast::mouseMoveEvent(QMouseEvent* event) {
    if (!pressAt_) return;
    const QPointF at = event->globalPosition();
    // Less than 4 pixels of combined horizontal and vertical movement still counts as a tap. Once
    // passed, dragging_ stays set until release, even if the pointer comes back to where it
    // started.
    if (!dragging_ && (at - *pressAt_).manhattanLength() < kToastTapSlop) return;
    dragging_ = true;
    const double dy = at.y() - lastAt_.y();
    const qint64 ms = static_cast<qint64>(event->timestamp());
    // Speed comes from the latest step only: 6 pixels up in 10 ms is -600 pixels per second,
    // enough for a flick. Events with the same timestamp keep the former speed and avoid a
    // division by zero.
    if (ms > lastAtMs_) velocityY_ = dy * 1000.0 / static_cast<double>(ms - lastAtMs_);
    lastAt_ = at;
    lastAtMs_ = ms;
    dragUpdate(dy);
    event->accept();
}

void DismissibleToast::mouseReleaseEvent(QMouseEvent* event) {
    if (!pressAt_) return;
    pressAt_.reset();
    if (dragging_) {
        dragging_ = false;
        dragEnd(velocityY_);
    } else {
        tap();
    }
    event->accept();
}

bool DismissibleToast::eventFilter(QObject* watched, QEvent* event) {
    if (watched == overlay_ && event->type() == QEvent::Resize) place();
    return QWidget::eventFilter(watched, event);
}

// Climbs from the widget towards its window, checking at each level the widget itself and then its
// direct children, so the nearest overlay wins.
QWidget* TopToast::overlayFor(const QWidget* widget) {
    const QString name = QString::fromUtf16(kOverlayName);
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (w->objectName() == name) return const_cast<QWidget*>(w);
        for (QObject* child : w->children())
            if (child->isWidgetType() && child->objectName() == name) return static_cast<QWidget*>(child);
    }
    return nullptr;
}

DismissibleToast* TopToast::show(QWidget* overlay, const ToastOptions& options) {
    if (!overlay) {
        // The options hand over the body, so with no toast to become its parent it has to be
        // deleted here.
        delete options.body;
        return nullptr;
    }
    return new DismissibleToast(overlay, options);
}

// Joins the rectangles of the toasts not hidden, which are in the overlay's own coordinates. It
// tests isHidden() rather than isVisible(), since a toast shown inside a still hidden overlay is
// not visible yet but must count.
void TopToast::updateOverlay(QWidget* overlay) {
    QRegion region;
    for (QObject* child : overlay->children())
        if (auto* toast = qobject_cast<DismissibleToast*>(child); toast && !toast->isHidden())
            region += toast->geometry();
    if (region.isEmpty()) {
        overlay->clearMask();
        overlay->hide();
        return;
    }
    // Clicks outside the toasts reach the window beneath.
    overlay->setMask(region);
    overlay->show();
    overlay->raise();
}
