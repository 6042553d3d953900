/*
 * Drives ChooseBonusesView in a test window with clicks, keys and time steps, and checks its
 * labels, its accessors and the activity it hands back. The fixture feeds the view from live value
 * streams and stubs its callbacks with lambdas that record what they receive, so a test pushes
 * values, acts, then reads the records. openView starts the view and returns a holder that stays
 * empty until the view closes. With saveOnConfirm off, confirming hands back the adjusted activity
 * and writes nothing; with it on, approveActivity must succeed before the view closes. Tests that
 * save or self-confirm have to supply the avatars and the acting avatar as well.
 */
#include "app/dialogs/activity/choose_bonuses_view.h"
#include "app/extensions/string_extensions.h"
#include "app/utils/loc_key.h"
#include "app/utils/value_stream_controller.h"
#include "app/widget/buttons/progress_button.h"
#include "app/widget/theme/kit_colors.h"
#include "tests/app/widget/dialogs/dialog_test_window.h"
#include "tests/support/hand_gate.h"

#include <QAbstractButton>
#include <QLabel>
#include <QListView>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Percentages are whole numbers relative to the activity's reward: 10 adds a tenth on top, -50
// takes half away.
Bonus chooseBonusesTestBonus(const QString& id, qint64 tokensPercent, qint64 gemsPercent = 0) {
    Bonus bonus;
    bonus.id = id;
    bonus.name = u"Bonus "_s + id;
    bonus.multiplierTokens = tokensPercent;
    bonus.multiplierGems = gemsPercent;
    return bonus;
}

// A missing reward and an all-zero one are different inputs: without a reward the view waits for
// the user, with zeroes it confirms on its own. The status is what makes the confirm button read
// "approve" for a manager.
Activity chooseBonusesTestActivity(std::optional<ActivityReward> reward, qint64 multiply = 1) {
    Activity activity;
    activity.id = u"act"_s;
    activity.instance.name = u"Tidy room"_s;
    activity.instance.multiply = multiply;
    activity.reward = reward;
    activity.status = ActivityStatusEnum::approval_required;
    return activity;
}

// Builds an equal avatar on each call, so a test can compare the recorded approver with a fresh
// one by value.
Avatar chooseBonusesTestAvatar() {
    Avatar avatar;
    avatar.id = u"mom"_s;
    avatar.name = u"Mom"_s;
    return avatar;
}

// The footer's chip of a token amount.
QString chooseBonusesChip(const QString& amount) {
    // Adds only a space and the unit, so the caller passes the sign as part of the amount, as in
    // "+9".
    return amount + u' ' + locText(u"choose_bonuses_view"_s, u"bonus_tokens"_s);
}

using ChooseBonusesResult = std::shared_ptr<std::optional<std::optional<Activity>>>;

// Holds the streams the view listens to and the records its callbacks fill. The callbacks capture
// this fixture by pointer, so the view must not call them after the fixture is gone.
class ChooseBonusesViewTest : public DialogTestWindow {
protected:
    // Leaves editBonus empty, which hides the add button; a test that needs the editor fills that
    // field in its own copy and passes it to openView.
    ChooseBonusesView::Dependencies dependencies() {
        return {
            .facts = {.isSuperAdmin = {},
                      .isManager = liveSourceOf(manager),
                      .accountId = liveSourceOf(accountId),
                      .logError = {}},
            .bonuses = liveSourceOf(bonuses),
            .avatars = liveSourceOf(avatars),
            .actingAvatar = liveSourceOf(acting),
            .now = [this] { return now(); },
            .timestamp =
                [] {
                    // A fixed moment, so the start time of a newly drafted bonus can be checked
                    // exactly.
                    return platform::Timestamp{1000, 0};
                },
            .approveActivity = [this](Activity activity, std::optional<Avatar> by, std::vector<Bonus>, QString account,
                                      bool isManager, std::vector<Avatar>) -> QCoro::Task<std::optional<QString>> {
                // Recorded before the gate is awaited, so a test can count the calls while the
                // first save is still held.
                approved.push_back(activity);
                approvedBy = by;
                approvedAccount = account;
                approvedAsManager = isManager;
                // Without a gate the save answers at once; with one it stays suspended until the
                // test opens it.
                if (gate) co_await gate->wait();
                // Read after the wait, so the answer is the one set when the gate opens. No value
                // means success, a text means the save failed with that message.
                std::optional<QString> answer = failure;
                co_return answer;
            },
            .afterApproval = [this](QWidget*, qint64 count) -> QCoro::Task<void> {
                counted.push_back(count);
                co_return;
            },
            .showToast = [this](const QString& text, ToastType type) { toasts.emplace_back(text, type); },
            .editBonus = {},
            .addBonus = [this](const Bonus& bonus) { added.push_back(bonus); },
        };
    }

