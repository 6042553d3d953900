/*
 * Checks the dialog in which a reward for an activity is chosen from a list or typed in as amounts
 * of tokens and gems. The fixture replaces the dialog's dependencies with value streams and with
 * fakes that record saves, toasts and zero-reward questions. openDialog starts the dialog as a
 * coroutine and hands back a shared slot that stays unset while the dialog is open; tests type,
 * press apply or Return, and read the slot. The fakes read saveFailure and zeroAnswer at each
 * call, so a test can change them while the dialog is open.
 */
#include "app/dialogs/activity/manage_activity_reward_dialog.h"
#include "app/extensions/string_extensions.h"
#include "app/utils/error_messages.h"
#include "app/utils/loc_key.h"
#include "app/utils/value_stream_controller.h"
#include "app/widget/fields/input_field.h"
#include "app/widget/fields/switch_field.h"
#include "tests/app/widget/dialogs/dialog_test_window.h"

#include <QLineEdit>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QString kManageRewardTestId = u"0b7f61c2-1c54-4d0e-9c8e-3a6f4d3b2a10"_s;

Reward manageRewardTestReward(const QString& id, qint64 tokens, qint64 gems, const QString& name) {
    Reward reward;
    reward.id = id;
    reward.tokens = tokens;
    reward.gems = gems;
    reward.name = name;
    return reward;
}

using ManageRewardDialogResult = std::shared_ptr<std::optional<std::optional<Reward>>>;

class ManageRewardDialogTest : public DialogTestWindow {
protected:
    // The lambdas keep a pointer to the fixture and the two sources are built on its members, so
    // the fixture has to outlive the dialog.
    ManageActivityRewardDialog::Dependencies dependencies() {
        return {
            .facts = {.isSuperAdmin = {}, .isManager = liveSourceOf(manager), .accountId = {}, .logError = {}},
            .rewards = liveSourceOf(rewards),
            .newId = [] { return kManageRewardTestId; },
            .saveReward = [this](QString id, Reward reward) -> QCoro::Task<std::optional<QString>> {
                // Recorded before the answer is given, so a refused save counts as well; the last
                // test relies on this when it expects two entries.
                saved.emplace_back(id, reward);
                std::optional<QString> answer = saveFailure;
                co_return answer;
            },
            .showToast = [this](const QString& text, ToastType type) { toasts.emplace_back(text, type); },
            .confirmZeroReward = [this](QWidget*) -> QCoro::Task<bool> {
                ++zeroAsks;
                co_return zeroAnswer;
            },
        };
    }
    ManageRewardDialogResult openDialog(const Activity& activity) {
        // Three states in one slot: unset while the dialog is open, set but empty inside when it
        // returned no reward, and otherwise the reward. Shared ownership lets the coroutine write
        // to it after this function has returned.
        auto result = std::make_shared<std::optional<std::optional<Reward>>>();
        // Takes everything as parameters by value and captures nothing. Parameters are kept in the
        // coroutine frame, whereas captures live in the lambda, which is gone while the dialog is
        // still waiting.
        auto keep = [](QWidget* from, ManageActivityRewardDialog::Dependencies d, Activity a,
                       ManageRewardDialogResult out) -> QCoro::Task<void> {
            auto task = ManageActivityRewardDialog::open(from, std::move(d), std::move(a));
            *out = co_await std::move(task);
        };
        // The task object ends with this function, while the coroutine runs on and fills the slot
        // later.
        auto running = keep(opener(), dependencies(), activity, result);
        (void)running;
        testing_support::drainEvents();
        return result;
    }
    ManageActivityRewardDialog* dialog() { return find<ManageActivityRewardDialog>(u"tid_manage_reward_dialog"_s); }
    QLineEdit& editor(const QString& id) { return dynamic_cast<QLineEdit&>(get(id)); }
    InputField& field(const QString& id) {
        // The shown error belongs to the InputField, while the id may sit on the line edit inside
        // it, so this climbs the parents until it meets the field.
        for (QObject* up = &get(id); up; up = up->parent())
            if (auto* input = qobject_cast<InputField*>(up)) return *input;
        throw std::logic_error("no field");
    }
    // Types into an amount field as the user does (its filter and length apply).
    void retype(const QString& id, const QString& text) {
        QLineEdit& line = editor(id);
        line.setFocus();
        // Selecting everything lets 2 be typed over 2 without an empty text in between; an emptied
        // field drops the chosen reward, as ClearingDrops shows.
        line.selectAll();
        // Typing over the selection replaces it in one change; only an empty text needs a delete.
        if (text.isEmpty())
            QTest::keyClick(&line, Qt::Key_Backspace);
        else
            QTest::keyClicks(&line, text);
        testing_support::drainEvents();
    }
    void pressApply() {
        QWidget* apply = find(u"global::save"_s);
        // Save takes the place of apply while saving for later is on, so a missing or hidden save
        // button means apply is the one to press.
        if (!apply || !apply->isVisible()) apply = find(u"global::apply"_s);
        click(*apply);
    }

