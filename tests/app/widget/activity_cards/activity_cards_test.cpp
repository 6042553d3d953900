/*
 * Builds activity and template cards from small in-memory objects and checks what they show and
 * which callback a click or key sets off. The helpers supply the activity, the avatars and a fixed
 * clock, so a test states just the status, checklist or schedule it is about. Widgets are looked
 * up by object name, and many of those names end in the sample activity's name, as in
 * tid_complete_Tidy, so renaming the sample breaks the look-ups. Callbacks that are coroutines are
 * checked after the event queue has been drained. Parameterised suites hold the rules for status,
 * assignees and schedules as tables.
 */
#include "app/extensions/string_extensions.h"
#include "app/utils/loc_key.h"
#include "app/widget/activity_cards/activity_stateless_widgets.h"
#include "app/widget/activity_cards/child_style_activity_card.h"
#include "app/widget/activity_cards/child_style_activity_template_card.h"
#include "app/widget/activity_cards/general_activity_card.h"
#include "app/widget/activity_cards/general_template_card.h"
#include "app/widget/buttons/progress_button.h"
#include "app/widget/labels/activity_rewards.h"
#include "app/widget/labels/card_outlined_button.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/user_card/activity_image_widget_new.h"
#include "tests/support/test_support.h"

#include <QApplication>
#include <QLabel>
#include <QRegularExpression>
#include <QTest>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// A fixed clock, 2 March 2026 at 09:00 UTC, keeps the due-time checks independent of the day and
// time zone the tests run in. It lies inside the 8 to 18 o'clock slot that activityCardsActivity
// sets.
QDateTime activityCardsNow() { return QDateTime(QDate(2026, 3, 2), QTime(9, 0), QTimeZone::utc()); }

// The first `ticked` of `items` steps are ticked: with 3 and 1, "step 0" is ticked and "step 1"
// and "step 2" are not. With the defaults the checklist stays empty, which the cards treat
// differently from one with nothing ticked.
Activity activityCardsActivity(ActivityStatusEnum status, int items = 0, int ticked = 0) {
    Activity activity;
    activity.id = u"a1"_s;
    activity.instance.name = u"Tidy"_s;
    activity.status = status;
    activity.reward = ActivityReward(0, 1, 0, 2);
    // The slot's bounds are seconds counted from midnight, 28800 to 64800.
    activity.timeSlot = CalendarTimeSlot(u"s"_s, 8 * 3600, 18 * 3600);
    // Created an hour before the fixed clock, at 08:00, so the activity is never newer than "now".
    activity.createdAt = platform::Timestamp::fromDateTime(activityCardsNow().addSecs(-3600));
    for (int i = 0; i < items; ++i)
        activity.instance.checklist.push_back(ChecklistItem(u"step "_s + QString::number(i), i < ticked));
    return activity;
}

// The type defaults to CHILD, so a test names a type just where it needs a parent.
Avatar activityCardsAvatar(const QString& id, const QString& name, UserType type = UserType::CHILD) {
    Avatar avatar;
    avatar.id = id;
    avatar.name = name;
    avatar.userType = type;
    return avatar;
}

// The child's card with counting callbacks.
struct ChildCardProbe {
    // The counters add up over every card built from the same probe, so a test with several cards
    // must expect running totals.
    int opened = 0;
    int completed = 0;
    int undone = 0;
    // The callbacks capture this probe by pointer, so it has to outlive the cards made from its
    // options; the tests declare it before them. None of the three awaits anything, so once
    // started a callback counts and finishes in one go.
    ChildStyleActivityCard::Options options(const Activity& activity) {
        return {.activity = activity,
                .onUndo = [this](const Activity&) -> QCoro::Task<void> {
                    ++undone;
                    co_return;
                },
                .onComplete = [this](const Activity&) -> QCoro::Task<void> {
                    ++completed;
                    co_return;
                },
                .onOpen = [this](const Activity&) -> QCoro::Task<void> {
                    ++opened;
                    co_return;
                },
                .now = [] { return activityCardsNow(); },
                .imageSize = 120};
    }
};

