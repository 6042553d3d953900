/*
 * Joins a check box and a label into one row in which the box holds the state: the box's
 * changedByUser is passed on to onChanged, and a click on the row outside the box becomes the same
 * user toggle.
 */
#include "app/widget/fields/checkbox_text_field.h"

#include "app/widget/fields/field_row_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>

CheckboxTextField::CheckboxTextField(Options options, QWidget* parent) : QWidget(parent), options_(std::move(options)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    checkbox_ = new CheckboxField({.value = options_.value,
                                   .activeColor = options_.activeColor,
                                   .checkColor = options_.checkColor,
                                   .borderColor = options_.borderColor},
                                  this);
    checkbox_->setAccessibleName(options_.label);
    connect(checkbox_, &CheckboxField::changedByUser, this, [this](bool value) {
        if (options_.onChanged) options_.onChanged(value);
    });
    row->addWidget(checkbox_, 0, Qt::AlignVCenter);
    auto* label = fieldRowLabel(options_.label, options_.labelStyle, this);
    row->addWidget(label, 1);
    setFocusProxy(checkbox_);
    setCursor(Qt::PointingHandCursor);
}

void CheckboxTextField::mouseReleaseEvent(QMouseEvent* event) {
    // The release must still be inside the row, so a press dragged off it is dropped. The box's
    // signal reports the change, so onChanged is not called here.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) checkbox_->toggleByUser();
    QWidget::mouseReleaseEvent(event);
}
