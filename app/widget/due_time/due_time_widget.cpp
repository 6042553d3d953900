/*
 * Shows a small badge with the time left in a due window, or the age of the date on another day.
 * refresh() takes the present from the dependencies, lets read() turn it into a text and an open
 * flag, and stores both for sizeHint and paintEvent. Measuring and painting are static and use the
 * same font, padding and icon size, so a list can draw the same badge without creating a widget.
 */
#include "app/widget/due_time/due_time_widget.h"

#include "app/extensions/date_time_extensions.h"
#include "app/extensions/int_extensions.h"
#include "app/utils/relative_time.h"
#include "app/widget/material_icons.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"

#include <QPainter>
#include <QPainterPath>
#include <QTimeZone>
#include <QTimer>

namespace {
constexpr char16_t kDueTimerGlyph = 0xe425;  // "timer"
constexpr int kDueGap = 4;

// Our own bomb: a round body with a short fuse and a spark.
void drawDueBomb(QPainter& painter, const QRectF& box, const QColor& color) {
    // All measures follow the shorter side, from the box's top left. For a 20 by 20 box at the
    // origin the body is 15 wide and starts at y 5, and a fuse 2 thick runs from (11.5, 6) to (17,
    // 3). Save and restore keep the pen and brush of the caller.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal side = std::min(box.width(), box.height());
    const QRectF body(box.left(), box.top() + side * 0.25, side * 0.75, side * 0.75);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(body);
    QPen fuse(color, std::max<qreal>(1.5, side / 10));
    fuse.setCapStyle(Qt::RoundCap);
    painter.setPen(fuse);
    painter.drawLine(QPointF(body.center().x() + side * 0.2, body.top() + side * 0.05),
                     QPointF(box.left() + side * 0.85, box.top() + side * 0.15));
    painter.restore();
}
}  // namespace

DueTimeWidget::DueTimeWidget(const Dependencies& dependencies, AppStyleEnum style,
                             std::optional<CalendarTimeSlot> timeSlot, std::optional<platform::Timestamp> date,
                             bool hasConsequences, QWidget* parent)
    : QWidget(parent),
      dependencies_(dependencies),
      style_(style),
      timeSlot_(std::move(timeSlot)),
      date_(std::move(date)),
      hasConsequences_(hasConsequences) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The first reading is taken here, so text and size are right before the timer first fires.
    // With a time slot, dependencies.now must be callable by then.
    refresh();
    // Without a window there is nothing to count down.
    if (timeSlot_) {
        timer_ = new QTimer(this);
        timer_->setInterval(kRefreshMs);
        connect(timer_, &QTimer::timeout, this, &DueTimeWidget::refresh);
        timer_->start();
    }
}

bool DueTimeWidget::refreshesPeriodically() const { return timer_ && timer_->isActive(); }

void DueTimeWidget::refresh() {
    // Without a window the widget hides itself and sizeHint gives zero.
    if (!timeSlot_) {
        text_.clear();
        open_ = false;
        setVisible(false);
        return;
    }
    const Reading reading = read(*timeSlot_, date_, dependencies_.now());
    open_ = reading.open;
    text_ = reading.text;
    // The text is painted, not held in a label, so assistive tools get it only through this name.
    setAccessibleName(text_);
    // A new text changes the width in sizeHint, and with a Fixed size policy the layout must be
    // told to ask for it again.
    updateGeometry();
    update();
}

DueTimeWidget::Reading DueTimeWidget::read(const CalendarTimeSlot& timeSlot,
                                           const std::optional<platform::Timestamp>& date, const QDateTime& now) {
    // A window without a day has nothing to be measured against: the badge says it is
    // not open and shows no time.
    if (date && TZDateTimeExtensions::isSameDate(date->toDateTime().toTimeZone(now.timeZone()), now)) {
        const auto [notOver, secondsLeft] = timeSlot.getTimeLeft(now);
        return {IntExtensions::formatSecondsToHm(secondsLeft), notOver};
    }
    // On another day the reading is never open, so the badge takes the closed colour.
    return {date ? RelativeTime::format(date->toDateTime(), now) : QString(), false};
}

QColor DueTimeWidget::accent() const { return open_ ? KitColors::kOrange : KitColors::kPink; }