// Collects the names of the progress buttons at any depth inside the card. Comparing the whole
// list proves that no further button is there, which a look-up by one name could not show.
QStringList activityCardsButtons(const QWidget& card) {
    QStringList ids;
    for (auto* button : card.findChildren<ProgressButton*>()) ids.append(button->objectName());
    return ids;
}

// The button's name tells the two kinds apart: tid_complete_ without a checklist,
// tid_complete_checklist_ with one. A click on the latter completes the activity when the
// checklist is ticked through, and otherwise opens it so that the child can tick the rest.
TEST(ChildStyleActivityCard, AChecklistNotTickedThroughOpensInsteadOfCompleting) {
    ChildCardProbe probe;
    ChildStyleActivityCard empty(probe.options(activityCardsActivity(ActivityStatusEnum::due)));
    EXPECT_EQ(activityCardsButtons(empty), QStringList{u"tid_complete_Tidy"_s});

    ChildStyleActivityCard partly(probe.options(activityCardsActivity(ActivityStatusEnum::due, 3, 1)));
    auto* button = partly.findChild<ProgressButton*>(u"tid_complete_checklist_Tidy"_s);
    ASSERT_NE(button, nullptr);
    // One of three steps is ticked, so the label begins with "1/3 ". The word after it comes from
    // the translations, which keeps the check independent of the language.
    EXPECT_EQ(button->shownText(), u"1/3 "_s + locText(u"global"_s, u"complete"_s));
    button->click();
    // The click starts a coroutine handler, so pending events are processed before the counters
    // are read.
    testing_support::drainEvents();
    EXPECT_EQ(probe.opened, 1);
    EXPECT_EQ(probe.completed, 0);

    ChildStyleActivityCard through(probe.options(activityCardsActivity(ActivityStatusEnum::due, 3, 3)));
    through.findChild<ProgressButton*>(u"tid_complete_checklist_Tidy"_s)->click();
    testing_support::drainEvents();
    // The probe is shared with the card before, whose click left this count at 0; the 1 therefore
    // comes from the 3/3 card.
    EXPECT_EQ(probe.completed, 1);
}

// One row per status, with what the child's card must show for it.
struct ChildCardStatusCase {
    const char* name;
    ActivityStatusEnum status;
    // The exact names of the progress buttons; an empty list means the card has none.
    QStringList buttons;
    bool grey;
    bool dueTime;
    bool rejectedBadge;
    QString doneMark;  // the mark in the picture's middle, when done
};

class ChildCardStatusTest : public ::testing::TestWithParam<ChildCardStatusCase> {};

// Builds a card without a checklist for the row's status and compares its parts. The picture and
// the name are expected whatever the status is.
TEST_P(ChildCardStatusTest, ShowsWhatItsStatusAllows) {
    const ChildCardStatusCase& c = GetParam();
    ChildCardProbe probe;
    ChildStyleActivityCard card(probe.options(activityCardsActivity(c.status)));
    EXPECT_EQ(activityCardsButtons(card), c.buttons);
    EXPECT_EQ(card.picture()->options().isGrey, c.grey);
    // dueTime() gives null when the card has no due-time part, so presence is compared as a bool.
    EXPECT_EQ(card.dueTime() != nullptr, c.dueTime);
    EXPECT_EQ(card.findChild<QWidget*>(u"tid_status_rejected"_s) != nullptr, c.rejectedBadge);
    // Rows without a mark have no name to look up, so they skip this check.
    if (!c.doneMark.isEmpty()) EXPECT_NE(card.findChild<QWidget*>(c.doneMark), nullptr);
    EXPECT_NE(card.findChild<QWidget*>(u"tid_activity_image_Tidy"_s), nullptr);
    EXPECT_NE(card.findChild<QWidget*>(u"Tidy_activity_name"_s), nullptr);
}

