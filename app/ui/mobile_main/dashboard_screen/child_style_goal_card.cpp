/*
 * Builds one goal card, paints its frame and routes input to two callbacks. The constructor stacks
 * picture, shortened name and Unlock button in a column, and gives the button a handler that
 * passes the stored goal to onUnlock. A left click or Enter that reaches the card itself goes
 * through open() to onOpen instead. The contents are read from options_ during construction, so a
 * changed goal, price or busy state needs a new card, while the frame is repainted from the
 * current size and focus.
 */
#include "app/ui/mobile_main/dashboard_screen/child_style_goal_card.h"

#include "app/widget/buttons/progress_button.h"
#include "app/widget/buttons/unlock_goal_button.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"
#include "app/widget/user_card/activity_image_widget_new.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

ChildStyleGoalCard::ChildStyleGoalCard(Options options, QWidget* parent)
    : FocusRingWidget(parent), options_(std::move(options)) {
    const QString name = options_.goal.displayName();
    setObjectName(u"tid_goal_card_"_s + name);
    setAccessibleName(name);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // Each fills its column of the grid.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    auto* picture = new ActivityImageWidgetNew(
        {.imageUrl = options_.goal.img, .radius = 16, .size = kPictureSide, .noBorder = true}, this);
    // Mouse events pass through the picture to the card, so a click on it opens the preview like a
    // click on the card's own surface.
    picture->setAttribute(Qt::WA_TransparentForMouseEvents);
    column->addWidget(picture, 1, Qt::AlignHCenter);
    auto* label = new QLabel(this);
    label->setObjectName(u"tid_goal_card_name"_s);
    label->setTextFormat(Qt::PlainText);
    label->setFont(KitFonts::bold(15));
    label->setAlignment(Qt::AlignHCenter);
    // The name is cut by pixel width, 140 + 60 = 200, measured with the label's own font, so the
    // font has to be set first. The tooltip keeps the full name.
    label->setText(QFontMetrics(label->font()).elidedText(name, Qt::ElideRight, kPictureSide + 60));
    label->setToolTip(name);
    QPalette ink = label->palette();
    ink.setColor(QPalette::WindowText, KitColors::kText);
    label->setPalette(ink);
    column->addWidget(label);
    unlock_ = UnlockGoalButton::make({.testId = u"global::unlock_"_s + name,
                                      .cost = options_.goal.cost,
                                      .affordable = options_.affordable,
                                      .onPressedAsync = [this]() -> QCoro::Task<void> {
                                          // This lambda is no coroutine itself: it hands back the
                                          // task it gets, or an already finished one when there is
                                          // no onUnlock, so the button has a task to await in both
                                          // cases.
                                          if (!options_.onUnlock) return []() -> QCoro::Task<void> { co_return; }();
                                          return options_.onUnlock(options_.goal);
                                      },
                                      .height = 40},
                                     this);
    unlock_->setBusy(options_.busy);
    column->addWidget(unlock_);
}

void ChildStyleGoalCard::open() {
    if (options_.onOpen) options_.onOpen(options_.goal);
}

void ChildStyleGoalCard::mouseReleaseEvent(QMouseEvent* event) {
    // The position is relative to the card, so a press that is dragged off the card and released
    // outside opens nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        open();
        return;
    }
    FocusRingWidget::mouseReleaseEvent(event);
}

void ChildStyleGoalCard::keyPressEvent(QKeyEvent* event) {
    // Qt reports the main key as Key_Return and the keypad's as Key_Enter, so both are tested.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        open();
        return;
    }
    FocusRingWidget::keyPressEvent(event);
}

void ChildStyleGoalCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The inset leaves room for the 2-pixel focus pen, which reaches 1 pixel beyond the path, and
    // one more pixel at the bottom for the shadow drawn 1 pixel lower.
    path.addRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -2.5), 16, 16);
    painter.fillPath(path.translated(0, 1), KitColors::withAlpha(KitColors::kShadow, 0.08));
    painter.fillPath(path, KitColors::kSurface);
    painter.setPen(hasFocus() ? QPen(KitColors::kPrimary, 2) : QPen(KitColors::kBorder, 1));
    painter.drawPath(path);
}
