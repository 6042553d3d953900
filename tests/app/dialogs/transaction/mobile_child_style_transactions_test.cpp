/*
 * Checks a child's movement history: how stored rows become day groups with totals, how one row is
 * worded on its card, and how many rows are asked for. The first test goes the full way: it writes
 * settled documents to the back end, opens the dialog with the container's own wiring and waits
 * for the groups, then changes the filters and waits again. The card test calls static functions
 * on hand-made transactions, and the row-limit test swaps in a source that answers at once. Rows
 * have to be stored before the dialog is opened.
 */
#include "app/dialogs/transaction/mobile_child_style_transactions.h"

#include "app/extensions/date_time_extensions.h"
#include "app/utils/loc_key.h"
#include "app/widget/table/grouped_list_view.h"
#include "tests/app/dialogs/transaction/balance_dialog_fixture.h"

#include <QLabel>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::Value;
using platform::ValueList;
using platform::ValueMap;

namespace {

class ChildHistoryTest : public BalanceDialogTest {
protected:
    // A movement the back end has settled (or refused), stored as it leaves it.
    void storeSettled(const QString& id, const QDateTime& createdAt, ActivityReward points,
                      std::optional<bool> success = true, QString description = {}, std::optional<QString> result = {},
                      bool recurring = false) {
        // Lists the currencies with a non-zero amount, so 2 gems with -1 token is stored with
        // TOKENS and GEMS but without MONEY.
        ValueList types;
        if (points.tokens != 0) types.push_back(Value(u"TOKENS"_s));
        if (points.gems != 0) types.push_back(Value(u"GEMS"_s));
        if (points.poketMoney != 0) types.push_back(Value(u"MONEY"_s));
        ValueMap data = {
            {u"accountId"_s, Value(u"fam"_s)},
            {u"action"_s, Value(u"change-balance"_s)},
            {u"avatarId"_s, Value(u"kid"_s)},
            {u"avatarMap"_s, Value(ValueMap{{u"kid"_s, Value(u"Tim"_s)}})},
            {u"createdAt"_s, Value(platform::Timestamp::fromDateTime(createdAt))},
            {u"doneAt"_s, Value(platform::Timestamp::fromDateTime(createdAt))},
            {u"description"_s, Value(description)},
            {u"given"_s, Value(ValueMap{{u"tokens"_s, Value(points.tokens)}})},
            {u"resultPoints"_s, Value(ValueMap{{u"bancBalance"_s, Value(0.0)},
                                               {u"gems"_s, Value(points.gems)},
                                               {u"poketMoney"_s, Value(points.poketMoney)},
                                               {u"tokens"_s, Value(points.tokens)}})},
            {u"concreteTypes"_s, Value(types)},
            {u"recurringCalendars"_s,
             recurring ? Value(ValueList{Value(
                             Calendar::instance(RecurrenceType::DAILY, platform::Timestamp::fromDateTime(createdAt))
                                 .forRequest())})
                       : Value(ValueList{})},
        };
        // With nullopt the key is left out altogether, which stores a movement without a verdict
        // rather than a refused one.
        if (success) data.insert(u"success"_s, Value(*success));
        if (result) data.insert(u"result"_s, Value(*result));
        // ASSERT_TRUE needs a function returning void, and on failure it leaves this helper, not
        // the calling test.
        ASSERT_TRUE(
            testing_support::run(backend().serverFirestore()->doc(u"accounts/fam/transactions/"_s + id).set(data)));
    }

    MobileChildStyleTransactions* openHistory(MobileChildStyleTransactions::Dependencies dependencies) {
        auto* history = show(new MobileChildStyleTransactions(std::move(dependencies), u"kid"_s));
        waitUntil([history] { return history->groups().has_value(); });
        return history;
    }

    MobileChildStyleTransactions::Dependencies realDependencies() {
        auto made = BalanceRoutes::childTransactions(container());
        // The account comes from the fixture's own source, so an account added by a test can reach
        // the dialog; the other dependencies stay as the container builds them.
        made.account = liveSourceOf(account);
        return made;
    }

