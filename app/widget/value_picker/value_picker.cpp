/*
 * Keeps two things in step: offset_, the scroll position in pixels, and options_.value, the
 * current value. The wheel, the keys and a drag go through scrollTo(), which moves the offset and
 * takes the value from the row in the band. A click and setValue() go the other way: they set the
 * value, then snap() brings the offset to it. A scroll also starts a timer that ends in snap(), so
 * the list rests on a whole row. onChanged is called from scrollTo() and from a click, not from
 * setValue().
 */
#include "app/widget/value_picker/value_picker.h"

#include "app/widget/kit_motion.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"

#include <QEasingCurve>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// How far a press may move and still be a click.
constexpr int kValuePickerClickSlop = 4;

}  // namespace

ValuePicker::ValuePicker(Options options, QWidget* parent) : QWidget(parent), options_(std::move(options)) {
    setObjectName(u"tid_value_picker"_s);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setFixedHeight(kRowHeight * kVisibleRows);
    setMinimumWidth(120);
    // A value that is not among the values starts at the first row.
    offset_ = std::max(0, indexOf(options_.value)) * kRowHeight;
    snapTimer_.setSingleShot(true);
    snapTimer_.setInterval(100);
    connect(&snapTimer_, &QTimer::timeout, this, &ValuePicker::snap);
    animation_ = new QVariantAnimation(this);
    animation_->setDuration(300);
    animation_->setEasingCurve(QEasingCurve::OutCubic);
    // Frames write offset_ directly and not through scrollTo(), which would report the rows passed
    // on the way and restart the snap timer.
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& at) {
        offset_ = at.toReal();
        update();
    });
    setAccessibleName(labelOf(options_.value));
}

// Finds the first equal value, so with duplicates snap() settles on the earliest; -1 when there is
// none.
int ValuePicker::indexOf(const QVariant& value) const {
    const qsizetype at = options_.values.indexOf(value);
    return at < 0 ? -1 : static_cast<int>(at);
}

QString ValuePicker::labelOf(const QVariant& value) const {
    return options_.label ? options_.label(value) : value.toString();
}

// The value is stored before snap(), which looks it up to find its target. During a drag snap()
// does nothing, so the list stays under the pointer.
void ValuePicker::setValue(const QVariant& value) {
    if (value == options_.value) return;
    options_.value = value;
    setAccessibleName(labelOf(value));
    update();
    snap();
}

// Rounds to the nearest row: offset 130 gives 130 / 50 = 2.6, so position 3. An offset past either
// end counts as the first or last value. An empty list also gives 0, so callers must check for
// values before reading at this position.
int ValuePicker::indexInBand() const {
    const int last = static_cast<int>(options_.values.size()) - 1;
    if (last < 0) return 0;
    return std::clamp(static_cast<int>(std::lround(offset_ / kRowHeight)), 0, last);
}

void ValuePicker::scrollTo(qreal offset) {
    offset_ = offset;
    update();
    if (options_.values.isEmpty()) return;
    const QVariant& reached = options_.values.at(indexInBand());
    if (reached != options_.value) {
        // Stored before the callback runs, so value() already returns the new value inside it.
        options_.value = reached;
        setAccessibleName(labelOf(reached));
        if (options_.onChanged) options_.onChanged(reached);
    }
    // Restarts the 100 ms wait, so a run of scrolls settles once, after the last.
    snapTimer_.start();
}

void ValuePicker::snap() {
    // The timer can fire while a drag pauses with the button still down; the release settles the
    // list then.
    if (dragging_) return;
    const int index = indexOf(options_.value);
    if (index < 0) return;
    const qreal target = index * kRowHeight;
    // A running animation would overwrite the offset set below at its next frame.
    animation_->stop();
    if (KitMotion::reduced() || !isVisible()) {
        offset_ = target;
        update();
        return;
    }
    animation_->setStartValue(offset_);
    animation_->setEndValue(target);
    animation_->start();
}

bool ValuePicker::isSnapping() const { return animation_->state() == QAbstractAnimation::Running; }

// Counts from the row in the band now, even in the middle of an animation. With 5 values and
// position 1, PageDown asks for 1 + 7 = 8, is clamped to 4 and scrolls to 200.
void ValuePicker::step(int rows) {
    if (options_.values.isEmpty()) return;
    const int last = static_cast<int>(options_.values.size()) - 1;
    animation_->stop();
    scrollTo(std::clamp(indexInBand() + rows, 0, last) * kRowHeight);
}

int ValuePicker::rowAt(int y) const {
    // Empty rows count too: at offset 100, y = 160 gives floor(260 / 50) = row 5, which is
    // position 2 once the three leading empty rows are taken off.
    const int row = static_cast<int>(std::floor((y + offset_) / kRowHeight));
    return row < 0 || row >= options_.values.size() + 2 * kEmptyRows ? -1 : row;
}

QString ValuePicker::rowText(int row) const {
    const int index = row - kEmptyRows;
    if (index < 0 || index >= options_.values.size()) return {};
    return labelOf(options_.values.at(index));
}

