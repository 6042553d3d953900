/*
 * Drives the kids step and the activities step of the onboarding through their widgets, then
 * checks what the page shows, what record() holds and what validate() answers. Small builders make
 * the starting record, and the fixture puts a step built from it on its window and gathers the
 * records the step emits. A test then types, clicks or activates an entry, and drains the event
 * queue where cards or lists have to settle before it looks again. Widgets are found by object
 * name, so those names are part of what the tests rely on.
 */
#include "app/extensions/int_extensions.h"
#include "app/extensions/string_extensions.h"
#include "app/ui/mobile_get_started/onboarding_activities_step.h"
#include "app/ui/mobile_get_started/onboarding_kids_step.h"
#include "app/utils/loc_key.h"
#include "app/widget/fields/duration_field.h"
#include "app/widget/fields/input_dropdown_field.h"
#include "app/widget/fields/input_field.h"
#include "app/widget/labels/status_badge.h"
#include "app/widget/pickers/time_picker_panel.h"
#include "tests/app/widget/pickers/picker_test_window.h"
#include "tests/support/screen_test.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// The fixture's clock stands in 2024.
constexpr int kStepsYear = 2024;

// Both limits are in seconds a day and go to weekdays and weekends alike. With the defaults a
// child has 3600 + 1800 = 5400 seconds, well under a day.
OnboardingChildEntity stepsChild(const QString& name, qint64 free = 3600, qint64 token = 1800,
                                 std::optional<int> age = std::nullopt, QStringList templateIds = {}) {
    OnboardingChildEntity child(kStepsYear);
    child.name = name;
    child.weekdayLimit = free;
    child.weekendLimit = free;
    child.weekdayTokenLimit = token;
    child.weekendTokenLimit = token;
    // The entity's age field holds a year of birth, not an age: 8 becomes 2024 - 8 = 2016. Without
    // an age the year set by the constructor stays.
    if (age) child.age = kStepsYear - *age;
    child.activityTemplateIds = std::move(templateIds);
    return child;
}

OnboardingEntity stepsRecord(std::vector<OnboardingChildEntity> children) {
    return OnboardingEntity(true, u"pat@example.com"_s, u"Doe"_s, u"Pat"_s, kStepsYear, std::move(children));
}

// Tags are the ages a template is offered for, written as text. The reward takes gems as its
// second argument and tokens as its last, the reverse of the order here, so take care when adding
// a parameter.
ActivityTemplate stepsTemplate(const QString& id, const QString& name, QStringList tags, double tokens, double gems) {
    ActivityTemplate entry;
    entry.id = id;
    entry.templateContent.name = name;
    entry.tags = std::move(tags);
    entry.reward = ActivityReward(0, gems, 0, tokens);
    return entry;
}

// What a line of texts and icons reads (its icons left out, the arrow as "→").
QString stepsLineText(QWidget* line) { return line ? line->accessibleName() : QString(); }

// Shared by the tests of both steps. Googletest makes a new fixture for each test, so changes
// starts empty every time.
class OnboardingStepsTest : public testing_support::ScreenTest {
protected:
    OnboardingKidsStep* showKids(OnboardingEntity record) {
        auto* step = show(new OnboardingKidsStep(std::move(record)));
        // Connected only after the step is built and shown, so a record emitted during that time
        // is not counted. The counts in the tests therefore start with the first action on the
        // page.
        QObject::connect(step, &OnboardingKidsStep::recordChanged,
                         [this](const OnboardingEntity& record) { changes.push_back(record); });
        return step;
    }
    OnboardingActivitiesStep* showActivities(OnboardingEntity record, std::vector<ActivityTemplate> templates) {
        auto* step = show(new OnboardingActivitiesStep(std::move(record), std::move(templates)));
        QObject::connect(step, &OnboardingActivitiesStep::recordChanged,
                         [this](const OnboardingEntity& record) { changes.push_back(record); });
        return step;
    }
    // Gathers the visible widgets of one object name, since each card repeats the same names. An
    // index into the result is the card's position on the page only if every card shows that
    // widget.
    template <typename W = QWidget>
    std::vector<W*> allVisible(const QString& tid) {
        // findChildren also returns hidden widgets and follows the object tree, not the layout. A
        // card added later but placed on top would come out in the wrong place without the sort
        // below.
        std::vector<W*> shown;
        for (W* widget : window().findChildren<W*>(tid))
            if (widget->isVisible()) shown.push_back(widget);
        // In the order the page shows them, top to bottom.
        std::stable_sort(shown.begin(), shown.end(), [this](W* a, W* b) {
            // y() is relative to a widget's own parent, so widgets in different cards can share a
            // value. Mapping to the window gives them one common scale.
            return a->mapTo(&window(), QPoint()).y() < b->mapTo(&window(), QPoint()).y();
        });
        return shown;
    }
    InputDropdownField<int>* ageField(int card) {
        auto lists = allVisible(u"page_login::age"_s);
        if (card >= int(lists.size())) return nullptr;
        QWidget* combo = lists[std::size_t(card)];
        // The object name sits on the combo box, and the field is two parents above it. If that
        // nesting changes, the cast gives null and the caller's assertion fails.
        return dynamic_cast<InputDropdownField<int>*>(combo->parentWidget()->parentWidget());
    }