    // Writes a group as its label, the row count in brackets and, if there is one, the total, as
    // in "label (2) +2". Comparing the whole list thus checks order, counts and missing totals at
    // once. While the groups have no value the list is empty.
    static QStringList labels(const MobileChildStyleTransactions& history) {
        QStringList found;
        for (const auto& group : history.groups().value_or(std::vector<MobileChildStyleTransactions::DayGroup>{}))
            found.append(group.label + u" ("_s + QString::number(group.transactions.size()) + u")"_s +
                         (group.total ? u" "_s + *group.total : QString()));
        return found;
    }
};

TEST_F(ChildHistoryTest, GroupsTheLastSevenDaysByDayAndTotalsTheChosenCurrency) {
    const QDateTime today = now();
    // The second, third and fourth arguments of the reward are gems, money and tokens. Counted in
    // tokens, today has two of its three plain rows and a total of 3 - 1 = +2.
    storeSettled(u"t1"_s, today.addSecs(-60), ActivityReward(0, 0, 0, 3));
    storeSettled(u"t2"_s, today.addSecs(-120), ActivityReward(0, 2, 0, -1));
    storeSettled(u"t3"_s, today.addSecs(-180), ActivityReward(0, 0, 1.5, 0));
    storeSettled(u"y1"_s, today.addDays(-1), ActivityReward(0, 0, 0, -4));
    // Eight days back lies outside the range the dialog opens with and inside the thirty days
    // chosen later.
    storeSettled(u"old"_s, today.addDays(-8), ActivityReward(0, 0, 0, 9));
    // Dated today but recurring. If it were listed, today would show 4 rows, and its tokens would
    // total +9 instead of +2.
    storeSettled(u"order"_s, today.addSecs(-30), ActivityReward(0, 0, 0, 7), true, {}, {}, true);
    MobileChildStyleTransactions* history = openHistory(realDependencies());
    // The expected labels come from the formatter itself, with today as the reference day, so the
    // test does not depend on the weekday it runs on.
    const QString todayLabel = TZDateTimeExtensions::toDayOfTheWeekPlusFriendlyDate(today, today);
    const QString yesterdayLabel = TZDateTimeExtensions::toDayOfTheWeekPlusFriendlyDate(today.addDays(-1), today);
    // All currencies: headers without totals; the standing order and the old row are not listed.
    EXPECT_EQ(labels(*history), (QStringList{todayLabel + u" (3)"_s, yesterdayLabel + u" (1)"_s}));
    EXPECT_EQ(history->rowLimit(), 500);
    EXPECT_TRUE(history->noticeText().isEmpty());

    click(*find(u"global::tokens"_s));
    // There are two groups before and after the click, so their number alone would be met by the
    // old list. The drop from three rows to two today shows that the filter took effect.
    ASSERT_TRUE(
        waitUntil([&] { return labels(*history).size() == 2 && history->groups()->front().transactions.size() == 2; }));
    EXPECT_EQ(labels(*history), (QStringList{todayLabel + u" (2) +2"_s, yesterdayLabel + u" (1) -4"_s}));

    history->chooseRange(DateSelectionType::last_30_days);
    ASSERT_TRUE(waitUntil([&] { return labels(*history).size() == 3; }));
    EXPECT_EQ(history->groups()->back().transactions.front().id, u"old"_s);
    click(*find(u"global::all"_s));
    // Three groups were already there under tokens, so the missing total is what marks the switch
    // back.
    ASSERT_TRUE(waitUntil([&] { return labels(*history).size() == 3 && !history->groups()->front().total; }));
}

TEST_F(ChildHistoryTest, ACardShowsSignedAmountsDashesForZeroAndTheReasonOfARefusal) {
    account.add([] {
        Account euros;
        euros.currency = CurrencyEnum::EUR;
        return euros;
    }());
    Transaction withdrawal;
    withdrawal.resultPoints = ActivityReward(0, 0, 0, -5);
    withdrawal.success = true;
    const TransactionCardData spent = MobileChildStyleTransactions::cardOf(withdrawal, CurrencyEnum::EUR);
    EXPECT_EQ(spent.tokens, u"-5 Tokens"_s);
    EXPECT_EQ(spent.gems, u"—"_s);
    EXPECT_EQ(spent.money, u"—"_s);
    EXPECT_FALSE(spent.failure);

    Transaction deposit;
    deposit.resultPoints = ActivityReward(0, 2, 9.5, 3);
    // A description of blanks counts as none on the card.
    deposit.description = u"  "_s;
    const TransactionCardData paid = MobileChildStyleTransactions::cardOf(deposit, CurrencyEnum::EUR);
    EXPECT_EQ(paid.tokens, u"+3 Tokens"_s);
    EXPECT_EQ(paid.gems, u"+2 Gems"_s);
    EXPECT_EQ(paid.money, u"+€9.50"_s);
    EXPECT_TRUE(paid.description.isEmpty());

    Transaction refused;
    refused.success = false;
    refused.result = u"Not enough tokens"_s;
    EXPECT_EQ(MobileChildStyleTransactions::cardOf(refused, std::nullopt).failure, u"Not enough tokens"_s);
    refused.result.reset();
    // A refusal without a reason still gives a value, an empty string. An optional without a value
    // would not equal QString(), so this check keeps such a refusal apart from a movement that did
    // not fail.
    EXPECT_EQ(MobileChildStyleTransactions::cardOf(refused, std::nullopt).failure, QString());

    // The money total of a day shows its sign before the symbol.
    Transaction cost;
    cost.resultPoints = ActivityReward(0, 0, -3, 0);
    // The same movement passed twice counts twice, -3 - 3 = -6, and both fall on one day, hence a
    // single group.
    const auto groups =
        MobileChildStyleTransactions::groupByDay({cost, cost}, now(), ConcreteType::MONEY, CurrencyEnum::EUR);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups.front().total, u"-€6.00"_s);
}

