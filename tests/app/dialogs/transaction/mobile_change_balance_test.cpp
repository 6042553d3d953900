/*
 * Checks the dialog that changes a child's balance, from the waiting state through input,
 * validation and preview to the document that is written. The fixture shows the dialog on top of
 * replaceable dependencies, and tests then type, click or call it and read back labels, toasts and
 * the stored movements. Deposits and withdrawals are entered as positive amounts and a withdrawal
 * is negated on saving, while an edit takes signed amounts as they are. Writes and live data
 * arrive through the event loop, so tests drain events or wait for a condition before they
 * compare.
 */
#include "app/dialogs/transaction/mobile_change_balance.h"

#include "app/model/calendar/calendar.h"
#include "app/utils/loc_key.h"
#include "app/widget/buttons/ks_icon_button.h"
#include "app/widget/dialogs/basic_dialog_head.h"
#include "app/widget/fields/input_field.h"
#include "app/widget/prod/waiting_screen.h"
#include "tests/app/dialogs/transaction/balance_dialog_fixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::Value;
using platform::ValueMap;

namespace {

// Follows a dotted path through nested maps. For given.tokens the loop runs once, stepping into
// given, and the last part is then read as the number. Any gap on the way gives NaN, which equals
// nothing, so an EXPECT_EQ against 0 fails for a missing field instead of passing by accident.
double changeBalanceNumber(const ValueMap& map, const QString& path) {
    const ValueMap* at = &map;
    const QStringList parts = path.split(u'.');
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        const Value* next = at->find(parts[i]);
        if (!next || !next->asMap()) return std::nan("");
        at = next->asMap();
    }
    const Value* value = at->find(parts.last());
    return value ? value->asNumber().value_or(std::nan("")) : std::nan("");
}

// A missing key and a value that isn't text both come back as an empty string, so expect a
// non-empty text when presence matters.
QString changeBalanceText(const ValueMap& map, const QString& key) {
    const Value* value = map.find(key);
    return value && value->asText() ? *value->asText() : QString();
}

class ChangeBalanceTest : public BalanceDialogTest {
protected:
    // Queued events are run before returning, so values delivered through the event loop have
    // reached the labels by the time a test reads them.
    MobileChangeBalance* open(MobileChangeBalance::Arguments arguments) {
        auto* dialog = show(new MobileChangeBalance(dependencies(), std::move(arguments)));
        testing_support::drainEvents();
        return dialog;
    }
    // Passing nullopt opens the dialog with no child chosen. Leaving the argument out picks the
    // kid.
    MobileChangeBalance* openDeposit(std::optional<QString> avatarId = u"kid"_s) {
        return open({.avatarId = avatarId, .transaction = std::nullopt, .type = DIALOG_TYPE::DEPOSIT});
    }
    QString labelText(const QString& id) {
        auto* label = find<QLabel>(id);
        return label ? label->text() : u"<none>"_s;
    }
    // Runs the save to its end and returns its verdict: true once the change is stored, false when
    // it was refused or the write failed.
    bool saved(MobileChangeBalance* dialog) {
        auto saving = dialog->save();
        return testing_support::run(std::move(saving));
    }
    // The stored movements once the expected number arrived.
    std::vector<std::pair<QString, ValueMap>> storedWhen(std::size_t count) {
        // Gives back the last reading even if the expected count never came, so callers check the
        // size before they index into the result.
        std::vector<std::pair<QString, ValueMap>> found;
        waitUntil([&] {
            found = stored();
            return found.size() == count;
        });
        return found;
    }
};

