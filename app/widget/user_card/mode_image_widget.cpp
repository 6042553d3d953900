/*
 * Draws a mode's icon on a filled disc, either as a widget or through the static paint into a
 * painter that a list already has. The widget's paintEvent goes through the same paint, so both
 * look alike. Without a mode the disc is drawn with no glyph.
 */
#include "app/widget/user_card/mode_image_widget.h"

#include "app/constants/mode_icons.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/user_card/picture_painter.h"

#include <QPainter>

#include <cmath>

ModeImageWidget::ModeImageWidget(Options options, QWidget* parent) : QWidget(parent), options_(std::move(options)) {
    // Rounds up so that a fractional size is not cut off: 40.5 gives a 41 pixel widget with a 40.5
    // disc in it.
    const int side = int(std::ceil(options_.size));
    setFixedSize(side, side);
    setAccessibleName(options_.mode ? options_.mode->displayName() : QString());
}

// The explicit colour comes first, then the mode's own; with neither, the disc is invisible.
QColor ModeImageWidget::fillColor() const {
    if (options_.color) return *options_.color;
    return options_.mode ? options_.mode->bgColor : QColor(Qt::transparent);
}

std::optional<char16_t> ModeImageWidget::glyph() const {
    if (!options_.mode) return std::nullopt;
    return ModeIcons::glyphFor(options_.mode->icon);
}

void ModeImageWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint(painter, QRectF(0, 0, options_.size, options_.size), options_.mode ? &*options_.mode : nullptr, fillColor());
}

void ModeImageWidget::paint(QPainter& painter, const QRectF& disc, const Profile* mode,
                            const QColor& fill) {
    // The painter may belong to a caller that goes on drawing, so its pen, brush and hints are put
    // back at the end.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(disc);
    // The stored code point is the other clients' numbering; the installed font draws it
    // with its own glyph.
    if (const auto shown = mode ? ModeIcons::glyphFor(mode->icon) : std::nullopt) {
        // A quarter off each side leaves the middle half: a disc 40 across gets a 20 by 20 box and
        // a glyph size of 20.
        const qreal inset = disc.width() / 4;
        PicturePainter::drawGlyph(painter, disc.adjusted(inset, inset, -inset, -inset), *shown, int(disc.width() / 2),
                                  KitColors::kOnColour);
    }
    painter.restore();
}
