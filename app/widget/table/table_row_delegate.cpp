/*
 * Paints table records in two shapes, as grid cells and as phone cards. Both delegates read their
 * data through the index's roles, and both first offer the drawing to an AdvancedTableModel,
 * falling back to a standard look when it declines or the index belongs to another model. The
 * model's row wrapper is painted last, over the finished content. Painter changes are enclosed in
 * save() and restore(), so nothing leaks into the next item.
 */
#include "app/widget/table/table_row_delegate.h"

#include "app/widget/table/advanced_table_model.h"
#include "app/widget/table/grouped_list_view.h"
#include "app/widget/theme/kit_fonts.h"
#include "app/widget/theme/kit_colors.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QTableView>

using namespace Qt::StringLiterals;

void TableRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    painter->save();
    // The application's palette: the view's own marks its current row more lightly.
    const QPalette palette = QApplication::palette();
    if (index.data(AdvancedTableModel::HighlightRole).toBool()) painter->fillRect(option.rect, KitColors::kOrange);
    // The fills are translucent and add up: a selected, striped and hovered cell gets three layers
    // of the highlight colour at 24, 10 and 6 percent.
    if (index.data(AdvancedTableModel::SelectedRole).toBool()) {
        QColor fill = palette.color(QPalette::Highlight);
        fill.setAlphaF(0.24f);
        painter->fillRect(option.rect, fill);
    }
    if (index.data(AdvancedTableModel::StripeRole).toBool()) {
        QColor stripe = palette.color(QPalette::Highlight);
        stripe.setAlphaF(0.10f);
        painter->fillRect(option.rect, stripe);
    }
    if (option.state & QStyle::State_MouseOver) {
        QColor hover = palette.color(QPalette::Highlight);
        hover.setAlphaF(0.06f);
        painter->fillRect(option.rect, hover);
    }
    if (option.state & QStyle::State_HasFocus) {
        painter->setPen(QPen(palette.color(QPalette::Highlight), 1));
        // A one-pixel outline is drawn one pixel beyond the rectangle's width and height, so it is
        // shrunk to stay within the cell.
        painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
    }
    // Null when the index comes from another kind of model; custom cell painting and the row
    // wrapper are then skipped.
    const auto* model = qobject_cast<const AdvancedTableModel*>(index.model());
    const QVariant check = index.data(Qt::CheckStateRole);
    // A valid check state makes this a tick box cell, and the column's own painting is not asked
    // for.
    if (check.isValid()) {
        QStyleOptionButton box;
        // The style supplies the indicator's size; its position is then replaced to centre it in
        // the cell.
        box.rect = QApplication::style()->subElementRect(QStyle::SE_CheckBoxIndicator, &box, option.widget);
        box.rect.moveCenter(option.rect.center());
        box.state = QStyle::State_Enabled |
                    (check.value<Qt::CheckState>() == Qt::Checked ? QStyle::State_On : QStyle::State_Off);
        QApplication::style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, option.widget);
    } else if (model && model->paintCell(*painter, option, index)) {
        // The column painted its own content.
    } else {
        const QRect text = option.rect.adjusted(8, 0, -4, 0);
        const QVariant color = index.data(Qt::ForegroundRole);
        painter->setPen(color.isValid() ? color.value<QColor>() : palette.color(QPalette::Text));
        painter->setFont(option.font);
        painter->drawText(
            text, Qt::AlignVCenter | Qt::AlignLeft,
            option.fontMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, text.width()));
    }
    const auto* view = qobject_cast<const QTableView*>(option.widget);
    if (model && view && model->hasRowWrapper()) {
        // The wrapper sees the whole row; each cell paints its own part of it.
        const int last = model->columnCount() - 1;
        // The row's extent is in viewport coordinates and may reach outside the visible part.
        // Columns of 100, 150 and 50 scrolled by 20 give left -20 and right 230 + 50 = 280, a row
        // 300 wide. The clip below keeps each cell's call from painting over its neighbours.
        const int left = view->columnViewportPosition(0);
        const int right = view->columnViewportPosition(last) + view->columnWidth(last);
        painter->setClipRect(option.rect);
        model->wrapRow(*painter, QRect(left, option.rect.top(), right - left, option.rect.height()), index.row());
    }
    painter->restore();
}