// The account comes from a stream that has sent nothing yet, which alone keeps the waiting screen
// up. The first account to arrive ends the wait without the dialog being opened again.
TEST_F(ChangeBalanceTest, WaitsForTheFamilyTheAccountAndTheBalancesThenShowsTheChildsBalance) {
    ValueStreamController<Account> none;
    auto deps = dependencies();
    deps.account = liveSourceOf(none);
    auto* dialog = show(new MobileChangeBalance(deps, {.avatarId = u"kid"_s, .type = DIALOG_TYPE::DEPOSIT}));
    EXPECT_TRUE(dialog->isWaiting());
    EXPECT_TRUE(dialog->findChild<WaitingScreen*>());
    none.add(Account());
    EXPECT_FALSE(dialog->isWaiting());
    EXPECT_EQ(labelText(u"tid_balance_tokens"_s), u"5"_s);
    EXPECT_EQ(labelText(u"tid_balance_gems"_s), u"4"_s);
    EXPECT_EQ(labelText(u"tid_balance_money"_s), u"$1.00"_s);
    EXPECT_EQ(dialog->frame()->accessibleName(), locText(u"mobile_change_balance"_s, u"DEPOSIT"_s));
    EXPECT_TRUE(find(u"DEPOSIT_dialog_submit"_s));
    // A child without a balance entry shows 0; the live balance follows.
    dialog->chooseChild(sis);
    EXPECT_EQ(labelText(u"tid_balance_tokens"_s), u"0"_s);
    // The fourth argument of ActivityReward is the token amount, so 9 shows up under tokens. The
    // new balances reach the open dialog without the child being chosen again.
    balances.add(BalanceDialogDependencies::Balances{{u"sis"_s, ActivityReward(0, 0, 0, 9)}});
    EXPECT_EQ(labelText(u"tid_balance_tokens"_s), u"9"_s);
}

// The kid holds 5 tokens and 4 gems, so taking 5 and 2 previews 0 and 2. All the amounts go into
// one document under given, with their signs turned, and a currency left alone is stored as 0.
TEST_F(ChangeBalanceTest, AWithdrawalStoresTheNegatedAmountsAsOnePendingChange) {
    MobileChangeBalance* dialog =
        open({.avatarId = u"kid"_s, .transaction = std::nullopt, .type = DIALOG_TYPE::WITHDRAW});
    // The backspace removes the 0 the field starts with, so the text becomes 5 and not 05.
    type(*inputField(u"tid_desire_tokens_balance"_s)->lineEdit(), u"\b5"_s);
    dialog->setAmountText(BalanceCurrency::gems, u"2"_s);
    dialog->setAmountText(BalanceCurrency::money, u"0.125"_s);
    // The preview takes the amounts off the current balance.
    EXPECT_EQ(labelText(u"tid_new_balance_tokens"_s), u"0"_s);
    EXPECT_EQ(labelText(u"tid_new_balance_gems"_s), u"2"_s);
    ASSERT_TRUE(saved(dialog));
    const auto documents = storedWhen(1);
    ASSERT_EQ(documents.size(), 1u);
    const ValueMap& stored = documents[0].second;
    // The document is stored under the id that the dialog made for itself, the same one a retry
    // would use.
    EXPECT_EQ(documents[0].first, *dialog->newId());
    EXPECT_EQ(changeBalanceNumber(stored, u"given.tokens"_s), -5);
    EXPECT_EQ(changeBalanceNumber(stored, u"given.gems"_s), -2);
    // 0.125 lies exactly between two hundredths and goes away from zero, to 0.13. Rounding to the
    // even digit would give 0.12.
    EXPECT_EQ(changeBalanceNumber(stored, u"given.poketMoney"_s), -0.13);  // hundredths
    EXPECT_EQ(changeBalanceNumber(stored, u"given.bancBalance"_s), 0);
    EXPECT_EQ(changeBalanceText(stored, u"action"_s), u"change-balance"_s);
    EXPECT_EQ(changeBalanceText(stored, u"avatarId"_s), u"kid"_s);
    EXPECT_EQ(changeBalanceText(stored, u"createdByAvatarId"_s), u"mom"_s);
    EXPECT_TRUE(toasts.contains(u"SUCCESS: "_s +
                                locText(u"mobile_child_style_exchange"_s, u"transaction_created_sucessfully"_s)));
    EXPECT_TRUE(dialog->frame()->closed());
}

