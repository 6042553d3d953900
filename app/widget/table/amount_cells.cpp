/*
 * Draws cell content directly with the caller's painter: wrapped text laid out by QTextLayout, and
 * a picture with text beside it. paintLines uses the font and pen already set, while paintAmount
 * sets its own and puts the old ones back.
 */
#include "app/widget/table/amount_cells.h"

#include "app/widget/theme/kit_fonts.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QStringList>
#include <QTextLayout>

namespace AmountCells {

void paintLines(QPainter& painter, const QRectF& rect, const QString& text, int lines) {
    const QFontMetricsF metrics(painter.font());
    QTextLayout layout(text, painter.font());
    layout.beginLayout();
    QStringList shown;
    int start = 0;
    while (shown.size() < lines) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(rect.width());
        // Kept past the loop: it marks where the last laid line begins, so the overflow test and
        // the elision both work from that offset.
        start = line.textStart();
        shown.append(text.mid(start, line.textLength()));
    }
    layout.endLayout();
    if (shown.isEmpty()) return;
    // More text than the lines hold: the last one ends with an ellipsis.
    if (start + shown.last().size() < text.size())
        shown.last() = metrics.elidedText(text.mid(start).simplified(), Qt::ElideRight, rect.width());
    // Counts the lines laid out, not the lines allowed, so a short text is still centred.
    const qreal height = metrics.lineSpacing() * shown.size();
    qreal y = rect.center().y() - height / 2;
    for (const QString& line : shown) {
        painter.drawText(QRectF(rect.left(), y, rect.width(), metrics.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter,
                         line.trimmed());
        y += metrics.lineSpacing();
    }
}

void paintAmount(QPainter& painter, const QRect& cell, const QPixmap& symbol, const QString& text,
                 const QColor& color) {
    painter.save();
    const QPointF at(cell.left() + 8, cell.center().y() - kSymbolSide / 2.0);
    painter.drawPixmap(at, symbol);
    painter.setFont(KitFonts::bold(14));
    painter.setPen(color);
    // The text starts 8 + 18 + 6 = 32 pixels in and is 38 narrower than the cell: 100 wide leaves
    // 62, ending 6 before the edge.
    painter.drawText(QRectF(at.x() + kSymbolSide + 6, cell.top(), cell.width() - kSymbolSide - 20, cell.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, text);
    painter.restore();
}

}  // namespace AmountCells
