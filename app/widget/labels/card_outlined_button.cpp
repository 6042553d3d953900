/*
 * Draws a pill with a row layout inside it: a private circle widget that paints the count, then a
 * plain-text label. The constructor and setCount both end in applyCount, which derives the
 * circle's text, its object name and the accessible names from options_.count, so these stay in
 * step. The circle resizes itself to its text and the pill answers its layout's size hint under a
 * fixed policy, so a longer count widens the whole pill.
 */
#include "app/widget/labels/card_outlined_button.h"

#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace {

constexpr int kCardCounterPaddingX = 8;
constexpr int kCardCounterPaddingY = 6;
constexpr int kCardCounterGap = 6;

// The filled circle with the count in white; it grows into a pill for long counts.
class CardCounterCircle : public QWidget {
public:
    CardCounterCircle(QColor color, QWidget* parent) : QWidget(parent), color_(std::move(color)) {
        setFont(KitFonts::bold(12));
    }
    void setCount(const QString& text) {
        text_ = text;
        setAccessibleName(text);
        setFixedSize(sizeHint());
        update();
    }
    QSize sizeHint() const override {
        // The 10 extra pixels leave room beside the text. A text 8 wide gives 18, so the shape
        // stays 20 by 20; a text 24 wide gives 34 by 20, a pill.
        const int width = QFontMetrics(font()).horizontalAdvance(text_) + 10;
        return {std::max(CardOutlinedButton::kCircle, width), CardOutlinedButton::kCircle};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color_);
        const qreal radius = height() / 2.0;
        painter.drawRoundedRect(QRectF(rect()), radius, radius);
        painter.setPen(KitColors::kOnColour);
        painter.drawText(rect(), Qt::AlignCenter, text_);
    }

private:
    QColor color_;
    QString text_;
};

}  // namespace

CardOutlinedButton::CardOutlinedButton(Options options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(kCardCounterPaddingX, kCardCounterPaddingY, kCardCounterPaddingX + 4, kCardCounterPaddingY);
    row->setSpacing(kCardCounterGap);
    circle_ = new CardCounterCircle(options_.circleColor, this);
    row->addWidget(circle_, 0, Qt::AlignVCenter);
    labelText_ = new QLabel(options_.label, this);
    labelText_->setTextFormat(Qt::PlainText);
    labelText_->setFont(KitFonts::bold(14));
    QPalette colours = labelText_->palette();
    colours.setColor(QPalette::WindowText, options_.labelColor);
    labelText_->setPalette(colours);
    row->addWidget(labelText_, 0, Qt::AlignVCenter);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    applyCount();
}

void CardOutlinedButton::setCount(qint64 count) {
    // The constructor calls applyCount directly, because a count equal to the stored one ends
    // here.
    if (count == options_.count) return;
    options_.count = count;
    applyCount();
}

void CardOutlinedButton::applyCount() {
    const QString text = QString::number(options_.count);
    circle_->setObjectName(u"tid_"_s + options_.label + u'_' + text);
    // circle_ is declared as a plain QWidget since its class exists only in this .cpp; the cast
    // holds as long as the constructor stores nothing else in it.
    static_cast<CardCounterCircle*>(circle_)->setCount(text);
    setAccessibleName(options_.label + u' ' + text);
    updateGeometry();
}

QSize CardOutlinedButton::sizeHint() const { return layout()->sizeHint(); }

void CardOutlinedButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = box.height() / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(KitColors::kSurface);
    painter.drawRoundedRect(box, radius, radius);
    // The surface fill has to come first, so that the faint tint blends over it.
    painter.setBrush(KitColors::withAlpha(options_.circleColor, 0.1));
    painter.drawRoundedRect(box, radius, radius);
}