    // Opens the view as its openers do; the result lands in the holder when it closes.
    ChooseBonusesResult openView(const Activity& activity, bool save,
                                 std::optional<ChooseBonusesView::Dependencies> given = std::nullopt) {
        // The outer optional tells whether the view has closed, the inner one whether it gave an
        // activity. The holder is shared because the coroutine writes to it after this function
        // has returned.
        auto result = std::make_shared<std::optional<std::optional<Activity>>>();
        // Takes what it needs as parameters instead of captures: by-value parameters are kept in
        // the coroutine's frame, while captures would die with this local lambda as soon as
        // openView returns.
        auto keep = [](QWidget* from, ChooseBonusesView::Dependencies d, ChooseBonusesDialogArguments a,
                       ChooseBonusesResult out) -> QCoro::Task<void> {
            auto task = ChooseBonusesView::open(from, std::move(d), std::move(a));
            *out = co_await std::move(task);
        };
        // The coroutine outlives the local task object: it stays suspended while the view is open
        // and fills the holder on closing.
        auto running = keep(opener(), given ? std::move(*given) : dependencies(),
                            {.activity = activity, .saveOnConfirm = save}, result);
        (void)running;
        // Lets the pending events run so that view() can find the opened view as soon as openView
        // returns.
        testing_support::drainEvents();
        return result;
    }
    // Looks the view up afresh on each call, so the answer is null once the view is gone.
    ChooseBonusesView* view() { return find<ChooseBonusesView>(u"tid_choose_bonuses_view"_s); }
    // The cast is to a reference, so an id that belongs to something other than a QLabel throws
    // std::bad_cast instead of giving a null pointer.
    QString labelText(const QString& id) { return dynamic_cast<QLabel&>(get(id)).text(); }
    // Supplies both things a self-confirming view waits for; the avatar list alone is not enough.
    void knowTheFamily() {
        avatars.add(std::vector<Avatar>{chooseBonusesTestAvatar()});
        acting.add(chooseBonusesTestAvatar());
    }

    // Seeded with a value, as is the account id. The bonuses, avatars and acting avatar start with
    // none, which is how a test plays the time before the data has arrived.
    ValueStreamController<bool> manager{true};
    ValueStreamController<QString> accountId{u"fam"_s};
    ValueStreamController<std::vector<Bonus>> bonuses;
    ValueStreamController<std::vector<Avatar>> avatars;
    ValueStreamController<Avatar> acting;
    std::vector<Activity> approved;
    std::optional<Avatar> approvedBy;
    QString approvedAccount;
    bool approvedAsManager = false;
    // The error text the next saves answer with; empty means they succeed.
    std::optional<QString> failure;
    // Not owned. A test points it at a local gate, which has to live until the held save has
    // finished.
    testing_support::HandGate* gate = nullptr;
    // Gets the count passed to afterApproval, one entry per call, so an empty list proves that
    // step was not reached.
    std::vector<qint64> counted;
    std::vector<std::pair<QString, ToastType>> toasts;
    std::vector<Bonus> added;
};

