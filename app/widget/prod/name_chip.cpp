/*
 * Draws a short text beside an optional 20 pixel picture and cuts the text to the width the layout
 * grants. The picture is a real child widget, while paintEvent() draws the text that shownText()
 * returns. Both size hints, textRect() and the picture's position rest on the same padding and
 * gap, so a change to one calculation has to be carried into the others.
 */
#include "app/widget/prod/name_chip.h"

#include "app/widget/material_icons.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"
#include "app/widget/wrappers/ink_well.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace {
const QMargins kNameChipPadding(4, 2, 4, 2);
constexpr int kNameChipGap = 4;
constexpr qreal kNameChipRadius = 12;
const QColor kNameChipHover = KitColors::withAlpha(KitColors::kPrimary, 0.1);
}  // namespace

NameChip::NameChip(Options options, QWidget* parent) : QWidget(parent), options_(std::move(options)) {
    setObjectName(options_.objectName);
    setFont(options_.font);
    setAccessibleName(options_.text);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    if (options_.picture) {
        // Reparenting makes the chip the owner: the picture is deleted with it.
        options_.picture->setParent(this);
        options_.picture->setFixedSize(kPictureSize, kPictureSize);
        options_.picture->move(kNameChipPadding.left(), kNameChipPadding.top());
        // The picture belongs to the chip: a tap on it is the chip's.
        options_.picture->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    if (options_.onTap) {
        new InkWell({.onTap = options_.onTap, .borderRadius = kNameChipRadius, .hoverColor = kNameChipHover}, this);
    }
}

void NameChip::resizeEvent(QResizeEvent*) {
    // Centres the picture at the height really given: at 30 pixels it sits at (30 - 20) / 2 = 5.
    if (options_.picture) options_.picture->move(kNameChipPadding.left(), (height() - kPictureSize) / 2);
}

QWidget* NameChip::glyph(char16_t codePoint, const QColor& color) {
    // Has no parent yet; it gets an owner when it is passed to a chip as its picture.
    auto* icon = new QLabel(MaterialIcons::glyph(codePoint));
    icon->setFont(MaterialIcons::font(kPictureSize));
    icon->setAlignment(Qt::AlignCenter);
    QPalette palette = icon->palette();
    palette.setColor(QPalette::WindowText, color);
    icon->setPalette(palette);
    return icon;
}

QLabel* NameChip::emptyList(bool bold, QWidget* parent) {
    auto* dash = new QLabel(u"—"_s, parent);
    dash->setObjectName(u"tid_name_list_empty"_s);
    dash->setFont(bold ? KitFonts::bold(kNameFontSize) : KitFonts::regular(kNameFontSize));
    QPalette palette = dash->palette();
    palette.setColor(QPalette::WindowText, KitColors::kText);
    dash->setPalette(palette);
    return dash;
}

QRect NameChip::textRect() const {
    QRect area = rect().marginsRemoved(kNameChipPadding);
    // With a picture the text starts 4 + 20 + 4 = 28 pixels from the chip's left edge.
    if (options_.picture) area.setLeft(area.left() + kPictureSize + kNameChipGap);
    return area;
}

QString NameChip::shownText() const {
    // A chip narrower than its padding and picture would give a negative width, hence the floor of
    // zero.
    return QFontMetrics(font()).elidedText(options_.text, Qt::ElideRight, std::max(0, textRect().width()));
}

QSize NameChip::sizeHint() const {
    const QFontMetrics metrics(font());
    const int pictureWidth = options_.picture ? kPictureSize + kNameChipGap : 0;
    // As tall with or without a picture, so chips of one line line up.
    const int height = std::max(kPictureSize, metrics.height());
    // The extra 1 leaves a spare pixel so that the full text is not elided at the hinted width. A
    // 50 pixel text with a picture asks for 4 + 24 + 50 + 1 + 4 = 83, which leaves textRect() 51.
    return {kNameChipPadding.left() + pictureWidth + metrics.horizontalAdvance(options_.text) + 1 +
                kNameChipPadding.right(),
            kNameChipPadding.top() + height + kNameChipPadding.bottom()};
}

QSize NameChip::minimumSizeHint() const {
    const QFontMetrics metrics(font());
    const int pictureWidth = options_.picture ? kPictureSize + kNameChipGap : 0;
    // Room for the ellipsis alone, so a crowded line can shrink the chip that far.
    return {kNameChipPadding.left() + pictureWidth + metrics.horizontalAdvance(u'…') + kNameChipPadding.right(),
            sizeHint().height()};
}

void NameChip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(options_.color);
    painter.setFont(font());
    painter.drawText(textRect(), Qt::AlignLeft | Qt::AlignVCenter, shownText());
}