    // Emitted records in order, the newest last.
    std::vector<OnboardingEntity> changes;
};

// --- KIDS -------------------------------------------------------------------------

TEST_F(OnboardingStepsTest, AMissingNameIsRefusedWithItsMessageUntilOneIsTyped) {
    // The record comes without children and with false as its first argument, yet the page shows
    // one name field: the step offers an empty card by itself.
    auto* step = showKids(OnboardingEntity(false, u"pat@example.com"_s, u"Doe"_s, u"Pat"_s, kStepsYear));
    ASSERT_EQ(allVisible(u"page_login::prefill_child_name_hint"_s).size(), 1u);
    auto* name = visible<QLineEdit>(u"page_login::prefill_child_name_hint"_s);
    // validate() does more than answer: it also puts the message on the field, so it has to run
    // before shownError() is read.
    EXPECT_FALSE(step->validate());
    InputField* field = nullptr;
    // Climbs from the line edit through its parents until one is an InputField, and ends with null
    // if none is.
    for (QWidget* up = name; up && !field; up = up->parentWidget()) field = dynamic_cast<InputField*>(up);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->shownError(), locText(u"onboarding_validation"_s, u"non_valid_childname_msg"_s));

    type(*name, u"   "_s);  // blanks are no name
    EXPECT_FALSE(step->validate());
    name->clear();
    // The blanks around the name are typed on purpose: the record must hold the trimmed "Mia".
    type(*name, u" Mia "_s);
    ASSERT_FALSE(changes.empty());
    EXPECT_EQ(changes.back().children.at(0).name, u"Mia"_s);
    // The record that was emitted and the one the step holds must be the same.
    EXPECT_EQ(step->record(), changes.back());
    EXPECT_TRUE(step->validate());
}

TEST_F(OnboardingStepsTest, TypingUpdatesTheCardInPlaceSoTheFieldKeepsTheFocus) {
    auto* step = showKids(stepsRecord({stepsChild(u"Ann"_s), stepsChild(u"Ben"_s)}));
    // The pointer is kept to tell later whether the card is still the same widget. Ben's card is
    // the lower one, hence index 1.
    QLineEdit* second = allVisible<QLineEdit>(u"page_login::prefill_child_name_hint"_s).at(1);
    second->setFocus();
    // The letters go on the end of "Ben": first "Benn", then "Benny", which makes the two records
    // expected below.
    QTest::keyClicks(second, u"ny"_s);
    testing_support::drainEvents();
    EXPECT_EQ(step->record().children.at(1).name, u"Benny"_s);
    EXPECT_EQ(changes.size(), 2u);  // one record per key
    // If typing rebuilt the cards, another line edit would stand here and the focus would be lost
    // after the first letter.
    EXPECT_EQ(allVisible<QLineEdit>(u"page_login::prefill_child_name_hint"_s).at(1), second);
    EXPECT_TRUE(second->hasFocus());
    EXPECT_EQ(second->text(), u"Benny"_s);
}

