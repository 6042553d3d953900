/*
 * Rebuilds a scrolling grid of cards from each new list and lays a one-time animated overlay over
 * cards whose item is new. setItems drops the old cards, builds and places the new ones, and asks
 * isNew and highlighted_ which of them shine. highlighted_ carries over from list to list to
 * prevent repeats, while shining_ describes the current list alone. The overlay is a child of its
 * card, takes its band position and opacity from shineAt, and deletes itself when its animation
 * ends.
 */
#include "app/widget/highlight/highlight_grid_view.h"

#include "app/widget/kit_motion.h"

#include <QGridLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

using namespace Qt::StringLiterals;

namespace {

// The band that sweeps once over a new card and fades out; clicks pass through.
class HighlightShine : public QWidget {
public:
    HighlightShine(QWidget* card, int durationMs, int radius, QColor color)
        : QWidget(card), radius_(radius), color_(color) {
        setObjectName(u"highlight_shine"_s);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(card->rect());
        // The layout may size the card after this constructor has run, so the overlay watches the
        // card's resizes; without that it would keep the rectangle it was created with.
        card->installEventFilter(this);
        auto* animation = new QVariantAnimation(this);
        animation->setStartValue(0.0);
        animation->setEndValue(1.0);
        animation->setDuration(durationMs);
        connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            t_ = value.toDouble();
            update();
        });
        connect(animation, &QVariantAnimation::finished, this, &QObject::deleteLater);
        raise();
        show();
        animation->start();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parent() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
        return QWidget::eventFilter(watched, event);
    }
    void paintEvent(QPaintEvent*) override {
        const auto frame = HighlightGridView::shineAt(t_);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(frame.opacity);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), radius_, radius_);
        // (-1 … 1) across the card to pixels.
        const auto px = [this](double x) { return (x + 1) / 2 * width(); };
        // The gradient's line runs from the top edge to the bottom edge, so the band leans. On a
        // card 200 wide with frame.x = 0 it goes from x = 60 to x = 140.
        QLinearGradient gradient(QPointF(px(frame.x - 0.4), 0), QPointF(px(frame.x + 0.4), height()));
        QColor clear = color_;
        clear.setAlpha(0);
        gradient.setColorAt(0, clear);
        gradient.setColorAt(0.5, color_);
        gradient.setColorAt(1, clear);
        painter.fillPath(clip, gradient);
    }

private:
    int radius_;
    QColor color_;
    double t_ = 0;
};

}  // namespace

HighlightGridView::HighlightGridView(Options options, QWidget* parent)
    : QScrollArea(parent), options_(std::move(options)) {
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    grid_ = new QWidget(this);
    grid_->setObjectName(u"highlight_grid"_s);
    layout_ = new QGridLayout(grid_);
    layout_->setContentsMargins(options_.padding);
    layout_->setSpacing(options_.spacing);
    layout_->setAlignment(Qt::AlignTop);
    setWidget(grid_);
}

// The first 70 % of the time moves the band and the last 30 % fades it. At t = 0.35 x is 4.5 and
// the opacity 1; at t = 0.85 x stays at 10.5 and the opacity is about 0.5.
HighlightGridView::ShineFrame HighlightGridView::shineAt(double t) {
    const double a = std::clamp(t / 0.7, 0.0, 1.0);
    const double b = std::clamp((t - 0.7) / 0.3, 0.0, 1.0);
    return {12 * a - 1.5, 1 - b};
}

// The window's end is exclusive: with 10'000 ms, an item aged 9'999 ms is new and one aged 10'000
// ms is not.
bool HighlightGridView::isNew(const Item& item, qint64 nowMs) const {
    // An item from the future (a clock ahead of ours) is new too.
    const qint64 created = item.created.seconds * 1000 + item.created.nanoseconds / 1'000'000;
    return nowMs - created < options_.newItemWindowMs;
}

void HighlightGridView::setItems(std::vector<Item> items) {
    const platform::Timestamp now = options_.now ? options_.now() : platform::Timestamp{};
    const qint64 nowMs = now.seconds * 1000 + now.nanoseconds / 1'000'000;
    QSet<QString> listed;
    for (const Item& item : items) listed.insert(item.id);
    // Must run before the loop below reads highlighted_: it keeps only ids still listed, which
    // also stops the set from growing without end.
    highlighted_.intersect(listed);

    for (QWidget* card : cards_) {
        // deleteLater waits for the event loop, so the old card is hidden now to keep it from
        // showing among the new ones.
        card->hide();
        card->deleteLater();
    }
    cards_.clear();
    while (QLayoutItem* child = layout_->takeAt(0)) delete child;
    shining_.clear();

    items_ = std::move(items);
    // At least one column, since the count divides the index below. With 2 columns, index 5 lands
    // in row 2, column 1.
    const int columns = qMax(1, options_.columns);
    for (int index = 0; index < int(items_.size()); ++index) {
        const Item& item = items_[std::size_t(index)];
        QWidget* card = options_.itemBuilder ? options_.itemBuilder(item, index) : new QWidget;
        card->setParent(grid_);
        if (options_.cellHeight) card->setFixedHeight(*options_.cellHeight);
        layout_->addWidget(card, index / columns, index % columns);
        cards_.push_back(card);
        if (isNew(item, nowMs) && !highlighted_.contains(item.id)) {
            // Recorded at once, so a second item with the same id in this list does not shine.
            highlighted_.insert(item.id);
            shining_.insert(item.id);
            if (!KitMotion::reduced())
                new HighlightShine(card, options_.highlightDurationMs, options_.cornerRadius, options_.shineColor);
        }
    }
    for (int column = 0; column < columns; ++column) layout_->setColumnStretch(column, 1);
}

// The pointer holds until the next setItems, which schedules the card for deletion.
QWidget* HighlightGridView::cardAt(int index) const {
    return index >= 0 && index < int(cards_.size()) ? cards_[std::size_t(index)] : nullptr;
}
