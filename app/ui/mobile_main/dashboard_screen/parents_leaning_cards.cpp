/*
 * Shows the account's learning cards as a carousel of one card per page, with arrows, dots, keys
 * and dragging to change the page. An account delivery picks the cards and rebuilds the strip and
 * the dots; a device list only reports progress. The position is held in page_ plus a pixel
 * offset_ that dragging and the slide animation write, and placeStrip turns both into geometry. A
 * timer started with the cards later reports the first card as ready for the tour, if it is really
 * on screen.
 */
#include "app/ui/mobile_main/dashboard_screen/parents_leaning_cards.h"

#include "app/utils/loc_key.h"
#include "app/widget/buttons/ks_icon_button.h"
#include "app/widget/theme/kit_colors.h"

#include <QAbstractButton>
#include <QEasingCurve>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

constexpr char16_t kCarouselMenuGlyph = 0xe5d2;   // menu
constexpr char16_t kCarouselLeftGlyph = 0xe5cb;   // chevron_left
constexpr char16_t kCarouselRightGlyph = 0xe5cc;  // chevron_right
constexpr int kCarouselControlsHeight = 40;
// How many pixels the pointer must travel sideways before a press turns into a drag; a shorter
// move stays a tap.
constexpr int kCarouselDragSlop = 8;

// One page dot: a filled circle of its colour.
class CarouselDot : public QAbstractButton {
public:
    explicit CarouselDot(QWidget* parent) : QAbstractButton(parent) { setCursor(Qt::PointingHandCursor); }
    void setColor(const QColor& color) {
        color_ = color;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color_);
        // The circle fills the widget, so the fixed size given by refreshControls is the dot's
        // diameter.
        painter.drawEllipse(QRectF(rect()));
    }

private:
    QColor color_;
};

}  // namespace

ParentsLeaningCards::ParentsLeaningCards(Dependencies dependencies, QWidget* parent)
    : QWidget(parent), dependencies_(std::move(dependencies)) {
    setObjectName(u"tid_learning_cards"_s);
    // Needed for the arrow keys: without a focus policy the widget would not take the focus by
    // click or Tab and keyPressEvent would not be called.
    setFocusPolicy(Qt::StrongFocus);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Layouts ask for heightForWidth only when the size policy says so; without it the carousel
    // would not keep its aspect ratio.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    viewport_ = new QWidget(this);
    viewport_->setObjectName(u"tid_learning_cards_viewport"_s);
    viewport_->installEventFilter(this);
    strip_ = new QWidget(viewport_);
    // A child of the viewport and not of the strip, so it stays in its corner while the cards
    // slide beneath it.
    history_ = new KsIconButton({.variant = KsIconButton::Variant::outlined,
                                 .glyph = kCarouselMenuGlyph,
                                 .onPressed =
                                     [this] {
                                         if (account_ && dependencies_.openLearningCards)
                                             dependencies_.openLearningCards(this, account_->accountId);
                                     },
                                 .tooltip = locText(u"parent_learning_cards"_s, u"history"_s),
                                 .iconSize = 20,
                                 .color = KitColors::kText},
                                viewport_);
    history_->setObjectName(u"tid_learning_cards_history"_s);
    controls_ = new QWidget(this);
    auto* row = new QHBoxLayout(controls_);
    row->setContentsMargins(kCardSpacing, 0, kCardSpacing, 0);
    previous_ =
        new KsIconButton({.glyph = kCarouselLeftGlyph, .onPressed = [this] { goToPage(page_ - 1); }}, controls_);
    previous_->setObjectName(u"tid_learning_cards_previous"_s);
    row->addWidget(previous_);
    row->addStretch(1);
    dots_ = new QHBoxLayout;
    dots_->setSpacing(6);
    row->addLayout(dots_);
    row->addStretch(1);
    next_ = new KsIconButton({.glyph = kCarouselRightGlyph, .onPressed = [this] { goToPage(page_ + 1); }}, controls_);
    next_->setObjectName(u"tid_learning_cards_next"_s);
    row->addWidget(next_);

    slide_ = new QVariantAnimation(this);
    slide_->setDuration(kPageAnimationMs);
    slide_->setEasingCurve(QEasingCurve::InOutCubic);
    // The animation drives only offset_, running it to 0, where the strip rests exactly on page_.
    connect(slide_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        offset_ = v.toReal();
        placeStrip();
    });
    readinessTimer_.setSingleShot(true);
    connect(&readinessTimer_, &QTimer::timeout, this, &ParentsLeaningCards::onReadinessDelay);

    // Brings the widgets into the empty state first, since the subscriptions below may deliver at
    // once and rebuild again with real cards.
    rebuild();
    if (dependencies_.account)
        subscriptions_.add(dependencies_.account([this](const std::optional<Account>& a) { setAccount(a); }));
    if (dependencies_.devices)
        subscriptions_.add(
            dependencies_.devices([this](const std::optional<std::vector<Device>>& d) { setListOfDevices(d); }));
}

