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
    if (!timeSlot_) {
        text_.clear();
        open_ = false;
        setVisible(false);
        return;
    }
    const QDateTime now = dependencies_.now();
    // A window without a day has nothing to be measured against: the badge says it is
    // not open and shows no time.
    if (date_ && TZDateTimeExtensions::isSameDate(date_->toDateTime().toTimeZone(now.timeZone()), now)) {
        const auto [notOver, secondsLeft] = timeSlot_->getTimeLeft(now);
        open_ = notOver;
        text_ = IntExtensions::formatSecondsToHm(secondsLeft);
    } else {
        open_ = false;
        text_ = date_ ? RelativeTime::format(date_->toDateTime(), now) : QString();
    }
    setAccessibleName(text_);
    updateGeometry();
    update();
}

QColor DueTimeWidget::accent() const { return open_ ? KitColors::kOrange : KitColors::kPink; }

QFont DueTimeWidget::textFont() const { return KitFonts::bold(style_ == AppStyleEnum::CHILD_STYLE ? 14 : 12); }

int DueTimeWidget::padding() const {
    if (style_ == AppStyleEnum::CHILD_STYLE) return hasConsequences_ ? 6 : 8;
    return 4;
}

int DueTimeWidget::iconSide() const {
    if (hasConsequences_) return style_ == AppStyleEnum::CHILD_STYLE ? 24 : 18;
    return style_ == AppStyleEnum::CHILD_STYLE ? 16 : 12;
}

QSize DueTimeWidget::sizeHint() const {
    if (!timeSlot_) return {0, 0};
    const QFontMetrics metrics(textFont());
    const int horizontal = padding();
    const int vertical = style_ == AppStyleEnum::CHILD_STYLE ? padding() : 2;
    const int contentHeight = std::max(iconSide(), metrics.height());
    return {2 * horizontal + iconSide() + kDueGap + metrics.horizontalAdvance(text_), 2 * vertical + contentHeight};
}

void DueTimeWidget::paintEvent(QPaintEvent*) {
    if (!timeSlot_) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = box.height() / 2;
    const bool child = style_ == AppStyleEnum::CHILD_STYLE;
    // Filled with the accent, except the open timer badges (white for a child,
    // transparent and bordered for a parent).
    QColor fill = accent();
    QColor content = KitColors::kOnColour;
    if (!hasConsequences_ && open_) {
        fill = child ? KitColors::kSurface : QColor(Qt::transparent);
        content = accent();
    }
    painter.setPen(child && !(!hasConsequences_ && open_) ? Qt::NoPen : QPen(accent(), 1));
    painter.setBrush(fill);
    painter.drawRoundedRect(box, radius, radius);

    const QFontMetrics metrics(textFont());
    const QRectF icon(padding(), (height() - iconSide()) / 2.0, iconSide(), iconSide());
    if (hasConsequences_) {
        drawDueBomb(painter, icon, KitColors::kOnColour);
    } else {
        painter.setFont(MaterialIcons::font(iconSide()));
        painter.setPen(content);
        painter.drawText(icon, Qt::AlignCenter, MaterialIcons::glyph(kDueTimerGlyph));
    }
    painter.setFont(textFont());
    painter.setPen(hasConsequences_ ? KitColors::kOnColour : content);
    painter.drawText(QRectF(icon.right() + kDueGap, 0, metrics.horizontalAdvance(text_) + 1, height()),
                     Qt::AlignVCenter | Qt::AlignLeft, text_);
}
