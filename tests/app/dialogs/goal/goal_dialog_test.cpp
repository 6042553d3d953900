/*
 * Checks the goal editor: its price, name and visibility rules, the limits on redemptions, the
 * picture search, and what saving and cancelling answer. The fixture feeds the dialog from value
 * streams it owns and stands in for the store with lambdas that record each call. A test opens a
 * goal, edits it through the fields or the dialog's methods, runs save() to its end and then reads
 * the recorded writes, toasts and the answer. failWrites is read at the time of the call, so a
 * test can switch it between two saves of the same dialog.
 */
#include "app/dialogs/goal/goal_dialog.h"

#include "app/extensions/string_extensions.h"
#include "app/utils/loc_key.h"
#include "app/utils/value_stream_controller.h"
#include "app/widget/buttons/ks_icon_button.h"
#include "app/widget/fields/input_field.h"
#include "app/widget/fields/multi_dropdown_field_base.h"
#include "tests/support/screen_test.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The defaults pass every check of the editor, so a test that spoils one field knows that this
// field stopped the save. An empty id leaves goal.id unset, which makes it a new goal.
Goal goalEditorGoal(const QString& id, const QString& name, qint64 cost = 10) {
    Goal goal;
    if (!id.isEmpty()) goal.id = id;
    goal.name = name;
    goal.cost = cost;
    goal.maxRedemptions = 1;
    goal.linkedAvatars = {u"kid1"_s};
    return goal;
}

Avatar goalEditorAvatar(const QString& id, const QString& name, UserType type = UserType::CHILD) {
    Avatar avatar;
    avatar.id = id;
    avatar.name = name;
    avatar.userType = type;
    return avatar;
}

// Expected messages are looked up by key, so the tests do not depend on their wording.
QString goalEditorText(const QString& key, const QString& page = u"page_goal"_s) { return locText(page, key); }

// The editor over the test's own family lists and a store the test answers.
class GoalEditorTest : public testing_support::ScreenTest {
protected:
    GoalDialog* open(const Goal& goal) {
        GoalDialog::Dependencies d;
        // The sources stay connected to the fixture's controllers: a value added after opening
        // still reaches the dialog, as the staff test needs.
        d.avatars = liveSourceOf(avatars);
        d.goals = liveSourceOf(goals);
        d.isSuperAdmin = liveSourceOf(staff);
        // Any name containing "bike" in any letter case finds a picture. Each search is recorded,
        // also one that finds nothing.
        d.findPicture = [this](QString name) -> QCoro::Task<std::optional<QString>> {
            searched.append(name);
            co_return name.contains(u"bike"_s, Qt::CaseInsensitive) ? std::optional(u"https://pics.test/bike.png"_s)
                                                                    : std::nullopt;
        };
        // An empty result means success, a text is the reason for the failure. Both arguments are
        // recorded first, so writes also counts failed attempts.
        d.save = [this](Goal saved, std::optional<Goal> asRead) -> QCoro::Task<std::optional<QString>> {
            writes.push_back(saved);
            readCopies.push_back(asRead);
            co_return failWrites ? std::optional(u"the store is down"_s) : std::nullopt;
        };
        d.remove = [this](QString id) -> QCoro::Task<std::optional<QString>> {
            removed.append(id);
            co_return failWrites ? std::optional(u"the store is down"_s) : std::nullopt;
        };
        d.showToast = [this](const QString& text, ToastType type) { toasts.emplace_back(text, type); };
        window().resize(700, 1000);
        dialog = show(new GoalDialog(goal, std::move(d)));
        QObject::connect(dialog, &DialogFrame::finished, dialog, [this](const BlurredPopup::Result& result) {
            // Kept apart from answer because a result can itself be empty and would not tell an
            // open editor from a closed one.
            finished = true;
            answer = result;
        });
        return dialog;
    }
    // Runs the save to its end, so a test can check the outcome on the next line.
    void save() { testing_support::run(dialog->save()); }
    // Clears the field and then sends single keys, so the editor sees each value in between: 1001
    // passes through 1, 10 and 100. An empty text just leaves the field empty.
    static void retype(InputField* field, const QString& text) {
        QLineEdit* edit = field->lineEdit();
        edit->selectAll();
        edit->del();
        QTest::keyClicks(edit, text);
    }