// The name becomes part of the test's name, so it must be unique and made of letters, digits or
// underscores. Both limits are in seconds, and overADay says whether their sum is above 86400.
struct AllowanceCase {
    const char* name;
    qint64 free;
    qint64 token;
    bool overADay;
};

class OnboardingAllowanceTest : public OnboardingStepsTest, public ::testing::WithParamInterface<AllowanceCase> {};

TEST_P(OnboardingAllowanceTest, MoreThanADayShowsTheRedBadgeAndHoldsTheStep) {
    const AllowanceCase& c = GetParam();
    // Kept in a variable because the badge's object name ends with this child's id.
    const OnboardingChildEntity child = stepsChild(u"Mia"_s, c.free, c.token);
    auto* step = showKids(stepsRecord({child}));
    EXPECT_EQ(visible<QLabel>(u"tid_week_max_for_day"_s)->text(), IntExtensions::formatSecondsToHm(c.free + c.token));
    // The badge exists on every card and is only hidden when the sum fits, so it is looked up
    // first and its visibility checked apart.
    auto* badge = find<StatusBadge>(u"tid_allowance_error_msg_"_s + child.id);
    ASSERT_NE(badge, nullptr);
    EXPECT_EQ(badge->isVisible(), c.overADay);
    EXPECT_EQ(step->validate(), !c.overADay);
}