// The id is made on the first attempt and kept for as long as the dialog is open, so a retry
// writes to the same document. A fresh id per attempt could leave two changes for one intention.
TEST_F(ChangeBalanceTest, ADoublePressAndARetryAfterAFailedWriteStoreOneDocument) {
    // A count of writes that are to fail: with 1, the first is refused and the later ones go
    // through.
    failWrites = std::make_shared<int>(1);
    MobileChangeBalance* dialog = openDeposit();
    dialog->setAmountText(BalanceCurrency::tokens, u"3"_s);
    // The first write fails: the dialog stays with its input and says so.
    ASSERT_FALSE(saved(dialog));
    ASSERT_TRUE(dialog->newId());
    const QString id = *dialog->newId();
    EXPECT_FALSE(dialog->frame()->closed());
    EXPECT_EQ(dialog->amountText(BalanceCurrency::tokens), u"3"_s);
    EXPECT_TRUE(
        toasts.contains(u"ERROR: "_s + locText(u"mobile_child_style_exchange"_s, u"transaction_save_failed"_s)));
    // Two presses at once, then the retry: the same id each time.
    auto first = dialog->save();
    // Called while the first save is still under way. It answers false and writes nothing, and the
    // first one finishes undisturbed.
    auto second = dialog->save();
    EXPECT_TRUE(testing_support::run(std::move(first)));
    EXPECT_FALSE(testing_support::run(std::move(second)));
    EXPECT_EQ(*dialog->newId(), id);
    const auto documents = storedWhen(1);
    ASSERT_EQ(documents.size(), 1u);
    EXPECT_EQ(documents[0].first, id);
    // A late second write would surface once the remaining events have run, so the count is taken
    // again.
    testing_support::drainEvents();
    EXPECT_EQ(stored().size(), 1u);
}

struct ChangeBalanceCheckCase {
    const char* name;
    DIALOG_TYPE type;
    QString text;
    std::optional<QString> key;  // the message's key, none when it passes
};

// The check is a static function of text and type, so these cases need neither a window nor the
// fixture.
class ChangeBalanceCheckTest : public ::testing::TestWithParam<ChangeBalanceCheckCase> {};

// A text of blanks counts as missing. Letters pass the required check and are then refused with
// the maximum message, as if they were too large. The minimum is checked last.
TEST_P(ChangeBalanceCheckTest, EachAmountPassesTheRequiredMaximumAndMinimumChecksInOrder) {
    const auto& c = GetParam();
    const std::optional<QString> message = MobileChangeBalance::checkAmount(c.text, c.type);
    // Passing is expressed by the absence of a message. The return keeps the code below from
    // reading a key that isn't there.
    if (!c.key) {
        EXPECT_FALSE(message) << message->toStdString();
        return;
    }
    ASSERT_TRUE(message);
    // The limit is put in place of the braces in the message: 1000 at the top, and at the bottom 0
    // for deposits and withdrawals or -1000 for an edit.
    if (*c.key == u"required"_s)
        EXPECT_EQ(*message, locText(u"app_constants"_s, u"error_message_required"_s));
    else if (*c.key == u"max"_s)
        EXPECT_EQ(*message, locText(u"global"_s, u"error_message_max_limit"_s).replace(u"{}"_s, u"1000"_s));
    else
        EXPECT_EQ(*message, locText(u"global"_s, u"error_message_min_limit"_s)
                                .replace(u"{}"_s, c.type == DIALOG_TYPE::DEFAULT ? u"-1000"_s : u"0"_s));
}