// One row of the totals table: the bonuses on offer, the ids ticked beforehand, and the amounts
// expected for a reward of 10 tokens per completion.
struct ChooseBonusesTotalsCase {
    const char* name;
    std::vector<Bonus> bonuses;
    // May name an id that is not among the bonuses, as a tick can outlive its bonus.
    std::vector<QString> ticked;
    qint64 count;
    QString chipAmount;  // empty: no chip
    QString buttonTokens;
    // The extra tokens only, without the base reward, kept as a double and compared exactly.
    double storedTokens;
    // Whether the chip's ink is red, expected when the ticked bonuses take tokens away.
    bool red;
};

class ChooseBonusesTotals : public ChooseBonusesViewTest,
                            public ::testing::WithParamInterface<ChooseBonusesTotalsCase> {};

// Checks that the chip, the confirm button and the stored extra amount all come from one sum:
// reward times count, times the ticked percentages.
TEST_P(ChooseBonusesTotals, ChipButtonAndStoredAmountFollowTheTicks) {
    const ChooseBonusesTotalsCase& c = GetParam();
    bonuses.add(c.bonuses);
    // The fourth number of the reward is the tokens, here 10; the second one is the gems.
    Activity activity = chooseBonusesTestActivity(ActivityReward(0, 0, 0, 10), c.count);
    // The ticks travel in with the activity, so the view must show the right totals before
    // anything is pressed.
    for (const QString& id : c.ticked) activity.applyBonuses.insert(id, true);
    auto result = openView(activity, false);
    ASSERT_NE(view(), nullptr);
    EXPECT_FALSE(view()->confirmsOnItsOwn());
    EXPECT_EQ(view()->tokensChipText(), c.chipAmount.isEmpty() ? QString() : chooseBonusesChip(c.chipAmount));
    EXPECT_EQ(labelText(u"tid_choose_bonuses_confirm_tokens"_s), c.buttonTokens);
    // The colour is read from the label's palette, so the check depends on the view setting
    // WindowText there.
    const QColor ink = get(u"tid_choose_bonuses_tokens_chip"_s).palette().color(QPalette::WindowText);
    EXPECT_EQ(ink == KitColors::kRed, c.red);
    // The reward for one completion stays as it is in the activity row.
    EXPECT_EQ(labelText(u"tid_tokens_Tidy room"_s), u"10"_s);

    click(get(u"global::apply"_s));
    // Closing finishes through the event loop, so the result is awaited and not read straight
    // after the click.
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return result->has_value(); }));
    // Checks the inner optional: the view gave an activity and was not merely closed.
    ASSERT_TRUE(result->value());
    const Activity& adjusted = *result->value();
    ASSERT_TRUE(adjusted.bonuses);
    EXPECT_EQ(adjusted.bonuses->additionalTokens, c.storedTokens);  // exactly
    EXPECT_EQ(adjusted.instance.multiply, c.count);
    // The ticks are handed back unchanged, including one whose bonus is unknown.
    EXPECT_EQ(adjusted.applyBonuses, activity.applyBonuses);
    EXPECT_EQ(adjusted.id, activity.id);
    EXPECT_TRUE(approved.empty()) << "apply mode hands the activity back and writes nothing";
}