ParentsLeaningCards::~ParentsLeaningCards() { subscriptions_.clear(); }

void ParentsLeaningCards::setAccount(const std::optional<Account>& account) {
    if (!account) return;  // the carousel keeps its last state
    account_ = account;
    cards_ = dependencies_.availableCards ? dependencies_.availableCards(*account_) : AvailableCards{};
    if (dependencies_.preloadImages) dependencies_.preloadImages();
    // Keeps the parent on the same page where possible. On page 4 with only 3 cards left, min(4,
    // 2) moves to the last one, index 2.
    page_ = cards_.empty() ? 0 : std::min(page_, int(cards_.size()) - 1);
    rebuild();
    if (!cards_.empty() && dependencies_.tourTargetReady) {
        // After the cards' first layout and a further 600 ms.
        readinessDueMs_ = (dependencies_.monotonicMs ? dependencies_.monotonicMs() : 0) + kReadinessDelayMs;
        // Starting a running timer restarts it, so each delivery with cards pushes the report back
        // by the full delay.
        readinessTimer_.start(kReadinessDelayMs);
    }
}

void ParentsLeaningCards::setListOfDevices(const std::optional<std::vector<Device>>& devices) {
    // A device list before the account does nothing; the next delivery tries again.
    if (!devices || !account_ || devices->size() < 2) return;
    // Two devices are the least that count as a linked one. This runs on each such list, not only
    // on the first.
    if (dependencies_.progress.readyForReviewByAction)
        dependencies_.progress.readyForReviewByAction(*account_, LearningActionEnum::DEVICE_LINKED);
}

// Checks the clock again because a timer may fire early: due at 1600 and woken at 1590, it waits
// 10 ms more. Without a clock the due time itself is taken as now, so the first timeout counts.
void ParentsLeaningCards::onReadinessDelay() {
    if (readinessDueMs_ < 0) return;
    const qint64 now = dependencies_.monotonicMs ? dependencies_.monotonicMs() : readinessDueMs_;
    if (now < readinessDueMs_) {
        readinessTimer_.start(int(readinessDueMs_ - now));
        return;
    }
    // -1 marks that no report is pending. It is set before the checks, so a card that is hidden or
    // has no size now is not tried again until the next account delivery starts the timer.
    readinessDueMs_ = -1;
    LearningCardWidget* first = cardAt(0);
    if (!isVisible() || !isShowingCards() || !first || !first->isVisible() || first->width() <= 0 ||
        first->height() <= 0)
        return;
    if (dependencies_.tourTargetReady) dependencies_.tourTargetReady();
}

void ParentsLeaningCards::rebuild() {
    // Deleted later and not at once, because the rebuild may be reached from a card's own
    // callback, and that card must survive until the call returns.
    for (LearningCardWidget* card : cardWidgets_) card->deleteLater();
    cardWidgets_.clear();
    if (account_) {
        for (std::size_t i = 0; i < cards_.size(); ++i) {
            const auto& [card, status] = cards_[i];
            LearningCardWidget::OnCompleted completed;
            // Only a card waiting for review gets a completion callback. The lambda holds its own
            // copy of the card, since cards_ may be replaced before it is called.
            if (status == LearningCardStatus::WAITING_REVIEW)
                completed = [this, card = card](std::optional<LearningCardRating> r) { onCompleted(card, r); };
            auto* widget = new LearningCardWidget(dependencies_.progress, *account_, card, status, std::move(completed),
                                                  dependencies_.askComment, strip_);
            widget->installEventFilter(this);
            // A child added to a parent that is already visible stays hidden until it is shown
            // explicitly.
            widget->show();
            cardWidgets_.push_back(widget);
        }
    }
    // Called with null when there are no cards, so the tour's mark does not stay on a card about
    // to be deleted.
    if (dependencies_.markTourTarget) dependencies_.markTourTarget(cardAt(0));
    // Nothing to show: a box of no size (the widget itself stays where its page put it).
    viewport_->setVisible(isShowingCards());
    // The dots, one per page.
    while (QLayoutItem* item = dots_->takeAt(0)) {
        // takeAt hands over only the layout item; the dot belongs to controls_ and would stay on
        // screen if it were not deleted as well.
        delete item->widget();
        delete item;
    }
    for (int i = 0; i < int(cards_.size()); ++i) {
        auto* dot = new CarouselDot(controls_);
        dot->setObjectName(u"tid_learning_cards_dot_"_s + QString::number(i));
        dot->setAccessibleName(QString::number(i + 1));
        connect(dot, &QAbstractButton::clicked, this, [this, i] { goToPage(i); });
        dots_->addWidget(dot);
    }
    offset_ = 0;
    // The number of cards decides the height, so the parent layout has to ask for it again.
    updateGeometry();
    placeStrip();
    refreshControls();
}

