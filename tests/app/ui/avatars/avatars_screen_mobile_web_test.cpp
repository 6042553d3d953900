/*
 * Feeds the members page from streams the test controls and checks its table cells, its row clicks
 * and its add button. open() builds the page's dependencies from the fixture's streams and from
 * callbacks that record their calls. A value added before open() still reaches the page, and one
 * added later updates it. The table fills in the background, so tests wait for settled() before
 * they trust the text of a column. The last test instead takes the dependencies as the route makes
 * them.
 */
#include "app/ui/avatars/avatars_screen_mobile_web.h"
#include "app/enum/user_type.h"
#include "app/root/family_account_routes.h"
#include "app/routing/openers.h"
#include "app/utils/loc_key.h"
#include "tests/support/screen_test.h"

#include <QAbstractItemView>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using testing_support::ScreenTest;

namespace {

Avatar avatarsTestAvatar(const QString& id, const QString& name, UserType type = UserType::CHILD) {
    // The user id differs from the avatar id ("u-b" for "b"), so a test that expects "b" fails if
    // the page hands out the user id instead.
    return Avatar().copyWith({.id = id, .groupId = u"g"_s, .name = name, .userId = u"u-"_s + id, .userType = type});
}

// The linked ids carry a prefix that says what they point to: in the cases below "avat_b" links a
// mode to the avatar "b", and "acc_acc" links it to the whole account "acc".
Profile avatarsTestMode(const QString& id, const QString& name, QStringList linked) {
    return Profile().copyWith({.id = id, .name = name, .linkedSmartIds = std::move(linked)});
}

class AvatarsScreenTest : public ScreenTest {
protected:
    // Call it once per test: the other helpers read the table through the screen pointer that is
    // set here, which is null until then.
    AvatarsScreenMobileWeb* open(bool canAdd = true) {
        AvatarsScreenMobileWeb::Dependencies d;
        d.avatars = liveSourceOf(avatars);
        d.balances = liveSourceOf(balances);
        d.modes = liveSourceOf(modes);
        d.account = liveSourceOf(account);
        // The table takes its time from the test clock and asks for it anew at each call. The
        // clock counts microseconds and Qt wants milliseconds, so 1500000 becomes 1500.
        d.table.dateTimeNow = [this] {
            return QDateTime::fromMSecsSinceEpoch(clock().micros() / 1000, QTimeZone::utc());
        };
        d.openMember = [this](QWidget*, const QString& id) { opened.push_back(id); };
        // Leaving addUser empty is what tells the page to show no add button.
        if (canAdd) d.addUser = [this](QWidget*) { ++adds; };
        screen = show(new AvatarsScreenMobileWeb(std::move(d)));
        return screen;
    }
    // Builds the account from a document's fields, with fixed rates of 3 tokens to a gem and 10
    // gems to one unit of money. The currency is the one thing a test can vary.
    void deliverAccount(const QString& currency = u"USD"_s) {
        account.add(Account::fromDocumentSnapshot(
            u"acc"_s, {{u"accountManagers"_s, platform::ValueList{}},
                       {u"activityTemplatesMap"_s, platform::ValueMap{}},
                       {u"featuresEnabled"_s, platform::ValueList{}},
                       {u"googleIds"_s, platform::ValueList{}},
                       {u"groupsMap"_s, platform::ValueMap{}},
                       {u"releaseGroup"_s, platform::ValueList{}},
                       {u"verified"_s, true},
                       {u"rateOptions"_s,
                        platform::ValueMap{{u"tokensIntoOneGem"_s, qint64(3)}, {u"gemsIntoOneMoney"_s, qint64(10)}}},
                       {u"name"_s, u"Family"_s},
                       {u"currency"_s, currency}}));
    }
    // True once the table exists, no engine pass is running, the model has all its rows and there
    // is a result to show. The table is tested first because the other parts dereference it. Right
    // after a push this may still be true for the old rows, so a wait should also name the content
    // it expects.
    bool settled() {
        return screen->table() && !screen->table()->engine().isPassRunning() && !screen->table()->model().isFilling() &&
               screen->table()->engine().shownItems().has_value();
    }
    // Reads the display text of one column from top to bottom, in the order shown. It needs a
    // table, so inside a wait it stands after settled(), where && keeps it from running too early.
    QStringList column(int index) {
        QStringList texts;
        const QAbstractItemModel& model = screen->table()->model();
        for (int row = 0; row < model.rowCount(); ++row) texts.append(model.index(row, index).data().toString());
        return texts;
    }

