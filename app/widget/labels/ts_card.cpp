/*
 * Shows a text in a bordered, rounded card and runs onTap through the tap handling that
 * wrapInkWell adds; without a callback a tap does nothing.
 */
#include "app/widget/labels/ts_card.h"

#include "app/widget/ui_extension.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

TsCard::TsCard(Options options, QWidget* parent) : QWidget(parent), options_(std::move(options)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(options_.padding);
    label_ = new QLabel(options_.text, this);
    label_->setTextFormat(Qt::PlainText);
    layout->addWidget(label_);
    UIExtension::wrapInkWell(this,
                             [this] {
                                 if (options_.onTap) options_.onTap();
                             },
                             {.borderRadius = options_.cornerRadius, .accessibleName = options_.text});
}

QString TsCard::text() const { return label_->text(); }

void TsCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(kBorderColor, 1));
    painter.setBrush(options_.color);
    // The pen is centred on the outline, so the half pixel inset keeps the 1 pixel border inside
    // the widget: a card 60 wide is outlined from 0.5 to 59.5.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), options_.cornerRadius,
                            options_.cornerRadius);
}