    ValueStreamController<bool> manager{true};
    ValueStreamController<std::vector<Reward>> rewards{
        std::vector<Reward>{manageRewardTestReward(u"r1"_s, 5, 2, u"Small help"_s)}};
    std::vector<std::pair<QString, Reward>> saved;
    // Unset means the save succeeds; a text is returned as the reason it failed.
    std::optional<QString> saveFailure;
    std::vector<std::pair<QString, ToastType>> toasts;
    int zeroAsks = 0;
    bool zeroAnswer = true;
};

TEST_F(ManageRewardDialogTest, ASpinnerShowsUntilTheRewardListArrives) {
    rewards.add(std::nullopt);
    auto result = openDialog(Activity{});
    ASSERT_NE(dialog(), nullptr);
    EXPECT_TRUE(dialog()->loading());
    EXPECT_TRUE(get(u"tid_manage_rewards_spinner"_s).isVisible());
    EXPECT_FALSE(get(u"token-field"_s).isVisible());
    // With the form shown, Return on amounts of 0 and 0 would ask the zero question, so a count of
    // 0 proves that the key was ignored.
    press(Qt::Key_Return);
    EXPECT_EQ(zeroAsks, 0) << "nothing to apply before the form";
    rewards.add(std::vector<Reward>{manageRewardTestReward(u"r1"_s, 5, 2, u"Small help"_s)});
    testing_support::drainEvents();
    EXPECT_FALSE(dialog()->loading());
    EXPECT_TRUE(get(u"token-field"_s).isVisible());
    EXPECT_FALSE(get(u"tid_manage_rewards_spinner"_s).isVisible());
}

struct ManageRewardAmountCase {
    const char* name;
    QString typed;
    QString shown;                 // after the filter and the length
    std::optional<QString> error;  // "max" or "required"
};

std::optional<QString> manageRewardAmountError(const std::optional<QString>& kind) {
    if (!kind) return std::nullopt;
    if (*kind == u"required"_s) return ErrorMessages::REQUIRED();
    return StringExtensions::inject(locText(u"global"_s, u"error_max_limit"_s), qint64(999));
}

class ManageRewardAmounts : public ManageRewardDialogTest,
                            public ::testing::WithParamInterface<ManageRewardAmountCase> {};

TEST_P(ManageRewardAmounts, AreFilteredCutAndCheckedInOrder) {
    const ManageRewardAmountCase& c = GetParam();
    auto result = openDialog(Activity{});
    retype(u"token-field"_s, c.typed);
    EXPECT_EQ(editor(u"token-field"_s).text(), c.shown);
    // Gems of 1 rule out a reward of 0 and 0, which would ask for confirmation first.
    retype(u"gems-field"_s, u"1"_s);
    pressApply();
    if (c.error) {
        EXPECT_EQ(field(u"token-field"_s).shownError(), manageRewardAmountError(c.error));
        EXPECT_FALSE(result->has_value());
    } else {
        ASSERT_TRUE(testing_support::processEventsUntil([&] { return result->has_value(); }));
        ASSERT_TRUE(result->value());
        EXPECT_EQ(result->value()->tokens, StringExtensions::toInt(c.shown));
        EXPECT_FALSE(result->value()->id) << "a typed reward is not stored";
    }
}