// Gives null outside the range, which lets callers ask for the first or the current card without
// checking for an empty carousel.
LearningCardWidget* ParentsLeaningCards::cardAt(int index) const {
    return index >= 0 && index < int(cardWidgets_.size()) ? cardWidgets_[std::size_t(index)] : nullptr;
}

void ParentsLeaningCards::goToPage(int page, bool animate) {
    if (cards_.empty()) return;
    // The arrow keys pass page_ - 1 or page_ + 1 unchecked, so -1 on the first page becomes 0 and
    // the page stays.
    page = std::clamp(page, 0, int(cards_.size()) - 1);
    const qreal from = offset_ + (page_ - page) * viewport_->width();
    page_ = page;
    offset_ = from;
    refreshControls();
    // With less than half a pixel to go there is nothing to animate, and the offset is set to 0
    // directly.
    if (animate && std::abs(from) > 0.5) {
        slide_->stop();
        slide_->setStartValue(from);
        slide_->setEndValue(0.0);
        slide_->start();
    } else {
        slide_->stop();
        offset_ = 0;
    }
    placeStrip();
}

void ParentsLeaningCards::refreshControls() {
    const int count = int(cards_.size());
    // A single card has nowhere to go, so the arrows and dots appear from two cards on.
    controls_->setVisible(isShowingCards() && count >= 2);
    const bool first = page_ <= 0;
    // With no cards count - 1 is -1, so both ends are reached and both arrows are disabled.
    const bool last = page_ >= count - 1;
    previous_->setEnabled(!first);
    next_->setEnabled(!last);
    QPalette palette = previous_->palette();
    palette.setColor(QPalette::ButtonText,
                     first ? KitColors::kBorder : KitColors::withAlpha(KitColors::kTextLabel, 0.7));
    previous_->setPalette(palette);
    palette.setColor(QPalette::ButtonText,
                     last ? KitColors::kBorder : KitColors::withAlpha(KitColors::kTextLabel, 0.7));
    next_->setPalette(palette);
    for (int i = 0; i < dots_->count(); ++i) {
        // The cast holds because rebuild puts only CarouselDot widgets into this layout.
        auto* dot = static_cast<CarouselDot*>(dots_->itemAt(i)->widget());
        const int size = i == page_ ? 10 : 8;
        dot->setFixedSize(size, size);
        dot->setColor(i == page_ ? KitColors::kPageDot : KitColors::kBorder);
    }
    const LearningCardWidget* shown = cardAt(page_);
    // The history button stays away while the current card waits for review, and also when there
    // is nothing to open.
    history_->setVisible(shown && shown->status() != LearningCardStatus::WAITING_REVIEW &&
                         bool(dependencies_.openLearningCards));
    history_->raise();
}

int ParentsLeaningCards::carouselHeight() const { return int(std::lround(width() / kAspectRatio)); }

int ParentsLeaningCards::heightForWidth(int width) const {
    if (!account_ || cards_.empty()) return 0;
    // Rounds the same way as carouselHeight, so the controls placed below the cards end at the
    // widget's bottom edge. With two or more cards 40 px are added for them; without an account or
    // cards the height is 0.
    return int(std::lround(width / kAspectRatio)) + (cards_.size() >= 2 ? kCarouselControlsHeight : 0);
}

QSize ParentsLeaningCards::sizeHint() const { return QSize(480, heightForWidth(480)); }

// The viewport gets its new size before placeStrip runs, because the strip and the cards are
// measured from it.
void ParentsLeaningCards::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    viewport_->setGeometry(0, 0, width(), carouselHeight());
    controls_->setGeometry(0, carouselHeight(), width(), kCarouselControlsHeight);
    placeStrip();
}

