/*
 * Builds four gallery pages around activity cards: picture tiles with chips and badges, reward
 * strips, whole cards, and the two dialogs for adding an activity. Small helpers make sample
 * activities, members and templates, and the builders vary copies of these to reach each look. The
 * cards and strips get their data as plain values, while the dialogs follow value streams that
 * must be filled before the dialogs are built. Where a time is passed in, it is one fixed instant,
 * which the sample time slots are chosen around.
 */
#include "app/dialogs/activity/create_activity_child_style_dialog.h"
#include "app/dialogs/activity/create_activity_dialog.h"
#include "app/utils/value_stream_controller.h"
#include "app/widget/activity_cards/activity_stateless_widgets.h"
#include "app/widget/activity_cards/child_style_activity_card.h"
#include "app/widget/activity_cards/child_style_activity_template_card.h"
#include "app/widget/activity_cards/general_activity_card.h"
#include "app/widget/activity_cards/general_template_card.h"
#include "app/widget/labels/activity_rewards.h"
#include "app/widget/labels/card_outlined_button.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/user_card/activity_image_widget_new.h"
#include "tests/gallery/gallery_registry.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimeZone>

using namespace Qt::StringLiterals;

namespace {

// The fixed current time, 11:00 UTC. Slots below are placed before or around it to make an
// activity late or running.
QDateTime cardsGalleryNow() { return QDateTime(QDate(2026, 3, 2), QTime(11, 0), QTimeZone::utc()); }

// Runs a fixed three turns of the event loop, as there is no condition to wait for here. Further
// turns pick up events that were posted while earlier ones were handled.
void cardsGallerySettle() {
    for (int turn = 0; turn < 3; ++turn) QCoreApplication::processEvents();
}

// Makes an activity for both Ann and Ben, with a reward of 1 gem and 5 tokens. The name doubles as
// the id, and by default the checklist is empty.
Activity cardsGalleryActivity(const QString& name, ActivityStatusEnum status, int items = 0, int ticked = 0) {
    Activity activity;
    activity.id = name;
    activity.instance.name = name;
    // Each status gets its own picture: a status whose value is 2 gives avatars/_CAU_012.png. The
    // number must keep two digits to fit the name pattern.
    activity.instance.img = u"avatars/_CAU_0"_s + QString::number(10 + int(status)) + u".png"_s;
    activity.status = status;
    activity.reward = ActivityReward(0, 1, 0, 5);
    // The slot runs from 8:00 to 18:00, so the gallery's time lies inside it and the activity is
    // not late.
    activity.timeSlot = CalendarTimeSlot(u"s"_s, 8 * 3600, 18 * 3600);
    activity.createdAt = platform::Timestamp::fromDateTime(cardsGalleryNow().addSecs(-3600));
    activity.belongSmartIds = {u"avat_k1"_s, u"avat_k2"_s};
    // The first steps are the ticked ones: 3 items with 1 ticked give true, false, false. A ticked
    // count above the number of items simply ticks them all.
    for (int i = 0; i < items; ++i) activity.instance.checklist.push_back(ChecklistItem(u"step"_s, i < ticked));
    return activity;
}

// The ids k1 and k2 are the ones the sample activities refer to as avat_k1 and avat_k2, so the
// cards can match their members.
std::vector<Avatar> cardsGalleryAvatars() {
    Avatar ann;
    ann.id = u"k1"_s;
    ann.name = u"Ann"_s;
    ann.img = u"_CAU_003.png"_s;
    // Only Ann may create her own activities, and she is the child the child-style dialog is
    // opened for.
    ann.allowCreateCustomActivities = true;
    Avatar ben;
    ben.id = u"k2"_s;
    ben.name = u"Ben"_s;
    ben.img = u"_CAU_008.png"_s;
    return {ann, ben};
}

QWidget* buildActivityTilesGalleryPage() {
    // This badge is handed to the picture tile below. The badges section makes another one, since
    // a widget can sit in only one parent.
    auto* badge = ActivityStatelessWidgets::approvalRequiredIcon();
    return gallery::page(
        {gallery::section(
             u"Picture tile"_s,
             {{u"placeholder"_s, new ActivityImageWidgetNew({.radius = 16, .size = 72})},
              {u"built-in, selected"_s,
               new ActivityImageWidgetNew(
                   {.imageUrl = u"avatars/_CAU_012.png"_s, .radius = 16, .size = 72, .isSelected = true})},
              {u"grey"_s, new ActivityImageWidgetNew(
                              {.imageUrl = u"avatars/_CAU_012.png"_s, .radius = 16, .size = 72, .isGrey = true})},
              {u"corner action and badge"_s,
               new ActivityImageWidgetNew({.imageUrl = u"avatars/_CAU_020.png"_s,
                                           .radius = 16,
                                           .size = 72,
                                           .noBorder = true,
                                           .cornerAction = ActivityImageWidgetNew::CornerAction{0xe3c9, {}},
                                           .badge = badge})},
              {u"own placeholder"_s, new ActivityImageWidgetNew({.radius = 16,
                                                                 .size = 72,
                                                                 .backgroundColor = KitColors::kSurfaceGrey,
                                                                 .placeholder = new QLabel(u"?"_s)})}}),
         gallery::section(u"Counter chip"_s,
                          {{u"to do"_s, new CardOutlinedButton({.circleColor = KitColors::kActivityToDo,
                                                                .labelColor = KitColors::kText,
                                                                .count = 3,
                                                                .label = u"To do"_s})},
                           {u"zero"_s, new CardOutlinedButton({.circleColor = KitColors::kActivityApprovalRequired,
                                                               .labelColor = KitColors::kText,
                                                               .count = 0,
                                                               .label = u"For approval"_s})}}),
         gallery::section(u"Status badges"_s, {{u"approval"_s, ActivityStatelessWidgets::approvalRequiredIcon()},
                                               {u"approved"_s, ActivityStatelessWidgets::completedIcon()},
                                               {u"to do"_s, ActivityStatelessWidgets::toDoIcon()},
                                               {u"rejected"_s, ActivityStatelessWidgets::rejectedIcon()}})});
}

// Each variant starts as a copy of the plain activity and changes only what its look needs, so a
// change to the plain one shows in all that do not override it.
QWidget* buildRewardStripsGalleryPage() {
    Activity plain = cardsGalleryActivity(u"Plain"_s, ActivityStatusEnum::due);
    // Bonuses come on top of the base reward of 1 gem and 5 tokens.
    plain.bonuses = ActivityBonuses(1, 2);
    Activity muted = plain;
    // The muted look takes two things: the approved status set here and the muteApproved option
    // given to the strip.
    muted.status = ActivityStatusEnum::approved;
    Activity crossed = plain;
    // Late completion costs the reward, and the slot ends at 10:00, an hour before the gallery's
    // time. That is why this strip alone is given the fixed clock.
    crossed.consequencesNoRewards = true;
    crossed.timeSlot = CalendarTimeSlot(u"s"_s, 8 * 3600, 10 * 3600);
    Activity negative = plain;
    // Negative values exercise the strip with deductions instead of extras.
    negative.bonuses = ActivityBonuses(-2, -1);
    Activity never = plain;
    // An activity without an id has not been stored yet. Reward and bonuses are cleared too, so
    // the strip has no amounts to show.
    never.id.reset();
    never.reward = ActivityReward(0, 0, 0, 0);
    never.bonuses.reset();
    const auto now = [] { return cardsGalleryNow(); };
    return gallery::page({gallery::section(
        u"Reward strip"_s,
        {{u"bonuses"_s, new ActivityRewards({.activity = plain})},
         {u"muted"_s, new ActivityRewards({.activity = muted, .muteApproved = true})},
         {u"crossed"_s, new ActivityRewards({.size = RewardSizeEnum::BIG, .activity = crossed, .now = now})},
         {u"negative"_s, new ActivityRewards({.activity = negative})},
         {u"never saved"_s, new ActivityRewards({.size = RewardSizeEnum::SMALL, .activity = never})}})});
}

// Makes a child's card and a general card for each of four statuses, then adds the special cases
// by hand: a checklist on a child's card, an activity created by a child, and the two template
// cards. Fixed widths stand in for the layouts that normally size the cards.
QWidget* buildActivityCardsGalleryPage() {
    const auto now = [] { return cardsGalleryNow(); };
    // A coroutine that finishes at once, so the cards have real handlers to call while a press in
    // the gallery changes nothing.
    const auto nothing = [](const Activity&) -> QCoro::Task<void> { co_return; };
    // Labels paired with widgets, collected in display order and passed whole to their sections at
    // the end.
    std::vector<std::pair<QString, QWidget*>> child;
    std::vector<std::pair<QString, QWidget*>> general;
    const std::pair<QString, ActivityStatusEnum> statuses[] = {
        {u"due"_s, ActivityStatusEnum::due},
        {u"rejected"_s, ActivityStatusEnum::rejected},
        {u"for approval"_s, ActivityStatusEnum::approval_required},
        {u"approved"_s, ActivityStatusEnum::approved}};
    for (const auto& [label, status] : statuses) {
        auto* card = new ChildStyleActivityCard({.activity = cardsGalleryActivity(u"Tidy room"_s, status),
                                                 .onUndo = nothing,
                                                 .onComplete = nothing,
                                                 .onOpen = nothing,
                                                 .now = now,
                                                 .imageSize = 150});
        card->setFixedWidth(180);
        child.emplace_back(label, card);
        // General cards carry a checklist with one of three steps done for every status. The
        // child's cards in this loop have none.
        Activity activity = cardsGalleryActivity(u"Homework"_s, status, 3, 1);
        auto* row = new GeneralActivityCard({.avatars = cardsGalleryAvatars(), .activity = activity, .now = now});
        row->setFixedWidth(340);
        general.emplace_back(label, row);
    }
    auto* checklist =
        new ChildStyleActivityCard({.activity = cardsGalleryActivity(u"Pack bag"_s, ActivityStatusEnum::due, 3, 1),
                                    .onUndo = nothing,
                                    .onComplete = nothing,
                                    .onOpen = nothing,
                                    .now = now,
                                    .imageSize = 150});
    checklist->setFixedWidth(180);
    child.emplace_back(u"checklist 1/3"_s, checklist);
    Activity own = cardsGalleryActivity(u"My own"_s, ActivityStatusEnum::due);
    // The creator is given by the plain id k1, which is Ann in the list of members passed to the
    // card.
    own.createdBy = u"k1"_s;
    // One default calendar is enough to make the list non-empty, which is how the example gets its
    // schedule.
    own.calendars.push_back(Calendar());
    auto* ownCard = new GeneralActivityCard({.avatars = cardsGalleryAvatars(), .activity = own, .now = now});
    ownCard->setFixedWidth(340);
    general.emplace_back(u"by a child, a schedule"_s, ownCard);
    ActivityTemplate item;
    item.id = u"t1"_s;
    // Long on purpose, to show how the card copes with a name that does not fit its 340 pixels on
    // one line.
    item.templateContent.name = u"Read a book for twenty minutes before going to sleep"_s;
    item.templateContent.img = u"avatars/_CAU_015.png"_s;
    // A template's step has no ticked state, unlike the steps of an activity, which are true or
    // false.
    item.templateContent.checklist.push_back(ChecklistItem(u"step"_s, std::nullopt));
    item.reward = ActivityReward(0, 2, 0, 10);
    item.linkedSmartIds = {u"avat_k1"_s};
    item.calendars.push_back(Calendar());
    // A plain label fills the trailing place, where the caller may put a widget of its choice.
    auto* trailing = new QLabel(u"Use template"_s);
    auto* templateCard =
        new GeneralTemplateCard({.avatars = cardsGalleryAvatars(), .activityTemplate = item, .trailing = trailing});
    templateCard->setFixedWidth(340);
    Activity offered = cardsGalleryActivity(u"Water plants"_s, ActivityStatusEnum::due);
    // The child's template card takes an Activity rather than an ActivityTemplate, so the id is
    // removed to show that it is only an offer.
    offered.id.reset();
    auto* childTemplate =
        new ChildStyleActivityTemplateCard({.activity = offered, .onSelect = nothing, .imageHeight = 130});
    childTemplate->setFixedWidth(180);
    // The first child's card is the due one, because that status leads the list above. Reordering
    // the statuses moves the focus example to another card.
    gallery::showFocused(child.front().second);
    return gallery::page(
        {gallery::section(u"Child's activity card"_s, child), gallery::section(u"General activity card"_s, general),
         gallery::section(u"Template cards"_s, {{u"general"_s, templateCard}, {u"child's"_s, childTemplate}})});
}

// The values the gallery dialogs follow, gone with them.
struct AddActivityGalleryFeeds : QObject {
    // These two streams start with a value, while the lists below start without one and are filled
    // by the page builder.
    ValueStreamController<bool> manager{true};
    ValueStreamController<QString> accountId{u"fam"_s};
    ValueStreamController<std::vector<Avatar>> avatars;
    ValueStreamController<std::vector<ActivityTemplate>> templates;
};

// Five templates whose picture, reward and id all follow from their position in the list.
std::vector<ActivityTemplate> addActivityGalleryTemplates() {
    std::vector<ActivityTemplate> items;
    const QString names[] = {u"Read a book"_s, u"Water the plants"_s, u"Tidy the room"_s, u"Walk the dog"_s,
                             u"Homework"_s};
    int number = 0;
    for (const QString& name : names) {
        ActivityTemplate item;
        item.id = u"t"_s + QString::number(number);
        item.templateContent.name = name;
        // The positions 0 to 4 give the pictures 011 to 015.
        item.templateContent.img = u"avatars/_CAU_0"_s + QString::number(11 + number) + u".png"_s;
        // Gems alternate between 0 and 1 and tokens rise from 2 to 6: the fourth item, number 3,
        // gets 1 gem and 5 tokens.
        item.reward = ActivityReward(0, number % 2, 0, 2 + number);
        items.push_back(item);
        ++number;
    }
    return items;
}

// Shows the parent's and the child's dialog side by side, both fed from the same streams, so they
// offer the same members and templates.
QWidget* buildAddActivityDialogsGalleryPage() {
    auto* feeds = new AddActivityGalleryFeeds;
    // The lists are added before the dialogs exist, so each dialog finds its data when it starts
    // to follow them.
    feeds->avatars.add(cardsGalleryAvatars());
    feeds->templates.add(addActivityGalleryTemplates());
    // One set of facts serves both dialogs. The manager stream holds true, and the account id is
    // fam.
    const AccountFacts facts{.isSuperAdmin = {},
                             .isManager = liveSourceOf(feeds->manager),
                             .accountId = liveSourceOf(feeds->accountId),
                             .logError = {}};
    // Only the sources needed to show the dialog are filled in; the rest are passed empty. The
    // selected member is k1, Ann.
    auto* parent = new CreateActivityDialog({.facts = facts,
                                             .avatars = liveSourceOf(feeds->avatars),
                                             .templates = liveSourceOf(feeds->templates),
                                             .selectedAvatarId = [] { return std::optional<QString>(u"k1"_s); },
                                             .activitiesCreatedBy = {},
                                             .currentActivities = {},
                                             .now = [] { return cardsGalleryNow(); },
                                             .newTimeBasedId = {},
                                             .openEditor = {}},
                                            std::nullopt);
    parent->setFixedSize(560, 640);
    // Opened for k1, whose member record allows custom activities. Choosing Ben's k2 would show
    // the dialog for a child without that permission.
    auto* child = new CreateActivityChildStyleDialog({.facts = facts,
                                                      .avatars = liveSourceOf(feeds->avatars),
                                                      .templates = liveSourceOf(feeds->templates),
                                                      .activitiesCreatedBy = {},
                                                      .currentActivities = {},
                                                      .now = [] { return cardsGalleryNow(); },
                                                      .newTimeBasedId = {},
                                                      .addActivity = {},
                                                      .showToast = {},
                                                      .makePreview = {},
                                                      .chooseBonuses = {},
                                                      .openEditor = {}},
                                                     u"k1"_s);
    child->setFixedSize(620, 720);
    // Hands the streams to the parent's dialog, which deletes them with itself. The child's dialog
    // reads them as well, so taking the parent's dialog off this page means finding them another
    // owner.
    feeds->setParent(parent);
    // Runs after both dialogs are built and sized, so the events they posted are handled before
    // the page is put together.
    cardsGallerySettle();
    return gallery::page({gallery::section(u"Add activity"_s, {{u"parent"_s, parent}, {u"child"_s, child}})});
}

}  // namespace

// Each line pairs a page name with one of the builders above, so a new builder needs a line here
// to appear.
KESTROVA_GALLERY_PAGE(activity_tiles, buildActivityTilesGalleryPage)
KESTROVA_GALLERY_PAGE(reward_strips, buildRewardStripsGalleryPage)
KESTROVA_GALLERY_PAGE(activity_cards, buildActivityCardsGalleryPage)
KESTROVA_GALLERY_PAGE(add_activity_dialogs, buildAddActivityDialogsGalleryPage)
