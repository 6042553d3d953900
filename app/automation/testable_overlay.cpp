/*
 * Draws a translucent mark over an element and sorts left-button events into three signals. Two
 * single-shot timers decide: longPressTimer_ runs from a press to its release, tapTimer_ from the
 * release until a second press no longer counts. The flags secondPress_, longPressed_ and
 * swallowRelease_ carry the outcome of a press over to its release. As a child of the element, the
 * overlay also filters that element's events to keep its size and stay on top.
 */
#include "app/automation/testable_overlay.h"

#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"

#include <QApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

namespace {
constexpr int kTestableOverlayLabelHeight = 16;
}  // namespace

// The element owns the overlay as its child, so the geometry is in the element's own coordinates
// and starts at 0, 0.
TestableOverlay::TestableOverlay(QString testableId, QWidget* element)
    : QWidget(element), testableId_(std::move(testableId)) {
    setObjectName(u"tid_testable_overlay"_s);
    setAccessibleName(testableId_);
    setToolTip(testableId_);
    setGeometry(element->rect());
    tapTimer_.setSingleShot(true);
    tapTimer_.setInterval(QApplication::doubleClickInterval());
    longPressTimer_.setSingleShot(true);
    longPressTimer_.setInterval(kLongPressMillis);
    connect(&tapTimer_, &QTimer::timeout, this, &TestableOverlay::tapTimeElapsed);
    connect(&longPressTimer_, &QTimer::timeout, this, &TestableOverlay::longPressTimeElapsed);
    element->installEventFilter(this);
}

void TestableOverlay::setDrawOpacity(qreal opacity) {
    if (qFuzzyCompare(opacity_, opacity)) return;
    opacity_ = opacity;
    update();
}

bool TestableOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parent()) {
        if (event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
        // The element's later children would cover the mark.
        if (event->type() == QEvent::ChildAdded) raise();
    }
    // The element still has to handle its own resize or new child, so nothing is held back.
    return false;
}

void TestableOverlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setOpacity(opacity_);
    painter.fillRect(rect(), KitColors::withAlpha(KitColors::kPrimary, 0.25));
    painter.setPen(QPen(KitColors::kPrimary, 2));
    // A pen 2 wide is centred on its line: without the inset of 1 the outer half of the frame
    // would be cut off.
    painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    const QFont font = KitFonts::regular(10);
    // The 8 is a padding of 4 on each side: an overlay 100 wide leaves 92 for the id. The max
    // keeps overlays narrower than 8 from asking for a negative width.
    const QString shown = QFontMetrics(font).elidedText(testableId_, Qt::ElideMiddle, std::max(0, width() - 8));
    const QRect band(0, 0, std::min(width(), QFontMetrics(font).horizontalAdvance(shown) + 8),
                     std::min(height(), kTestableOverlayLabelHeight));
    painter.fillRect(band, KitColors::kPrimary);
    painter.setFont(font);
    painter.setPen(KitColors::kOnColour);
    painter.drawText(band.adjusted(4, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft, shown);
}

// A second press while a tap waits makes it a double tap, whether the platform then
// sends a double-click event, a release, or both.
void TestableOverlay::mousePressEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() != Qt::LeftButton) return;
    longPressed_ = false;
    swallowRelease_ = false;
    // The long-press timer is not started for a second press, so holding it still ends as a double
    // tap.
    if (tapTimer_.isActive()) {
        tapTimer_.stop();
        secondPress_ = true;
        return;
    }
    longPressTimer_.start();
}

void TestableOverlay::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() != Qt::LeftButton) return;
    tapTimer_.stop();
    longPressTimer_.stop();
    // Where a press came just before this event, its secondPress_ would make the release emit
    // doubleTapped again.
    secondPress_ = false;
    swallowRelease_ = true;
    Q_EMIT doubleTapped();
}

void TestableOverlay::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() != Qt::LeftButton) return;
    longPressTimer_.stop();
    if (std::exchange(longPressed_, false) || std::exchange(swallowRelease_, false)) return;
    if (std::exchange(secondPress_, false)) {
        Q_EMIT doubleTapped();
        return;
    }
    tapTimer_.start();
}

void TestableOverlay::tapTimeElapsed() {
    tapTimer_.stop();
    Q_EMIT tapped();
}

// The button is still down here; longPressed_ keeps its release from starting a tap.
void TestableOverlay::longPressTimeElapsed() {
    longPressTimer_.stop();
    tapTimer_.stop();
    longPressed_ = true;
    secondPress_ = false;
    Q_EMIT longPressed();
}