void ParentsLeaningCards::placeStrip() {
    const int w = viewport_->width();
    const int h = viewport_->height();
    // Page and offset add up to the strip's position: with a width of 400, page 1 and an offset of
    // -50 it starts at -450. The width is kept at 1 or more for the time before the first layout
    // or without cards.
    strip_->setGeometry(int(std::lround(-page_ * w + offset_)), 0, std::max(1, w * int(cardWidgets_.size())), h);
    for (int i = 0; i < int(cardWidgets_.size()); ++i)
        cardWidgets_[std::size_t(i)]->setGeometry(i * w + kCardSpacing, 0, std::max(0, w - 2 * kCardSpacing), h);
    // Sized before it is moved, since its width sets where its left edge goes: 32 px from the
    // right side and 16 px from the top.
    history_->adjustSize();
    history_->move(w - 32 - history_->width(), 16);
}

void ParentsLeaningCards::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Left) return goToPage(page_ - 1);
    if (event->key() == Qt::Key_Right) return goToPage(page_ + 1);
    QWidget::keyPressEvent(event);
}

// Watches the viewport and the cards, because a press on a card goes to the card and not to this
// widget. A press is passed on, so a plain tap still works; only moves and releases of a real drag
// are swallowed.
bool ParentsLeaningCards::eventFilter(QObject* watched, QEvent* event) {
    auto* widget = qobject_cast<QWidget*>(watched);
    const bool inCarousel = widget && (widget == viewport_ || strip_->isAncestorOf(widget));
    if (!inCarousel) return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton) break;
        dragging_ = true;
        dragged_ = false;
        // Kept in screen coordinates: the card under the pointer moves with the strip, so
        // positions relative to it would shift during the drag.
        pressAt_ = mouse->globalPosition().toPoint();
        slide_->stop();
        break;
    }
    case QEvent::MouseMove: {
        if (!dragging_) break;
        const int dx = static_cast<QMouseEvent*>(event)->globalPosition().toPoint().x() - pressAt_.x();
        // The slop applies only until the drag has begun; after that, a move back towards the
        // start is followed too.
        if (!dragged_ && std::abs(dx) < kCarouselDragSlop) break;
        dragged_ = true;
        // The ends stop the drag instead of bouncing.
        const int count = int(cards_.size());
        // On the first of three pages, 400 px wide, the offset may run from -400 to 0: dragging
        // left reveals the next card, dragging right does nothing. It never goes beyond one
        // neighbour.
        const qreal limitLeft = page_ >= count - 1 ? 0.0 : -viewport_->width();
        const qreal limitRight = page_ <= 0 ? 0.0 : viewport_->width();
        offset_ = std::clamp<qreal>(dx, limitLeft, limitRight);
        placeStrip();
        return true;
    }
    case QEvent::MouseButtonRelease: {
        if (!dragging_) break;
        dragging_ = false;
        if (!dragged_) break;
        dragged_ = false;
        // A drag past a fifth of the width turns the page: at 400 px the threshold is 80, so -100
        // goes to the next page and -60 stays. The limits set during the drag keep the target
        // within the pages.
        const qreal threshold = viewport_->width() / 5.0;
        const int target = offset_ < -threshold ? page_ + 1 : (offset_ > threshold ? page_ - 1 : page_);
        goToPage(target);
        if (target == page_ && std::abs(offset_) > 0.5) {
            slide_->setStartValue(offset_);
            slide_->setEndValue(0.0);
            slide_->start();
        }
        return true;  // a drag is no tap
    }
    default: break;
    }
    return QWidget::eventFilter(watched, event);
}

void ParentsLeaningCards::onCompleted(const LearningCard& card, std::optional<LearningCardRating> rating) {
    // Only reports the completion and leaves cards_ alone, so the carousel and the account's data
    // cannot disagree.
    if (!account_) return;
    // The card leaves the carousel with the account's next delivery.
    if (dependencies_.progress.markCompleted) dependencies_.progress.markCompleted(*account_, card);
    // Without a rating the card is still marked as completed, but no event is logged. A rating
    // without a comment is logged with an empty text, so the field is present in each event.
    if (rating && dependencies_.logEvent)
        dependencies_.logEvent(
            GaEvents::LEARNING_CARD_RATE,
            platform::ValueMap{{u"rate"_s, platform::Value(qint64(rating->rating))},
                               {u"comment"_s, platform::Value(rating->comment.value_or(QString()))}});
}
