/*
 * Builds the card for a template in one pass: picture, name and rewards in the top row, then
 * people and checklist size if there are any. The reward strip works on an Activity, so the
 * constructor fills a small one from the template for it. Callbacks get the template kept in
 * options_, not that temporary activity.
 */
#include "app/widget/activity_cards/general_template_card.h"

#include "app/extensions/string_extensions.h"
#include "app/utils/loc_key.h"
#include "app/widget/labels/activity_rewards.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

GeneralTemplateCard::GeneralTemplateCard(Options options, QWidget* parent)
    : ActivityCardFrame(
          {.fill = KitColors::withAlpha(KitColors::kTemplateCardTint, 0.1), .border = KitColors::kBorder, .radius = 16},
          {}, parent),
      options_(std::move(options)) {
    // Bound to the member, as the parameter has been moved from by now; the lambda below reads the
    // same object when the card is opened.
    const ActivityTemplate& item = options_.activityTemplate;
    const QString name = item.templateContent.displayName();
    setObjectName(u"tid_template_card_"_s + name);
    setAccessibleName(name);
    // Without a callback no open handler is set, which also spares the lambda a check before the
    // call.
    if (options_.onOpen) setOnOpen([this] { options_.onOpen(options_.activityTemplate); });
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    auto* top = new QHBoxLayout;
    top->setSpacing(12);
    auto* picture = new ActivityCardPicture({.reference = item.templateContent.img,
                                             .side = 48,
                                             .radius = 8,
                                             .placeholderGlyph = 24,
                                             .brokenGlyph = 24,
                                             .calendarBadge = !item.calendars.empty()},
                                            this);
    picture->setObjectName(u"tid_template_picture_"_s + name);
    top->addWidget(picture, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* nameLabel = ActivityCardParts::twoLineLabel(name, KitFonts::bold(14), KitColors::kText, this);
    nameLabel->setObjectName(u"tid_activity_name_"_s + name);
    texts->addWidget(nameLabel);
    // Carries the id, name and reward over from the template; its other fields keep their
    // defaults, so the strip sees no status or time slot taken from the template.
    Activity shown;
    shown.id = item.id;  // a catalogue item shows its zero amounts
    shown.instance.name = name;
    shown.reward = item.reward;
    texts->addWidget(new ActivityRewards({.size = RewardSizeEnum::NORMAL, .activity = shown}, this));
    top->addLayout(texts, 1);
    if (options_.trailing) {
        // Makes the card the owner at once. The row is not yet part of the card's layout, so
        // adding the widget to it would not change its parent until the row itself is added below.
        options_.trailing->setParent(this);
        top->addWidget(options_.trailing, 0, Qt::AlignTop);
    }
    column->addLayout(top);

    const std::vector<Avatar> assignees = ActivityCardParts::assigneesOf(options_.avatars, item.linkedSmartIds);
    // Just the size of the list, because a template has no progress to show: five items give 5
    // here, where an activity's card would give something like 2/5.
    const int items = int(item.templateContent.checklist.size());
    QWidget* people = ActivityCardParts::assigneesRow(assignees, this);
    // Skipped when there is neither a people row, which may be null, nor a checklist, so that no
    // empty line adds to the card's height.
    if (people || items > 0) {
        auto* second = new QHBoxLayout;
        if (people) second->addWidget(people);
        // Pushes the checklist text to the right edge, with or without people before it.
        second->addStretch(1);
        if (items > 0) {
            auto* checklist = new QLabel(
                StringExtensions::inject(locText(u"child_style_activity_card"_s, u"checklist"_s), items), this);
            checklist->setObjectName(u"tid_checklist_"_s + name);
            checklist->setFont(KitFonts::regular(12));
            QPalette palette = checklist->palette();
            palette.setColor(QPalette::WindowText, KitColors::kTextSecondary);
            checklist->setPalette(palette);
            second->addWidget(checklist);
        }
        column->addLayout(second);
    }
}