// The field takes four characters, then the limits of -999 and 999 apply. So -1000 is cut to -100
// and accepted, 12345 is cut to 1234 and refused, and 1000 fits but is refused too. A lone minus
// is no number and gets the upper limit message.
INSTANTIATE_TEST_SUITE_P(
    Cases, ManageRewardAmounts,
    ::testing::Values(ManageRewardAmountCase{"Lowest", u"-999"_s, u"-999"_s, std::nullopt},
                      ManageRewardAmountCase{"Highest", u"999"_s, u"999"_s, std::nullopt},
                      ManageRewardAmountCase{"AboveTheMost", u"1000"_s, u"1000"_s, u"max"_s},
                      ManageRewardAmountCase{"BelowTheLeast", u"-1000"_s, u"-100"_s, std::nullopt},
                      ManageRewardAmountCase{"AFifthCharacterIsNotTaken", u"12345"_s, u"1234"_s, u"max"_s},
                      ManageRewardAmountCase{"ALoneMinusIsNoNumber", u"-"_s, u"-"_s, u"max"_s},
                      ManageRewardAmountCase{"LettersAreFilteredOut", u"a7b"_s, u"7"_s, std::nullopt},
                      ManageRewardAmountCase{"EmptyIsRequired", u""_s, u""_s, u"required"_s}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ManageRewardDialogTest, ABelowTheLeastSavedRewardFailsTheMinimumCheck) {
    // Typing cannot get below -999, because four characters leave a minus three digits. A listed
    // reward is put into the field whole, so -1500 is a way to reach the lower limit check.
    rewards.add(std::vector<Reward>{manageRewardTestReward(u"big"_s, -1500, 0, u"Fine"_s)});
    auto result = openDialog(Activity{});
    dialog()->chooseReward(0);
    EXPECT_EQ(editor(u"token-field"_s).text(), u"-1500"_s);
    pressApply();
    EXPECT_EQ(field(u"token-field"_s).shownError(),
              StringExtensions::inject(locText(u"global"_s, u"error_min_limit"_s), qint64(-999)));
    EXPECT_FALSE(result->has_value());
}

struct ManageRewardDropCase {
    const char* name;
    QString field;
    QString typed;  // over the whole text, or in front of it with `inFront`
    bool kept;
    bool inFront = false;
};

class ManageRewardSelectionDrops : public ManageRewardDialogTest,
                                   public ::testing::WithParamInterface<ManageRewardDropCase> {};

TEST_P(ManageRewardSelectionDrops, WhenATypedAmountDiffers) {
    const ManageRewardDropCase& c = GetParam();
    auto result = openDialog(Activity{});
    dialog()->chooseReward(0);
    ASSERT_TRUE(dialog()->selectedReward());
    EXPECT_EQ(editor(u"token-field"_s).text(), u"5"_s);
    EXPECT_EQ(editor(u"gems-field"_s).text(), u"2"_s);
    EXPECT_FALSE(get(u"tid_save_as_reward_switch"_s).isVisible()) << "a saved reward is not saved again";
    if (c.inFront) {
        QLineEdit& line = editor(c.field);
        line.setFocus();
        // Moves the cursor to the start without selecting, so that 0 typed before 5 gives 05. That
        // is still 5, and the reward stays chosen.
        line.home(false);
        QTest::keyClicks(&line, c.typed);
    } else {
        retype(c.field, c.typed);
    }
    EXPECT_EQ(dialog()->selectedReward().has_value(), c.kept);
    EXPECT_EQ(get(u"tid_save_as_reward_switch"_s).isVisible(), !c.kept);
    if (!c.kept) {
        retype(c.field, c.field == u"token-field"_s ? u"5"_s : u"2"_s);
        EXPECT_FALSE(dialog()->selectedReward()) << "typing the amount again does not bring it back";
    }
}

// What counts is the amount and not the edit: typing 2 over 2 keeps the reward, while 6 for 5, -2
// for 2 and an empty text drop it.
INSTANTIATE_TEST_SUITE_P(Cases, ManageRewardSelectionDrops,
                         ::testing::Values(ManageRewardDropCase{"LeadingZeroKeeps", u"token-field"_s, u"0"_s, true,
                                                                true},
                                           ManageRewardDropCase{"ClearingDrops", u"token-field"_s, u""_s, false},
                                           ManageRewardDropCase{"OtherTokensDrop", u"token-field"_s, u"6"_s, false},
                                           ManageRewardDropCase{"SameGemsKeep", u"gems-field"_s, u"2"_s, true},
                                           ManageRewardDropCase{"OtherGemsDrop", u"gems-field"_s, u"-2"_s, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ManageRewardDialogTest, ARewardNoLongerListedStaysSelectableAndIsReturnedUnchanged) {
    Activity activity;
    // This id is not in the list, which holds r1 alone, so the dialog adds the activity's own
    // reward at the end and the list grows to two.
    activity.rewardId = u"gone"_s;
    activity.rewardName = u"Old one"_s;
    // Fractions are dropped and not rounded: 3.7 tokens show as 3 and 1.5 gems as 1.
    activity.reward = ActivityReward(0, 1.5, 0, 3.7);
    auto result = openDialog(activity);
    ASSERT_TRUE(dialog()->rewards());
    ASSERT_EQ(dialog()->rewards()->size(), 2u);
    EXPECT_EQ(dialog()->rewards()->back().id, u"gone"_s);
    EXPECT_EQ(editor(u"token-field"_s).text(), u"3"_s);
    EXPECT_EQ(editor(u"gems-field"_s).text(), u"1"_s);
    pressApply();
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return result->has_value(); }));
    ASSERT_TRUE(result->value());
    EXPECT_EQ(result->value()->id, u"gone"_s);
    EXPECT_EQ(result->value()->name, u"Old one"_s);
    EXPECT_EQ(result->value()->tokens, 3);
    EXPECT_TRUE(saved.empty());
}

