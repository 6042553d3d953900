/*
 * Builds a settings row around a SwitchField and makes the whole row act as the switch. A click on
 * the row calls the switch's toggleByUser(), so the disabled check and the guard apply there too,
 * and changedByUser carries the accepted change back to the row's callback. Entering or leaving
 * the row asks for a repaint, because the hover background depends on underMouse() at paint time.
 */
#include "app/widget/fields/switch_text_field.h"

#include "app/widget/fields/field_row_label.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"
#include "app/widget/tooltip/advanced_tooltip.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

SwitchTextField::SwitchTextField(Options options, QWidget* parent) : QWidget(parent), options_(std::move(options)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 0, 8, 0);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(4);
    auto* label = fieldRowLabel(options_.label, options_.labelStyle, this);
    if (options_.labelStyle && options_.labelStyle->color) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, *options_.labelStyle->color);
        label->setPalette(palette);
    }
    titleRow->addWidget(label, 1);
    if (options_.tooltip) titleRow->addWidget(new AdvancedTooltip({.message = *options_.tooltip}, this));
    texts->addLayout(titleRow);
    // An empty description is treated like an absent one: no label is made, and description_ stays
    // null, so descriptionLabel() can return null.
    if (options_.description && !options_.description->isEmpty()) {
        description_ = new QLabel(*options_.description, this);
        description_->setTextFormat(Qt::PlainText);
        description_->setWordWrap(true);
        description_->setFont(KitFonts::regular(13));
        QPalette palette = description_->palette();
        palette.setColor(QPalette::WindowText, KitColors::kTextMuted);
        description_->setPalette(palette);
        texts->addWidget(description_);
    }
    row->addLayout(texts, 1);
    // The switch is given the guard but no onChanged; the row reports from changedByUser instead,
    // which comes once per change and only after the guard has agreed.
    switch_ = new SwitchField(
        {.value = options_.value, .padding = options_.padding, .disabled = options_.disabled, .guard = options_.guard},
        this);
    switch_->setAccessibleName(options_.label);
    // description_ is set only when the description has a value, so testing the pointer makes this
    // dereference valid.
    if (description_) switch_->setAccessibleDescription(*options_.description);
    connect(switch_, &SwitchField::changedByUser, this, [this](bool value) {
        if (options_.onChanged) options_.onChanged(value);
    });
    row->addWidget(switch_, 0, Qt::AlignVCenter);
    // Focus given to the row goes to the switch, so the keyboard works on it directly.
    setFocusProxy(switch_);
    setAttribute(Qt::WA_Hover);
    if (!options_.disabled) setCursor(Qt::PointingHandCursor);
}

void SwitchTextField::mouseReleaseEvent(QMouseEvent* event) {
    // A click on the switch itself is taken by the button, so it does not toggle a second time
    // here.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && !options_.disabled)
        switch_->toggleByUser();
    QWidget::mouseReleaseEvent(event);
}

void SwitchTextField::enterEvent(QEnterEvent* event) {
    update();
    QWidget::enterEvent(event);
}

void SwitchTextField::leaveEvent(QEvent* event) {
    update();
    QWidget::leaveEvent(event);
}

void SwitchTextField::paintEvent(QPaintEvent*) {
    if (options_.disabled || !underMouse()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(KitColors::withAlpha(KitColors::kPrimary, 0.1));
    painter.drawRoundedRect(QRectF(rect()), 12, 12);
}
