/*
 * Lays out an empty card once, in the constructor, and paints its own background and border;
 * callers fill the header and the column of lines through the getters.
 */
#include "app/ui/mobile_modes/mode_time_day_card.h"

#include "app/widget/buttons/testable_controls.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
constexpr qreal kModeTimeDayCardRadius = 12;
}

ModeTimeDayCard::ModeTimeDayCard(const QString& weekdayKey, QWidget* parent)
    : QWidget(parent), weekdayKey_(weekdayKey) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 8, 8, 12);
    column->setSpacing(4);
    header_ = new QHBoxLayout;
    header_->setSpacing(8);
    title_ = TextT(
        u"tid_day_"_s + weekdayKey, QString(),
        TextStyle{.color = KitColors::kText, .fontSize = 16, .fontFamily = KitFonts::kBold, .fontWeight = QFont::Bold},
        this);
    // The stretch gives the title all spare width, so a widget added to the header later sits at
    // the right edge.
    header_->addWidget(title_, 1);
    column->addLayout(header_);
    lines_ = new QVBoxLayout;
    lines_->setSpacing(4);
    column->addLayout(lines_);
}

void ModeTimeDayCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(KitColors::kBorder, 1));
    painter.setBrush(KitColors::kSurface);
    // A 1 px pen straddles its path: with the half-pixel inset a card 100 px wide is stroked from
    // 0 to 100 and no edge is clipped.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kModeTimeDayCardRadius,
                            kModeTimeDayCardRadius);
}
