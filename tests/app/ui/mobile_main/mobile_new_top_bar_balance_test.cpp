/*
 * Checks the strip that shows a member's tokens, gems and money. Balances, account and avatars
 * reach it through streams, and a test changes them while the strip is on screen to see it follow.
 * The widget ids contain the amount as displayed, so finding an id such as "tid_balance_tokens_7"
 * also proves the formatting. The looks of the styles are read from a static table lookup and need
 * no strip.
 */
#include "app/ui/mobile_main/dashboard_screen/mobile_new_top_bar_balance.h"

#include "app/widget/theme/kit_colors.h"
#include "tests/support/screen_test.h"

#include <QLabel>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using testing_support::ScreenTest;

namespace {

using StripBalances = std::vector<std::pair<QString, ActivityReward>>;

Avatar stripAvatar(const QString& id) {
    AvatarFields fields;
    fields.id = id;
    fields.name = u"Mia"_s;
    return Avatar(fields);
}

Account stripAccount(CurrencyEnum currency) {
    Account account;
    account.currency = currency;
    return account;
}

class TopBarBalanceTest : public ScreenTest {
protected:
    // Hands the strip live sources, not fixed values, so a later add() on a stream reaches the
    // strip already shown.
    MobileNewTopBarBalance* showStrip(const QString& avatarId, TopBarStyle style = TopBarStyle::DESKTOP_CHILD) {
        return show(new MobileNewTopBarBalance(
            {.balances = liveSourceOf(balances), .account = liveSourceOf(account), .avatars = liveSourceOf(avatars)},
            avatarId, style));
    }

