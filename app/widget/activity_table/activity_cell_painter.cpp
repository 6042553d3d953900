/*
 * Paints table cells directly with a QPainter instead of creating widgets for them. The activity
 * and reward cells start from contentOf(), so their contents share the same margins, and then move
 * a left edge along as parts are drawn. The painting methods save the painter's state and restore
 * it at the end, so a delegate can call them one after another without pens, fonts or opacity
 * carrying over. Glyphs and tiles come from PicturePainter, and symbols and amount colours from
 * ActivityRewards.
 */
#include "app/widget/activity_table/activity_cell_painter.h"

#include "app/utils/loc_key.h"
#include "app/widget/due_time/due_time_widget.h"
#include "app/widget/labels/activity_rewards.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"
#include "app/widget/user_card/picture_painter.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionViewItem>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr char16_t kActivityCellCalendar = 0xe916;  // event: an instance of a schedule

}  // namespace

// The wider left margin sets the content off from the cell's edge: a 300 by 64 cell at the origin
// gives a 288 by 56 area starting at (8, 4).
QRect ActivityCellPainter::contentOf(const QStyleOptionViewItem& option) { return option.rect.adjusted(8, 4, -4, -4); }

// Either a linked rule or the no-rewards flag is enough. An unset flag counts as false.
bool ActivityCellPainter::hasConsequence(const Activity& activity) {
    return activity.consequencesModeRuleId.has_value() || activity.consequencesNoRewards.value_or(false);
}

void ActivityCellPainter::paintBadge(QPainter& painter, const QRectF& area, ActivityStatelessWidgets::Badge badge) {
    const ActivityStatelessWidgets::BadgeLook look = ActivityStatelessWidgets::look(badge);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(look.colour);
    painter.drawEllipse(area);
    // The symbol is 4 pixels smaller than the badge but never under 8: a height of 20 gives 16,
    // while a height of 10 would give 6 and is raised to 8.
    const int symbol = std::max(8, int(area.height()) - 4);
    PicturePainter::drawGlyph(painter, area, look.glyph, symbol, KitColors::kOnColour);
    painter.restore();
}