// Both limits are inclusive: 1000 and -1000 pass, while 1000.5 and -1001 do not. The same -1 is
// refused for a deposit and accepted for an edit.
INSTANTIATE_TEST_SUITE_P(
    Amounts, ChangeBalanceCheckTest,
    ::testing::Values(ChangeBalanceCheckCase{"Thousand", DIALOG_TYPE::DEPOSIT, u"1000"_s, std::nullopt},
                      ChangeBalanceCheckCase{"JustAbove", DIALOG_TYPE::DEPOSIT, u"1000.5"_s, u"max"_s},
                      ChangeBalanceCheckCase{"Above", DIALOG_TYPE::WITHDRAW, u"1001"_s, u"max"_s},
                      ChangeBalanceCheckCase{"Letters", DIALOG_TYPE::DEPOSIT, u"abc"_s, u"max"_s},
                      ChangeBalanceCheckCase{"Blank", DIALOG_TYPE::DEPOSIT, u"  "_s, u"required"_s},
                      ChangeBalanceCheckCase{"NegativeDeposit", DIALOG_TYPE::DEPOSIT, u"-1"_s, u"min"_s},
                      ChangeBalanceCheckCase{"NegativeWithdrawal", DIALOG_TYPE::WITHDRAW, u"-1"_s, u"min"_s},
                      ChangeBalanceCheckCase{"NegativeEdit", DIALOG_TYPE::DEFAULT, u"-1"_s, std::nullopt},
                      ChangeBalanceCheckCase{"EditFloor", DIALOG_TYPE::DEFAULT, u"-1000"_s, std::nullopt},
                      ChangeBalanceCheckCase{"BelowEditFloor", DIALOG_TYPE::DEFAULT, u"-1001"_s, u"min"_s}),
    [](const auto& info) { return std::string(info.param.name); });

// Save needs at least one amount that counts as something other than 0. It is not a check of the
// limits, which are tested only when saving.
TEST_F(ChangeBalanceTest, SaveFollowsTheAmountsAndTheButtonsKeepToTheFloor) {
    MobileChangeBalance* dialog = openDeposit();
    EXPECT_FALSE(dialog->canSave());  // 0, 0 and 0
    EXPECT_FALSE(find<KsIconButton>(u"tid_deduct_token"_s)->isEnabled());
    dialog->setAmountText(BalanceCurrency::gems, u"abc"_s);
    EXPECT_FALSE(dialog->canSave());  // letters count as 0
    // The tokens' minus button is off at the text 0, but the gems' one is on at 0.0, although both
    // are worth nothing.
    dialog->setAmountText(BalanceCurrency::gems, u"0.0"_s);
    EXPECT_TRUE(find<KsIconButton>(u"tid_deduct_gem"_s)->isEnabled());
    dialog->setAmountText(BalanceCurrency::gems, u"0.5"_s);
    EXPECT_TRUE(dialog->canSave());
    // A full step down from 0.5 would give -0.5. The button stops at the floor of 0 instead, and
    // with that Save is off again.
    click(*find(u"tid_deduct_gem"_s));
    EXPECT_EQ(dialog->amountText(BalanceCurrency::gems), u"0"_s);
    EXPECT_FALSE(dialog->canSave());

    // Plus has no bound; the check on Save refuses 1001 and writes nothing.
    dialog->setAmountText(BalanceCurrency::tokens, u"1000"_s);
    click(*find(u"tid_add_token"_s));
    EXPECT_EQ(dialog->amountText(BalanceCurrency::tokens), u"1001"_s);
    EXPECT_TRUE(dialog->canSave());
    // The refused save marks the tokens field, and the reset button then returns that amount to 0.
    EXPECT_FALSE(saved(dialog));
    EXPECT_TRUE(inputField(u"tid_desire_tokens_balance"_s)->isInError());
    click(*find(u"tid_reset_tokens"_s));
    EXPECT_EQ(dialog->amountText(BalanceCurrency::tokens), u"0"_s);
    // Lets any write still on its way land before the store is declared empty.
    testing_support::drainEvents();
    EXPECT_TRUE(stored().empty());
}