// Due and rejected activities can both be completed, so they share the button and the due time,
// and the rejected one adds its badge. An activity waiting for approval offers undo instead, and
// an approved one has no button left. These last two grey the picture, drop the due time and put a
// mark on the picture.
INSTANTIATE_TEST_SUITE_P(
    ChildStyleActivityCard, ChildCardStatusTest,
    ::testing::Values(
        ChildCardStatusCase{"Due", ActivityStatusEnum::due, {u"tid_complete_Tidy"_s}, false, true, false, {}},
        ChildCardStatusCase{"Rejected", ActivityStatusEnum::rejected, {u"tid_complete_Tidy"_s}, false, true, true, {}},
        ChildCardStatusCase{"WaitingForApproval",
                            ActivityStatusEnum::approval_required,
                            {u"tid_undo_Tidy"_s},
                            true,
                            false,
                            false,
                            u"tid_activity_waiting_Tidy"_s},
        ChildCardStatusCase{
            "Approved", ActivityStatusEnum::approved, {}, true, false, false, u"tid_activity_approved_Tidy"_s}),
    [](const auto& info) { return std::string(info.param.name); });

// Keyboard use of the card: it takes the focus itself, Return opens it, and Tab moves on to the
// button inside it.
TEST(ChildStyleActivityCard, IsOneFocusableItemThatEnterOpensAndItsButtonFollowsByTab) {
    ChildCardProbe probe;
    QWidget window;
    // The window owns the card and is declared after the probe, so the card is gone before the
    // counters its callbacks point to.
    auto* card = new ChildStyleActivityCard(probe.options(activityCardsActivity(ActivityStatusEnum::due)), &window);
    window.show();
    // Keyboard focus goes to a widget in the active window, so the window is shown and made active
    // before setFocus(); otherwise the assertion on hasFocus() could fail.
    QApplication::setActiveWindow(&window);
    card->setFocus();
    ASSERT_TRUE(card->hasFocus());
    QTest::keyClick(card, Qt::Key_Return);
    testing_support::drainEvents();
    EXPECT_EQ(probe.opened, 1);
    QTest::keyClick(card, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), card->findChild<QWidget*>(u"tid_complete_Tidy"_s));
}

// Which ids an activity belongs to, and the avatar and count of others the card should make of
// them.
struct GeneralCardAssigneesCase {
    const char* name;
    // An avatar's id appears here with the prefix "avat_", so "avat_k2" stands for the avatar
    // "k2". The id "acc_fam" matches no avatar.
    QStringList belong;
    QString firstName;  // empty: no avatar part
    QString others;     // empty: no count of others
};

class GeneralCardAssigneesTest : public ::testing::TestWithParam<GeneralCardAssigneesCase> {};

