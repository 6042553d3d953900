/*
 * Tests the reward editor by typing into its fields as a user would and then saving. The fixture
 * supplies the list of rewards and the staff flag from its own stream controllers, so a test can
 * change them before or after opening. Save runs to its end inside the helper; afterwards a test
 * looks either at the errors shown or at the reward the dialog closed with. The cases cover the
 * amounts' rules, typing limits, duplicate names and rewards with a translated name.
 */
#include "app/dialogs/reward/reward_dialog.h"

#include "app/extensions/string_extensions.h"
#include "app/utils/value_stream_controller.h"
#include "app/widget/fields/input_field.h"
#include "tests/app/support/scoped_texts.h"
#include "tests/support/screen_test.h"

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

Reward rewardEditorReward(const QString& id, const QString& name, qint64 tokens, qint64 gems) {
    Reward reward;
    reward.id = id;
    reward.name = name;
    reward.tokens = tokens;
    reward.gems = gems;
    return reward;
}

// The editor over the test's own reward list and staff flag, shown in the window.
class RewardEditorTest : public testing_support::ScreenTest {
protected:
    // Opens the editor over the fixture's streams. When it finishes, the answer is read from the
    // dialog's own result(), not from the value passed with the signal.
    RewardDialog* open(const Reward& reward) {
        RewardDialog::Dependencies d;
        d.rewards = liveSourceOf(rewards);
        d.isSuperAdmin = liveSourceOf(staff);
        window().resize(600, 700);
        dialog = show(new RewardDialog(reward, std::move(d)));
        QObject::connect(dialog, &DialogFrame::finished, dialog, [this](const BlurredPopup::Result&) {
            finished = true;
            answer = dialog->result();
        });
        return dialog;
    }
    // Waits for the save coroutine, so the checks can follow directly.
    void save() { testing_support::run(dialog->save()); }
    // Goes through the line edit because typed keys are subject to its validator and length limit,
    // while QLineEdit's setText bypasses the validator. An empty text only clears the field.
    static void retype(InputField* field, const QString& text) {
        field->lineEdit()->selectAll();
        field->lineEdit()->del();
        QTest::keyClicks(field->lineEdit(), text);
    }

    // The list starts empty, so unless a test adds rewards, no name can be a duplicate.
    ValueStreamController<std::vector<Reward>> rewards{std::vector<Reward>{}};
    ValueStreamController<bool> staff{false};
    RewardDialog* dialog = nullptr;
    bool finished = false;
    std::optional<Reward> answer;
};

QString rewardEditorText(const QString& key) { return locText(u"global"_s, key); }

// The amounts' checks on Save, each field's first failing rule; the zero rule of one
// amount sees the other as it is now.
struct RewardAmountsCase {
    // Also used as the name of the test, so it may hold only letters, digits and underscores.
    const char* label;
    QString tokens;
    QString gems;
    // No value means that the field must show no error.
    std::optional<QString> tokensError;
    std::optional<QString> gemsError;
};

class RewardAmountChecks : public RewardEditorTest, public ::testing::WithParamInterface<RewardAmountsCase> {};

TEST_P(RewardAmountChecks, ShowTheFirstFailingRule) {
    const RewardAmountsCase& c = GetParam();
    open(Reward());
    // A valid name is filled in so that only the amounts can stop the save.
    retype(dialog->nameField(), u"Ice cream"_s);
    // The amount fields of a blank reward start empty, so they need no clearing; the row with two
    // empty texts types nothing.
    QTest::keyClicks(dialog->tokensField()->lineEdit(), c.tokens);
    QTest::keyClicks(dialog->gemsField()->lineEdit(), c.gems);
    save();
    EXPECT_EQ(dialog->tokensField()->shownError(), c.tokensError);
    EXPECT_EQ(dialog->gemsField()->shownError(), c.gemsError);
    // One failing amount is enough to keep the editor open.
    EXPECT_EQ(finished, !c.tokensError && !c.gemsError);
    if (finished) {
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->tokens, c.tokens.toLongLong());
        EXPECT_EQ(answer->gems, c.gems.toLongLong());
        // A new reward leaves the editor without an id.
        EXPECT_FALSE(answer->id);
    }
}

const QString kRewardNonZero = u"at_least_one_field_should_non_zero"_s;

// With "-5" and "0" both fields pass, since one non-zero amount satisfies the zero rule for both
// and negative numbers are allowed. "1000" is above 999, and a lone minus, which is no number,
// gets the same limit message. The expected texts are looked up when googletest registers the
// rows, so they do not see texts that a test replaces while it runs.
INSTANTIATE_TEST_SUITE_P(
    Amounts, RewardAmountChecks,
    ::testing::Values(RewardAmountsCase{"BothZero", u"0"_s, u"0"_s, rewardEditorText(kRewardNonZero),
                                        rewardEditorText(kRewardNonZero)},
                      RewardAmountsCase{"TokensOnly", u"5"_s, u"0"_s, std::nullopt, std::nullopt},
                      RewardAmountsCase{"NegativeTokens", u"-5"_s, u"0"_s, std::nullopt, std::nullopt},
                      RewardAmountsCase{"OverTheMaximum", u"1000"_s, u"1"_s,
                                        StringExtensions::inject(rewardEditorText(u"error_max_limit"_s), u"999.0"_s),
                                        std::nullopt},
                      RewardAmountsCase{"AtTheMinimum", u"1"_s, u"-999"_s, std::nullopt, std::nullopt},
                      RewardAmountsCase{"MinusAlone", u"-"_s, u"3"_s,
                                        StringExtensions::inject(rewardEditorText(u"error_max_limit"_s), u"999.0"_s),
                                        std::nullopt},
                      RewardAmountsCase{"BothEmpty", QString(), QString(), rewardEditorText(u"error_enter_tokens"_s),
                                        rewardEditorText(u"error_enter_gems"_s)}),
    [](const ::testing::TestParamInfo<RewardAmountsCase>& info) { return std::string(info.param.label); });