// The limit itself is allowed: 16 + 8 hours is exactly 86400 seconds and passes, while 86401 does
// not. The check must therefore count seconds, not the hours and minutes on show.
INSTANTIATE_TEST_SUITE_P(Allowances, OnboardingAllowanceTest,
                         ::testing::Values(AllowanceCase{"TwentyPlusFiveHours", 20 * 3600, 5 * 3600, true},
                                           AllowanceCase{"ExactlyADay", 16 * 3600, 8 * 3600, false},
                                           AllowanceCase{"OneSecondOver", 16 * 3600, 8 * 3600 + 1, true},
                                           AllowanceCase{"Defaults", 3600, 1800, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Comparing with the formatter alone would still pass if the formatter wrapped at midnight and
// read 25 hours as 1. The check on the leading "25" rules that out.
TEST_F(OnboardingStepsTest, TwentyFiveHoursReadAsTwentyFiveHours) {
    showKids(stepsRecord({stepsChild(u"Mia"_s, 20 * 3600, 5 * 3600)}));
    EXPECT_EQ(visible<QLabel>(u"tid_week_max_for_day"_s)->text(), IntExtensions::formatSecondsToHm(25 * 3600));
    EXPECT_TRUE(visible<QLabel>(u"tid_week_max_for_day"_s)->text().startsWith(u"25"_s));
}

TEST_F(OnboardingStepsTest, APickedTimeChangesTheDayInPlace) {
    // The step lives in the picker window here, not in the fixture's, so widgets are looked up
    // through the step itself and nothing is added to changes.
    testing_support::PickerTestWindow pickers;
    // 20 + 3 = 23 hours, so the badge starts hidden. Picking 5 hours of token time makes it 25.
    const OnboardingChildEntity child = stepsChild(u"Mia"_s, 20 * 3600, 3 * 3600);
    auto* step = pickers.add(new OnboardingKidsStep(stepsRecord({child})));
    auto* name = step->findChild<QLineEdit*>(u"page_login::prefill_child_name_hint"_s);
    auto* badge = step->findChild<StatusBadge*>(u"tid_allowance_error_msg_"_s + child.id);
    ASSERT_FALSE(badge->isVisible());
    // The click has to land on the editor inside the field, as that is what opens the picker.
    QTest::mouseClick(step->findChild<DurationField*>(u"tid_week_token_time"_s)->inputField()->editor(),
                      Qt::LeftButton);
    auto* picker = pickers.waitForPicker<TimePickerPanel>(u"tid_time_picker"_s);
    ASSERT_NE(picker, nullptr);
    picker->setTime({5, 0});
    QTest::mouseClick(picker->findChild<QWidget*>(QString::fromUtf16(TimePickerPanel::kOkId)), Qt::LeftButton);
    testing_support::drainEvents();
    // The single field on the card writes the weekday and the weekend limit together.
    EXPECT_EQ(step->record().children.at(0).weekdayTokenLimit, 5 * 3600);
    EXPECT_EQ(step->record().children.at(0).weekendTokenLimit, 5 * 3600);
    EXPECT_TRUE(badge->isVisible());
    EXPECT_EQ(step->findChild<QLabel*>(u"tid_week_max_for_day"_s)->text(), IntExtensions::formatSecondsToHm(25 * 3600));
    // The same card: nothing was made again.
    EXPECT_EQ(step->findChild<QLineEdit*>(u"page_login::prefill_child_name_hint"_s), name);
    EXPECT_FALSE(step->validate());
}

TEST_F(OnboardingStepsTest, ANewChildGoesOnTopWithTheFirstChildsLimits) {
    // These limits differ from the builder's defaults, and the new child must take over both.
    auto* step = showKids(stepsRecord({stepsChild(u"Mia"_s, 5400, 2700)}));
    click(*visible(u"page_login::add_child_btn"_s));
    // Qt lays widgets out through posted events. The positions that allVisible sorts by are
    // settled only once these are handled.
    testing_support::drainEvents();
    ASSERT_EQ(step->record().children.size(), 2u);
    EXPECT_EQ(step->record().children.at(0).weekdayLimit, 5400);
    EXPECT_EQ(step->record().children.at(0).weekdayTokenLimit, 2700);
    // The new card is first in the record and on the page alike, with an empty name, and Mia moves
    // down to index 1.
    const auto names = allVisible<QLineEdit>(u"page_login::prefill_child_name_hint"_s);
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names.at(0)->text(), QString());
    EXPECT_EQ(names.at(1)->text(), u"Mia"_s);
    const auto free = allVisible<DurationField>(u"tid_week_free_time"_s);
    ASSERT_EQ(free.size(), 2u);
    EXPECT_EQ(free.at(0)->text(), IntExtensions::formatSecondsToHm(5400));
    // Tab goes down the cards from the add button: the new top card first.
    QWidget* add = visible(u"page_login::add_child_btn"_s);
    add->setFocus();
    QTest::keyClick(add, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), names.at(0));
}

// The number in a remove link's object name is the card's position, not the child's. When Ann at 0
// goes, Ben's link changes from 1 to 0.
TEST_F(OnboardingStepsTest, TheRemoveLinksFollowThePositions) {
    const OnboardingChildEntity ann = stepsChild(u"Ann"_s);
    const OnboardingChildEntity ben = stepsChild(u"Ben"_s);
    auto* step = showKids(stepsRecord({ann, ben}));
    ASSERT_NE(find(u"tid_remove_child_1"_s), nullptr);
    click(*visible(u"tid_remove_child_0"_s));
    testing_support::drainEvents();
    ASSERT_EQ(step->record().children.size(), 1u);
    // Compared by id, which shows that Ben himself is left and not a new child in his place.
    EXPECT_EQ(step->record().children.at(0).id, ben.id);
    EXPECT_EQ(allVisible(u"tid_remove_child_0"_s).size(), 1u);
    // Null, not merely hidden: no link may be left for a position that no longer has a child.
    EXPECT_EQ(find(u"tid_remove_child_1"_s), nullptr);
    EXPECT_EQ(visible<QLineEdit>(u"page_login::prefill_child_name_hint"_s)->text(), u"Ben"_s);
    EXPECT_FALSE(find(u"page_login::no_kids_label"_s)->isVisible());

    click(*visible(u"tid_remove_child_0"_s));
    testing_support::drainEvents();
    EXPECT_TRUE(step->record().children.empty());
    EXPECT_TRUE(find(u"page_login::no_kids_label"_s)->isVisible());
    // An empty list of children passes, whereas a child with a blank name does not.
    EXPECT_TRUE(step->validate());
}

// The list shows only some ages. If shown is none, the box is empty while the record still keeps
// realAge, counted at the year 2024.
struct AgeCase {
    const char* name;
    std::optional<int> storedAge;  // none: the default year of birth
    std::optional<int> chosen;     // what the parent picks, if anything
    std::optional<int> shown;
    int realAge;
};

class OnboardingAgeTest : public OnboardingStepsTest, public ::testing::WithParamInterface<AgeCase> {};

TEST_P(OnboardingAgeTest, TheAgeListShowsTheChildsAge) {
    const AgeCase& c = GetParam();
    auto* step = showKids(stepsRecord({stepsChild(u"Mia"_s, 3600, 1800, c.storedAge)}));
    auto* age = ageField(0);
    ASSERT_NE(age, nullptr);
    if (c.chosen) {
        // Entry 0 is kNoAge and age n stands at n - 1, so 3 is entry 2 and 8 is entry 7. This
        // holds from age 2 up, as 1 would fall on entry 0.
        const int index = *c.chosen == OnboardingKidsStep::kNoAge ? 0 : *c.chosen - 1;
        age->choose(index);
        testing_support::drainEvents();
        // Choosing must update the card in place, so the field is still the same object.
        ASSERT_EQ(ageField(0), age);
    }
    EXPECT_EQ(age->currentValue(), c.shown);
    EXPECT_EQ(age->comboBox()->currentText(), c.shown ? QString::number(*c.shown) : QString());
    // Checked in the rows without a choice too: showing a child of 12 leaves the list blank but
    // must not change the stored year.
    EXPECT_EQ(step->record().children.at(0).realKidAgeAt(kStepsYear), c.realAge);
}

// kNoAge is recorded as age 6: a child of 8 who gets it reads 6 in the list and in the record.
// Ages 1 and 12 lie outside the list at either end, and a child of 12 shows nothing until an age
// such as 3 is chosen.
INSTANTIATE_TEST_SUITE_P(
    Ages, OnboardingAgeTest,
    ::testing::Values(AgeCase{"NotApplicableShowsSix", 8, OnboardingKidsStep::kNoAge, 6, 6},
                      AgeCase{"NotApplicableFromSixStaysSix", std::nullopt, OnboardingKidsStep::kNoAge, 6, 6},
                      AgeCase{"EightChosen", std::nullopt, 8, 8, 8}, AgeCase{"StoredTen", 10, std::nullopt, 10, 10},
                      AgeCase{"TooYoungShowsNone", 1, std::nullopt, std::nullopt, 1},
                      AgeCase{"TooOldShowsNone", 12, std::nullopt, std::nullopt, 12},
                      AgeCase{"TooOldUntilChosen", 12, 3, 3, 3}),
    [](const auto& info) { return std::string(info.param.name); });

// Seen by the step when its children leave a key to it, as the wizard around it is.
class OnboardingKeysSeen : public QObject {
public:
    // Returning false lets the event go on to the step, so watching changes nothing. A key that a
    // child widget accepts does not get this far, because Qt passes only ignored key events up to
    // the parent.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) keys.push_back(static_cast<QKeyEvent*>(event)->key());
        return false;
    }
    std::vector<int> keys;
};

