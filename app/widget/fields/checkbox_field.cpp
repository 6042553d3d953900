/*
 * Draws its own check box and keeps two values apart: Qt's checked state, which is what is shown,
 * and options_.value, the last value the caller passed. Clicks and Space reach nextCheckState(),
 * so a user's change runs through toggleByUser(), which reports it; setValue() changes the state
 * without onChanged or changedByUser.
 */
#include "app/widget/fields/checkbox_field.h"

#include "app/widget/theme/kit_colors.h"

#include <QPainter>
#include <QPainterPath>

CheckboxField::CheckboxField(Options options, QWidget* parent) : QCheckBox(parent), options_(std::move(options)) {
    setChecked(options_.value);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    if (!options_.readOnly) setCursor(Qt::PointingHandCursor);
}

void CheckboxField::setValue(bool value) {
    // Compared with the caller's last value, not the checked state: after false was passed and the
    // user ticked the box, another setValue(false) leaves the tick.
    if (value == options_.value) return;
    options_.value = value;
    setChecked(value);
}

void CheckboxField::nextCheckState() { toggleByUser(); }

void CheckboxField::toggleByUser() {
    if (options_.readOnly) return;
    setChecked(!isChecked());
    if (options_.onChanged) options_.onChanged(isChecked());
    Q_EMIT changedByUser(isChecked());
}

void CheckboxField::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal side = 18;
    // In a 32 x 32 widget the centre is (15, 15), so the box runs from 6.5 to 24.5, and the focus
    // ring, 4 further out, still fits.
    const QRectF box(rect().center().x() - side / 2 + 0.5, rect().center().y() - side / 2 + 0.5, side, side);
    const QColor fill = options_.activeColor.value_or(KitColors::kPrimary);
    if (isChecked()) {
        painter.setPen(QPen(fill, 2));
        painter.setBrush(fill);
    } else {
        painter.setPen(QPen(options_.borderColor.value_or(KitColors::kControlOff), 2));
        painter.setBrush(Qt::NoBrush);
    }
    painter.drawRoundedRect(box, 6 * side / kSide, 6 * side / kSide);
    if (isChecked()) {
        QPainterPath tick;
        tick.moveTo(box.left() + side * 0.22, box.top() + side * 0.52);
        tick.lineTo(box.left() + side * 0.42, box.top() + side * 0.72);
        tick.lineTo(box.left() + side * 0.78, box.top() + side * 0.3);
        painter.setPen(
            QPen(options_.checkColor.value_or(KitColors::kOnColour), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(tick);
    }
    if (hasFocus()) {
        painter.setPen(QPen(KitColors::withAlpha(KitColors::kPrimary, 0.6), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box.adjusted(-4, -4, 4, 4), 6, 6);
    }
}
