/*
 * Joins a radio and its label into one clickable row with a hover background. A click on the row
 * is passed to the radio's chooseByUser(), and the radio's signal then brings the choice back to
 * the row's callback, so clicks on either part are reported the same way.
 */
#include "app/widget/fields/radio_widget_field.h"

#include "app/widget/fields/field_row_label.h"
#include "app/widget/theme/kit_colors.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

using namespace Qt::StringLiterals;

RadioWidgetField::RadioWidgetField(Options options, QWidget* parent) : QWidget(parent), options_(std::move(options)) {
    const QString label = options_.label.value_or(QString());
    setObjectName(u"tid_radio_click_"_s + label);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 8, 0);
    row->setSpacing(4);
    // The radio gets no onChanged of its own: the row reports through chosenByUser below, and
    // setting both would report each choice twice.
    radio_ = new RadioField({.value = options_.value, .fillColor = options_.fillColor}, this);
    radio_->setAccessibleName(label);
    connect(radio_, &RadioField::chosenByUser, this, [this] {
        if (options_.onChanged) options_.onChanged(true);
    });
    row->addWidget(radio_, 0, Qt::AlignVCenter);
    auto* text = fieldRowLabel(label, options_.labelStyle, this);
    text->setObjectName(u"tid_radio_text_"_s + label);
    row->addWidget(text, 1);
    setFocusProxy(radio_);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
}

void RadioWidgetField::mouseReleaseEvent(QMouseEvent* event) {
    // Releasing outside the row cancels the click. A click on the radio itself is taken by the
    // button and does not reach this handler.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) radio_->chooseByUser();
    QWidget::mouseReleaseEvent(event);
}

bool RadioWidgetField::event(QEvent* event) {
    if (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave) update();
    return QWidget::event(event);
}

void RadioWidgetField::paintEvent(QPaintEvent*) {
    if (!underMouse()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(KitColors::withAlpha(KitColors::kPrimary, 0.1));
    painter.drawRoundedRect(QRectF(rect()), 4, 4);
}
