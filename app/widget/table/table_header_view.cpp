/*
 * Draws the filter icons into the header's sections and splits clicks between them and the
 * inherited header behaviour. The model's FilterRole steers it: 0 means no icon, 2 an active
 * filter, any other value an idle one. filterIconRect() defines the hit area, which
 * filterSectionAt() tests for the press, release and tooltip handlers; paintSection() works out
 * the same strip from its own rectangle, so the two must change together.
 */
#include "app/widget/table/table_header_view.h"

#include "app/utils/loc_key.h"
#include "app/widget/material_icons.h"
#include "app/widget/table/advanced_table_model.h"
#include "app/widget/theme/kit_colors.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

using namespace Qt::StringLiterals;

TableHeaderView::TableHeaderView(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {}

// The square hugs the section's right edge and is centred vertically. With 16 for the icon and 8
// of padding on both sides it measures 32, so a section at 100 that is 120 wide gets x 188 in a
// header 40 high, with y 4.
QRect TableHeaderView::filterIconRect(int section) const {
    if (!model() || model()->headerData(section, Qt::Horizontal, AdvancedTableModel::FilterRole).toInt() == 0)
        return {};
    const int right = sectionViewportPosition(section) + sectionSize(section);
    const int side = kIconSize + 2 * kIconPadding;
    return QRect(right - side, (height() - side) / 2, side, side);
}

int TableHeaderView::minimumSectionWidth(int section) const {
    if (!model()) return 0;
    const bool filtered = model()->headerData(section, Qt::Horizontal, AdvancedTableModel::FilterRole).toInt() != 0;
    return sectionSizeFromContents(section).width() + (filtered ? kIconSize + 2 * kIconPadding : 0);
}

// Returns -1 both outside the sections and for a section without an icon, since an empty rectangle
// contains no point.
int TableHeaderView::filterSectionAt(QPoint at) const {
    const int section = logicalIndexAt(at);
    return section >= 0 && filterIconRect(section).contains(at) ? section : -1;
}

void TableHeaderView::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    const int state =
        model() ? model()->headerData(logicalIndex, Qt::Horizontal, AdvancedTableModel::FilterRole).toInt() : 0;
    if (state == 0) {
        QHeaderView::paintSection(painter, rect, logicalIndex);
        return;
    }
    // The label keeps clear of the icon.
    const int side = kIconSize + 2 * kIconPadding;
    painter->save();
    // The base class gets a narrowed rectangle, so it fits the label and sort mark into what is
    // left of the icon. That leaves the strip bare, and an empty header section is drawn there to
    // continue the background.
    QHeaderView::paintSection(painter, rect.adjusted(0, 0, -side, 0), logicalIndex);
    QStyleOptionHeader blank;
    initStyleOption(&blank);
    // QRect::right() is the last pixel inside, hence the + 1: for a rect from 100 to 219 the strip
    // starts at 188, as in filterIconRect().
    blank.rect = QRect(rect.right() - side + 1, rect.top(), side, rect.height());
    blank.section = logicalIndex;
    style()->drawControl(QStyle::CE_HeaderSection, &blank, painter, this);
    painter->restore();
    painter->save();
    const bool active = state == 2;
    QColor colour = active ? KitColors::kPrimary : KitColors::kTextInk;
    if (!active) colour.setAlphaF(0.5f);
    painter->setPen(colour);
    painter->setFont(MaterialIcons::font(kIconSize));
    const QChar glyph(
        char16_t(model()->headerData(logicalIndex, Qt::Horizontal, AdvancedTableModel::FilterGlyphRole).toInt()));
    painter->drawText(QRect(rect.right() - side + 1, rect.top(), side, rect.height()), Qt::AlignCenter, QString(glyph));
    painter->restore();
}

// A left press on the icon is kept from the base class, which would otherwise begin a section
// click or a resize with it.
void TableHeaderView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && filterSectionAt(event->position().toPoint()) >= 0) {
        event->accept();
        return;
    }
    QHeaderView::mousePressEvent(event);
}

void TableHeaderView::mouseReleaseEvent(QMouseEvent* event) {
    const int section = event->button() == Qt::LeftButton ? filterSectionAt(event->position().toPoint()) : -1;
    if (section >= 0) {
        event->accept();
        Q_EMIT filterClicked(section);
        return;
    }
    QHeaderView::mouseReleaseEvent(event);
}

bool TableHeaderView::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip && model()) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int section = logicalIndexAt(help->pos());
        if (section >= 0) {
            const bool onIcon = filterSectionAt(help->pos()) >= 0;
            const QString label =
                model()->headerData(section, Qt::Horizontal, AdvancedTableModel::LabelRole).toString();
            const bool sortable =
                model()->headerData(section, Qt::Horizontal, AdvancedTableModel::SortRole).isValid() &&
                model()->headerData(section, Qt::Horizontal, AdvancedTableModel::SortableRole).toBool();
            QString tip = label;
            if (onIcon)
                tip = locText(u"table_widget"_s, u"filter"_s) + u": "_s + label;
            else if (sortable)
                tip = locText(u"table_widget"_s, u"sort"_s) + u": "_s + label;
            // With no text to show, the event goes on to the base class.
            if (!tip.isEmpty()) {
                QToolTip::showText(help->globalPos(), tip, this, QRect(), 3000);
                return true;
            }
        }
    }
    return QHeaderView::viewportEvent(event);
}