// First row: 10 tokens three times make 30, and 10 plus 20 percent of that is 9, so the chip shows
// +9 and the button 39. Minus 50 percent of 10 leaves 5 and a red chip. A tick for an unknown id
// still shows a chip, reading 0, whereas no ticks at all show none.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChooseBonusesTotals,
    ::testing::Values(
        ChooseBonusesTotalsCase{"TenAndTwentyPercentThreeTimes",
                                {chooseBonusesTestBonus(u"a"_s, 10), chooseBonusesTestBonus(u"b"_s, 20)},
                                {u"a"_s, u"b"_s},
                                3,
                                u"+9"_s,
                                u"39"_s,
                                9.0,
                                false},
        ChooseBonusesTotalsCase{
            "MinusFiftyPercent", {chooseBonusesTestBonus(u"half"_s, -50)}, {u"half"_s}, 1, u"-5"_s, u"5"_s, -5.0, true},
        ChooseBonusesTotalsCase{"AnUnknownIdAddsNothing",
                                {chooseBonusesTestBonus(u"a"_s, 10)},
                                {u"gone"_s},
                                1,
                                u"0"_s,
                                u"10"_s,
                                0.0,
                                false},
        ChooseBonusesTotalsCase{
            "NothingTickedShowsNoChip", {chooseBonusesTestBonus(u"a"_s, 10)}, {}, 2, QString(), u"20"_s, 0.0, false}),
    [](const auto& info) { return std::string(info.param.name); });

// One press of an arrow from a stored count, which may lie outside the range of one to nine.
struct ChooseBonusesCountCase {
    const char* name;
    qint64 stored;
    const char16_t* press;  // "tid_arrow_up" or "tid_arrow_down"
    int expected;
};

class ChooseBonusesCount : public ChooseBonusesViewTest,
                           public ::testing::WithParamInterface<ChooseBonusesCountCase> {};

// An out-of-range count is shown as stored and is only corrected by the first press, so opening
// the view alone does not change it.
TEST_P(ChooseBonusesCount, StaysBetweenOneAndNineFromTheFirstPress) {
    const ChooseBonusesCountCase& c = GetParam();
    // With 2 tokens per completion and nothing ticked, the token label must read twice the count,
    // which proves it was refreshed together with the count.
    auto result = openView(chooseBonusesTestActivity(ActivityReward(0, 1, 0, 2), c.stored), false);
    ASSERT_NE(view(), nullptr);
    EXPECT_EQ(labelText(u"tid_choose_bonuses_count"_s), QString::number(c.stored)) << "shown as stored";
    click(get(QString::fromUtf16(c.press)));
    EXPECT_EQ(view()->count(), c.expected);
    EXPECT_EQ(labelText(u"tid_choose_bonuses_count"_s), QString::number(c.expected));
    EXPECT_EQ(labelText(u"tid_choose_bonuses_tokens"_s), QString::number(2 * c.expected));
}