    // Two kinds of child and one parent: only Mia and Leo may be offered for a goal.
    ValueStreamController<std::vector<Avatar>> avatars{std::vector<Avatar>{
        goalEditorAvatar(u"kid1"_s, u"Mia"_s), goalEditorAvatar(u"kid2"_s, u"Leo"_s, UserType::TRUSTED_CHILD),
        goalEditorAvatar(u"mum"_s, u"Ann"_s, UserType::ACCOUNT_MANAGER)}};
    ValueStreamController<std::vector<Goal>> goals{std::vector<Goal>{}};
    ValueStreamController<bool> staff{false};
    GoalDialog* dialog = nullptr;
    bool finished = false;
    BlurredPopup::Result answer;
    bool failWrites = false;
    std::vector<Goal> writes;
    std::vector<std::optional<Goal>> readCopies;
    QStringList removed;
    QStringList searched;
    std::vector<std::pair<QString, ToastType>> toasts;
};

// The price as typed: a whole number of gems from 1 to 1000, else the first failing message.
struct GoalCostCase {
    const char* label;
    QString typed;
    const char* error;  // "required", "max", "min", "whole" or none
};

class GoalCostChecks : public GoalEditorTest, public ::testing::WithParamInterface<GoalCostCase> {};

TEST_P(GoalCostChecks, GiveTheFirstFailingMessage) {
    const GoalCostCase& c = GetParam();
    open(goalEditorGoal(u"g1"_s, u"Bike"_s));
    retype(dialog->costField(), c.typed);
    save();
    std::optional<QString> expected;
    // A std::string must not be built from a null pointer, so a case without an error becomes an
    // empty string, which matches none of the words below.
    const std::string error = c.error ? c.error : "";
    if (error == "required") expected = locText(u"app_constants"_s, u"error_message_required"_s);
    if (error == "max")
        expected = StringExtensions::inject(locText(u"global"_s, u"error_message_max_limit"_s), qint64(1000));
    if (error == "min") expected = StringExtensions::inject(locText(u"global"_s, u"error_message_min_limit"_s), qint64(1));
    if (error == "whole") expected = goalEditorText(u"error_cost_whole_number"_s);
    EXPECT_EQ(dialog->costField()->shownError(), expected);
    // A refused price must not reach the store at all, and a valid one is written exactly once.
    EXPECT_EQ(writes.size(), expected ? 0u : 1u);
}

// 1 and 1000 are the valid ends, 0 and 1001 their neighbours outside. Letters get the message for
// the upper limit. 12.5 lies within both limits, so only the check for whole numbers can refuse
// it.
INSTANTIATE_TEST_SUITE_P(Prices, GoalCostChecks,
                         ::testing::Values(GoalCostCase{"Empty", u""_s, "required"},
                                           GoalCostCase{"Zero", u"0"_s, "min"}, GoalCostCase{"One", u"1"_s, nullptr},
                                           GoalCostCase{"Thousand", u"1000"_s, nullptr},
                                           GoalCostCase{"AboveThousand", u"1001"_s, "max"},
                                           GoalCostCase{"Letters", u"abc"_s, "max"},
                                           GoalCostCase{"Negative", u"-5"_s, "min"},
                                           // Would otherwise be stored as 0: a free goal.
                                           GoalCostCase{"NotWhole", u"12.5"_s, "whole"}),
                         [](const ::testing::TestParamInfo<GoalCostCase>& info) { return std::string(info.param.label); });

TEST_F(GoalEditorTest, ANewGoalStartsAtNoPriceAndIsRefusedUntilOneIsTyped) {
    // Built by hand because goalEditorGoal would already set a price of 10.
    Goal fresh;
    fresh.maxRedemptions = 1;
    fresh.linkedAvatars = {u"kid1"_s};
    open(fresh);
    retype(dialog->nameField(), u"Bike"_s);
    save();
    EXPECT_TRUE(dialog->costField()->isInError());
    retype(dialog->costField(), u"-5"_s);
    // The working copy keeps 0 while the field shows -5.
    EXPECT_EQ(dialog->workingCopy().cost, 0) << "a negative price is not taken";
    retype(dialog->costField(), u"40"_s);
    save();
    // One write after two saves shows that the first save, without a price, stored nothing.
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].cost, 40);
    EXPECT_FALSE(writes[0].id) << "a new goal gets its id from the store";
    // A new goal was never read from the store, so no earlier copy is passed along.
    EXPECT_FALSE(readCopies[0]);
    EXPECT_EQ(toasts.back(), std::pair(goalEditorText(u"goal_created_successfully"_s), ToastType::SUCCESS));
    EXPECT_TRUE(finished);
    EXPECT_EQ(answer, BlurredPopup::Result(QVariant(true)));
}