void ActivityCellPainter::paintActivity(QPainter& painter, const QStyleOptionViewItem& option, const Activity& activity,
                                        const ActivityLook& look) {
    const QRect cell = contentOf(option);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF tile(cell.left(), cell.center().y() - kTile / 2.0, kTile, kTile);
    // A missing picture and one of blanks alone both become an empty string, which leads to the
    // placeholder.
    const QString image = activity.instance.img.value_or(QString()).trimmed();
    // Built-in pictures are drawn here; a cloud picture shows the placeholder in the list.
    const bool builtIn = !image.isEmpty() && PicturePainter::isInAppImage(image);
    // The fading is for the tile alone. Opacity is set back to 1 right after it, so the schedule
    // disc, the mark and the texts stay at full strength.
    if (look.greyed) painter.setOpacity(0.45);
    PicturePainter::drawTile(painter, tile, kTileRadius, KitColors::withAlpha(KitColors::kPrimary, 0.2),
                             builtIn ? PicturePainter::TileContent::builtIn : PicturePainter::TileContent::placeholder,
                             image, nullptr, {.placeholderGlyph = 24, .loadingSide = 40, .brokenGlyph = 14});
    painter.setOpacity(1);
    if (activity.parentScheduleId) {
        // The disc is 18 wide but starts 16 before the tile's corner, so it sticks out by 2
        // pixels: with the tile's right edge at 58 it runs from 42 to 60.
        const QRectF disc(tile.right() - 16, tile.bottom() - 16, 18, 18);
        painter.setPen(Qt::NoPen);
        painter.setBrush(KitColors::kPrimary);
        painter.drawEllipse(disc);
        PicturePainter::drawGlyph(painter, disc, kActivityCellCalendar, 12, KitColors::kOnColour);
    }
    // The running left edge for what follows, 10 pixels after the tile. The consequence mark moves
    // it on, so a cell without the mark has its name closer to the picture.
    int left = int(tile.right()) + 10;
    if (hasConsequence(activity)) {
        const QRectF mark(left, cell.center().y() - 13, 26, 26);
        painter.setPen(Qt::NoPen);
        painter.setBrush(KitColors::kActivityConsequence);
        painter.drawEllipse(mark);
        // The uneven insets leave a 16 by 16 area inside the 26 pixel disc, one pixel above its
        // centre.
        DueTimeWidget::paintBomb(painter, mark.adjusted(5, 4, -5, -6), KitColors::kOnColour);
        // The mark's 26 pixels plus a gap of 8.
        left += 34;
    }
    // In a very narrow column the mark may end past the cell's edge; the width is then held at 0
    // instead of going negative.
    const int width = std::max(0, cell.right() - left);
    const QFont nameFont = KitFonts::bold(16);
    const QFontMetrics nameMetrics(nameFont);
    const QString tags = activity.getTagsAsString();
    const QFont tagFont = KitFonts::regular(11);
    const QFontMetrics tagMetrics(tagFont);
    // Name and tags are centred as one block. With line heights of 22 and 14 the block is 36 high,
    // so the name starts 18 above the centre and the tags 4 above... below it; without tags the
    // name alone is centred.
    const int height = nameMetrics.height() + (tags.isEmpty() ? 0 : tagMetrics.height());
    int y = cell.center().y() - height / 2;
    painter.setFont(nameFont);
    painter.setPen(KitColors::kTextInk);
    painter.drawText(QRect(left, y, width, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     nameMetrics.elidedText(activity.instance.displayName(), Qt::ElideRight, width));
    y += nameMetrics.height();
    if (!tags.isEmpty()) {
        painter.setFont(tagFont);
        painter.setPen(KitColors::kTextLabel);
        painter.drawText(QRect(left, y, width, tagMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         tagMetrics.elidedText(tags, Qt::ElideRight, width));
    }
    if (look.createdByChild) {
        const QString label = locText(u"child_style_activity_card"_s, u"label_created_by_child"_s);
        const QFont ribbonFont = KitFonts::bold(9);
        const QFontMetrics ribbonMetrics(ribbonFont);
        // Measured from the full cell rather than the content area, so the ribbon sits in the
        // corner. For a 60 pixel label it starts 74 before the right edge and is 72 wide, which
        // leaves 2. It is painted last and so lies over a long name.
        const QRectF ribbon(option.rect.right() - ribbonMetrics.horizontalAdvance(label) - 14, option.rect.top() + 2,
                            ribbonMetrics.horizontalAdvance(label) + 12, ribbonMetrics.height() + 2);
        painter.setPen(Qt::NoPen);
        painter.setBrush(KitColors::kPrimary);
        painter.drawRoundedRect(ribbon, ribbon.height() / 2, ribbon.height() / 2);
        painter.setFont(ribbonFont);
        painter.setPen(KitColors::kOnColour);
        painter.drawText(ribbon, Qt::AlignCenter, label);
    }
    painter.restore();
}

void ActivityCellPainter::paintRewards(QPainter& painter, const QStyleOptionViewItem& option,
                                       const Activity& activity) {
    const QRect cell = contentOf(option);
    const int side = 16;
    painter.save();
    // Uses the font size the reward strip itself uses for small amounts, so the table and the
    // strip agree.
    const QFont font = KitFonts::bold(ActivityRewards::amountPixelSize(RewardSizeEnum::SMALL));
    const QFontMetrics metrics(font);
    painter.setFont(font);
    int x = cell.left();
    const int top = cell.center().y() - side / 2;
    // The symbols are requested for the device's pixel ratio so they stay sharp on dense screens;
    // a painter without a device falls back to 2.
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 2;
    // Draws one symbol with its amount and moves x past both, so calls must come in display order.
    // Starting at x = 8 with a text 20 wide, the symbol is at 8, the text at 8 + 16 + 4 = 28 and
    // the next symbol at 28 + 20 + 12 = 60. The text's rectangle is one pixel wider than measured.
    const auto amount = [&](const QPixmap& symbol, const QString& text, const QColor& colour) {
        painter.drawPixmap(QRect(x, top, side, side), symbol);
        x += side + 4;
        painter.setPen(colour);
        painter.drawText(QRect(x, cell.top(), metrics.horizontalAdvance(text) + 1, cell.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, text);
        x += metrics.horizontalAdvance(text) + 12;
    };
    amount(ActivityRewards::tokenIcon(side, ratio), activity.tokensAsString(), ActivityRewards::kTokenGreen);
    amount(ActivityRewards::gemIcon(side, ratio), activity.gemsAsString(), ActivityRewards::kGemBlue);
    painter.restore();
}
