/*
 * Checks the dialog that turns tokens into gems or gems into money, or spends money, in the
 * parent's and the child's form. The tests push rates and balances through the fixture's sources,
 * open the dialog, edit a field, and where they save they read the stored documents back. The
 * chosen kind sets the rate by which one field fills the other. The balance rules are tested
 * apart, through the static balanceCheck. After a successful save the parent's dialog closes,
 * while the child's stays open for the next exchange.
 */
#include "app/dialogs/transaction/mobile_exchange.h"

#include "app/utils/loc_key.h"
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

// Reads a number two levels down, such as tokens within given. A missing key, an outer value that
// is no map or an inner one that is no number gives NaN, which equals nothing, so an expected 0
// cannot be met by an absent field.
double exchangeNumber(const ValueMap& map, const QString& key, const QString& inner) {
    const Value* outer = map.find(key);
    if (!outer || !outer->asMap()) return std::nan("");
    const Value* value = outer->asMap()->find(inner);
    return value ? value->asNumber().value_or(std::nan("")) : std::nan("");
}

// A missing key and a value that is no text both read as an empty string. A check against a
// non-empty text therefore proves that the key is there; a check against an empty one does not.
QString exchangeStoredText(const ValueMap& map, const QString& key) {
    const Value* value = map.find(key);
    return value && value->asText() ? *value->asText() : QString();
}

// The first rate serves TOKENS_TO_GEMS, the second GEMS_TO_MONEY. Unequal rates show which one was
// used: with (10, 5), 20 given becomes 2 gems or 4 money.
Account exchangeAccount(qint64 tokensIntoOneGem, qint64 gemsIntoOneMoney) {
    Account account;
    account.rateOptions.tokensIntoOneGem = tokensIntoOneGem;
    account.rateOptions.gemsIntoOneMoney = gemsIntoOneMoney;
    return account;
}

class ExchangeTest : public BalanceDialogTest {
protected:
    MobileExchange* openParent(std::optional<QString> avatarId = u"kid"_s,
                               std::optional<Transaction> transaction = std::nullopt) {
        auto* dialog = show(new MobileExchange(dependencies(), {.avatarId = avatarId, .transaction = transaction}));
        // Pending events are run before the dialog is handed out, so a test starts from a settled
        // state.
        testing_support::drainEvents();
        return dialog;
    }
    // Returns the child's form through the base type, so the tests drive both forms with the same
    // calls.
    MobileExchange* openChild() {
        auto* dialog = show(new MobileChildStyleExchange(dependencies(), u"kid"_s));
        testing_support::drainEvents();
        return dialog;
    }
    // Runs the save to its end and gives its answer: false for a refused exchange, true for an
    // accepted one. What was written is checked separately, through storedWhen.
    bool saved(MobileExchange* dialog) {
        auto saving = dialog->save();
        return testing_support::run(std::move(saving));
    }
    // Polls the stored movements until there are exactly count of them. If the wait runs out, the
    // last reading is returned, so callers check the size before they index.
    std::vector<std::pair<QString, ValueMap>> storedWhen(std::size_t count) {
        std::vector<std::pair<QString, ValueMap>> found;
        waitUntil([&] {
            found = stored();
            return found.size() == count;
        });
        return found;
    }
    QString labelText(const QString& id) {
        auto* label = find<QLabel>(id);
        // The marker keeps a label that is not there apart from one that is there but empty.
        return label ? label->text() : u"<none>"_s;
    }
};

// One edit and what must follow from it: typed goes into the field picked by typeGiven, while
// given and received are the texts of both fields afterwards.
struct LinkedFieldCase {
    const char* name;
    qint64 rate;
    TransactionAction kind;
    bool typeGiven;  // else the received field
    QString typed;
    QString given;
    QString received;
    bool canSave;
};

class ExchangeLinkedFieldsTest : public ExchangeTest, public ::testing::WithParamInterface<LinkedFieldCase> {};

TEST_P(ExchangeLinkedFieldsTest, TheEditedFieldSetsTheOtherAtTheKindsRate) {
    const auto& c = GetParam();
    // Both rates get the same number, so a row needs just one, whatever its kind. The balance of
    // 100 in each currency covers every amount in the table, so canSave hangs on the input and not
    // on the balance.
    account.add(exchangeAccount(c.rate, c.rate));
    balances.add(BalanceDialogDependencies::Balances{{u"kid"_s, ActivityReward(0, 100, 100, 100)}});
    MobileExchange* dialog = openParent();
    dialog->chooseKind(c.kind);
    if (c.typeGiven)
        dialog->givenEdited(c.typed);
    else
        dialog->receivedEdited(c.typed);
    EXPECT_EQ(dialog->givenText(), c.given);
    EXPECT_EQ(dialog->receivedText(), c.received);
    EXPECT_EQ(dialog->canSave(), c.canSave);
}