TEST_F(ChildHistoryTest, StaffReadUpToAThousandRowsAndAFullListSaysItWasCut) {
    std::vector<qint64> limits;
    MobileChildStyleTransactions::Dependencies made = realDependencies();
    bool staff = false;
    // Captured by reference, so setting staff below changes the answer for the second dialog
    // without building new dependencies.
    made.isStaff = [&staff] { return staff; };
    made.transactions = [&limits](const std::optional<QString>&, const CustomDateRange&,
                                  const std::vector<ConcreteType>&, qint64 limit,
                                  MobileChildStyleTransactions::OnTransactions onTransactions) {
        limits.push_back(limit);
        // Answers within the call, with exactly as many rows as were asked for. That is the case
        // the notice is for: a list that reaches its limit may have been cut.
        onTransactions(std::vector<Transaction>(std::size_t(limit)));
        return std::optional<platform::Subscription>(platform::Subscription());
    };
    MobileChildStyleTransactions* history = openHistory(made);
    // Comparing with a one-element vector also checks that opening the dialog asked once.
    EXPECT_EQ(limits, std::vector<qint64>{500});
    EXPECT_EQ(history->noticeText(), locText(u"table_widget"_s, u"showing_first_n_limit"_s).replace(u"{}"_s, u"500"_s));
    EXPECT_TRUE(find<QLabel>(u"tid_history_limit_notice"_s)->isVisible());
    closeWindow();
    staff = true;
    history = openHistory(made);
    // The vector still holds the 500 of the first dialog, so the last entry is the one to read.
    EXPECT_EQ(limits.back(), 1000);
    EXPECT_EQ(history->noticeText(),
              locText(u"table_widget"_s, u"showing_first_n_limit"_s).replace(u"{}"_s, u"1000"_s));
}

}  // namespace