TEST_F(OnboardingStepsTest, TheCardsAreKeyboardReachableAndNamedAndLeaveEnterToTheWizard) {
    auto* step = showKids(stepsRecord({stepsChild(u"Mia"_s)}));
    OnboardingKeysSeen seen;
    step->installEventFilter(&seen);
    auto* name = visible<QLineEdit>(u"page_login::prefill_child_name_hint"_s);
    name->setFocus();
    QTest::keyClick(name, Qt::Key_Return);
    // One Return, seen once: the name field leaves it unhandled and it climbs to the step.
    EXPECT_EQ(seen.keys, std::vector<int>{Qt::Key_Return});
    // Tab walks the card: name, age, help, free time, token time, remove.
    std::vector<QString> names;
    for (int i = 0; i < 5; ++i) {
        // Each Tab moves the focus, so the next key goes to whichever widget holds it now.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        names.push_back(QApplication::focusWidget()->accessibleName());
    }
    EXPECT_EQ(names,
              (std::vector<QString>{locText(u"page_login"_s, u"age"_s),
                                    locText(u"page_login"_s, u"free_screen_time_allowance_tooltip"_s),
                                    locText(u"page_user"_s, u"free_time"_s), locText(u"page_user"_s, u"token_time"_s),
                                    locText(u"page_login"_s, u"remove_child_btn"_s)}));
}

// --- ACTIVITIES -------------------------------------------------------------------