// The first assignee follows the order of the avatar list, not that of the ids. In the row "Three"
// the ids come as k3, k1, k2, yet Ann (k1) is shown because she leads the list, and the other two
// become "+2 other".
TEST_P(GeneralCardAssigneesTest, ShowsTheFirstAssigneeAndTheCountOfOthers) {
    const GeneralCardAssigneesCase& c = GetParam();
    Activity activity = activityCardsActivity(ActivityStatusEnum::due);
    activity.belongSmartIds = c.belong;
    const std::vector<Avatar> avatars{activityCardsAvatar(u"k1"_s, u"Ann"_s), activityCardsAvatar(u"k2"_s, u"Ben"_s),
                                      activityCardsAvatar(u"k3"_s, u"Cy"_s)};
    GeneralActivityCard card({.avatars = avatars, .activity = activity, .now = [] { return activityCardsNow(); }});
    auto* first = card.findChild<QLabel*>(u"tid_activity_avatar_"_s + c.firstName);
    // With a name in the row this demands the avatar label. Without one both sides are false, and
    // the pattern search at the end does the checking.
    EXPECT_EQ(first != nullptr && !c.firstName.isEmpty(), !c.firstName.isEmpty());
    auto* others = card.findChild<QLabel*>(u"tid_activity_others_avatars"_s);
    // A missing label counts as empty text, so one comparison covers both "no count" and the exact
    // wording.
    EXPECT_EQ(others ? others->text() : QString(), c.others);
    // Matches by prefix, since a wrongly shown avatar could carry any of the three names.
    if (c.firstName.isEmpty())
        EXPECT_TRUE(card.findChildren<QLabel*>(QRegularExpression(u"^tid_activity_avatar_"_s)).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    GeneralActivityCard, GeneralCardAssigneesTest,
    ::testing::Values(GeneralCardAssigneesCase{"One", {u"avat_k2"_s}, u"Ben"_s, {}},
                      GeneralCardAssigneesCase{
                          "Three", {u"avat_k3"_s, u"avat_k1"_s, u"avat_k2"_s}, u"Ann"_s, u"+2 other"_s},
                      GeneralCardAssigneesCase{"FamilyOnly", {u"acc_fam"_s}, {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// An activity's checklist is shown as ticked of all, here "0/1", while a template's is shown as a
// plain number of steps. An activity without steps has no checklist label at all, rather than one
// reading "0/0".
TEST(GeneralActivityCard, TheChecklistCountsTickedOfAllAndAnEmptyOneShowsNothing) {
    GeneralActivityCard one({.activity = activityCardsActivity(ActivityStatusEnum::due, 1, 0)});
    auto* checklist = one.findChild<QLabel*>(u"tid_checklist_Tidy"_s);
    ASSERT_NE(checklist, nullptr);
    EXPECT_EQ(checklist->text(),
              StringExtensions::inject(locText(u"child_style_activity_card"_s, u"checklist"_s), u"0/1"_s));
    GeneralActivityCard none({.activity = activityCardsActivity(ActivityStatusEnum::due)});
    EXPECT_EQ(none.findChild<QLabel*>(u"tid_checklist_Tidy"_s), nullptr);

    ActivityTemplate item;
    item.id = u"t1"_s;
    item.templateContent.name = u"Tidy"_s;
    // A template's step has no ticked state, hence nullopt where an activity's step holds true or
    // false.
    item.templateContent.checklist.push_back(ChecklistItem(u"step"_s, std::nullopt));
    GeneralTemplateCard templateCard({.avatars = {}, .activityTemplate = item, .trailing = new QLabel(u"use"_s)});
    auto* count = templateCard.findChild<QLabel*>(u"tid_checklist_Tidy"_s);
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->text(), StringExtensions::inject(locText(u"child_style_activity_card"_s, u"checklist"_s), 1));
}

// An activity's calendars, parent schedule and status, with the badge, due time and status mark
// expected from them.
struct GeneralCardScheduleCase {
    const char* name;
    bool calendars;
    // Set on an occurrence of a schedule; it holds the id of the schedule the occurrence belongs
    // to.
    std::optional<QString> parentScheduleId;
    ActivityStatusEnum status;
    bool calendarBadge;
    bool dueTime;
    QString statusBadge;  // empty: none
};

class GeneralCardScheduleTest : public ::testing::TestWithParam<GeneralCardScheduleCase> {};

// A calendar or a parent id is enough for the calendar badge. The due time is missing for a
// schedule itself, which has calendars but no parent, and for an approved activity.
TEST_P(GeneralCardScheduleTest, MarksSchedulesAndTheirOccurrences) {
    const GeneralCardScheduleCase& c = GetParam();
    Activity activity = activityCardsActivity(c.status);
    // An empty Calendar will do, because the checks depend on there being one and not on what it
    // contains.
    if (c.calendars) activity.calendars.push_back(Calendar());
    activity.parentScheduleId = c.parentScheduleId;
    GeneralActivityCard card({.activity = activity, .now = [] { return activityCardsNow(); }});
    EXPECT_EQ(card.picture()->showsCalendarBadge(), c.calendarBadge);
    EXPECT_EQ(card.dueTime() != nullptr, c.dueTime);
    // Both badges are checked for every row, so a card showing the wrong one, or both, fails. With
    // an empty statusBadge neither may be present. The streamed name tells which badge failed.
    for (const QString& badge : {u"tid_status_rejected"_s, u"tid_status_completed"_s})
        EXPECT_EQ(card.findChild<QWidget*>(badge) != nullptr, badge == c.statusBadge) << badge.toStdString();
    // This card tells the two states apart, greying the picture when approved and veiling it while
    // approval is awaited. The child's card greys it for both.
    EXPECT_EQ(card.picture()->options().grey, c.status == ActivityStatusEnum::approved);
    EXPECT_EQ(card.picture()->options().veil, c.status == ActivityStatusEnum::approval_required);
}

// The first four rows vary calendars and parent id under the status due; the last three vary the
// status of a one-off activity. Unlike the child's card, this one keeps the due time while waiting
// for approval.
INSTANTIATE_TEST_SUITE_P(
    GeneralActivityCard, GeneralCardScheduleTest,
    ::testing::Values(
        GeneralCardScheduleCase{"Schedule", true, std::nullopt, ActivityStatusEnum::due, true, false, {}},
        GeneralCardScheduleCase{"Occurrence", true, u"parent"_s, ActivityStatusEnum::due, true, true, {}},
        GeneralCardScheduleCase{
            "OccurrenceWithoutCalendars", false, u"parent"_s, ActivityStatusEnum::due, true, true, {}},
        GeneralCardScheduleCase{"OneOff", false, std::nullopt, ActivityStatusEnum::due, false, true, {}},
        GeneralCardScheduleCase{"Approved", false, std::nullopt, ActivityStatusEnum::approved, false, false,
                                u"tid_status_completed"_s},
        GeneralCardScheduleCase{"Rejected", false, std::nullopt, ActivityStatusEnum::rejected, false, true,
                                u"tid_status_rejected"_s},
        GeneralCardScheduleCase{
            "WaitingForApproval", false, std::nullopt, ActivityStatusEnum::approval_required, false, true, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The label needs a creator who is a child among the given avatars and an activity that was not
// copied from a template. Starting from a card that meets both, each later card changes one of
// them and must lose the label.
TEST(GeneralActivityCard, OnlyAChildsOwnActivityIsLabelledCreatedByAChild) {
    const std::vector<Avatar> avatars{activityCardsAvatar(u"k1"_s, u"Ann"_s),
                                      activityCardsAvatar(u"mom"_s, u"Mom"_s, UserType::ACCOUNT_MANAGER)};
    Activity own = activityCardsActivity(ActivityStatusEnum::due);
    own.createdBy = u"k1"_s;
    GeneralActivityCard ownCard({.avatars = avatars, .activity = own});
    EXPECT_TRUE(ownCard.createdByChild());
    EXPECT_NE(ownCard.findChild<QWidget*>(u"tid_created_by_child_Tidy"_s), nullptr);
    Activity copied = own;
    copied.copyFromActivityTemplate = true;
    GeneralActivityCard copiedCard({.avatars = avatars, .activity = copied});
    EXPECT_FALSE(copiedCard.createdByChild());
    EXPECT_EQ(copiedCard.findChild<QWidget*>(u"tid_created_by_child_Tidy"_s), nullptr);
    Activity parents = own;
    parents.createdBy = u"mom"_s;
    EXPECT_FALSE(GeneralActivityCard({.avatars = avatars, .activity = parents}).createdByChild());
}

// The template is linked to k1 throughout, so the avatar list alone decides: an empty list shows
// nobody, and a list with Ann shows her.
TEST(GeneralTemplateCard, AnEmptyAvatarListShowsNoAvatarAndTheCatalogueTint) {
    ActivityTemplate item;
    item.id = u"t1"_s;
    item.templateContent.name = u"Read"_s;
    item.linkedSmartIds = {u"avat_k1"_s};
    // The fourth number is the one the tokens label shows as "3".
    item.reward = ActivityReward(0, 0, 0, 3);
    int opened = 0;
    GeneralTemplateCard card({.avatars = {},
                              .activityTemplate = item,
                              .trailing = new QLabel(u"use"_s),
                              .onOpen = [&opened](const ActivityTemplate&) { ++opened; }});
    EXPECT_EQ(card.findChild<QWidget*>(u"tid_activity_others_avatars"_s), nullptr);
    EXPECT_TRUE(card.findChildren<QLabel*>(QRegularExpression(u"^tid_activity_avatar_"_s)).isEmpty());
    EXPECT_EQ(card.look().fill, KitColors::withAlpha(KitColors::kTemplateCardTint, 0.1));
    EXPECT_EQ(card.findChild<QLabel*>(u"tid_tokens_Read"_s)->text(), u"3"_s);
    // onOpen is a plain function here, not a coroutine, so the count can be read without draining
    // events.
    EXPECT_TRUE(card.open());
    EXPECT_EQ(opened, 1);
    GeneralTemplateCard withAvatar({.avatars = {activityCardsAvatar(u"k1"_s, u"Ann"_s)},
                                    .activityTemplate = item,
                                    .trailing = new QLabel(u"use"_s)});
    EXPECT_NE(withAvatar.findChild<QLabel*>(u"tid_activity_avatar_Ann"_s), nullptr);
}

// A click on the button must hand the card's own activity to onSelect, even when that activity has
// no id.
TEST(ChildStyleActivityTemplateCard, TheButtonChoosesTheCardsActivity) {
    Activity activity = activityCardsActivity(ActivityStatusEnum::due);
    activity.id.reset();
    std::vector<Activity> chosen;
    ChildStyleActivityTemplateCard card({.activity = activity,
                                         .onSelect = [&chosen](const Activity& a) -> QCoro::Task<void> {
                                             // Stored by value, because the reference is promised
                                             // just for the call while the checks run later.
                                             chosen.push_back(a);
                                             co_return;
                                         },
                                         .imageHeight = 100});
    auto* button = card.findChild<ProgressButton*>(u"tid_i_want_this_Tidy"_s);
    ASSERT_NE(button, nullptr);
    button->click();
    testing_support::drainEvents();
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_EQ(chosen.front().instance.name, u"Tidy"_s);
}

// Fixes the badge for four statuses and the colour for four badges. A nearly done activity shares
// the to-do badge. The colours are written as 0xAARRGGBB, so the leading FF means fully opaque.
TEST(ActivityStatelessWidgets, TheStatusColourCode) {
    using ActivityStatelessWidgets::Badge;
    EXPECT_EQ(ActivityStatelessWidgets::badgeFor(ActivityStatusEnum::approval_required), Badge::approvalRequired);
    EXPECT_EQ(ActivityStatelessWidgets::badgeFor(ActivityStatusEnum::approved), Badge::completed);
    EXPECT_EQ(ActivityStatelessWidgets::badgeFor(ActivityStatusEnum::nearly_done), Badge::toDo);
    EXPECT_EQ(ActivityStatelessWidgets::badgeFor(ActivityStatusEnum::rejected), Badge::rejected);
    EXPECT_EQ(ActivityStatelessWidgets::look(Badge::approvalRequired).colour.rgba(), 0xFFE91C63u);
    EXPECT_EQ(ActivityStatelessWidgets::look(Badge::completed).colour.rgba(), 0xFF9CCB3Bu);
    EXPECT_EQ(ActivityStatelessWidgets::look(Badge::toDo).colour.rgba(), 0xFF008CEAu);
    EXPECT_EQ(ActivityStatelessWidgets::look(Badge::rejected).colour.rgba(), 0xFFF58F00u);
}

// A count of zero still gets its circle instead of hiding it. The circle's object name is built
// from label and count, "tid_To do_0", so it changes with the count.
TEST(CardOutlinedButton, TheCountsCircleIsNamedAfterTheLabelAndTheCountZeroIncluded) {
    CardOutlinedButton chip(
        {.circleColor = KitColors::kActivityToDo, .labelColor = KitColors::kText, .count = 0, .label = u"To do"_s});
    auto* circle = chip.findChild<QWidget*>(u"tid_To do_0"_s);
    ASSERT_NE(circle, nullptr);
    EXPECT_EQ(circle->accessibleName(), u"0"_s);
    chip.setCount(4);
    // Reads the name through the pointer found earlier: setCount() must keep and rename the same
    // circle, since replacing it would leave this pointer dangling.
    EXPECT_EQ(circle->objectName(), u"tid_To do_4"_s);
}

}  // namespace