TEST_F(RewardEditorTest, TheFieldsTakeNoMoreThanTheirLengthAndOnlySignedDigits) {
    open(Reward());
    // Four characters are allowed, which is what -999 needs. That leaves room for 1234, so the
    // range has to be checked again on Save.
    QTest::keyClicks(dialog->tokensField()->lineEdit(), u"12345"_s);
    EXPECT_EQ(dialog->tokensField()->text(), u"1234"_s);
    // The letter and the second minus are dropped as they are typed, and the remaining keys give
    // -12.
    QTest::keyClicks(dialog->gemsField()->lineEdit(), u"-a1-2"_s);
    EXPECT_EQ(dialog->gemsField()->text(), u"-12"_s);
    QTest::keyClicks(dialog->nameField()->lineEdit(), QString(65, u'x'));
    EXPECT_EQ(dialog->nameField()->text().size(), RewardDialog::kMaxNameLength);
    save();
    // 1234 is typed, but is more than 999 and less than -999 would be.
    EXPECT_EQ(dialog->tokensField()->shownError(),
              StringExtensions::inject(rewardEditorText(u"error_max_limit"_s), u"999.0"_s));
    grab(*dialog, u"reward_editor_errors"_s);
}

TEST_F(RewardEditorTest, AClearedAmountKeepsItsNumberForTheOthersZeroRule) {
    open(rewardEditorReward(u"r1"_s, u"Cinema"_s, 5, 0));
    EXPECT_EQ(dialog->tokensField()->text(), u"5"_s);
    retype(dialog->tokensField(), QString());
    // Clearing the field does not write a zero or an empty value into the working copy.
    EXPECT_EQ(dialog->workingCopy().tokens, 5);
    save();
    // The tokens are required; the gems' zero rule still sees 5 tokens.
    EXPECT_EQ(dialog->tokensField()->shownError(), rewardEditorText(u"error_enter_tokens"_s));
    // The gems are 0, so if the cleared tokens counted as 0 too, this field would show the zero
    // rule's error.
    EXPECT_EQ(dialog->gemsField()->shownError(), std::nullopt);
    EXPECT_FALSE(finished);
}

TEST_F(RewardEditorTest, KeepingTheNameSavesAndAnotherCaseOfItIsRefused) {
    // The list includes the edited reward itself, so the name check has to cope with meeting its
    // own entry.
    rewards.add(std::vector<Reward>{rewardEditorReward(u"r1"_s, u"Cinema"_s, 5, 0),
                                    rewardEditorReward(u"r2"_s, u"Ice cream"_s, 0, 2)});
    open(rewardEditorReward(u"r1"_s, u"Cinema"_s, 5, 0));
    // Differs from the reward's stored name only in case and is refused as a duplicate, while the
    // exact old name is accepted below.
    retype(dialog->nameField(), u"CINEMA"_s);
    save();
    EXPECT_EQ(dialog->nameField()->shownError(), locText(u"page_rewards"_s, u"reward_duplicate_name_error"_s));
    retype(dialog->nameField(), u"Cinema"_s);
    save();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->id, std::optional(u"r1"_s));
    EXPECT_EQ(answer->name, u"Cinema"_s);
}

TEST_F(RewardEditorTest, ABuiltInRewardGetsItsTranslatedNameBackAndStaffSeeTheKey) {
    // Must stay in scope for the whole test, because the translation is needed again when the
    // cleared field is refilled.
    testing_support::ScopedTexts texts(u"reward_names"_s, {{u"cinema"_s, u"Cinema night"_s}});
    // The name is left empty and only the key is set, so the text in the field can come from the
    // translation alone.
    Reward builtIn = rewardEditorReward(u"r1"_s, QString(), 5, 0);
    builtIn.localizedName = u"reward_names::cinema"_s;
    open(builtIn);
    EXPECT_EQ(dialog->nameField()->text(), u"Cinema night"_s);
    EXPECT_FALSE(get(u"tid_localisation_name_box"_s).isVisible());
    // Added while the editor is open: the box must appear through the stream, without reopening.
    staff.add(true);
    EXPECT_TRUE(get(u"tid_localisation_name_box"_s).isVisible());
    EXPECT_TRUE(get(u"tid_reward_name_from_translation"_s).isVisible());
    dialog->nameField()->lineEdit()->selectAll();
    dialog->nameField()->lineEdit()->del();
    // The translated name comes back only after the event loop has run, so it has to be waited
    // for.
    ASSERT_TRUE(waitUntil([&] { return dialog->nameField()->text() == u"Cinema night"_s; }));
    // The refilled text is only shown. The working copy's name stays empty, so the translation
    // does not become a name of its own.
    EXPECT_TRUE(dialog->workingCopy().name.isEmpty());
    grab(*dialog, u"reward_editor_staff"_s);
}

}  // namespace