TEST_F(OnboardingStepsTest, TheListOffersTheTemplatesOfTheChildsAgeInListOrder) {
    // For a child of 7 the tags let t1 and t3 through and drop t2, which has only "8". The two
    // keep their order, at entries 0 and 1.
    const std::vector<ActivityTemplate> templates{stepsTemplate(u"t1"_s, u"Tidy the room"_s, {u"6"_s, u"7"_s}, 3, 1),
                                                  stepsTemplate(u"t2"_s, u"Read a book"_s, {u"8"_s}, 2, 0),
                                                  stepsTemplate(u"t3"_s, u"Walk the dog"_s, {u"7"_s}, 0, 2)};
    // The id "x" belongs to no template given here. It is there to show that ids after the first
    // survive a new choice.
    auto* step = showActivities(stepsRecord({stepsChild(u"Mia"_s, 3600, 1800, 7, {u"t3"_s, u"x"_s})}), templates);
    auto* combo = visible<QComboBox>(u"tid_dropdown_select_activity"_s);
    ASSERT_NE(combo, nullptr);
    ASSERT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->itemText(0), u"Tidy the room"_s);
    EXPECT_EQ(combo->itemText(1), u"Walk the dog"_s);
    EXPECT_EQ(combo->currentIndex(), 1);  // the first chosen id
    // Each entry draws the template's picture and reward.
    auto* view = qobject_cast<QListView*>(combo->view());
    ASSERT_NE(view, nullptr);
    // An entry is a widget set on the row of the popup's view, so its parts can be looked up like
    // any others.
    QWidget* entry = view->indexWidget(view->model()->index(0, 0));
    ASSERT_NE(entry, nullptr);
    EXPECT_NE(entry->findChild<QLabel*>(u"tid_tokens_Tidy the room"_s), nullptr);
    // The popup must be open, with its entry visible, before the picture is taken.
    combo->showPopup();
    ASSERT_TRUE(waitUntil([&] { return view->isVisible() && entry->isVisible(); }));
    grab(*view->window(), u"onboarding_activities_list"_s);
    combo->hidePopup();

    // Emitted directly, because QComboBox sends activated for a user's choice and not when code
    // changes the index.
    combo->activated(0);
    testing_support::drainEvents();
    ASSERT_FALSE(changes.empty());
    // The choice replaces the first id only: {t3, x} becomes {t1, x}.
    EXPECT_EQ(step->record().children.at(0).activityTemplateIds, (QStringList{u"t1"_s, u"x"_s}));
    EXPECT_TRUE(step->validate());
}

// The child is 3 and the only template is for 7, so the list is empty. The message is then read
// from the combo box's accessible name, and the step still validates.
TEST_F(OnboardingStepsTest, AnAgeWithoutTemplatesSaysSoAndStillGoesOn) {
    auto* step = showActivities(stepsRecord({stepsChild(u"Mia"_s, 3600, 1800, 3)}),
                                {stepsTemplate(u"t1"_s, u"Tidy the room"_s, {u"7"_s}, 3, 1)});
    auto* combo = visible<QComboBox>(u"tid_dropdown_select_activity"_s);
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->count(), 0);
    EXPECT_EQ(combo->accessibleName(), locText(u"page_login"_s, u"no_activities_label"_s));
    EXPECT_TRUE(step->validate());
}