// There is no fallback to the base class's editor: with another model the cell simply gets none.
QWidget* TableRowDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const {
    const auto* model = qobject_cast<const AdvancedTableModel*>(index.model());
    return model ? model->createCellEditor(parent, index) : nullptr;
}

namespace {
constexpr int kCardLineHeight = 36;
constexpr int kCardMargin = 6;
}  // namespace

namespace {
// A card's lines, from the table's model or from a grouped list's item.
QVariantList cardLinesOf(const QModelIndex& index) {
    const QVariant lines = index.data(AdvancedTableModel::CardLinesRole);
    return (lines.isValid() ? lines : index.data(GroupedListView::ItemRole)).toList();
}
}  // namespace

// Must agree with the spacing in paint(). Three lines give 3 * 36 + 4 * 6 = 132; cardRect() takes
// 6 off the top and bottom, and the remaining 120 hold 108 of lines with 6 above and below. A card
// without lines is still one line high.
QSize TableCardDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const int lines = std::max<qsizetype>(1, cardLinesOf(index).size());
    return {option.rect.width(), lines * kCardLineHeight + 4 * kCardMargin};
}

QRect TableCardDelegate::cardRect(const QRect& item) { return item.adjusted(12, kCardMargin, -12, -kCardMargin); }

void TableCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    painter->save();
    const QPalette& palette = option.palette;
    const QRect card = cardRect(option.rect);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(palette.color(QPalette::Mid), 1));
    painter->setBrush(index.data(AdvancedTableModel::HighlightRole).toBool() ? KitColors::kOrange
                                                                             : palette.color(QPalette::Base));
    painter->drawRoundedRect(card, 8, 8);
    if (option.state & QStyle::State_HasFocus) {
        painter->setPen(QPen(palette.color(QPalette::Highlight), 1));
        painter->setBrush(Qt::NoBrush);
        // One pixel further in with a radius smaller by one, so the focus ring nests inside the
        // card's border.
        painter->drawRoundedRect(card.adjusted(1, 1, -1, -1), 7, 7);
    }
    const auto* cardModel = qobject_cast<const AdvancedTableModel*>(index.model());
    // A model that paints the card itself returns true, and the standard lines are skipped. The
    // wrapper still runs, and it gets the whole item rectangle, not the card's.
    if (cardModel && cardModel->paintCard(*painter, card, index.row())) {
        cardModel->wrapRow(*painter, option.rect, index.row());
        painter->restore();
        return;
    }
    const QVariantList lines = cardLinesOf(index);
    int y = card.top() + kCardMargin;
    const QFont caption = KitFonts::scaled(option.font, 0.8);
    for (const QVariant& line : lines) {
        const QVariantList cells = line.toList();
        int total = 0;
        // The cells of a line share its width in proportion to their flex, and a missing or zero
        // flex counts as 1. In a card 324 wide, 300 remain for the cells, so flex 2 and 1 give 200
        // and 100, each less a gap of 4. The sum has to be known before the first cell can be
        // placed.
        for (const QVariant& cell : cells) total += std::max(1, cell.toMap().value(u"flex"_s).toInt());
        int x = card.left() + 12;
        const int width = card.width() - 24;
        for (const QVariant& cell : cells) {
            const QVariantMap c = cell.toMap();
            const int w = total > 0 ? width * std::max(1, c.value(u"flex"_s).toInt()) / total : width;
            const QString label = c.value(u"label"_s).toString();
            QRect area(x, y, w - 4, kCardLineHeight);
            if (!label.isEmpty()) {
                painter->setFont(caption);
                painter->setPen(palette.color(QPalette::PlaceholderText));
                // The caption takes the upper 18 of the line's 36 and the value is moved to the
                // lower half; without a caption the value is centred in the full height.
                painter->drawText(area.adjusted(0, 0, 0, -kCardLineHeight / 2), Qt::AlignLeft | Qt::AlignBottom, label);
                area.setTop(area.top() + kCardLineHeight / 2);
            }
            painter->setFont(option.font);
            painter->setPen(palette.color(QPalette::Text));
            painter->drawText(
                area, Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(option.font).elidedText(c.value(u"text"_s).toString(), Qt::ElideRight, area.width()));
            x += w;
        }
        y += kCardLineHeight;
    }
    if (const auto* model = qobject_cast<const AdvancedTableModel*>(index.model()))
        model->wrapRow(*painter, option.rect, index.row());
    painter->restore();
}