// The name checks, in order, against the family's goals.
struct GoalNameCase {
    const char* label;
    QString typed;
    bool editing;
    const char* error;
};

class GoalNameChecks : public GoalEditorTest, public ::testing::WithParamInterface<GoalNameCase> {};

TEST_P(GoalNameChecks, RefuseBlankAndTakenNames) {
    const GoalNameCase& c = GetParam();
    // Published before the editor opens, so the name check has both goals to compare with.
    goals.add(std::vector<Goal>{goalEditorGoal(u"g1"_s, u"Bike"_s), goalEditorGoal(u"g2"_s, u"Cinema"_s)});
    // When editing, the opened goal is g1 and is itself in the list; a new goal has neither id nor
    // name.
    open(c.editing ? goalEditorGoal(u"g1"_s, u"Bike"_s) : goalEditorGoal(QString(), QString()));
    retype(dialog->nameField(), c.typed);
    save();
    const std::optional<QString> expected =
        c.error ? std::optional(goalEditorText(QString::fromLatin1(c.error))) : std::nullopt;
    EXPECT_EQ(dialog->nameError(), expected);
    EXPECT_EQ(dialog->nameField()->shownError(), expected);
    // The editor closes exactly when there is no name error, as everything else in the goal is
    // valid.
    EXPECT_EQ(finished, !expected);
}

// A name is compared with its letter case, so "cinema" is free next to "Cinema". "Bike" is taken
// for a new goal but not for g1, which already owns it.
INSTANTIATE_TEST_SUITE_P(
    Names, GoalNameChecks,
    ::testing::Values(GoalNameCase{"Blanks", u"   "_s, false, "error_enter_goal_name"},
                      GoalNameCase{"TakenByAnother", u"Cinema"_s, true, "error_goal_name_not_unique"},
                      GoalNameCase{"NewWithATakenName", u"Bike"_s, false, "error_goal_name_not_unique"},
                      GoalNameCase{"OtherLetterCase", u"cinema"_s, true, nullptr},
                      GoalNameCase{"OwnNameKept", u"Bike"_s, true, nullptr}),
    [](const ::testing::TestParamInfo<GoalNameCase>& info) { return std::string(info.param.label); });

TEST_F(GoalEditorTest, VisibilityOffersTheChildrenAndWidensAllChildren) {
    Goal goal = goalEditorGoal(u"g1"_s, u"Bike"_s);
    // Without a linked child the goal is refused before it reaches the store.
    goal.linkedAvatars.clear();
    open(goal);
    save();
    EXPECT_EQ(dialog->assignmentError(), goalEditorText(u"error_assign_user"_s));
    EXPECT_TRUE(writes.empty());

    dialog->choose({GoalDialog::kAllChildrenId});
    EXPECT_FALSE(dialog->assignmentError());
    // The choice for all children is replaced by the ids of the children, so the goal never holds
    // kAllChildrenId itself.
    EXPECT_EQ(dialog->workingCopy().linkedAvatars, (QStringList{u"kid1"_s, u"kid2"_s})) << "the parent is never offered";
    save();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].linkedAvatars, (QStringList{u"kid1"_s, u"kid2"_s}));
    EXPECT_EQ(toasts.back(), std::pair(goalEditorText(u"goal_updated_successfully"_s), ToastType::SUCCESS));
    // An existing goal is saved together with the copy that was read, unlike a new one.
    ASSERT_TRUE(readCopies[0]);
    EXPECT_EQ(readCopies[0]->id, u"g1"_s);
}

