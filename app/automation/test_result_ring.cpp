/*
 * Paints a fixed-size ring in which a green arc over a red circle shows the share of tests passed,
 * with a check mark or the two counts in the middle. The counts and the flag are set once by the
 * constructor; `share()` decides how the ring is coloured and `showsCheckMark()` what stands in
 * the middle. The two are independent, so a ring can be fully green and still show numbers when
 * `success` is false.
 */
#include "app/automation/test_result_ring.h"

#include "app/widget/material_icons.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"

#include <QPainter>

using namespace Qt::StringLiterals;

namespace {

constexpr char16_t kTestResultRingCheck = 0xe5ca;
constexpr int kTestResultRingStroke = 12;

}  // namespace

TestResultRing::TestResultRing(int passed, int total, bool success, QWidget* parent)
    : QWidget(parent), passed_(passed), total_(total), success_(success) {
    setObjectName(u"tid_test_result_ring"_s);
    setFixedSize(160, 160);
    setAccessibleName(centreText());
}

std::optional<qreal> TestResultRing::share() const {
    if (total_ <= 0) return std::nullopt;
    return qreal(passed_) / qreal(total_);
}

QString TestResultRing::centreText() const {
    if (showsCheckMark()) return u"✓"_s;
    return QString::number(total_ > 0 ? passed_ : 0) + u" / "_s + QString::number(std::max(total_, 0));
}

void TestResultRing::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A pen is centred on its path, so the inset keeps the stroke inside the widget: 160 px less
    // 12 on each side gives a 136 px circle, whose stroke reaches 6 px further out.
    const QRectF ring = QRectF(rect()).adjusted(kTestResultRingStroke, kTestResultRingStroke, -kTestResultRingStroke,
                                                -kTestResultRingStroke);
    const auto filled = share();
    painter.setPen(QPen(filled ? KitColors::kRed : KitColors::kBorder, kTestResultRingStroke, Qt::SolidLine,
                        Qt::FlatCap));
    painter.drawEllipse(ring);
    if (filled && *filled > 0) {
        painter.setPen(QPen(KitColors::kGreen, kTestResultRingStroke, Qt::SolidLine, Qt::FlatCap));
        // Angles count in sixteenths of a degree, anticlockwise from three o'clock. So the arc
        // starts at the top and its negative span runs clockwise: 3 of 4 passed gives -4320, which
        // is 270 degrees.
        painter.drawArc(ring, 90 * 16, -int(*filled * 360 * 16));
    }
    if (showsCheckMark()) {
        painter.setPen(KitColors::kGreen);
        painter.setFont(MaterialIcons::font(120));
        painter.drawText(rect(), Qt::AlignCenter, MaterialIcons::glyph(kTestResultRingCheck));
        return;
    }
    // "passed" large and red, then " / total" smaller, centred together.
    const QString big = QString::number(total_ > 0 ? passed_ : 0);
    const QString small = u" / "_s + QString::number(std::max(total_, 0));
    const QFont bigFont = KitFonts::bold(32);
    const QFont smallFont = KitFonts::regular(20);
    // The two parts differ in font and colour and need separate draw calls, so their widths are
    // added first to centre them as one text.
    const qreal width = QFontMetricsF(bigFont).horizontalAdvance(big) + QFontMetricsF(smallFont).horizontalAdvance(small);
    const qreal left = (this->width() - width) / 2;
    const qreal baseline = height() / 2.0 + QFontMetricsF(bigFont).ascent() / 2.5;
    painter.setFont(bigFont);
    painter.setPen(KitColors::kRed);
    painter.drawText(QPointF(left, baseline), big);
    painter.setFont(smallFont);
    painter.setPen(KitColors::kText);
    painter.drawText(QPointF(left + QFontMetricsF(bigFont).horizontalAdvance(big), baseline), small);
}
