/*
 * Builds the whole card once, in the constructor, from the options it takes over, so a changed
 * activity needs a new card: nothing here refreshes the widgets. Completeness picks what lies over
 * the picture, and the status then picks the button under the rewards, if there is one. A button
 * press runs a coroutine that looks up its callback in options_ at that moment, while a tap on the
 * picture or the card goes through run(). The widgets are children of the card or of its picture,
 * so lambdas that capture the card are held by objects that go away with it.
 */
#include "app/widget/activity_cards/child_style_activity_card.h"

#include "app/utils/loc_key.h"
#include "app/widget/activity_cards/activity_stateless_widgets.h"
#include "app/widget/buttons/progress_button.h"
#include "app/widget/due_time/due_time_widget.h"
#include "app/widget/fab/animated_icon_widget.h"
#include "app/widget/labels/activity_rewards.h"
#include "app/widget/material_icons.h"
#include "app/widget/theme/button_styles.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"
#include "app/widget/user_card/activity_image_widget_new.h"
#include "app/widget/user_card/picture_painter.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
constexpr char16_t kChildCardUndoGlyph = 0xe166;  // undo
// Side of the badge in pixels, used both for its fixed size and for centring it on the picture, so
// the two stay in step.
constexpr int kChildCardDoneBadge = 44;

// The round white badge in the middle of a finished activity's picture.
class ChildCardDoneBadge : public QWidget {
public:
    explicit ChildCardDoneBadge(QWidget* parent) : QWidget(parent) {
        setFixedSize(kChildCardDoneBadge, kChildCardDoneBadge);
    }

protected:
    // Fills the whole 44 by 44 square with a circle and no outline. The clock or check is a child
    // widget, and Qt paints children after their parent, so the symbol lands on top of the disc.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(KitColors::kSurface);
        painter.drawEllipse(QRectF(rect()));
    }
};
}  // namespace