// With no child there is no balance to show, so a dash stands in its place. The plus button still
// receives the tap, but it answers with a warning and leaves the amount at 0. Once a child is
// chosen the same tap adds 1.
TEST_F(ChangeBalanceTest, WithoutAChildEverythingIsGreyAndATapAsksForOne) {
    MobileChangeBalance* dialog = openDeposit(std::nullopt);
    EXPECT_EQ(labelText(u"tid_balance_tokens"_s), u"—"_s);
    EXPECT_FALSE(dialog->canSave());
    click(*find(u"tid_add_token"_s));
    EXPECT_EQ(dialog->amountText(BalanceCurrency::tokens), u"0"_s);
    EXPECT_TRUE(toasts.contains(u"WARNING: "_s + locText(u"mobile_change_balance"_s, u"select_user_first"_s)));
    dialog->chooseChild(kid);
    testing_support::drainEvents();
    EXPECT_EQ(labelText(u"tid_balance_tokens"_s), u"5"_s);
    click(*find(u"tid_add_token"_s));
    EXPECT_EQ(dialog->amountText(BalanceCurrency::tokens), u"1"_s);
    EXPECT_TRUE(dialog->canSave());
}

// The single document at the end speaks for both halves: Enter wrote one and Escape none.
TEST_F(ChangeBalanceTest, EnterSavesAndEscapeClosesWithoutWriting) {
    MobileChangeBalance* dialog = openDeposit();
    QTest::keyClick(dialog->frame(), Qt::Key_Escape);
    EXPECT_TRUE(dialog->frame()->closed());
    // The first dialog's window has to go before the second is opened, so that lookups and key
    // presses reach the new one.
    closeWindow();

    dialog = openDeposit();
    dialog->setAmountText(BalanceCurrency::money, u"2.5"_s);
    QTest::keyClick(dialog->frame(), Qt::Key_Return);
    // A key press hands back no task to run, so the closed frame is the sign that the save is
    // through.
    ASSERT_TRUE(waitUntil([dialog] { return dialog->frame()->closed(); }));
    const auto documents = storedWhen(1);
    ASSERT_EQ(documents.size(), 1u);
    EXPECT_EQ(changeBalanceNumber(documents[0].second, u"given.poketMoney"_s), 2.5);
}

// An edit shows the signed amount, so -5 tokens appear as such and the minus button stays on,
// since the floor is -1000 here. Saving keeps the action reward and the description instead of
// turning the movement into a plain balance change.
TEST_F(ChangeBalanceTest, AnEditShowsTheStoredAmountsKeepsTheKindAndAScheduleShowsItsEnd) {
    Transaction edited;
    edited.id = u"m1"_s;
    edited.accountId = u"fam"_s;
    edited.action = u"reward"_s;
    edited.avatarId = u"kid"_s;
    edited.given = ActivityReward(0, 0, 0, -5);
    edited.description = u"late"_s;
    edited.recurringCalendars = {Calendar::instance(RecurrenceType::DAILY, platform::Timestamp::fromDateTime(now()))};
    // The movement is put in the store first, so the save updates an existing document.
    storeMovement(edited);
    MobileChangeBalance* dialog = open({.avatarId = u"kid"_s, .transaction = edited, .type = DIALOG_TYPE::DEFAULT});
    EXPECT_EQ(dialog->amountText(BalanceCurrency::tokens), u"-5"_s);
    EXPECT_TRUE(find<KsIconButton>(u"tid_deduct_token"_s)->isEnabled());
    EXPECT_EQ(dialog->frame()->accessibleName(), locText(u"mobile_child_style_exchange"_s, u"edit_title"_s));

    Calendar weekly = Calendar::instance(RecurrenceType::WEEKLY, platform::Timestamp::fromDateTime(now()));
    weekly.endDate = platform::Timestamp::fromDateTime(now().addDays(14));
    // The reply the fixture gives when the dialog asks for a schedule. The title it was asked with
    // is kept in scheduleTitles. The end date, 14 days on, is what makes the end label appear.
    scheduleAnswer = std::vector<Calendar>{weekly};
    click(*find(u"mobile_change_balance::schedule_DEFAULT"_s));
    ASSERT_TRUE(waitUntil([dialog] { return dialog->calendars().size() == 1; }));
    EXPECT_EQ(scheduleTitles, QStringList{locText(u"mobile_change_balance"_s, u"schedule_DEFAULT"_s)});
    EXPECT_TRUE(labelText(u"tid_schedule_end_time"_s).startsWith(u"Ends "_s));

    dialog->setAmountText(BalanceCurrency::tokens, u"-7"_s);
    ASSERT_TRUE(saved(dialog));
    ValueMap stored;
    // The document exists before the save, so waiting for a count would return at once with the
    // old amounts. The wait is for the new amount instead. While nothing has been read, the lookup
    // gives NaN and the wait goes on.
    waitUntil([&] {
        // The local map has the same name as the fixture's method, so the method needs this-> to
        // be reached.
        const auto documents = this->stored();
        if (documents.size() == 1) stored = documents[0].second;
        return changeBalanceNumber(stored, u"given.tokens"_s) == -7;
    });
    EXPECT_EQ(changeBalanceNumber(stored, u"given.tokens"_s), -7);  // as typed, not negated
    EXPECT_EQ(changeBalanceText(stored, u"action"_s), u"reward"_s);
    EXPECT_EQ(changeBalanceText(stored, u"description"_s), u"late"_s);
    EXPECT_TRUE(toasts.contains(u"SUCCESS: "_s +
                                locText(u"mobile_child_style_exchange"_s, u"transaction_updated_sucessfully"_s)));
}