TEST_F(OnboardingStepsTest, AChosenTemplateExplainsItsTokensInScreenTimeAndItsGems) {
    // Both templates suit age 6 and differ in reward: t1 gives 3 tokens and 1 gem, t0 no tokens
    // and 4 gems.
    const std::vector<ActivityTemplate> templates{stepsTemplate(u"t1"_s, u"Tidy the room"_s, {u"6"_s}, 3, 1),
                                                  stepsTemplate(u"t0"_s, u"Smile"_s, {u"6"_s}, 0, 4)};
    showActivities(
        stepsRecord({stepsChild(u"Ann"_s, 3600, 1800, 6, {u"t0"_s}), stepsChild(u"Ben"_s, 3600, 1800, 6, {u"t1"_s})}),
        templates);
    // The first card: the general explanations, and nothing for a template without tokens.
    QWidget* first = find(u"tid_activity_explanation_0"_s);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    EXPECT_NE(first->findChild<QWidget*>(u"tid_token_explainer"_s), nullptr);
    EXPECT_NE(first->findChild<QWidget*>(u"tid_gems_explainer"_s), nullptr);
    EXPECT_EQ(first->findChild<QWidget*>(u"tid_template_explanation"_s), nullptr);
    EXPECT_TRUE(
        stepsLineText(first->findChild<QWidget*>(u"tid_token_explainer"_s))
            .contains(StringExtensions::inject(locText(u"page_login"_s, u"token_play_time_explainer"_s), qint64(5))));
    // The second: only its template's explanation, 3 tokens ≈ 15 minutes, plus 1 gem.
    QWidget* second = find(u"tid_activity_explanation_1"_s);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->isVisible());
    EXPECT_EQ(second->findChild<QWidget*>(u"tid_token_explainer"_s), nullptr);
    // One token stands for 5 minutes, so 3 make 15 minutes, or 900 seconds. Icons are left out of
    // the text, which is why a double blank follows the 3 and a blank ends the line.
    EXPECT_EQ(stepsLineText(second->findChild<QWidget*>(u"tid_template_explanation"_s)).toStdString(),
              QString(u"Tidy the room → 3  ≈ "_s + IntExtensions::formatSecondsToHm(900) + u" + 1 "_s).toStdString());
    // Two children: no picture under the list.
    EXPECT_FALSE(find(u"tid_assign_activity_picture"_s)->isVisible());
}

TEST_F(OnboardingStepsTest, ATemplateWithoutTokensExplainsNothingOnALaterCard) {
    // Here t0 comes first, so entry 0 has no tokens and entry 1 is the one with 3.
    const std::vector<ActivityTemplate> templates{stepsTemplate(u"t0"_s, u"Smile"_s, {u"6"_s}, 0, 4),
                                                  stepsTemplate(u"t1"_s, u"Tidy the room"_s, {u"6"_s}, 3, 0)};
    auto* step = showActivities(
        stepsRecord({stepsChild(u"Ann"_s, 3600, 1800, 6), stepsChild(u"Ben"_s, 3600, 1800, 6, {u"t0"_s})}), templates);
    // Hidden but still there. Only the first card falls back to the general explanations.
    EXPECT_FALSE(find(u"tid_activity_explanation_1"_s)->isVisible());
    // Choosing one with tokens shows it in place; no gems, no gem part.
    auto combos = allVisible<QComboBox>(u"tid_dropdown_select_activity"_s);
    ASSERT_EQ(combos.size(), 2u);
    // The combo boxes are sorted from top to bottom, so index 1 is Ben's.
    combos.at(1)->activated(1);
    testing_support::drainEvents();
    EXPECT_EQ(step->record().children.at(1).activityTemplateIds, QStringList{u"t1"_s});
    QWidget* second = find(u"tid_activity_explanation_1"_s);
    EXPECT_TRUE(second->isVisible());
    // With 0 gems the line ends after the time, without the "+" part.
    EXPECT_EQ(stepsLineText(second->findChild<QWidget*>(u"tid_template_explanation"_s)).toStdString(),
              QString(u"Tidy the room → 3  ≈ "_s + IntExtensions::formatSecondsToHm(900)).toStdString());
}

TEST_F(OnboardingStepsTest, OneChildHasThePictureUnderTheList) {
    // One child and no templates yet: the picture and the explanation show even while the list is
    // empty.
    auto* step = showActivities(stepsRecord({stepsChild(u"Mia"_s, 3600, 1800, 6)}), {});
    EXPECT_TRUE(find(u"tid_assign_activity_picture"_s)->isVisible());
    EXPECT_TRUE(find(u"tid_activity_explanation_0"_s)->isVisible());
    // Templates arriving later fill the list.
    step->setTemplates({stepsTemplate(u"t1"_s, u"Tidy the room"_s, {u"6"_s}, 3, 1)});
    // The template suits age 6, so the list that was already on the page now has one entry.
    testing_support::drainEvents();
    EXPECT_EQ(visible<QComboBox>(u"tid_dropdown_select_activity"_s)->count(), 1);
}

}  // namespace