TEST_F(GoalEditorTest, RedemptionsStayBetweenNoneAndNinetyNine) {
    Goal goal = goalEditorGoal(u"g1"_s, u"Bike"_s);
    goal.maxRedemptions = 1;
    open(goal);
    dialog->minusButton()->click();
    EXPECT_EQ(dialog->workingCopy().maxRedemptions, 0);
    EXPECT_FALSE(dialog->minusButton()->isEnabled());
    // Calls the method directly, because the plus button is disabled at the limit. 120 steps from
    // 0 would give 120, so the result of 99 shows that the method itself stops there.
    for (int i = 0; i < 120; ++i) dialog->changeRedemptions(1);
    EXPECT_EQ(dialog->workingCopy().maxRedemptions, 99);
    EXPECT_FALSE(dialog->plusButton()->isEnabled());
    EXPECT_EQ(dialog->redemptionsLabel()->text(), u"99"_s);
    // 99 steps down from 99 end exactly at 0.
    for (int i = 0; i < 99; ++i) dialog->changeRedemptions(-1);
    save();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].maxRedemptions, 0) << "a goal nobody can unlock any more is still stored";
}

TEST_F(GoalEditorTest, FinishingTheNameTakesAGalleryPictureOnlyWithoutOne) {
    open(goalEditorGoal(u"g1"_s, QString()));
    retype(dialog->nameField(), u"New bike"_s);
    testing_support::run(dialog->findMatchedPicture(u"New bike"_s));
    EXPECT_EQ(dialog->workingCopy().img, u"https://pics.test/bike.png"_s);
    // Exactly one search: typing the name did not start one by itself, only the call above did.
    EXPECT_EQ(searched, QStringList{u"New bike"_s});

    retype(dialog->nameField(), u"Red bike"_s);
    testing_support::run(dialog->findMatchedPicture(u"Red bike"_s));
    // The picture found for the first name is already set, so the second call does not even ask
    // the gallery.
    EXPECT_EQ(searched.size(), 1) << "a goal with a picture keeps it";
}

TEST_F(GoalEditorTest, AFailedWriteKeepsTheEditorOpenWithAnErrorToast) {
    failWrites = true;
    open(goalEditorGoal(u"g1"_s, u"Bike"_s));
    retype(dialog->nameField(), u"Bike 2"_s);
    save();
    // The attempt is recorded although the store refused it.
    EXPECT_EQ(writes.size(), 1u);
    EXPECT_FALSE(finished);
    ASSERT_FALSE(toasts.empty());
    EXPECT_EQ(toasts.back(), std::pair(goalEditorText(u"goal_save_failed"_s), ToastType::ERROR));
    EXPECT_EQ(dialog->nameField()->text(), u"Bike 2"_s);

    // The same dialog saves again without retyping, so the text kept after the failure is what
    // gets written.
    failWrites = false;
    save();
    EXPECT_TRUE(finished);
    EXPECT_EQ(writes.back().name, u"Bike 2"_s);
}

TEST_F(GoalEditorTest, CancelAnswersFalseAndWritesNothing) {
    open(goalEditorGoal(u"g1"_s, u"Bike"_s));
    auto* cancel = dialog->findChild<QWidget*>(u"tid_goal_dialog_dialog_cancel"_s);
    ASSERT_NE(cancel, nullptr);
    QTest::mouseClick(cancel, Qt::LeftButton);
    testing_support::drainEvents();
    EXPECT_TRUE(finished);
    // Cancelling answers with the value false and not with an empty result; a successful save
    // answers true.
    EXPECT_EQ(answer, BlurredPopup::Result(QVariant(false)));
    EXPECT_TRUE(writes.empty());
}

TEST_F(GoalEditorTest, StaffSeeTheKeyBoxesOthersDoNot) {
    open(goalEditorGoal(u"g1"_s, u"Bike"_s));
    auto* box = dialog->findChild<QWidget*>(u"tid_localisation_name_box"_s);
    ASSERT_NE(box, nullptr);
    // Asks for visibility relative to the dialog, so the result does not depend on the window
    // being on screen.
    EXPECT_FALSE(box->isVisibleTo(dialog));
    // The editor is already open here, so the box has to follow the live value and not just the
    // one read at the start.
    staff.add(true);
    EXPECT_TRUE(box->isVisibleTo(dialog));
}

}  // namespace
