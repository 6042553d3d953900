/*
 * Serves the stays to a list view and paints them. The model answers each role from a row's
 * fields, and the delegate reads them back through the same roles, so it never touches the row
 * struct. Both treat mark 0 as the current place: the model speaks a "now" label for it and the
 * delegate draws a pin instead of a numbered ring. Positions are fixed offsets from the row's top
 * left corner and rely on the fixed row height.
 */
#include "app/ui/mobile_main/dashboard_screen/location_stays_model.h"

#include "app/ui/mobile_main/dashboard_screen/location_card_parts.h"
#include "app/utils/loc_key.h"
#include "app/widget/material_icons.h"
#include "app/widget/theme/kit_fonts.h"
#include "app/widget/theme/location_colors.h"

#include <QFontMetrics>
#include <QPainter>

using namespace Qt::StringLiterals;

LocationStaysModel::LocationStaysModel(QObject* parent)
    : LiveListModel<LocationStayRow>([](const LocationStayRow& row) { return row.key; },
                                     [](const LocationStayRow& row, int role) -> QVariant {
                                         switch (role) {
                                         case Qt::DisplayRole:
                                         case Qt::AccessibleTextRole: return spokenText(row);
                                         case MarkRole: return row.mark;
                                         case AddressRole: return row.address;
                                         case DeviceRole: return row.device;
                                         case TimesRole: return row.times;
                                         // An invalid QVariant means "no value", so the view keeps
                                         // its defaults for other roles.
                                         default: return {};
                                         }
                                     },
                                     parent) {}

QString LocationStaysModel::spokenText(const LocationStayRow& row) {
    const QString stay = row.mark == 0 ? locText(u"family_map_view"_s, u"now_label"_s) : u"stay %1"_s.arg(row.mark);
    // The four texts are filled in by one call, so a "%1" inside an address or device name is left
    // as it is.
    return u"%1, %2, %3, %4"_s.arg(stay, row.address, row.device, row.times);
}

void LocationStayDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    // Paired with restore() at the end, so pens, brushes and fonts set here do not leak into what
    // the view paints next.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect r = option.rect;
    const int mark = index.data(LocationStaysModel::MarkRole).toInt();
    const int rows = index.model()->rowCount();
    const double cx = r.left() + 16;
    const double cy = r.top() + 20;
    // The dashed line joins the marks, from the first row's mark to the last's.
    QPen dashed(KitColors::kControlOff, 1, Qt::DashLine);
    painter->setPen(dashed);
    // Each row draws only its own part of the joining line: from its top edge to the mark unless
    // it is first, and from the mark down unless it is last. A single row draws neither.
    if (index.row() > 0) painter->drawLine(QPointF(cx, r.top()), QPointF(cx, cy));
    // QRect::bottom() is one less than top plus height: for a row at 0 with height 76 it is 75,
    // and the added 1 takes the line to 76, where the next row starts.
    if (index.row() + 1 < rows) painter->drawLine(QPointF(cx, cy), QPointF(cx, r.bottom() + 1));
    if (index.row() > 0) {
        painter->setPen(QPen(KitColors::kBorder, 1));
        painter->drawLine(QPointF(r.left() + 36, r.top() + 0.5), QPointF(r.right(), r.top() + 0.5));
    }
    if (mark == 0) {
        painter->setPen(KitColors::kPrimary);
        painter->setFont(MaterialIcons::font(22));
        painter->drawText(QRectF(cx - 12, cy - 12, 24, 24), Qt::AlignCenter,
                          MaterialIcons::glyph(LocationCardParts::kPinGlyph));
    } else {
        painter->setPen(QPen(KitColors::kMapStayRing, 2));
        // The filled circle covers the dashed line behind the number, so the line has to be
        // painted first.
        painter->setBrush(KitColors::kSurface);
        painter->drawEllipse(QPointF(cx, cy), 10, 10);
        painter->setFont(KitFonts::bold(10));
        painter->drawText(QRectF(cx - 10, cy - 10, 20, 20), Qt::AlignCenter, QString::number(mark));
    }
    const int left = r.left() + 40;
    // For a row 300 wide at x 0, right() is 299 and the text gets 299 - 40 - 8 = 251 pixels;
    // longer text is elided.
    const int width = r.right() - left - 8;
    const auto line = [&](const QString& text, const QFont& font, const QColor& colour, int top) {
        painter->setFont(font);
        painter->setPen(colour);
        const QString shown = QFontMetrics(font).elidedText(text, Qt::ElideRight, width);
        painter->drawText(QRect(left, r.top() + top, width, 20), Qt::AlignLeft | Qt::AlignVCenter, shown);
    };
    const QString address = index.data(LocationStaysModel::AddressRole).toString();
    line(address.isEmpty() ? u"…"_s : address, KitFonts::bold(13), KitColors::kText, 8);
    line(index.data(LocationStaysModel::DeviceRole).toString(), KitFonts::regular(12), KitColors::kTextSecondary, 29);
    line(index.data(LocationStaysModel::TimesRole).toString(), KitFonts::regular(12), KitColors::kTextSecondary, 49);
    if (option.state & QStyle::State_HasFocus) {
        painter->setPen(QPen(KitColors::kPrimary, 2));
        // A numbered mark leaves the surface brush set, and with it the focus frame would fill
        // over the texts.
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(QRectF(r).adjusted(1, 1, -1, -1), 4, 4);
    }
    painter->restore();
}

QSize LocationStayDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    // The lowest text line ends at 49 + 20 = 69, inside the 76.
    return {option.rect.width(), kRowHeight};
}