QSize ValuePicker::sizeHint() const { return {240, kRowHeight * kVisibleRows}; }

void ValuePicker::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const TextStyle selected = options_.selectedStyle.value_or(TextStyle{
        .color = KitColors::kTextStrong, .fontSize = 24, .fontFamily = KitFonts::kBold, .fontWeight = QFont::Bold});
    const TextStyle other{.color = KitColors::kTextGrey, .fontSize = 16, .fontFamily = KitFonts::kRegular};
    const int rows = static_cast<int>(options_.values.size()) + 2 * kEmptyRows;
    for (int row = 0; row < rows; ++row) {
        const qreal top = row * kRowHeight - offset_;
        if (top + kRowHeight < 0 || top > height()) continue;
        const int index = row - kEmptyRows;
        if (index < 0 || index >= options_.values.size()) continue;
        const QVariant& value = options_.values.at(index);
        // Chosen by equality and not by place, so after a click the new value stands out while
        // still on its way to the band.
        const TextStyle& style = value == options_.value ? selected : other;
        painter.setFont(style.font(font()));
        painter.setPen(style.color.value_or(palette().color(QPalette::WindowText)));
        painter.drawText(QRectF(0, top, width(), kRowHeight), Qt::AlignCenter, labelOf(value));
    }
    // The band over the middle row.
    QPainterPath band;
    // The half-pixel inset centres the 1-wide pen on whole pixels, which keeps the outline sharp.
    band.addRoundedRect(QRectF(0.5, kEmptyRows * kRowHeight + 0.5, width() - 1, kRowHeight - 1), options_.bandRadius,
                        options_.bandRadius);
    painter.setPen(QPen(options_.bandColor, 1));
    painter.drawPath(band);
    if (hasFocus()) {
        QPen ring(palette().color(QPalette::Highlight), 2, Qt::DotLine);
        painter.setPen(ring);
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
    }
}

void ValuePicker::wheelEvent(QWheelEvent* event) {
    // One row per notch; a touchpad's small steps add up to a notch. A wheel turned
    // towards the user moves down the list; any other turn (a sideways one too) up.
    const QPoint angle = event->angleDelta();
    const int towardsUser = angle.y() != 0 ? -angle.y() : -std::abs(angle.x());
    // Three steps of 50 add up to 150: one row is moved and 30 stays for the next event.
    wheelRemainder_ += towardsUser;
    int rows = 0;
    while (wheelRemainder_ >= kWheelNotch) {
        wheelRemainder_ -= kWheelNotch;
        ++rows;
    }
    while (wheelRemainder_ <= -kWheelNotch) {
        wheelRemainder_ += kWheelNotch;
        --rows;
    }
    if (rows != 0) step(rows);
    event->accept();
}

void ValuePicker::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Up: step(-1); break;
    case Qt::Key_Down: step(1); break;
    case Qt::Key_PageUp: step(-kVisibleRows); break;
    case Qt::Key_PageDown: step(kVisibleRows); break;
    default: QWidget::keyPressEvent(event); return;
    }
    event->accept();
}

void ValuePicker::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    animation_->stop();
    pressAt_ = event->position();
    pressOffset_ = offset_;
    dragging_ = false;
}

void ValuePicker::mouseMoveEvent(QMouseEvent* event) {
    // No press, so this is hovering. A row of -1 becomes index -4 and fails the range check below.
    if (!pressAt_) {
        const int row = rowAt(event->position().toPoint().y());
        const int index = row - kEmptyRows;
        const bool other = index >= 0 && index < options_.values.size() && options_.values.at(index) != options_.value;
        setCursor(other ? Qt::PointingHandCursor : Qt::ArrowCursor);
        return;
    }
    const qreal moved = event->position().y() - pressAt_->y();
    if (!dragging_ && std::abs(moved) <= kValuePickerClickSlop) return;
    // Stays set until the release, so moving back near the press does not turn the drag into a
    // click.
    dragging_ = true;
    const qreal last = std::max<qsizetype>(0, options_.values.size() - 1) * kRowHeight;
    // Measured from the press and not from the last event: pressed at offset 100 and moved up by
    // 60, the offset is 160 and position 3 is in the band.
    scrollTo(std::clamp(pressOffset_ - moved, qreal(0), last));
}

void ValuePicker::mouseReleaseEvent(QMouseEvent* event) {
    if (!pressAt_) return;
    const bool wasDrag = dragging_;
    // Cleared before snap(), which returns at once while it is set.
    dragging_ = false;
    pressAt_.reset();
    if (wasDrag) {
        // Released: the reported value settles in the band.
        snap();
        return;
    }
    const int index = rowAt(event->position().toPoint().y()) - kEmptyRows;
    if (index < 0 || index >= options_.values.size()) return;
    const QVariant& value = options_.values.at(index);
    if (value == options_.value) return;
    options_.value = value;
    setAccessibleName(labelOf(value));
    if (options_.onChanged) options_.onChanged(value);
    snap();
}