// A change with doneAt set can be looked at but no longer saved, and the delete action is left out
// of the bar.
TEST_F(ChangeBalanceTest, ASettledChangeIsOnlyShown) {
    Transaction settled;
    settled.id = u"m2"_s;
    settled.action = u"change-balance"_s;
    settled.avatarId = u"kid"_s;
    settled.given = ActivityReward(0, 0, 0, 5);
    settled.doneAt = platform::Timestamp::fromDateTime(now());
    MobileChangeBalance* dialog = open({.avatarId = u"kid"_s, .transaction = settled, .type = DIALOG_TYPE::DEFAULT});
    EXPECT_TRUE(dialog->isReadOnly());
    EXPECT_FALSE(dialog->canSave());
    EXPECT_FALSE(find(u"bar_right_side_action_"_s + locText(u"global"_s, u"delete"_s)));
}

// Deleting takes two steps: askDelete brings up a confirmation, and clicking its button removes
// the document and closes the dialog.
TEST_F(ChangeBalanceTest, DeleteAsksFirstThenRemovesThePendingChange) {
    Transaction pending;
    pending.id = u"m3"_s;
    pending.accountId = u"fam"_s;
    pending.action = u"change-balance"_s;
    pending.avatarId = u"kid"_s;
    pending.given = ActivityReward(0, 1, 0, 0);
    pending.recurringCalendars = {Calendar::instance(RecurrenceType::DAILY, platform::Timestamp::fromDateTime(now()))};
    storeMovement(pending);
    // Shows that the movement really was stored, without which the empty store at the end would
    // prove nothing.
    ASSERT_EQ(stored().size(), 1u);
    MobileChangeBalance* dialog = open({.avatarId = u"kid"_s, .transaction = pending, .type = DIALOG_TYPE::DEFAULT});
    dialog->askDelete();
    QWidget* confirm = nullptr;
    // The confirmation appears through the event loop. The condition keeps the widget it finds, so
    // the click below uses that same one.
    ASSERT_TRUE(waitUntil([&] { return (confirm = find(u"tid_confirm_delete"_s)) != nullptr; }));
    click(*confirm);
    ASSERT_TRUE(waitUntil([dialog] { return dialog->frame()->closed(); }));
    EXPECT_TRUE(storedWhen(0).empty());
    EXPECT_TRUE(toasts.contains(u"SUCCESS: "_s +
                                locText(u"mobile_child_style_exchange"_s, u"transaction_removed_sucessfully"_s)));
}

}  // namespace
