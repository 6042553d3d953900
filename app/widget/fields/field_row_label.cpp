/*
 * Builds a wrapping plain-text label whose height limit is two line spacings of its own font.
 */
#include "app/widget/fields/field_row_label.h"

#include "app/widget/theme/kit_fonts.h"

#include <QLabel>

QLabel* fieldRowLabel(const QString& text, const std::optional<TextStyle>& style, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(style ? style->font(KitFonts::regular(15)) : KitFonts::regular(15));
    // Measured from the label's font, so it must follow setFont.
    label->setMaximumHeight(QFontMetrics(label->font()).lineSpacing() * 2);
    return label;
}