QFont DueTimeWidget::textFont(AppStyleEnum style) {
    return KitFonts::bold(style == AppStyleEnum::CHILD_STYLE ? 14 : 12);
}

int DueTimeWidget::padding(AppStyleEnum style, bool hasConsequences) {
    if (style == AppStyleEnum::CHILD_STYLE) return hasConsequences ? 6 : 8;
    return 4;
}

int DueTimeWidget::iconSide(AppStyleEnum style, bool hasConsequences) {
    if (hasConsequences) return style == AppStyleEnum::CHILD_STYLE ? 24 : 18;
    return style == AppStyleEnum::CHILD_STYLE ? 16 : 12;
}

// Must agree with the positions in paintBadge. A child's timer badge with a text 40 wide needs 2 *
// 8 + 16 + 4 + 40 = 76; a parent's needs 2 * 4 + 12 + 4 + 40 = 64. The height follows the taller
// of icon and text, with a vertical padding of 2 for a parent.
QSize DueTimeWidget::badgeSize(AppStyleEnum style, bool hasConsequences, const QString& text) {
    const QFontMetrics metrics(textFont(style));
    const int horizontal = padding(style, hasConsequences);
    const int vertical = style == AppStyleEnum::CHILD_STYLE ? horizontal : 2;
    const int side = iconSide(style, hasConsequences);
    const int contentHeight = std::max(side, metrics.height());
    return {2 * horizontal + side + kDueGap + metrics.horizontalAdvance(text), 2 * vertical + contentHeight};
}

QSize DueTimeWidget::sizeHint() const {
    if (!timeSlot_) return {0, 0};
    return badgeSize(style_, hasConsequences_, text_);
}

void DueTimeWidget::paintEvent(QPaintEvent*) {
    if (!timeSlot_) return;
    QPainter painter(this);
    paintBadge(painter, QRectF(rect()), style_, hasConsequences_, {text_, open_});
}

void DueTimeWidget::paintBomb(QPainter& painter, const QRectF& box, const QColor& color) {
    drawDueBomb(painter, box, color);
}

void DueTimeWidget::paintBadge(QPainter& painter, const QRectF& area, AppStyleEnum style, bool hasConsequences,
                               const Reading& reading) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards on each side, so that the one-pixel border lies inside the area and is
    // not cut off.
    const QRectF box = area.adjusted(0.5, 0.5, -0.5, -0.5);
    // Half the height as the radius gives fully rounded ends.
    const qreal radius = box.height() / 2;
    const bool child = style == AppStyleEnum::CHILD_STYLE;
    const QColor accent = reading.open ? KitColors::kOrange : KitColors::kPink;
    // Filled with the accent, except the open timer badges (white for a child,
    // transparent and bordered for a parent).
    QColor fill = accent;
    QColor content = KitColors::kOnColour;
    if (!hasConsequences && reading.open) {
        fill = child ? KitColors::kSurface : QColor(Qt::transparent);
        content = accent;
    }
    // A child's badge has a border only when it is an open timer; a parent's always has one, in
    // the accent colour.
    painter.setPen(child && !(!hasConsequences && reading.open) ? Qt::NoPen : QPen(accent, 1));
    painter.setBrush(fill);
    painter.drawRoundedRect(box, radius, radius);

    const QFont font = textFont(style);
    const QFontMetrics metrics(font);
    const int side = iconSide(style, hasConsequences);
    // Centred in height and set in by the same padding that badgeSize counts.
    const QRectF icon(area.left() + padding(style, hasConsequences), area.top() + (area.height() - side) / 2.0, side,
                      side);
    if (hasConsequences) {
        drawDueBomb(painter, icon, KitColors::kOnColour);
    } else {
        painter.setFont(MaterialIcons::font(side));
        painter.setPen(content);
        painter.drawText(icon, Qt::AlignCenter, MaterialIcons::glyph(kDueTimerGlyph));
    }
    painter.setFont(font);
    painter.setPen(hasConsequences ? KitColors::kOnColour : content);
    // The text starts where icon and gap end, as in badgeSize. The rectangle is one pixel wider
    // than the measured text, as a margin against clipping.
    painter.drawText(
        QRectF(icon.right() + kDueGap, area.top(), metrics.horizontalAdvance(reading.text) + 1, area.height()),
        Qt::AlignVCenter | Qt::AlignLeft, reading.text);
    painter.restore();
}