// Plus caps at nine, so 12 drops to 9, while minus only holds the floor of one, so 12 goes to 11
// and not to 9. Plus from 0 gives 1.
INSTANTIATE_TEST_SUITE_P(Cases, ChooseBonusesCount,
                         ::testing::Values(ChooseBonusesCountCase{"MinusAtOneKeepsOne", 1, u"tid_arrow_down", 1},
                                           ChooseBonusesCountCase{"PlusAtNineKeepsNine", 9, u"tid_arrow_up", 9},
                                           ChooseBonusesCountCase{"PlusFromTwelveGivesNine", 12, u"tid_arrow_up", 9},
                                           ChooseBonusesCountCase{"MinusFromTwelveGivesEleven", 12, u"tid_arrow_down",
                                                                  11},
                                           ChooseBonusesCountCase{"PlusFromZeroGivesOne", 0, u"tid_arrow_up", 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// Three ways of ticking a card must end in the same selection: a mouse click, the space key and
// writing the check state to the model.
TEST_F(ChooseBonusesViewTest, ACardTicksByTapSpaceOrItsBoxAndIsNamedByItsBonus) {
    Bonus noId = chooseBonusesTestBonus(u"x"_s, 5);
    // The id is optional, and a bonus without one cannot be remembered as ticked.
    noId.id.reset();
    bonuses.add(std::vector<Bonus>{chooseBonusesTestBonus(u"a"_s, 10), chooseBonusesTestBonus(u"b"_s, 20)});
    auto result = openView(chooseBonusesTestActivity(ActivityReward(0, 0, 0, 10)), false);
    QListView& grid = *view()->bonusGrid();
    QAbstractItemModel& model = *grid.model();
    // The bonuses were added before the view opened, so this also shows that the view picks up the
    // latest value of the stream.
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.index(0, 0).data(Qt::DisplayRole).toString(), u"Bonus a"_s);
    EXPECT_TRUE(model.flags(model.index(0, 0)) & Qt::ItemIsUserCheckable);
    EXPECT_EQ(model.index(0, 0).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);

    // visualRect gives viewport coordinates, so the click has to go to the viewport and not to the
    // list view itself.
    const QRect card = grid.visualRect(model.index(1, 0));
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::NoModifier, card.center());
    EXPECT_TRUE(view()->selection().contains(u"b"_s));
    EXPECT_EQ(model.index(1, 0).data(Qt::CheckStateRole).toInt(), Qt::Checked);
    // 20 percent of 10 tokens is 2.
    EXPECT_EQ(view()->tokensChipText(), chooseBonusesChip(u"+2"_s));

    grid.setFocus();
    // The space key acts on the current index, so the first card must be made current before the
    // key is sent.
    grid.setCurrentIndex(model.index(0, 0));
    QTest::keyClick(&grid, Qt::Key_Space);
    EXPECT_TRUE(view()->selection().contains(u"a"_s));
    // The tick box as assistive tools press it.
    model.setData(model.index(1, 0), Qt::Unchecked, Qt::CheckStateRole);
    EXPECT_FALSE(view()->selection().contains(u"b"_s));
    view()->toggleBonus(noId);
    // Only "a" is left: "b" was cleared through the model, and toggling the bonus without an id
    // added nothing.
    EXPECT_EQ(view()->selection().size(), 1u) << "a bonus without an id changes nothing";

    // A bonus that leaves the list drops out of the grid; its tick stays.
    bonuses.add(std::vector<Bonus>{chooseBonusesTestBonus(u"b"_s, 20)});
    EXPECT_EQ(model.rowCount(), 1);
    EXPECT_TRUE(view()->selection().contains(u"a"_s));
    // The tick on "a" no longer finds a bonus, so it counts for 0, yet the chip stays because
    // something is still ticked.
    EXPECT_EQ(view()->tokensChipText(), chooseBonusesChip(u"0"_s));
}

// The three separate reasons for which there is nothing to choose and the view confirms without
// the user.
enum class ChooseBonusesSelfCause { zeroReward, noBonus, noRewardsStruck };

struct ChooseBonusesSelfCase {
    const char* name;
    ChooseBonusesSelfCause cause;
    bool save;
};

class ChooseBonusesConfirmsOnItsOwn : public ChooseBonusesViewTest,
                                      public ::testing::WithParamInterface<ChooseBonusesSelfCase> {};

// A self-confirming view has to wait until both the avatar list and the acting avatar are known,
// then finish with the count and ticks it was given.
TEST_P(ChooseBonusesConfirmsOnItsOwn, OnceTheActingMemberAndTheFamilyAreKnown) {
    const ChooseBonusesSelfCase& c = GetParam();
    // Starts with a real reward, so in the cases that keep it only the flags set below can cause
    // the self-confirmation.
    Activity activity = chooseBonusesTestActivity(ActivityReward(0, 2, 0, 10), 3);
    activity.applyBonuses.insert(u"a"_s, true);
    switch (c.cause) {
    case ChooseBonusesSelfCause::zeroReward: activity.reward = ActivityReward(0, 0, 0, 0); break;
    case ChooseBonusesSelfCause::noBonus: activity.instance.noBonus = true; break;
    case ChooseBonusesSelfCause::noRewardsStruck:
        activity.consequencesNoRewards = true;
        activity.completedNoRewards = true;
        break;
    }
    auto result = openView(activity, c.save);
    ASSERT_NE(view(), nullptr);
    EXPECT_TRUE(view()->confirmsOnItsOwn());
    EXPECT_TRUE(get(u"tid_choose_bonuses_spinner"_s).isVisible());
    // Lets one check period pass with nobody known, so the view's own check gets its chance to
    // confirm too early.
    advance(std::chrono::milliseconds(ChooseBonusesView::kSelfConfirmCheckMs));
    EXPECT_FALSE(view()->tryConfirmOnItsOwn()) << "nobody known yet";
    avatars.add(std::vector<Avatar>{chooseBonusesTestAvatar()});
    EXPECT_FALSE(view()->tryConfirmOnItsOwn()) << "the acting member is not known yet";
    EXPECT_TRUE(approved.empty());
    acting.add(chooseBonusesTestAvatar());
    advance(std::chrono::milliseconds(ChooseBonusesView::kSelfConfirmCheckMs));
    // The time step may already have confirmed and closed the view, hence the null check before
    // asking once more.
    if (view()) view()->tryConfirmOnItsOwn();
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return result->has_value(); }));
    ASSERT_TRUE(result->value());
    EXPECT_EQ(result->value()->instance.multiply, 3) << "the count it started with";
    EXPECT_EQ(result->value()->applyBonuses, activity.applyBonuses);
    if (c.save) {
        ASSERT_EQ(approved.size(), 1u);
        EXPECT_EQ(approved.front().instance.multiply, 3);
        EXPECT_EQ(approvedBy, chooseBonusesTestAvatar());
        // One approval counts as 1 even though the activity was done three times.
        EXPECT_EQ(counted, std::vector<qint64>{1});
    } else {
        EXPECT_TRUE(approved.empty());
        EXPECT_TRUE(counted.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChooseBonusesConfirmsOnItsOwn,
    ::testing::Values(ChooseBonusesSelfCase{"ZeroRewardSaves", ChooseBonusesSelfCause::zeroReward, true},
                      ChooseBonusesSelfCase{"ZeroRewardApplies", ChooseBonusesSelfCause::zeroReward, false},
                      ChooseBonusesSelfCase{"NoBonusSaves", ChooseBonusesSelfCause::noBonus, true},
                      ChooseBonusesSelfCase{"NoBonusApplies", ChooseBonusesSelfCause::noBonus, false},
                      ChooseBonusesSelfCase{"NoRewardsStruckSaves", ChooseBonusesSelfCause::noRewardsStruck, true},
                      ChooseBonusesSelfCase{"NoRewardsStruckApplies", ChooseBonusesSelfCause::noRewardsStruck, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Escape must also end the waiting: family data that arrives afterwards may not trigger a write.
TEST_F(ChooseBonusesViewTest, ClosingWhileWaitingToConfirmWritesNothing) {
    auto result = openView(chooseBonusesTestActivity(ActivityReward(0, 0, 0, 0)), true);
    ASSERT_NE(view(), nullptr);
    press(Qt::Key_Escape);
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return result->has_value(); }));
    // Closed, but without an activity.
    EXPECT_FALSE(result->value());
    knowTheFamily();
    // A full check period with everyone known would bring out a check that was still running.
    advance(std::chrono::milliseconds(ChooseBonusesView::kSelfConfirmCheckMs));
    testing_support::drainEvents();
    EXPECT_TRUE(approved.empty());
    EXPECT_TRUE(counted.empty());
}

// Without a reward there is no self-confirmation: the view shows zeroes and waits, and the Return
// key confirms it.
TEST_F(ChooseBonusesViewTest, AnActivityWithoutARewardShowsZeroesAndCanBeConfirmed) {
    auto result = openView(chooseBonusesTestActivity(std::nullopt), false);
    ASSERT_NE(view(), nullptr);
    EXPECT_FALSE(view()->confirmsOnItsOwn());
    EXPECT_EQ(labelText(u"tid_choose_bonuses_tokens"_s), u"0"_s);
    EXPECT_EQ(labelText(u"tid_choose_bonuses_confirm_gems"_s), u"0"_s);
    press(Qt::Key_Return);
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return result->has_value(); }));
    EXPECT_TRUE(result->value());
}

