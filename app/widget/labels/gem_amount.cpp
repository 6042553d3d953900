/*
 * Paints an optional icon and one line of text by hand, both in one colour and without child
 * widgets. sizeHint and paintEvent share textFont and the same 4 pixel gap, so a change to the gap
 * has to be made in both.
 */
#include "app/widget/labels/gem_amount.h"

#include "app/utils/loc_key.h"
#include "app/widget/labels/activity_rewards.h"
#include "app/widget/theme/kit_fonts.h"

#include <QPainter>

using namespace Qt::StringLiterals;

GemAmount::GemAmount(Options options, QWidget* parent) : QWidget(parent), options_(std::move(options)) {
    setAccessibleName(options_.text + u' ' + locText(u"global"_s, u"gems"_s));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void GemAmount::setText(const QString& text) {
    options_.text = text;
    setAccessibleName(options_.text + u' ' + locText(u"global"_s, u"gems"_s));
    updateGeometry();
    update();
}

QPixmap GemAmount::gem(int side, const QColor& color, qreal devicePixelRatio) {
    QPixmap picture = ActivityRewards::gemIcon(side, devicePixelRatio);
    QPainter painter(&picture);
    // SourceIn keeps the picture's alpha and replaces its colours, which leaves the icon's shape
    // in one flat colour.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(picture.rect(), color);
    return picture;
}

QFont GemAmount::textFont() const {
    return options_.bold ? KitFonts::bold(options_.fontSize) : KitFonts::regular(options_.fontSize);
}

QSize GemAmount::sizeHint() const {
    const QFontMetrics metrics(textFont());
    // An icon of 20 and a text 30 wide give 20 + 4 + 30 + 2 = 56; without the icon it is 32.
    const int gap = options_.text.isEmpty() || !options_.showGem ? 0 : 4;
    const int icon = options_.showGem ? options_.iconSize : 0;
    return {icon + gap + metrics.horizontalAdvance(options_.text) + 2,
            std::max(options_.iconSize, metrics.height()) + 2};
}

void GemAmount::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (options_.showGem)
        painter.drawPixmap(QPointF(0, (height() - options_.iconSize) / 2.0),
                           gem(options_.iconSize, options_.color, devicePixelRatioF()));
    painter.setFont(textFont());
    painter.setPen(options_.color);
    const qreal left = options_.showGem ? options_.iconSize + 4 : 0;
    QRectF drawn;
    painter.drawText(QRectF(left, 0, width() - left, height()), Qt::AlignLeft | Qt::AlignVCenter, options_.text,
                     &drawn);
    if (!options_.crossed) return;
    painter.setPen(QPen(options_.color, 2));
    // The stroke rises from the bottom left to the top right, ending where the text was really
    // drawn, but it is at least iconSize long even for an empty text.
    painter.drawLine(QPointF(0, height() - 3.0), QPointF(std::max(drawn.right(), qreal(options_.iconSize)), 3.0));
}
