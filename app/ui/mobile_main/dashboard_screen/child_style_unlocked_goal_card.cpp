/*
 * Builds the card of one purchase from a copy of it and paints the card's frame. The constructor
 * reads the status once and derives from it the text, the colour, the crossed-out price and the
 * icon, with isTurning() choosing between an animated icon and a still one. Nothing updates these
 * afterwards, so a purchase whose status changes needs a new card. The card handles no clicks or
 * keys of its own.
 */
#include "app/ui/mobile_main/dashboard_screen/child_style_unlocked_goal_card.h"

#include "app/widget/fab/animated_icon_widget.h"
#include "app/widget/labels/gem_amount.h"
#include "app/widget/material_icons.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"
#include "app/widget/user_card/activity_image_widget_new.h"
#include "app/widget/user_card/unlocked_goal_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr char16_t kChildUnlockedClock = 0xe192;  // access_time
constexpr char16_t kChildUnlockedClose = 0xe5cd;  // close
constexpr char16_t kChildUnlockedCheck = 0xe92d;  // check_circle_outline

// A status without a case of its own gets the clock. Whether that clock turns is decided apart
// from this, in isTurning(), so a new status has to be considered in both places or it shows a
// still clock.
char16_t childUnlockedGlyph(UnlockedGoalStatus status) {
    switch (status) {
    case UnlockedGoalStatus::rejected: return kChildUnlockedClose;
    case UnlockedGoalStatus::received: return kChildUnlockedCheck;
    default: return kChildUnlockedClock;
    }
}

}  // namespace

ChildStyleUnlockedGoalCard::ChildStyleUnlockedGoalCard(UnlockedGoal unlockedGoal, QWidget* parent)
    : QWidget(parent), unlockedGoal_(std::move(unlockedGoal)) {
    // The object name is built from the purchase's id and not from the goal's name, so two
    // purchases of equally named goals can still be told apart.
    setObjectName(u"tid_unlocked_goal_card_"_s + unlockedGoal_.id);
    const UnlockedGoalStatus status = unlockedGoal_.status;
    const QString statusText = UnlockedGoalStatusExt::title(status);
    setAccessibleName(unlockedGoal_.name + u", "_s + statusText);
    // Each fills its column of the grid.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    // The stretch of 1 gives spare height to the picture's cell, which keeps name, price and
    // status together at the bottom of the card.
    column->addWidget(new ActivityImageWidgetNew(
                          {.imageUrl = unlockedGoal_.img, .radius = 16, .size = kPictureSide, .noBorder = true}, this),
                      1, Qt::AlignHCenter);
    auto* name = new QLabel(this);
    name->setTextFormat(Qt::PlainText);
    name->setFont(KitFonts::bold(15));
    name->setAlignment(Qt::AlignHCenter);
    // The name is shortened to 140 + 60 = 200 pixels, measured with the font set just above.
    name->setText(QFontMetrics(name->font()).elidedText(unlockedGoal_.name, Qt::ElideRight, kPictureSide + 60));
    QPalette ink = name->palette();
    ink.setColor(QPalette::WindowText, KitColors::kText);
    name->setPalette(ink);
    column->addWidget(name);
    auto* cost = new GemAmount({.text = QString::number(unlockedGoal_.cost),
                                .iconSize = 20,
                                .fontSize = 15,
                                .crossed = status == UnlockedGoalStatus::rejected},
                               this);
    cost->setObjectName(u"tid_unlocked_goal_cost"_s);
    column->addWidget(cost, 0, Qt::AlignHCenter);
    auto* statusRow = new QHBoxLayout;
    statusRow->setSpacing(6);
    // This stretch and the equal one after the label centre the icon and the text as a pair.
    statusRow->addStretch(1);
    const QColor colour = UnlockedGoalActions::statusColor(status);
    // isTurning() reads unlockedGoal_, which the initializer list has already filled. Both
    // branches use the same glyph, colour and size of 18, so only the movement differs.
    if (isTurning()) {
        auto* icon = new AnimatedIconWidget(
            {.icon = childUnlockedGlyph(status), .colour = colour, .size = 18, .durationMs = 3000}, this);
        icon->setObjectName(u"tid_unlocked_goal_turning"_s);
        statusRow->addWidget(icon);
    } else {
        auto* icon = new QLabel(MaterialIcons::glyph(childUnlockedGlyph(status)), this);
        icon->setFont(MaterialIcons::font(18));
        QPalette tint = icon->palette();
        tint.setColor(QPalette::WindowText, colour);
        icon->setPalette(tint);
        statusRow->addWidget(icon);
    }
    auto* label = new QLabel(statusText, this);
    label->setObjectName(u"tid_unlocked_goal_status"_s);
    // Wrapping together with a minimum width of 0 lets a long status text break into lines in a
    // narrow grid column instead of forcing the column wider.
    label->setWordWrap(true);
    label->setMinimumWidth(0);
    label->setFont(KitFonts::bold(13));
    QPalette tint = label->palette();
    tint.setColor(QPalette::WindowText, colour);
    label->setPalette(tint);
    statusRow->addWidget(label);
    statusRow->addStretch(1);
    column->addLayout(statusRow);
}

bool ChildStyleUnlockedGoalCard::isTurning() const {
    return unlockedGoal_.status == UnlockedGoalStatus::waiting_approval ||
           unlockedGoal_.status == UnlockedGoalStatus::approved_not_received;
}

void ChildStyleUnlockedGoalCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // For a card of 200 by 240 the path runs from 1.5 to 198.5 across and from 1.5 to 237.5 down.
    // The shadow, the same path one pixel lower, ends at 238.5 and stays inside the widget.
    path.addRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -2.5), 16, 16);
    // The order matters: the surface covers the shadow except for its lower edge, and the border
    // is drawn last, on top of both.
    painter.fillPath(path.translated(0, 1), KitColors::withAlpha(KitColors::kShadow, 0.08));
    painter.fillPath(path, KitColors::kSurface);
    painter.setPen(KitColors::kBorder);
    painter.drawPath(path);
}
