#pragma once

class QColor;
class QPainter;
class QPixmap;
class QRect;
class QRectF;
class QString;

// What the catalogue tables (bonuses, rewards) paint in their cells.
namespace AmountCells {

// The side of a currency's picture in a cell.
inline constexpr int kSymbolSide = 18;

// `text` in at most `lines` lines of `rect`'s width, the last cut with an ellipsis,
// centred on the rect's height, in the painter's font and pen.
void paintLines(QPainter& painter, const QRectF& rect, const QString& text, int lines);

// A currency's picture (kSymbolSide square) and `text` beside it in the currency's colour.
void paintAmount(QPainter& painter, const QRect& cell, const QPixmap& symbol, const QString& text, const QColor& color);

}  // namespace AmountCells
