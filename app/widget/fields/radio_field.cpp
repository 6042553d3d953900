/*
 * Draws a radio by hand and replaces Qt's click handling. Clicks and calls from a surrounding row
 * both end in chooseByUser(), which checks the radio first and then tells the callback and the
 * signal, while setValue() reports to neither.
 */
#include "app/widget/fields/radio_field.h"

#include "app/widget/theme/kit_colors.h"

#include <QPainter>

RadioField::RadioField(Options options, QWidget* parent) : QRadioButton(parent), options_(std::move(options)) {
    // Each radio follows its own value; a group of them decides together (CheckboxGroupField).
    setAutoExclusive(false);
    setChecked(options_.value);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

// The default would flip the state, and with auto-exclusion off a second click would then uncheck
// the radio.
void RadioField::nextCheckState() { chooseByUser(); }

void RadioField::chooseByUser() {
    setChecked(true);
    if (options_.onChanged) options_.onChanged(true);
    Q_EMIT chosenByUser();
}

void RadioField::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();
    const QColor color = isChecked() ? options_.fillColor.value_or(KitColors::kPrimary) : KitColors::kControlOff;
    painter.setPen(QPen(color, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(centre, 9, 9);
    if (isChecked()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(centre, 5, 5);
    }
    if (hasFocus()) {
        painter.setPen(QPen(KitColors::withAlpha(KitColors::kPrimary, 0.6), 2));
        painter.setBrush(Qt::NoBrush);
        // With half its pen the ring reaches 14 from the centre, within the 16 that a 32-wide box
        // allows.
        painter.drawEllipse(centre, 13, 13);
    }
}