ChildStyleActivityCard::ChildStyleActivityCard(Options options, QWidget* parent)
    : ActivityCardFrame({.fill = KitColors::kSurface, .border = KitColors::kBorder, .radius = 16}, {}, parent),
      options_(std::move(options)) {
    // Refers to the member, because the constructor's parameter has already been moved from in the
    // initialiser list.
    const Activity& activity = options_.activity;
    const QString name = activity.instance.displayName();
    setObjectName(u"tid_child_activity_card_"_s + name);
    setAccessibleName(name);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);

    // Decides between the two overlays below and greys the picture. A completion that still waits
    // for approval can count as complete too, which is why the status is looked at again inside
    // that branch.
    const bool complete = activity.isComplete();
    picture_ = new ActivityImageWidgetNew({.imageUrl = activity.instance.img,
                                           .radius = 16,
                                           .size = options_.imageSize,
                                           .noBorder = true,
                                           .onTap = [this] { run(options_.onOpen); },
                                           .isGrey = complete},
                                          this);
    picture_->setObjectName(u"tid_activity_image_"_s + name);
    const int side = options_.imageSize;
    // While the activity is not complete, the due-time badge is laid over the picture. For a
    // complete one dueTime_ stays null, so callers of dueTime() must check for that.
    if (!complete) {
        auto* due = new DueTimeWidget({.now = options_.now}, AppStyleEnum::CHILD_STYLE, activity.timeSlot,
                                      activity.createdAt, ActivityCardParts::hasConsequences(activity), picture_);
        due->setObjectName(u"tid_activity_due_time_"_s + name);
        // The badge covers part of the picture, so it lets the mouse through; otherwise a click on
        // it would not reach the picture's onTap.
        due->setAttribute(Qt::WA_TransparentForMouseEvents);
        const QSize hint = due->sizeHint();
        // Placed by hand along the bottom edge with a 6 pixel margin. With an image size of 200
        // and a hint height of 24, the badge starts at y = 200 - 24 - 6 = 170 and is 200 - 12 =
        // 188 wide.
        due->setGeometry(6, side - hint.height() - 6, side - 12, hint.height());
        dueTime_ = due;
    } else {
        auto* badge = new ChildCardDoneBadge(picture_);
        // Centres the badge by hand: with an image size of 200, its corner is at (200 - 44) / 2 =
        // 78 on both axes.
        badge->move((side - kChildCardDoneBadge) / 2, (side - kChildCardDoneBadge) / 2);
        auto* layout = new QHBoxLayout(badge);
        layout->setContentsMargins(0, 0, 0, 0);
        // Waiting for approval gets a turning clock, one turn setting of 3000 ms, and a tooltip;
        // whatever else counts as complete gets the still check.
        if (activity.status == ActivityStatusEnum::approval_required) {
            auto* clock = new AnimatedIconWidget({.icon = ActivityStatelessWidgets::kClockGlyph,
                                                  .colour = KitColors::kActivityApprovalRequired,
                                                  .size = 30,
                                                  .type = IconAnimationType::rotation,
                                                  .durationMs = 3000},
                                                 badge);
            clock->setObjectName(u"tid_activity_waiting_"_s + name);
            badge->setToolTip(locText(u"mobile_preview_activity"_s, u"waiting_for_approval"_s));
            layout->addWidget(clock, 0, Qt::AlignCenter);
        } else {
            auto* check = new QLabel(badge);
            check->setObjectName(u"tid_activity_approved_"_s + name);
            check->setPixmap(
                MaterialIcons::icon(ActivityStatelessWidgets::kCheckGlyph, 30, KitColors::kActivityApproved)
                    .pixmap(30));
            layout->addWidget(check, 0, Qt::AlignCenter);
        }
    }
    column->addWidget(picture_, 0, Qt::AlignHCenter);

    auto* title = new QHBoxLayout;
    title->setSpacing(6);
    if (activity.status == ActivityStatusEnum::rejected) title->addWidget(ActivityStatelessWidgets::rejectedIcon(this));
    auto* nameLabel = ActivityCardParts::elidedLabel(name, KitFonts::bold(16), KitColors::kText, this);
    nameLabel->setObjectName(name + u"_activity_name"_s);
    // The stretch gives the name all the width the rejected mark leaves, so the label is cut off
    // as late as possible.
    title->addWidget(nameLabel, 1);
    column->addLayout(title);

    rewards_ = new ActivityRewards(
        {.size = RewardSizeEnum::NORMAL, .activity = activity, .muteApproved = true, .now = options_.now}, this);
    column->addWidget(rewards_);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    // Number of ticked checklist items and number of items; zero items means there is no checklist
    // to go through first.
    const auto [ticked, items] = ActivityCardParts::checklistProgress(activity.instance);
    // Makes the press handler for one of the callbacks. It takes a pointer to a member of Options
    // instead of the callback itself, so the callback is looked up at the press.
    const auto async = [this](Action Options::*which) {
        return [this, which]() -> QCoro::Task<void> {
            // The callback and the activity are copied into the coroutine's frame before the first
            // suspension. The reference passed to the action therefore stays valid until the await
            // ends, even if the card is deleted meanwhile, for example when a list is rebuilt. An
            // unset callback ends the press at once.
            const Action action = options_.*which;
            if (!action) co_return;
            const Activity activity = options_.activity;
            co_await action(activity);
        };
    };
    // At most one button is made. A status that fits neither branch, such as an approved one that
    // is no longer to do, leaves the row empty.
    if (activity.status == ActivityStatusEnum::approval_required) {
        buttons->addWidget(new ProgressButton({.testId = u"tid_undo_"_s + name,
                                               .onPressedAsync = async(&Options::onUndo),
                                               .style = ButtonStyles::WARNING(),
                                               .text = locText(u"global"_s, u"undo"_s),
                                               .icon = kChildCardUndoGlyph,
                                               .height = 40},
                                              this),
                           1);
    } else if (activity.isToDo() || activity.status == ActivityStatusEnum::rejected) {
        if (items == 0) {
            buttons->addWidget(new ProgressButton({.testId = u"tid_complete_"_s + name,
                                                   .onPressedAsync = async(&Options::onComplete),
                                                   .style = ButtonStyles::PRIMARY_GREEN(),
                                                   .text = locText(u"global"_s, u"complete"_s),
                                                   .icon = ActivityStatelessWidgets::kCheckGlyph,
                                                   .height = 40},
                                                  this),
                               1);
        } else {
            // With 2 of 3 items ticked the button reads 2/3 and opens the activity; with 3 of 3 it
            // reads 3/3 and completes it. The look stays the same, only the callback differs.
            const bool allTicked = ticked == items;
            buttons->addWidget(
                new ProgressButton({.testId = u"tid_complete_checklist_"_s + name,
                                    .onPressedAsync = async(allTicked ? &Options::onComplete : &Options::onOpen),
                                    .style = ButtonStyles::PRIMARY_GREEN(),
                                    .text = QString::number(ticked) + u'/' + QString::number(items) + u' ' +
                                            locText(u"global"_s, u"complete"_s),
                                    .height = 40},
                                   this),
                1);
        }
    }
    // The row has no parent until it is added to the column, so an unused one must be deleted here
    // or it would leak. Leaving it out also saves the column's 8 pixel spacing.
    if (buttons->count() > 0)
        column->addLayout(buttons);
    else
        delete buttons;
    // The card opens its activity like its picture does.
    setOnOpen([this] { run(options_.onOpen); });
}

// Starts the callback from a plain click handler, which cannot await it, so the handler does not
// wait for the result. The check matters because calling an empty std::function throws.
void ChildStyleActivityCard::run(const Action& action) {
    if (!action) return;
    auto running = action(options_.activity);
    (void)running;
}
