#include "app/widget/table/cell_text_cache.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The rightmost column of `image` that holds a painted pixel, or -1.
int cellTextRightmostInk(const QImage& image) {
    for (int x = image.width() - 1; x >= 0; --x)
        for (int y = 0; y < image.height(); ++y)
            if (qAlpha(image.pixel(x, y)) != 0) return x;
    return -1;
}

QImage cellTextPainted(CellTextCache& texts, const QRect& area, const QString& text, const QFont& font) {
    QImage image(300, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setPen(Qt::black);
    texts.draw(painter, area, text, font);
    return image;
}

}  // namespace

TEST(CellTextCache, ATextThatDoesNotFitIsCutInsideItsCellAndEachTextIsKeptOnce) {
    CellTextCache texts;
    QFont font;
    font.setPixelSize(14);
    const QString longText = u"Every weekday at 07:00-12:00, 14:00-18:00 and on Saturdays"_s;
    const QRect narrow(10, 0, 80, 40);
    ASSERT_GT(QFontMetrics(font).horizontalAdvance(longText), narrow.width());
    const QImage cut = cellTextPainted(texts, narrow, longText, font);
    const int right = cellTextRightmostInk(cut);
    EXPECT_GT(right, narrow.left());
    EXPECT_LE(right, narrow.right() + 1);
    // Painted again from what was kept, the same pixels.
    EXPECT_EQ(cellTextPainted(texts, narrow, longText, font), cut);
    EXPECT_EQ(texts.size(), 1);

    // A wider cell lays the same text out again, in its place.
    const QRect wide(10, 0, 290, 40);
    EXPECT_GT(cellTextRightmostInk(cellTextPainted(texts, wide, longText, font)), narrow.right());
    EXPECT_EQ(texts.size(), 1);
    cellTextPainted(texts, wide, u"Daily"_s, font);
    EXPECT_EQ(texts.size(), 2);

    // Another font forgets every text.
    QFont bigger = font;
    bigger.setPixelSize(20);
    cellTextPainted(texts, wide, u"Daily"_s, bigger);
    EXPECT_EQ(texts.size(), 1);
    // Nothing to draw for an empty text or an empty cell.
    EXPECT_EQ(cellTextRightmostInk(cellTextPainted(texts, QRect(10, 0, 0, 40), u"Daily"_s, bigger)), -1);
}