    // These streams start without a value, so a page can also be opened before anything has been
    // delivered, as the test without the add button does.
    ValueStreamController<std::vector<Avatar>> avatars;
    ValueStreamController<std::vector<std::pair<QString, ActivityReward>>> balances;
    ValueStreamController<std::vector<Profile>> modes;
    ValueStreamController<Account> account;
    AvatarsScreenMobileWeb* screen = nullptr;
    std::vector<QString> opened;
    int adds = 0;
};

TEST_F(AvatarsScreenTest, ListsEveryMemberByNameWithRoleAndFollowsTheLiveList) {
    // The members come in the order Ben, Pat, Ann, so the sorted column cannot be right merely
    // because it kept the order of delivery.
    avatars.add(std::vector<Avatar>{avatarsTestAvatar(u"b"_s, u"Ben"_s),
                                    avatarsTestAvatar(u"p"_s, u"Pat"_s, UserType::ACCOUNT_MANAGER),
                                    avatarsTestAvatar(u"a"_s, u"Ann"_s, UserType::TRUSTED_CHILD)});
    deliverAccount();
    open();
    ASSERT_TRUE(waitUntil([&] { return settled() && column(0).size() == 3; }));
    EXPECT_EQ(column(0), (QStringList{u"Ann"_s, u"Ben"_s, u"Pat"_s}));
    // The roles follow the sorted names row by row: Ann is the trusted child, Ben the child and
    // Pat the manager. A role left in the order of delivery would fail here.
    EXPECT_EQ(column(1), (QStringList{UserTypeExt::title(UserType::TRUSTED_CHILD), UserTypeExt::title(UserType::CHILD),
                                      UserTypeExt::title(UserType::ACCOUNT_MANAGER)}));
    grab(*screen, u"avatars_page"_s);

    // A member who joins or leaves shows at once.
    avatars.add(std::vector<Avatar>{avatarsTestAvatar(u"b"_s, u"Ben"_s), avatarsTestAvatar(u"c"_s, u"Cid"_s)});
    // The new list replaces the old one whole: Ann and Pat are gone from it, Ben stays and Cid is
    // new. The names are part of the wait because settled() alone could still describe the earlier
    // rows.
    ASSERT_TRUE(waitUntil([&] { return settled() && column(0) == QStringList({u"Ben"_s, u"Cid"_s}); }));
}

TEST_F(AvatarsScreenTest, ARowOpensTheMembersSettingsAndTheButtonAddsAMember) {
    avatars.add(std::vector<Avatar>{avatarsTestAvatar(u"b"_s, u"Ben"_s)});
    deliverAccount();
    open();
    ASSERT_TRUE(waitUntil([&] { return settled() && column(0).size() == 1; }));
    QAbstractItemView& view = screen->table()->rowsView();
    // The row's callback is waited for, while the add button's is expected to have run by the time
    // its click returns.
    click(*view.viewport(), view.visualRect(view.model()->index(0, 0)).center());
    ASSERT_TRUE(waitUntil([&] { return !opened.empty(); }));
    EXPECT_EQ(opened, std::vector<QString>{u"b"_s});
    click(get(u"global::add_user"_s));
    EXPECT_EQ(adds, 1);
}

TEST_F(AvatarsScreenTest, WithoutAWizardThereIsNoAddButton) {
    open(false);
    EXPECT_EQ(find(u"global::add_user"_s), nullptr);
}

// The balance and modes cells, read from their live values whenever drawn.
struct AvatarsCellCase {
    // It also becomes the end of the test's name, where GoogleTest allows only letters, digits and
    // underscores.
    const char* name;
    std::vector<std::pair<QString, ActivityReward>> balances;
    std::vector<Profile> modes;
    QString currency;
    QString balanceHas;  // a part of the balance text
    QString modesText;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of the
// bytes of the struct.
void PrintTo(const AvatarsCellCase& c, std::ostream* os) { *os << c.name; }

class AvatarsScreenCells : public AvatarsScreenTest, public ::testing::WithParamInterface<AvatarsCellCase> {};

TEST_P(AvatarsScreenCells, ShowTheLiveBalanceAndTheModesTheMemberCanUse) {
    avatars.add(std::vector<Avatar>{avatarsTestAvatar(u"b"_s, u"Ben"_s)});
    deliverAccount(GetParam().currency);
    balances.add(GetParam().balances);
    modes.add(GetParam().modes);
    open();
    ASSERT_TRUE(waitUntil([&] { return settled() && column(0).size() == 1; }));
    // The balance cell needs only to contain the expected part, while the modes cell must match as
    // a whole, so that an extra mode fails the case.
    EXPECT_TRUE(column(2).front().contains(GetParam().balanceHas)) << column(2).front().toStdString();
    EXPECT_EQ(column(3).front(), GetParam().modesText);
}

// Each case has the one member "b" in the account "acc". With no balance, three empty amounts
// joined by " · " leave just the two dots and their spaces. Other is linked to "avat_x" and so
// stays out of b's modes. Family comes in through "acc_acc" and Games through "avat_b", which
// gives "Family, Games". A member without modes gets a dash.
INSTANTIATE_TEST_SUITE_P(Table, AvatarsScreenCells,
                         ::testing::Values(
                             AvatarsCellCase{
                                 "NoBalanceYetShowsEmptyAmounts", {}, {}, u"USD"_s, u" \u00B7  \u00B7 "_s, u"\u2014"_s},
                             AvatarsCellCase{"MoneyInTheAccountsCurrency",
                                             {{u"b"_s, ActivityReward(0, 2, 3.5, 10)}},
                                             {},
                                             u"EUR"_s,
                                             u"\u20AC"_s,
                                             u"\u2014"_s},
                             AvatarsCellCase{"OwnModesOnly",
                                             {},
                                             {avatarsTestMode(u"m1"_s, u"School"_s, {u"avat_b"_s}),
                                              avatarsTestMode(u"m2"_s, u"Other"_s, {u"avat_x"_s})},
                                             u"USD"_s,
                                             u" \u00B7  \u00B7 "_s,
                                             u"School"_s},
                             AvatarsCellCase{"AWholeAccountModeIsListedForEveryone",
                                             {},
                                             {avatarsTestMode(u"m1"_s, u"Family"_s, {u"acc_acc"_s}),
                                              avatarsTestMode(u"m2"_s, u"Games"_s, {u"avat_b"_s, u"avat_c"_s})},
                                             u"USD"_s,
                                             u" \u00B7  \u00B7 "_s,
                                             u"Family, Games"_s}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AvatarsScreenTest, ABalanceThatArrivesLaterIsDrawnWithoutANewTable) {
    avatars.add(std::vector<Avatar>{avatarsTestAvatar(u"b"_s, u"Ben"_s)});
    deliverAccount();
    open();
    ASSERT_TRUE(waitUntil([&] { return settled() && column(0).size() == 1; }));
    AdvancedTableWidget* table = screen->table();
    balances.add(std::vector<std::pair<QString, ActivityReward>>{{u"b"_s, ActivityReward(0, 0, 0, 42)}});
    // No wait is needed: the cell has to look up the balance at the moment its text is asked for,
    // so 42 is there as soon as add() returns.
    EXPECT_TRUE(column(2).front().contains(u"42"_s)) << column(2).front().toStdString();
    EXPECT_EQ(screen->table(), table);
}

// The page as the page table makes it opens members through the settings opener.
TEST_F(AvatarsScreenTest, ThePageTableRowOpensTheMemberSheetThroughItsOpener) {
    std::vector<std::pair<QString, int>> sheets;
    // The lambda holds a reference to the local list, so it is good only for calls made while this
    // test runs.
    Openers::current().avatarSettings = [&](QWidget*, const QString& id, int tab) { sheets.emplace_back(id, tab); };
    AvatarsScreenMobileWeb::Dependencies d = FamilyAccountRoutes::avatarsPage(container());
    ASSERT_TRUE(d.openMember);
    d.openMember(nullptr, u"kid"_s);
    // The page hands over just the member's id; the tab 0 is put in by the route's own wiring.
    EXPECT_EQ(sheets, (std::vector<std::pair<QString, int>>{{u"kid"_s, 0}}));
}

}  // namespace