// Holds the save open to prove that further presses are ignored, then follows one success through
// the toast, the count and the closing.
TEST_F(ChooseBonusesViewTest, SavingApprovesOncePerPressThenTellsRatesCountsAndCloses) {
    knowTheFamily();
    bonuses.add(std::vector<Bonus>{chooseBonusesTestBonus(u"a"_s, 50)});
    testing_support::HandGate hold;
    // Set before the press, so the save stops after it has been recorded and before it answers.
    gate = &hold;
    auto result = openView(chooseBonusesTestActivity(ActivityReward(0, 0, 0, 4)), true);
    ASSERT_NE(view(), nullptr);
    auto* confirm = find<ProgressButton>(u"tid_complete_with_selected_bonuses"_s);
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->accessibleName(), locText(u"global"_s, u"approve"_s)) << "a manager approves a waiting one";
    // Raises the count from 1 to 2. With 4 tokens each that makes 8, and the 50 percent bonus
    // ticked next adds the 4 extra tokens checked below.
    click(get(u"tid_arrow_up"_s));
    QTest::mouseClick(view()->bonusGrid()->viewport(), Qt::LeftButton, Qt::NoModifier,
                      view()->bonusGrid()->visualRect(view()->bonusGrid()->model()->index(0, 0)).center());
    // Two clicks and a Return while the save is held: only the first may reach approveActivity.
    click(*confirm);
    click(*confirm);
    press(Qt::Key_Return);
    EXPECT_EQ(approved.size(), 1u) << "one press, one write";
    EXPECT_FALSE(result->has_value());
    // Lets the held save go on; only then may the toast, the count and the result follow.
    hold.open();
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return result->has_value(); }));
    ASSERT_EQ(approved.size(), 1u);
    EXPECT_EQ(approved.front().instance.multiply, 2);
    ASSERT_TRUE(approved.front().bonuses);
    EXPECT_EQ(approved.front().bonuses->additionalTokens, 4.0);
    EXPECT_EQ(approvedAccount, u"fam"_s);
    EXPECT_TRUE(approvedAsManager);
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts.front(),
              std::make_pair(StringExtensions::inject(locText(u"activity_mobile_widget"_s, u"activity_approved_new"_s),
                                                      u"Tidy room"_s),
                             ToastType::SUCCESS));
    EXPECT_EQ(counted, std::vector<qint64>{1});
    ASSERT_TRUE(result->value());
    EXPECT_EQ(result->value()->instance.multiply, 2);
}

