/*
 * Waits for the walk to reach this control's step, then measures the control and puts the overlay
 * over its window. A step that arrives before the control can be measured is kept in `pending_`,
 * and the timer tries it again until it can be shown or the tries run out. The overlay's callbacks
 * come back through the trigger methods, which remove the card before telling the holder to move
 * on.
 */
#include "app/widget/coach_marks/guide_widget.h"

#include "app/widget/after_frame.h"
#include "app/widget/coach_marks/coach_mark_overlay.h"

#include <QWidget>

using namespace Qt::StringLiterals;

// The target becomes the QObject parent, which is what `target()` casts back and what ends this
// object with its control. The subscription comes last, when the timer is already wired for a step
// that needs it.
GuideWidget::GuideWidget(QString id, GuideDataHolder& holder, QWidget* target)
    : QObject(target), id_(std::move(id)), holder_(holder) {
    setObjectName(u"guide_widget"_s);
    retry_.setInterval(kRetryMs);
    connect(&retry_, &QTimer::timeout, this, &GuideWidget::retryTick);
    subscription_ = holder_.current.subscribe([this](const std::optional<GuideEntity>& step) { onShowGuide(step); });
}

GuideWidget::~GuideWidget() {
    // The callback captures `this`, so the subscription is dropped before the rest is taken down.
    subscription_ = {};
    retry_.stop();
    // A card left over another screen would cover the whole window with nothing to
    // close it by: it goes with its control.
    removeOverlay();
}

GuideWidget* GuideWidget::of(const QWidget* target) {
    return target ? target->findChild<GuideWidget*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

void GuideWidget::onShowGuide(const std::optional<GuideEntity>& step) {
    if (!step || step->id != id_) return;
    if (step->action == GuideAction::doAction) {
        // An action step is never drawn: the control moves the walk on.
        afterFrame(this, [this, entry = *step] { triggerNext(entry); });
        return;
    }
    const std::optional<QRect> rect = getRectFromKey();
    if (rect && screenSize()) {
        showOverlay(*step, *rect);
        return;
    }
    pending_ = *step;
    ticks_ = 0;
    retry_.stop();
    retry_.start();
}

void GuideWidget::retryTick() {
    if (!pending_) {
        retry_.stop();
        return;
    }
    ++ticks_;
    // Ticks 1 to 10 leave the timer running; the 11th stops it yet still tries, about 2.2 seconds
    // after the step arrived.
    if (ticks_ > kMaxTicks) retry_.stop();
    const std::optional<QRect> rect = getRectFromKey();
    // QRect's `right()` is one less than the true edge: a control 50 wide at x = -50 gives -1, so
    // the sum is 0 and it counts as still off to the left.
    if (!rect || rect->right() + 1 <= 0 || !screenSize()) {
        // The last try failed: the step stays with the holder, and nothing is shown.
        if (!retry_.isActive()) pending_.reset();
        return;
    }
    retry_.stop();
    const GuideEntity step = *pending_;
    pending_.reset();
    showOverlay(step, *rect);
}

std::optional<QRect> GuideWidget::getRectFromKey() const {
    const QWidget* view = target();
    if (!view || !view->isVisible() || view->size().isEmpty()) return std::nullopt;
    const QWidget* window = view->window();
    return QRect(view->mapTo(window, QPoint(0, 0)), view->size());
}

std::optional<QSize> GuideWidget::screenSize() const {
    const QWidget* view = target();
    if (!view || !view->window()->isVisible()) return std::nullopt;
    const QSize size = view->window()->size();
    if (size.isEmpty()) return std::nullopt;
    return size;
}

void GuideWidget::showOverlay(const GuideEntity& step, const QRect& target) {
    removeOverlay();
    overlay_ = new CoachMarkOverlay(this->target()->window(), step, target, holder_,
                                    {.next = [this, step] { triggerNext(step); },
                                     .prev = [this, step] { triggerPrev(step); },
                                     .close = [this] { triggerClose(); }});
}

void GuideWidget::removeOverlay() {
    if (overlay_) {
        overlay_->hide();
        // Deletion waits for the event loop because the trigger methods are called from the
        // overlay's own callbacks, which must not be destroyed while they run. Hiding takes the
        // card off the screen meanwhile.
        overlay_->deleteLater();
    }
    overlay_ = nullptr;
}

void GuideWidget::triggerNext(const GuideEntity& step) {
    removeOverlay();
    holder_.next(step);
}

void GuideWidget::triggerPrev(const GuideEntity& step) {
    removeOverlay();
    holder_.prev(step);
}

void GuideWidget::triggerClose() { removeOverlay(); }