// Given to received divides: 25 / 10 = 2.5, and 10 / 3 is shown as 3.3. Received to given
// multiplies: 3 * 10 = 30. The edited field keeps its text as typed, even when it cannot be used.
// Zero, a negative number or letters in the given field empty the received one, and letters in the
// received field empty the given one. A negative received amount is still converted, -2 * 10 =
// -20, but cannot be saved.
INSTANTIATE_TEST_SUITE_P(
    Fields, ExchangeLinkedFieldsTest,
    ::testing::Values(
        LinkedFieldCase{"TwentyFiveAtTen", 10, TransactionAction::TOKENS_TO_GEMS, true, u"25"_s, u"25"_s, u"2.5"_s,
                        true},
        LinkedFieldCase{"ThreeGemsAtTen", 10, TransactionAction::TOKENS_TO_GEMS, false, u"3"_s, u"30"_s, u"3"_s, true},
        LinkedFieldCase{"TenAtThree", 3, TransactionAction::TOKENS_TO_GEMS, true, u"10"_s, u"10"_s, u"3.3"_s, true},
        LinkedFieldCase{"ZeroGiven", 10, TransactionAction::TOKENS_TO_GEMS, true, u"0"_s, u"0"_s, u""_s, false},
        LinkedFieldCase{"NegativeGiven", 10, TransactionAction::TOKENS_TO_GEMS, true, u"-5"_s, u"-5"_s, u""_s, false},
        LinkedFieldCase{"LettersGiven", 10, TransactionAction::GEMS_TO_MONEY, true, u"ab"_s, u"ab"_s, u""_s, false},
        // A negative received amount would run the exchange backwards: never saved.
        LinkedFieldCase{"NegativeReceived", 10, TransactionAction::TOKENS_TO_GEMS, false, u"-2"_s, u"-20"_s, u"-2"_s,
                        false},
        LinkedFieldCase{"LettersReceived", 10, TransactionAction::TOKENS_TO_GEMS, false, u"x"_s, u""_s, u"x"_s, false},
        LinkedFieldCase{"MoneySpent", 10, TransactionAction::MONEY_REMOVE, true, u"4"_s, u"4"_s, u"0.4"_s, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ExchangeTest, AFieldWrittenByTheOtherDoesNotEchoAndAKindChangeRecomputesTheReceivedSide) {
    account.add(exchangeAccount(10, 5));
    MobileExchange* dialog = openParent();
    auto* given = inputField(u"tid_given_input"_s);
    auto* received = inputField(u"tid_res_input"_s);
    ASSERT_TRUE(given && received);
    // A field drives the other one while it has the focus, so the focus must be set before typing
    // for the keys to count as an edit by the user.
    given->lineEdit()->setFocus();
    type(*given->lineEdit(), u"20"_s);
    EXPECT_EQ(dialog->receivedText(), u"2"_s);
    EXPECT_EQ(received->text(), u"2"_s);
    // Written from code, without the focus: nothing follows.
    received->setText(u"7"_s);
    EXPECT_EQ(dialog->givenText(), u"20"_s);
    // The given 20 stays and the received side is worked out anew, which also replaces the 7
    // written above.
    dialog->chooseKind(TransactionAction::GEMS_TO_MONEY);
    EXPECT_EQ(dialog->receivedText(), u"4"_s);  // 20 gems at 5 a unit
    // The rates are read at every rebuild.
    account.add(exchangeAccount(4, 5));
    dialog->chooseKind(TransactionAction::TOKENS_TO_GEMS);
    EXPECT_EQ(dialog->rate(), 10);  // the parent's dialog keeps the first account
}

// debitTokens and debitMoney say how far below zero the child may go. A case without a key is one
// that passes. injected is what replaces {} in the message and stays empty for a message without a
// number.
struct BalanceCheckCase {
    const char* name;
    TransactionAction kind;
    ActivityReward balance;
    qint64 debitTokens;
    qint64 debitMoney;
    double given;
    std::optional<QString> key;
    QString injected;
};

// Needs no window and no back end, since balanceCheck gets the balance and the child as arguments.
class ExchangeBalanceCheckTest : public ::testing::TestWithParam<BalanceCheckCase> {};

TEST_P(ExchangeBalanceCheckTest, TheFirstFailingCheckGivesItsMessage) {
    const auto& c = GetParam();
    Avatar child;
    child.debitTokens = c.debitTokens;
    child.debitMoney = c.debitMoney;
    const std::optional<QString> message = MobileExchange::balanceCheck(c.kind, c.given, c.balance, child);
    if (!c.key) {
        EXPECT_FALSE(message) << message->toStdString();
        return;
    }
    ASSERT_TRUE(message);
    // The text is looked up by its key, so a change of wording does not break the test.
    QString expected = locText(u"mobile_child_style_exchange"_s, *c.key);
    if (!c.injected.isEmpty()) expected.replace(u"{}"_s, c.injected);
    EXPECT_EQ(*message, expected);
}

// An amount passes as long as the balance after it is not below minus the limit. With 5 tokens and
// a limit of 3, 8 leaves -3 and passes, while 9 leaves -4 and is refused with -3 in the message.
// With 1 money and a limit of 2, 3 passes and 3.5 does not. A limit of 0 leads to the plain
// message without a number. Gems ignore both limits: 4.5 out of 4 is refused although each limit
// is 9.
INSTANTIATE_TEST_SUITE_P(
    Checks, ExchangeBalanceCheckTest,
    ::testing::Values(
        BalanceCheckCase{
            "FiveOfFive", TransactionAction::TOKENS_TO_GEMS, ActivityReward(0, 0, 0, 5), 0, 0, 5, std::nullopt, {}},
        BalanceCheckCase{"FiveAndAHalf",
                         TransactionAction::TOKENS_TO_GEMS,
                         ActivityReward(0, 0, 0, 5),
                         0,
                         0,
                         5.5,
                         u"not_enough_tokens"_s,
                         {}},
        BalanceCheckCase{"EightWithLimitThree",
                         TransactionAction::TOKENS_TO_GEMS,
                         ActivityReward(0, 0, 0, 5),
                         3,
                         0,
                         8,
                         std::nullopt,
                         {}},
        BalanceCheckCase{"NineWithLimitThree", TransactionAction::TOKENS_TO_GEMS, ActivityReward(0, 0, 0, 5), 3, 0, 9,
                         u"not_enough_tokens_borowing_limit"_s, u"-3"_s},
        BalanceCheckCase{"GemsNeverBorrow",
                         TransactionAction::GEMS_TO_MONEY,
                         ActivityReward(0, 4, 0, 0),
                         9,
                         9,
                         4.5,
                         u"not_enough_gems"_s,
                         {}},
        BalanceCheckCase{"MoneyThreeWithLimitTwo",
                         TransactionAction::MONEY_REMOVE,
                         ActivityReward(0, 0, 1, 0),
                         0,
                         2,
                         3,
                         std::nullopt,
                         {}},
        BalanceCheckCase{"MoneyThreeAndAHalf", TransactionAction::MONEY_REMOVE, ActivityReward(0, 0, 1, 0), 0, 2, 3.5,
                         u"not_enough_money_borowing_limit"_s, u"-2"_s},
        BalanceCheckCase{"MoneyWithoutLimit",
                         TransactionAction::MONEY_REMOVE,
                         ActivityReward(0, 0, 1, 0),
                         0,
                         0,
                         1.01,
                         u"not_enough_money"_s,
                         {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ExchangeTest, ARefusedExchangeKeepsTheInputAndAnAcceptedOneStoresTheGivenAmountOnly) {
    account.add(exchangeAccount(3, 10));
    balances.add(BalanceDialogDependencies::Balances{{u"kid"_s, ActivityReward(0, 0, 0, 5)}});
    MobileExchange* dialog = openParent();
    dialog->givenEdited(u"5.5"_s);
    EXPECT_FALSE(saved(dialog));
    EXPECT_TRUE(toasts.contains(u"ERROR: "_s + locText(u"mobile_child_style_exchange"_s, u"not_enough_tokens"_s)));
    EXPECT_EQ(dialog->givenText(), u"5.5"_s);

    // The new balance reaches the open dialog: 10 tokens would be too many for the 5 it had
    // before, but 12 cover them.
    balances.add(BalanceDialogDependencies::Balances{{u"kid"_s, ActivityReward(0, 0, 0, 12)}});
    dialog->givenEdited(u"10"_s);
    EXPECT_EQ(dialog->receivedText(), u"3.3"_s);
    ASSERT_TRUE(saved(dialog));
    // Waiting for exactly one document also shows that the refused try stored nothing.
    const auto documents = storedWhen(1);
    ASSERT_EQ(documents.size(), 1u);
    const ValueMap& stored = documents[0].second;
    EXPECT_EQ(documents[0].first, *dialog->newId());
    EXPECT_EQ(exchangeNumber(stored, u"given"_s, u"tokens"_s), 10);
    // A zero is really stored for gems, since a missing field would read as NaN. The 3.3 shown on
    // the screen is not part of given.
    EXPECT_EQ(exchangeNumber(stored, u"given"_s, u"gems"_s), 0);
    EXPECT_EQ(exchangeStoredText(stored, u"action"_s), u"tokens-to-gems"_s);
    // The parent's form signs the movement with mom; the child's form signs with kid.
    EXPECT_EQ(exchangeStoredText(stored, u"createdByAvatarId"_s), u"mom"_s);
    EXPECT_TRUE(dialog->frame()->closed());
    // The parent's wording: the child's name and "got".
    EXPECT_TRUE(toasts.last().startsWith(u"SUCCESS: Tim "_s + locText(u"global"_s, u"got"_s).toLower()))
        << toasts.last().toStdString();
}

TEST_F(ExchangeTest, TheMaximumIsTheBalanceNeverTheBorrowingLimitAndATapFillsBothFields) {
    // With 25 tokens and a limit of 50 the balance check would let up to 75 through, yet the
    // maximum offered below is 25.
    kid.debitTokens = 50;
    // The list holds copies of the avatars, so the changed limit has to be sent again with a new
    // list.
    avatars.add(std::vector<Avatar>{kid, sis, mom});
    account.add(exchangeAccount(10, 10));
    balances.add(BalanceDialogDependencies::Balances{{u"kid"_s, ActivityReward(0, -2, 0, 25)}});
    MobileExchange* dialog = openParent();
    EXPECT_EQ(dialog->maxGiven(), 25);
    // A tap here writes the maximum into the given field, and the received side follows at 25 / 10
    // = 2.5.
    click(*find(u"tid_res_max"_s));
    EXPECT_EQ(dialog->givenText(), u"25"_s);
    EXPECT_EQ(dialog->receivedText(), u"2.5"_s);
    dialog->chooseKind(TransactionAction::GEMS_TO_MONEY);
    EXPECT_EQ(dialog->maxGiven(), 0);  // a negative balance
    closeWindow();

    // Without a chosen child there is no balance to show or to take a maximum from, so a tap warns
    // and leaves the field empty instead of writing 0.
    MobileExchange* none = openParent(std::nullopt);
    EXPECT_EQ(labelText(u"tid_balance_tokens"_s), u"—"_s);
    click(*find(u"tid_given_max"_s));
    EXPECT_EQ(none->givenText(), QString());
    EXPECT_TRUE(toasts.contains(u"WARNING: "_s + locText(u"mobile_change_balance"_s, u"select_user_first"_s)));
}

TEST_F(ExchangeTest, AnEditOfMoneySpentIsReadyToSaveAndSavesWithoutABalanceCheck) {
    Transaction spent;
    spent.id = u"m1"_s;
    spent.accountId = u"fam"_s;
    spent.action = u"money-remove"_s;
    spent.avatarId = u"kid"_s;
    spent.given = ActivityReward(0, 0, 9, 0);
    spent.recurringCalendars = {Calendar::instance(RecurrenceType::DAILY, platform::Timestamp::fromDateTime(now()))};
    storeMovement(spent);
    // With a transaction passed in, the dialog takes its kind from the action and its amount from
    // given, so nothing has to be typed before saving.
    MobileExchange* dialog = openParent(u"kid"_s, spent);
    EXPECT_EQ(dialog->kind(), TransactionAction::MONEY_REMOVE);
    EXPECT_EQ(dialog->givenText(), u"9"_s);
    EXPECT_TRUE(dialog->canSave());  // balance 1 does not cover 9: an edit is not checked
    ASSERT_TRUE(saved(dialog));
    EXPECT_TRUE(dialog->frame()->closed());
    // The movement was stored before the dialog opened, so a count of one means that the save
    // added no second document beside it.
    const auto documents = storedWhen(1);
    ASSERT_EQ(documents.size(), 1u);
    EXPECT_EQ(exchangeStoredText(documents[0].second, u"action"_s), u"money-remove"_s);
}

TEST_F(ExchangeTest, TheChildsDialogStaysOpenEmptiesItsFieldsAndKeepsTheNoteOnlyForMoneySpent) {
    account.add(exchangeAccount(10, 10));
    balances.add(BalanceDialogDependencies::Balances{{u"kid"_s, ActivityReward(0, 0, 5, 40)}});
    MobileExchange* dialog = openChild();
    ASSERT_FALSE(dialog->isWaiting());
    EXPECT_FALSE(find(u"mobile_child_style_exchange::schedule_title"_s));
    dialog->chooseKind(TransactionAction::MONEY_REMOVE);
    // The note is written under money spent and the kind is changed before saving. The stored
    // tokens-to-gems movement must then carry no description, as the last check of this test
    // shows.
    dialog->setNote(u"ice cream"_s);
    dialog->chooseKind(TransactionAction::TOKENS_TO_GEMS);
    dialog->givenEdited(u"30"_s);
    ASSERT_TRUE(saved(dialog));
    EXPECT_FALSE(dialog->frame()->closed());
    // Since the dialog stays open, fields that kept their text would let a second tap repeat the
    // exchange.
    EXPECT_EQ(dialog->givenText(), QString());
    EXPECT_EQ(dialog->receivedText(), QString());
    EXPECT_EQ(dialog->noteText(), QString());
    EXPECT_FALSE(dialog->canSave());
    EXPECT_TRUE(toasts.last().endsWith(u"3 Gems!"_s)) << toasts.last().toStdString();
    EXPECT_TRUE(toasts.last().contains(locText(u"mobile_child_style_exchange"_s, u"success_exchange_prefix"_s)));

    dialog->chooseKind(TransactionAction::MONEY_REMOVE);
    // The note was emptied along with the amounts and has to be set again for this movement.
    dialog->setNote(u"ice cream"_s);
    dialog->givenEdited(u"2"_s);
    ASSERT_TRUE(saved(dialog));
    const auto documents = storedWhen(2);
    ASSERT_EQ(documents.size(), 2u);
    QStringList notes;
    for (const auto& [id, data] : documents) {
        EXPECT_EQ(exchangeStoredText(data, u"createdByAvatarId"_s), u"kid"_s);
        notes.append(exchangeStoredText(data, u"action"_s) + u":"_s + exchangeStoredText(data, u"description"_s));
    }
    // Sorted, so the check does not depend on the order in which the documents are read.
    notes.sort();
    EXPECT_EQ(notes, (QStringList{u"money-remove:ice cream"_s, u"tokens-to-gems:"_s}));
}

TEST_F(ExchangeTest, TheChildsDialogFollowsNewRatesAndWaitsForItsBalance) {
    // A map without an entry for the child is not a balance of zero: the dialog waits until such
    // an entry arrives.
    balances.add(BalanceDialogDependencies::Balances{});
    MobileExchange* dialog = openChild();
    EXPECT_TRUE(dialog->isWaiting());
    balances.add(BalanceDialogDependencies::Balances{{u"kid"_s, ActivityReward(0, 0, 0, 40)}});
    ASSERT_FALSE(dialog->isWaiting());
    // Sent after the dialog opened, and used at once: 8 / 4 = 2. The parent's dialog keeps the
    // rates it got first.
    account.add(exchangeAccount(4, 10));
    dialog->givenEdited(u"8"_s);
    EXPECT_EQ(dialog->receivedText(), u"2"_s);
}

TEST_F(ExchangeTest, EnterExchangesAndEscapeCloses) {
    account.add(exchangeAccount(10, 10));
    MobileExchange* dialog = openParent();
    QTest::keyClick(dialog->frame(), Qt::Key_Escape);
    EXPECT_TRUE(dialog->frame()->closed());
    closeWindow();
    dialog = openParent();
    dialog->givenEdited(u"5"_s);
    QTest::keyClick(dialog->frame(), Qt::Key_Return);
    // The key press starts the save, which may end later, so the closing is awaited.
    ASSERT_TRUE(waitUntil([dialog] { return dialog->frame()->closed(); }));
    // One document after two dialogs: the one left with Escape stored nothing.
    EXPECT_EQ(storedWhen(1).size(), 1u);
}

}  // namespace