TEST_F(ManageRewardDialogTest, AZeroRewardAsksFirstAndADeclineKeepsItOpen) {
    auto result = openDialog(Activity{});
    EXPECT_EQ(editor(u"token-field"_s).text(), u"0"_s);
    EXPECT_EQ(editor(u"gems-field"_s).text(), u"0"_s);
    EXPECT_FALSE(dialog()->selectedReward());
    zeroAnswer = false;
    pressApply();
    EXPECT_EQ(zeroAsks, 1);
    EXPECT_FALSE(result->has_value());
    EXPECT_EQ(editor(u"token-field"_s).text(), u"0"_s);
    zeroAnswer = true;
    press(Qt::Key_Return);
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return result->has_value(); }));
    // A declined question is not remembered: the second try asks again.
    EXPECT_EQ(zeroAsks, 2);
    ASSERT_TRUE(result->value());
    EXPECT_FALSE(result->value()->id);
    EXPECT_EQ(result->value()->tokens, 0);
}

TEST_F(ManageRewardDialogTest, ANonManagerNeverSavesForLater) {
    manager.add(false);
    auto result = openDialog(Activity{});
    retype(u"token-field"_s, u"4"_s);
    EXPECT_FALSE(get(u"tid_save_as_reward_switch"_s).isVisible());
    // Sets the flag past the hidden switch. The dialog still has to go by the manager stream: the
    // save button stays hidden, and the reward is handed back without an id or a save.
    dialog()->setSaveForLater(true);
    EXPECT_FALSE(get(u"global::save"_s).isVisible());
    pressApply();
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return result->has_value(); }));
    ASSERT_TRUE(result->value());
    EXPECT_FALSE(result->value()->id);
    EXPECT_TRUE(saved.empty());
}

TEST_F(ManageRewardDialogTest, SaveForLaterNeedsANameAndStoresUnderANewIdBeforeClosing) {
    auto result = openDialog(Activity{});
    retype(u"token-field"_s, u"5"_s);
    click(get(u"tid_save_as_reward_switch"_s));
    ASSERT_TRUE(dialog()->saveForLater());
    EXPECT_TRUE(get(u"global::save"_s).isVisible());
    EXPECT_FALSE(get(u"global::apply"_s).isVisible());
    pressApply();
    EXPECT_EQ(field(u"manage_rewards_view::reward_name_label"_s).shownError(), ErrorMessages::NAME_FOR_REWARD());
    EXPECT_TRUE(saved.empty());
    EXPECT_FALSE(result->has_value());

    dynamic_cast<QLineEdit&>(get(u"manage_rewards_view::reward_name_label"_s)).setText(u"Big help"_s);
    // The reason given by the failed save has to reach the user in the toast, and the dialog stays
    // open so that the same input can be sent again.
    saveFailure = u"permission-denied"_s;
    pressApply();
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return !toasts.empty(); }));
    EXPECT_EQ(toasts.front().second, ToastType::ERROR);
    EXPECT_TRUE(toasts.front().first.contains(u"permission-denied"_s));
    EXPECT_FALSE(result->has_value()) << "an id no document has is never handed back";

    saveFailure.reset();
    pressApply();
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return result->has_value(); }));
    // One entry for the refused save and one for the repeat; the attempt without a name added
    // none.
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(saved.back().first, kManageRewardTestId);
    EXPECT_EQ(saved.back().second.tokens, 5);
    EXPECT_EQ(saved.back().second.name, u"Big help"_s);
    ASSERT_TRUE(result->value());
    EXPECT_EQ(result->value()->id, kManageRewardTestId);
}

}  // namespace
