/*
 * Breaks a text into at most maxLines lines and paints them centred on a coloured rounded
 * rectangle or ellipse. The widget breaks its text only in linesFor: heightForWidth counts those
 * lines through circleFreeHeight and shownLines hands them to paintEvent, so the measured height
 * and the drawn text agree for the same width. The static paint works from its options alone and
 * repeats the defaults for padding, radius and background, so a changed default has to be changed
 * there too.
 */
#include "app/widget/labels/status_badge.h"

#include "app/widget/testable/testable_wrapper.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"
#include "app/widget/ui_extension.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QTextLayout>

namespace {
constexpr int kStatusBadgeFontSize = 12;
}

StatusBadge::StatusBadge(Options options, QWidget* parent) : QWidget(parent), options_(std::move(options)) {
    setFont(KitFonts::bold(kStatusBadgeFontSize));
    // linesFor cuts the text when it reaches line number maxLines; a value below 1 would never
    // match and the text would run on uncut.
    options_.maxLines = std::max(1, options_.maxLines);
    if (options_.width) setFixedWidth(*options_.width);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    UIExtension::wrapSimpleTooltip(this, options_.text);
    setAccessibleName(options_.text);
    TestableWrapper::wrapTestable(this, options_.testId);
}

QColor StatusBadge::backgroundColor() const {
    return options_.backgroundColor.value_or(KitColors::withAlpha(options_.color, 0.1));
}

qreal StatusBadge::cornerRadius() const {
    return options_.shape == Shape::circle ? 0 : options_.cornerRadius.value_or(8);
}

QMargins StatusBadge::padding() const { return options_.padding.value_or(QMargins(8, 4, 8, 4)); }

QStringList StatusBadge::linesFor(int textWidth) const {
    QStringList lines;
    const QFontMetrics metrics(font());
    QTextLayout layout(options_.text, font());
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(std::max(1, textWidth));
        // The last allowed line takes all the text that remains, not just the part the layout
        // would put on it, so an ellipsis appears only when that rest is too wide. simplified()
        // turns line breaks in it into spaces, keeping it on one line.
        if (lines.size() + 1 == options_.maxLines) {
            const QString rest = options_.text.mid(line.textStart()).simplified();
            lines.append(metrics.elidedText(rest, Qt::ElideRight, std::max(1, textWidth)));
            break;
        }
        lines.append(options_.text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

QStringList StatusBadge::shownLines() const { return linesFor(contentsRect().marginsRemoved(padding()).width()); }

QSize StatusBadge::sizeHint() const {
    const QFontMetrics metrics(font());
    const QMargins pad = padding();
    const int textWidth = metrics.horizontalAdvance(options_.text);
    // With the default padding a text 40 wide asks for 40 + 8 + 8 + 1 = 57.
    const int width = options_.width.value_or(textWidth + pad.left() + pad.right() + 1);
    if (options_.shape == Shape::circle) {
        // A circle is as tall as it is wide.
        const int side = std::max(width, circleFreeHeight(width));
        return {side, side};
    }
    return {width, heightForWidth(width)};
}

QSize StatusBadge::minimumSizeHint() const {
    const QMargins pad = padding();
    // A layout may squeeze the badge down to its padding and the width of two ellipses, but not
    // below the height of its hint.
    return {pad.left() + pad.right() + QFontMetrics(font()).horizontalAdvance(u'…') * 2, sizeHint().height()};
}

int StatusBadge::heightForWidth(int width) const {
    if (options_.shape == Shape::circle && !options_.width) return std::max(width, circleFreeHeight(width));
    return circleFreeHeight(width);
}

// The height the text needs at this width, whatever the shape. Two lines with a spacing of 15 and
// the default padding give 4 + 4 + 30 = 38; at least one line is counted.
int StatusBadge::circleFreeHeight(int width) const {
    const QMargins pad = padding();
    const int lines = int(linesFor(width - pad.left() - pad.right()).size());
    return pad.top() + pad.bottom() + std::max(1, lines) * QFontMetrics(font()).lineSpacing();
}

QRect StatusBadge::paint(QPainter& painter, const QRect& area, const Options& options, Qt::Alignment alignment) {
    const QFont font = KitFonts::bold(kStatusBadgeFontSize);
    const QFontMetrics metrics(font);
    const QMargins pad = options.padding.value_or(QMargins(8, 4, 8, 4));
    // The box never exceeds the area. A text 60 wide would like 77 with the default padding; in an
    // area of 50 the box is 50, which leaves 34 for the elided text.
    const int width = std::min(
        area.width(), options.width.value_or(metrics.horizontalAdvance(options.text) + pad.left() + pad.right() + 1));
    const int height = std::min(area.height(), pad.top() + pad.bottom() + metrics.lineSpacing());
    const QRect box = QStyle::alignedRect(Qt::LeftToRight, alignment, QSize(width, height), area);
    const qreal radius = options.cornerRadius.value_or(8);
    // The painter belongs to the caller, so its pen, brush, font and hints are put back before
    // returning.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(options.backgroundColor.value_or(KitColors::withAlpha(options.color, 0.1)));
    painter.drawRoundedRect(QRectF(box), radius, radius);
    painter.setPen(options.color);
    painter.setFont(font);
    const QRect text = box.marginsRemoved(pad);
    painter.drawText(text, Qt::AlignCenter, metrics.elidedText(options.text, Qt::ElideRight, text.width()));
    painter.restore();
    return box;
}

void StatusBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(backgroundColor());
    const QRectF box = rect();
    if (options_.shape == Shape::circle)
        painter.drawEllipse(box);
    else
        painter.drawRoundedRect(box, cornerRadius(), cornerRadius());
    painter.setPen(options_.color);
    painter.setFont(font());
    const QRect text = rect().marginsRemoved(padding());
    const int lineHeight = QFontMetrics(font()).lineSpacing();
    const QStringList lines = shownLines();
    // Centres the block of lines: two lines of 15 in a room of 40 start 5 below its top. When the
    // lines need more than the room, they start at the top instead of above it.
    int y = text.top() + std::max(0, (text.height() - int(lines.size()) * lineHeight) / 2);
    for (const QString& line : lines) {
        painter.drawText(QRect(text.left(), y, text.width(), lineHeight), Qt::AlignCenter, line);
        y += lineHeight;
    }
}