// A refused save must leave the view as it was, so the user can press again without choosing anew.
TEST_F(ChooseBonusesViewTest, AFailedSaveShowsTheErrorCountsNothingAndKeepsTheChoice) {
    knowTheFamily();
    // Changed before the view opens, so the button is labelled for someone who completes and does
    // not approve.
    manager.add(false);
    bonuses.add(std::vector<Bonus>{chooseBonusesTestBonus(u"a"_s, 10)});
    failure = u"Set activity error: denied"_s;
    auto result = openView(chooseBonusesTestActivity(ActivityReward(0, 0, 0, 10)), true);
    click(get(u"tid_arrow_up"_s));
    // A newly built bonus with the same id will do, since the selection goes by id.
    view()->toggleBonus(chooseBonusesTestBonus(u"a"_s, 10));
    auto* confirm = find<ProgressButton>(u"tid_complete_with_selected_bonuses"_s);
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->accessibleName(), locText(u"global"_s, u"complete"_s)) << "not a manager: completes";
    click(*confirm);
    // Waits for the toast and not the result, because a failed save gives no result.
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return !toasts.empty(); }));
    EXPECT_EQ(toasts.front(), std::make_pair(u"Set activity error: denied"_s, ToastType::ERROR));
    EXPECT_TRUE(counted.empty());
    // Gives a wrongly scheduled close the chance to happen before the test checks that the view is
    // still open.
    testing_support::drainEvents();
    EXPECT_FALSE(result->has_value()) << "the view stays open";
    ASSERT_NE(view(), nullptr);
    EXPECT_EQ(view()->count(), 2);
    EXPECT_TRUE(view()->selection().contains(u"a"_s));
    // Another try once the store takes it.
    failure.reset();
    click(*find<ProgressButton>(u"tid_complete_with_selected_bonuses"_s));
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return result->has_value(); }));
    // Both tries are recorded, the refused one included, while only the second is counted.
    EXPECT_EQ(approved.size(), 2u);
    EXPECT_EQ(counted, std::vector<qint64>{1});
    EXPECT_EQ(toasts.back().second, ToastType::SUCCESS);
}

