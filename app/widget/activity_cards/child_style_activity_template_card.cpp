/*
 * Lays out one column, picture, name, rewards and button, in the constructor and keeps only the
 * options for later. The open callback is called directly, while the button's callback is a
 * coroutine that the button is given to run. Both read options_ when they are triggered, so the
 * card hands out the activity it was built with.
 */
#include "app/widget/activity_cards/child_style_activity_template_card.h"

#include "app/utils/loc_key.h"
#include "app/widget/buttons/progress_button.h"
#include "app/widget/labels/activity_rewards.h"
#include "app/widget/theme/button_styles.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
constexpr char16_t kTemplateCardAddGlyph = 0xe145;  // add
}

ChildStyleActivityTemplateCard::ChildStyleActivityTemplateCard(Options options, QWidget* parent)
    : ActivityCardFrame({.fill = KitColors::kSurface, .border = KitColors::kBorder, .radius = 16}, {}, parent),
      options_(std::move(options)) {
    // Read from the member, since the parameter was moved from in the initialiser list.
    const QString name = options_.activity.instance.displayName();
    setObjectName(u"tid_child_template_card_"_s + name);
    setAccessibleName(name);
    // The handler is set only when there is a callback, so the lambda can call it without a check
    // of its own; an empty std::function would throw.
    if (options_.onOpen) setOnOpen([this] { options_.onOpen(options_.activity); });
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(8);
    auto* picture = new ActivityCardPicture({.reference = options_.activity.instance.img,
                                             .side = 0,
                                             .radius = 16,
                                             .placeholderGlyph = 28,
                                             .brokenGlyph = 32,
                                             .height = options_.imageHeight},
                                            this);
    picture->setObjectName(u"tid_template_picture_"_s + name);
    column->addWidget(picture);
    auto* nameLabel = ActivityCardParts::elidedLabel(name, KitFonts::bold(15), KitColors::kText, this);
    nameLabel->setObjectName(name + u"_activity_name"_s);
    column->addWidget(nameLabel);
    // No clock is passed to the reward strip here, as this card has no source for the present time
    // in its options.
    column->addWidget(new ActivityRewards(
        {.size = RewardSizeEnum::NORMAL, .activity = options_.activity, .muteApproved = true}, this));
    column->addWidget(new ProgressButton({.testId = u"tid_i_want_this_"_s + name,
                                          .onPressedAsync = [this]() -> QCoro::Task<void> {
                                              // The button is there even without a callback; a
                                              // press then finishes at once and does nothing.
                                              if (!options_.onSelect) co_return;
                                              // This copy lives in the coroutine's frame, so the
                                              // reference given to onSelect stays valid across
                                              // suspensions, even if the card is removed from its
                                              // list before the callback has finished.
                                              const Activity activity = options_.activity;
                                              co_await options_.onSelect(activity);
                                          },
                                          .style = ButtonStyles::PRIMARY(),
                                          .text = locText(u"child_style_activity_card"_s, u"i_want_this"_s),
                                          .icon = kTemplateCardAddGlyph,
                                          .height = 40},
                                         this));
}
