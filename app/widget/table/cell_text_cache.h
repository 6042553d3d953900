#pragma once

#include <QFont>
#include <QHash>
#include <QStaticText>
#include <QString>

class QPainter;
class QRect;

// A table's cell texts as laid out for painting, kept across paints: a repaint (a hover, a
// scroll back, the next frame) draws them without shaping them again, and a first paint
// shapes a text that fits once, not once to elide it and again to draw it. For the cells
// of one view, painted on the UI thread; it forgets everything when the font changes or
// it holds kMostTexts.
class CellTextCache {
public:
    static constexpr qsizetype kMostTexts = 4096;

    // Draws `text` on one line in `area` with `font`, vertically centred and cut with an
    // ellipsis when it does not fit; the painter's pen gives the colour.
    void draw(QPainter& painter, const QRect& area, const QString& text, const QFont& font);

    qsizetype size() const { return texts_.size(); }

private:
    struct Laid {
        int width = 0;
        QStaticText text;
    };
    QFont font_;
    QHash<QString, Laid> texts_;
};