// In save mode too, the close button ends the view with no activity and no write.
TEST_F(ChooseBonusesViewTest, TheCloseButtonGivesNothing) {
    auto result = openView(chooseBonusesTestActivity(ActivityReward(0, 0, 0, 10)), true);
    click(get(u"choose_bonus_close"_s));
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return result->has_value(); }));
    EXPECT_FALSE(result->value());
    EXPECT_TRUE(approved.empty());
}

// The add button needs two things at once, an editor callback and the manager role, and it follows
// the role while the view is open.
TEST_F(ChooseBonusesViewTest, AddBonusShowsForManagersWithTheEditorAndStoresWhatItGives) {
    auto plain = openView(chooseBonusesTestActivity(ActivityReward(0, 0, 0, 10)), false);
    EXPECT_FALSE(get(u"tid_bonus_dialog_add"_s).isVisible()) << "no bonus editor yet";
    // Closes the first view, so the lookups by id below can only meet the second one.
    press(Qt::Key_Escape);
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return plain->has_value(); }));

    std::vector<Bonus> edited;
    ChooseBonusesView::Dependencies withEditor = dependencies();
    // Captures a local vector by reference, so it has to live as long as the view. The body never
    // suspends, so the bonus reference is still valid when it is copied.
    withEditor.editBonus = [&edited](QWidget*, const Bonus& bonus) -> QCoro::Task<std::optional<Bonus>> {
        edited.push_back(bonus);
        co_return bonus.copyWith({.id = u"new"_s, .multiplierTokens = 25, .name = u"Weekend"_s});
    };
    auto result = openView(chooseBonusesTestActivity(ActivityReward(0, 0, 0, 10)), false, std::move(withEditor));
    ASSERT_TRUE(get(u"tid_bonus_dialog_add"_s).isVisible());
    click(get(u"global::add_bonus"_s));
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return !added.empty(); }));
    ASSERT_EQ(edited.size(), 1u);
    // The editor starts from a draft: automatic, beginning at the stubbed timestamp and with zero
    // percent for tokens.
    EXPECT_TRUE(edited.front().automatic);
    EXPECT_EQ(edited.front().startAt, (platform::Timestamp{1000, 0}));
    EXPECT_EQ(edited.front().multiplierTokens, 0);
    EXPECT_EQ(added.front().name, u"Weekend"_s);
    // It reaches the grid through the live list, unticked.
    bonuses.add(std::vector<Bonus>{added.front()});
    // Storing a bonus does not put it in the grid; the test plays the store by pushing it through
    // the stream.
    ASSERT_EQ(view()->bonusGrid()->model()->rowCount(), 1);
    EXPECT_EQ(view()->bonusGrid()->model()->index(0, 0).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
    // Taking the role away reaches the open view through the stream, without opening it again.
    manager.add(false);
    testing_support::drainEvents();
    EXPECT_FALSE(get(u"tid_bonus_dialog_add"_s).isVisible()) << "managers only";
}

}  // namespace
