/*
 * Shapes each text once per font and width, then redraws the stored layout. The text alone is the
 * key, so one text drawn at two widths in turn is laid out again each time.
 */
#include "app/widget/table/cell_text_cache.h"

#include <QFontMetrics>
#include <QPainter>
#include <QRect>
#include <QTransform>

void CellTextCache::draw(QPainter& painter, const QRect& area, const QString& text, const QFont& font) {
    if (text.isEmpty() || area.width() <= 0) return;
    if (!(font == font_)) {
        texts_.clear();
        font_ = font;
    }
    auto laid = texts_.find(text);
    if (laid == texts_.end() || laid->width != area.width()) {
        // Only a new text can grow the hash; a changed width overwrites its own entry, so a full
        // cache is kept then.
        if (laid == texts_.end() && texts_.size() >= kMostTexts) texts_.clear();
        QStaticText shaped(text);
        shaped.setTextFormat(Qt::PlainText);
        shaped.prepare(QTransform(), font);
        if (shaped.size().width() > area.width()) {
            shaped.setText(QFontMetrics(font).elidedText(text, Qt::ElideRight, area.width()));
            shaped.prepare(QTransform(), font);
        }
        laid = texts_.insert(text, Laid{area.width(), shaped});
    }
    painter.setFont(font);
    const QSizeF size = laid->text.size();
    painter.drawStaticText(QPointF(area.left(), area.top() + (area.height() - size.height()) / 2), laid->text);
}
