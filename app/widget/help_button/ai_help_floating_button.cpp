/*
 * Draws a pill-shaped help button with a gradient, a sparkle and a label, and a small badge with
 * the unread count on its top-right corner. The badge is a child of the button and subscribes to
 * the count itself, so a new count resizes, shows or hides it without the button's help. A click,
 * by mouse or key, ends in `openChat` with the name of the screen. Size hint and painting share
 * the same constants and must be changed together.
 */
#include "app/widget/help_button/ai_help_floating_button.h"

#include "app/utils/loc_key.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"

#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

using namespace Qt::StringLiterals;

namespace {
const QString kLocPage = u"global"_s;
QString loc(const QString& key, const QString& pageKey = kLocPage) { return locText(pageKey, key); }

const QColor kHelpGradientStart = KitColors::kPurple;
const QColor kHelpGradientEnd = KitColors::kPrimary;
const QColor kHelpBadgePink = KitColors::kPink;
constexpr int kHelpRadius = 30;
constexpr int kHelpPadX = 20;
constexpr int kHelpIconSize = 20;
constexpr int kHelpGap = 8;
constexpr int kHelpLabelSize = 16;
constexpr int kHelpBadgeWidth = 30;
// Room kept free around the pill: 3 pixels on each side and 6 below, where the shadow falls.
constexpr int kHelpShadow = 6;
constexpr int kHelpBadgeTextSize = 12;

// The sparkle of the help button (the picture the kit draws for "ai").
void drawHelpSparkle(QPainter& painter, const QRectF& box) {
    // Four curves join the top, right, bottom and left points. Their control points lie close to
    // the centre, so the sides bend inwards: a box of 20 has r = 10 and control points 1.5 off the
    // centre on each axis.
    const QPointF c = box.center();
    const double r = box.width() / 2;
    QPainterPath star;
    star.moveTo(c.x(), c.y() - r);
    star.quadTo(c.x() + r * 0.15, c.y() - r * 0.15, c.x() + r, c.y());
    star.quadTo(c.x() + r * 0.15, c.y() + r * 0.15, c.x(), c.y() + r);
    star.quadTo(c.x() - r * 0.15, c.y() + r * 0.15, c.x() - r, c.y());
    star.quadTo(c.x() - r * 0.15, c.y() - r * 0.15, c.x(), c.y() - r);
    painter.fillPath(star, KitColors::kOnColour);
}
}  // namespace

UnreadAIHelpMessagesBadge::UnreadAIHelpMessagesBadge(const LiveSource<qint64>& unread, QWidget* parent)
    : QWidget(parent) {
    setObjectName(u"tid_unread_ai_help_badge"_s);
    // Clicks on the badge pass through to the button beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Hidden before subscribing, so a count delivered at once is not undone; no count is treated
    // as 0.
    hide();
    if (unread)
        subscriptions_.add(
            unread([this](const std::optional<qint64>& count) { setUnreadMessagesCount(count.value_or(0)); }));
}

// The callback holds `this`, so the subscriptions are cleared first, while the widget is still
// whole.
UnreadAIHelpMessagesBadge::~UnreadAIHelpMessagesBadge() { subscriptions_.clear(); }

void UnreadAIHelpMessagesBadge::setUnreadMessagesCount(qint64 count) {
    // Stored first, because the accessible name and the size below are computed from it.
    count_ = count;
    setAccessibleName(text());
    setVisible(count >= 1);
    adjustSize();
    // A wider number grows to the left: in a parent 140 wide, a badge of 30 sits at x = 110.
    if (parentWidget()) move(parentWidget()->width() - width(), 0);
}

QString UnreadAIHelpMessagesBadge::text() const { return QString::number(count_); }

QSize UnreadAIHelpMessagesBadge::sizeHint() const {
    const QFontMetrics metrics(KitFonts::bold(kHelpBadgeTextSize));
    // Digits 14 wide would need 26 and get the minimum of 30; digits 25 wide get 37.
    return {std::max(kHelpBadgeWidth, metrics.horizontalAdvance(text()) + 12), metrics.height() + 2};
}

void UnreadAIHelpMessagesBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kHelpBadgePink);
    painter.drawRoundedRect(rect(), height() / 2.0, height() / 2.0);
    painter.setPen(KitColors::kOnColour);
    painter.setFont(KitFonts::bold(kHelpBadgeTextSize));
    painter.drawText(rect(), Qt::AlignCenter, text());
}

AIHelpFloatingButton::AIHelpFloatingButton(HelpTargetScreen screen, Dependencies dependencies, QWidget* parent)
    : QAbstractButton(parent),
      screen_(screen),
      dependencies_(std::move(dependencies)),
      badge_(new UnreadAIHelpMessagesBadge(dependencies_.unread, this)) {
    setObjectName(u"fab_ai_help"_s);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    retranslate();
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (dependencies_.openChat) dependencies_.openChat(enumName(screen_), this);
    });
}

// To be called again after a language change: the label's length decides the width, so the layout
// is told as well as the painter.
void AIHelpFloatingButton::retranslate() {
    setText(loc(u"help"_s));
    setAccessibleName(text());
    updateGeometry();
    update();
}

QSize AIHelpFloatingButton::sizeHint() const {
    const QFontMetrics metrics(KitFonts::bold(kHelpLabelSize));
    // A label 40 wide gives 40 + 20 + 8 + 40 + 6 = 114, of which the pill takes 108.
    return {2 * kHelpPadX + kHelpIconSize + kHelpGap + metrics.horizontalAdvance(text()) + kHelpShadow,
            kHeight + kHelpShadow};
}

void AIHelpFloatingButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF pill = QRectF(rect()).adjusted(kHelpShadow / 2.0, 0, -kHelpShadow / 2.0, -kHelpShadow);
    QPainterPath shape;
    shape.addRoundedRect(pill, std::min<double>(kHelpRadius, pill.height() / 2),
                         std::min<double>(kHelpRadius, pill.height() / 2));
    // Painted first and shifted by 4, so it shows only below the pill and stays within the 6 kept
    // free.
    painter.fillPath(shape.translated(0, 4), KitColors::withAlpha(KitColors::kShadow, 60 / 255.0));
    QLinearGradient gradient(pill.topLeft(), pill.bottomRight());
    gradient.setColorAt(0, kHelpGradientStart);
    gradient.setColorAt(1, kHelpGradientEnd);
    painter.fillPath(shape, gradient);
    if (isDown()) painter.fillPath(shape, KitColors::withAlpha(KitColors::kShadow, 30 / 255.0));
    if (hasFocus()) {
        painter.setPen(QPen(KitColors::kOnColour, 2));
        painter.drawPath(shape);
    }
    const QRectF icon(pill.left() + kHelpPadX, pill.center().y() - kHelpIconSize / 2.0, kHelpIconSize, kHelpIconSize);
    drawHelpSparkle(painter, icon);
    painter.setPen(KitColors::kOnColour);
    painter.setFont(KitFonts::bold(kHelpLabelSize));
    painter.drawText(pill.adjusted(kHelpPadX + kHelpIconSize + kHelpGap, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
                     text());
}

// The badge places itself when its count changes; this covers the button changing size instead.
void AIHelpFloatingButton::resizeEvent(QResizeEvent* event) {
    QAbstractButton::resizeEvent(event);
    // On the top-right corner.
    badge_->adjustSize();
    badge_->move(width() - badge_->width(), 0);
    badge_->raise();
}

void AIHelpFloatingButton::keyPressEvent(QKeyEvent* event) {
    // Return and Enter click on the press itself; other keys, Space among them, are left to the
    // base class.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}