    ValueStreamController<StripBalances> balances;
    // Starts without a value, so a strip has no account until a test adds one.
    ValueStreamController<Account> account;
    // The member "kid" is there from the start; a test replaces the list only to let the member
    // leave.
    ValueStreamController<std::vector<Avatar>> avatars{std::vector<Avatar>{stripAvatar(u"kid"_s)}};
};

TEST_F(TopBarBalanceTest, AnUnknownMemberShowsNothingAndAMemberWithoutABalanceOnlyThePictures) {
    // Of the reward's arguments, the second comes out as gems, the third as money and the fourth
    // as tokens.
    balances.add(StripBalances{{u"kid"_s, ActivityReward(0, 2, 3, 1)}});
    // A balance exists, but for another member. The strip must then take no space at all.
    MobileNewTopBarBalance* stranger = showStrip(u"nobody"_s);
    EXPECT_FALSE(stranger->hasAvatar());
    EXPECT_EQ(stranger->sizeHint(), QSize(0, 0));
    closeWindow();

    // No entry for the member is not the same as a balance of zero: the ids end in "null" and the
    // text is empty, while a zero would show as "0".
    balances.add(StripBalances{});
    MobileNewTopBarBalance* strip = showStrip(u"kid"_s);
    EXPECT_TRUE(strip->hasAvatar());
    EXPECT_GT(strip->sizeHint().width(), 0);
    EXPECT_EQ(strip->tokensText(), QString());
    EXPECT_TRUE(find(u"tid_balance_tokens_null"_s));
    EXPECT_TRUE(find(u"tid_balance_gems_null"_s));
    EXPECT_TRUE(find(u"tid_balance_money_null"_s));

    // The balance arrives: the amounts follow, and the family can lose the member.
    balances.add(StripBalances{{u"kid"_s, ActivityReward(0, 4, 1.5, 7)}});
    EXPECT_TRUE(find(u"tid_balance_tokens_7"_s));
    EXPECT_TRUE(find(u"tid_balance_gems_4"_s));
    EXPECT_TRUE(find(u"tid_balance_money_$1.50"_s));
    // An empty list takes the member away while the strip is open, and it has to notice without
    // being built again.
    avatars.add(std::vector<Avatar>{});
    EXPECT_FALSE(strip->hasAvatar());
}

struct StripPointsCase {
    double amount;
    QString shown;
};

class TopBarBalancePointsTest : public TopBarBalanceTest, public ::testing::WithParamInterface<StripPointsCase> {};

// The same amount is used for gems and tokens, so one case checks both pills.
TEST_P(TopBarBalancePointsTest, TokensAndGemsShowTheirFriendlyForm) {
    balances.add(StripBalances{{u"kid"_s, ActivityReward(0, GetParam().amount, 0, GetParam().amount)}});
    showStrip(u"kid"_s);
    EXPECT_TRUE(find(u"tid_balance_tokens_"_s + GetParam().shown)) << GetParam().shown.toStdString();
    EXPECT_TRUE(find(u"tid_balance_gems_"_s + GetParam().shown));
}

// Amounts below ten keep one rounded decimal (7.26 gives 7.3), and a whole 7 has none. From ten on
// the decimals are cut, not rounded: 12.9 gives 12 and 1999999 gives 1.9M. A negative amount goes
// down to the next whole number, so -12.5 gives -13.
INSTANTIATE_TEST_SUITE_P(Strip, TopBarBalancePointsTest,
                         ::testing::Values(StripPointsCase{7.26, u"7.3"_s}, StripPointsCase{7, u"7"_s},
                                           StripPointsCase{0, u"0"_s}, StripPointsCase{12.9, u"12"_s},
                                           StripPointsCase{999.9, u"999"_s}, StripPointsCase{1000, u"1K"_s},
                                           StripPointsCase{1250, u"1.2K"_s}, StripPointsCase{1999999, u"1.9M"_s},
                                           StripPointsCase{-12.5, u"-13"_s}));

TEST_F(TopBarBalanceTest, MoneyIsShownInTheAccountsCurrencyAndInDollarsWithoutAnAccount) {
    balances.add(StripBalances{{u"kid"_s, ActivityReward(0, 0, 9.5, 0)}});
    MobileNewTopBarBalance* strip = showStrip(u"kid"_s);
    EXPECT_EQ(strip->moneyText(), u"$9.50"_s);
    // Money below ten has two decimals, 10.4 loses its fraction and 1234 is shortened to 1.2K. The
    // minus sign stands before the currency symbol.
    const std::vector<std::pair<double, QString>> euros = {
        {9.5, u"€9.50"_s}, {10.4, u"€10"_s}, {1234, u"€1.2K"_s}, {-3, u"-€3.00"_s}};
    // The account arrives while the strip is open and replaces the dollar fallback for all amounts
    // that follow.
    account.add(stripAccount(CurrencyEnum::EUR));
    for (const auto& [amount, shown] : euros) {
        balances.add(StripBalances{{u"kid"_s, ActivityReward(0, 0, amount, 0)}});
        EXPECT_EQ(strip->moneyText(), shown);
        EXPECT_TRUE(find(u"tid_balance_money_"_s + shown));
    }
    account.add(stripAccount(CurrencyEnum::GBP));
    balances.add(StripBalances{{u"kid"_s, ActivityReward(0, 0, 2, 0)}});
    EXPECT_EQ(strip->moneyText(), u"£2.00"_s);
}

TEST_F(TopBarBalanceTest, EachStyleDrawsItsOwnLook) {
    EXPECT_EQ(MobileNewTopBarBalance::lookOf(TopBarStyle::DESKTOP_CHILD).picture, 28);
    EXPECT_EQ(MobileNewTopBarBalance::lookOf(TopBarStyle::DESKTOP_CHILD).textSize, 24);
    EXPECT_EQ(MobileNewTopBarBalance::lookOf(TopBarStyle::DESKTOP_CHILD).radius, 30);
    // An empty optional means the style fixes no colour of its own; PARENT fixes both text and
    // tint.
    EXPECT_FALSE(MobileNewTopBarBalance::lookOf(TopBarStyle::DESKTOP_CHILD).text.has_value());
    EXPECT_EQ(MobileNewTopBarBalance::lookOf(TopBarStyle::PARENT).text, KitColors::kOnColour);
    EXPECT_EQ(MobileNewTopBarBalance::lookOf(TopBarStyle::PARENT).tint, KitColors::kOnColour);
    EXPECT_EQ(MobileNewTopBarBalance::lookOf(TopBarStyle::USER_DETAIL).picture, 14);
    EXPECT_FALSE(MobileNewTopBarBalance::lookOf(TopBarStyle::USER_DETAIL).tint.has_value());
    EXPECT_EQ(enumToString(TopBarStyle::DESKTOP_CHILD), u"TopBarStyle.DESKTOP_CHILD"_s);
    balances.add(StripBalances{{u"kid"_s, ActivityReward(0, 3, 4, 5)}});
    // The amounts take the currency's colour in the white pills.
    showStrip(u"kid"_s, TopBarStyle::USER_DETAIL);
    EXPECT_EQ(find<QLabel>(u"tid_balance_gems_3"_s)->palette().color(QPalette::WindowText), KitColors::kBalanceGems);
}

}  // namespace
