/*
 * Checks the transactions page from its calculations up to the working screen. Static functions
 * come first: the amounts a row shows, their cell and export forms, the state of a repeating
 * schedule and the reading of the page's argument. The fixture then shows the page over its
 * route's dependencies, with roles, family and queries replaced, so that queries are recorded and
 * answered at once. Tests fill history or recurring before showPage(), which waits until the
 * table's pass has ended, and then read rows, saved CSV bytes and the lines that the replaced
 * openers leave in opened.
 */
#include "app/root/main_page_table.h"
#include "app/root/transactions_routes.h"
#include "app/routing/openers.h"
#include "app/ui/avatar_session/transactions_screen_mobile_web.h"
#include "app/utils/value_stream_controller.h"
#include "app/widget/buttons/numbered_outlined_button_new.h"
#include "app/widget/table/csv_file_saver.h"
#include "app/widget/tabs/material_tabs_new.h"
#include "tests/support/screen_test.h"

#include <QAbstractItemView>
#include <QRegularExpression>
#include <QTabBar>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::Timestamp;
using testing_support::ScreenTest;

namespace {

// ---- What a row shows for each action and state --------------------------------------

Account transactionsAccount() {
    // Ten gems make one unit of money and five tokens make one gem. The usual row of 10 tokens and
    // 4 gems therefore converts to 2 gems or to 0.40 money, and the expected amounts below rest on
    // these rates.
    Account account = Account::fromDocumentSnapshot(u"acc"_s, {{u"name"_s, platform::Value(u"Family"_s)}});
    account.rateOptions = account.rateOptions.copyWith({.gemsIntoOneMoney = 10, .tokensIntoOneGem = 5});
    return account;
}

// The optional success carries three states: empty is pending, false is failed and true is
// settled. After the first argument the reward holds gems, money and tokens, so the default gives
// 4 gems, 2.00 money and 10 tokens. The id is built from the action alone, so two rows with one
// action would share it.
Transaction transactionOf(const QString& action, std::optional<bool> success,
                          ActivityReward given = ActivityReward(0, 4, 2, 10)) {
    Transaction t;
    t.id = u"t-"_s + action;
    t.action = action;
    t.avatarId = u"kid"_s;
    t.avatarMap = platform::ValueMap{{u"kid"_s, platform::Value(u"kid"_s)}};
    t.given = given;
    t.success = success;
    // This tests whether a value is present, so a failed row gets result points too. They differ
    // from the given amounts, which exposes a failed row that shows them instead of its expected
    // effect.
    if (success) t.resultPoints = ActivityReward(0, 1, 0.5, 7);  // what the back end wrote
    // The comparison with an explicit false is needed because !success would also hold for a
    // pending row.
    if (success == std::optional<bool>(false)) t.result = u"Not enough tokens"_s;
    return t;
}

struct TransactionAmountsCase {
    const char* action;
    ActivityReward expected;  // of a pending or failed row: given 10 tokens, 4 gems, 2.00 money
};

void PrintTo(const TransactionAmountsCase& c, std::ostream* os) { *os << c.action; }

class TransactionAmountsTest : public testing::TestWithParam<TransactionAmountsCase> {};

// The amounts come from one of two sources. Pending and failed rows are computed from given, the
// action's sign and the account's rates; a settled row takes resultPoints as they are. The last
// argument marks a standing order and forces the computed form.
TEST_P(TransactionAmountsTest, PendingAndFailedShowTheExpectedEffectSettledTheBackEndsResult) {
    const TransactionAmountsCase& c = GetParam();
    const Account account = transactionsAccount();
    for (const std::optional<bool> success : {std::optional<bool>(), std::optional<bool>(false)}) {
        const Transaction t = transactionOf(QString::fromLatin1(c.action), success);
        EXPECT_EQ(TransactionsScreenMobileWeb::shownAmounts(t, account, false), c.expected)
            << (success ? "failed" : "pending");
        // A standing order always shows its expected effect.
        EXPECT_EQ(TransactionsScreenMobileWeb::shownAmounts(t, account, true), c.expected);
    }
    const Transaction settled = transactionOf(QString::fromLatin1(c.action), true);
    EXPECT_EQ(TransactionsScreenMobileWeb::shownAmounts(settled, account, false), ActivityReward(0, 1, 0.5, 7));
    // The same settled transaction gives the computed effect once it is treated as a standing
    // order, so the flag outranks the success state.
    EXPECT_EQ(TransactionsScreenMobileWeb::shownAmounts(settled, account, true), c.expected);
}

const ActivityReward kTransactionsGiven(0, 4, 2, 10);
// Removal turns all three given currencies negative, not just the one the action names:
// money-remove on this reward also shows -10 tokens and -4 gems.
const ActivityReward kTransactionsNegated(0, -4, -2, -10);
// An exchange that is converted changes two currencies and passes the third through. For
// tokens-to-gems, 10 tokens pay for 10 / 5 = 2 gems and money stays at 2. For gems-to-money, 4
// gems pay for 4 / 10 = 0.4 and tokens stay at 10. For gems-to-tokens the given amounts appear
// unchanged.
INSTANTIATE_TEST_SUITE_P(Actions, TransactionAmountsTest,
                         testing::Values(TransactionAmountsCase{"tokens-to-gems", ActivityReward(0, 2, 2, -10)},
                                         TransactionAmountsCase{"gems-to-tokens", kTransactionsGiven},
                                         TransactionAmountsCase{"gems-to-money", ActivityReward(0, -4, 0.4, 10)},
                                         TransactionAmountsCase{"money-remove", kTransactionsNegated},
                                         TransactionAmountsCase{"money-add", kTransactionsGiven},
                                         TransactionAmountsCase{"tokens-remove", kTransactionsNegated},
                                         TransactionAmountsCase{"tokens-add", kTransactionsGiven},
                                         TransactionAmountsCase{"gems-remove", kTransactionsNegated},
                                         TransactionAmountsCase{"gems-add", kTransactionsGiven},
                                         TransactionAmountsCase{"steps", kTransactionsGiven},
                                         TransactionAmountsCase{"reward", kTransactionsGiven},
                                         TransactionAmountsCase{"activity-reject", kTransactionsGiven},
                                         TransactionAmountsCase{"session-for-tokens", kTransactionsGiven},
                                         TransactionAmountsCase{"change-balance", kTransactionsGiven}),
                         [](const testing::TestParamInfo<TransactionAmountsCase>& info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, so tokens-to-gems becomes tokens_to_gems.
                             return QString::fromLatin1(info.param.action).replace(u'-', u'_').toStdString();
                         });

// Only tokens are given here, so the +2 gems must come from the rate, 10 / 5. The untouched money
// is zero and appears as a long dash in the cell.
TEST(TransactionCellsTest, AnExchangeOfTenTokensAtFivePerGemShowsMinusTenAndPlusTwo) {
    const Transaction t = transactionOf(u"tokens-to-gems"_s, std::nullopt, ActivityReward(0, 0, 0, 10));
    const ActivityReward shown = TransactionsScreenMobileWeb::shownAmounts(t, transactionsAccount(), false);
    EXPECT_EQ(TransactionsScreenMobileWeb::cellAmount(shown.tokens, std::nullopt, false), u"-10"_s);
    EXPECT_EQ(TransactionsScreenMobileWeb::cellAmount(shown.gems, std::nullopt, false), u"+2"_s);
    EXPECT_EQ(TransactionsScreenMobileWeb::cellAmount(shown.poketMoney, std::nullopt, true), u"—"_s);
    EXPECT_EQ(TransactionsScreenMobileWeb::statusOf(t), TransactionShownStatus::pending);
}

// The first argument drops the plus sign but keeps a minus, and the third switches from one
// decimal to two. Zero becomes a plain hyphen in either form, unlike the long dash of the
// on-screen cell.
TEST(TransactionCellsTest, TheExportFormHasOneDecimalTwoForMoneyAndAHyphenForZero) {
    using S = TransactionsScreenMobileWeb;
    EXPECT_EQ(S::toValue(false, 2), u"+2.0"_s);
    EXPECT_EQ(S::toValue(true, 2), u"2.0"_s);
    EXPECT_EQ(S::toValue(false, -10), u"-10.0"_s);
    EXPECT_EQ(S::toValue(false, 0.5, true), u"+0.50"_s);
    EXPECT_EQ(S::toValue(false, 0), u"-"_s);
    EXPECT_EQ(S::toValue(true, 0, true), u"-"_s);
}

// ---- The schedule state ----------------------------------------------------------------

const Timestamp kTransactionsScheduleNow = Timestamp::fromMillisecondsSinceEpoch(1'710'000'000'000);

// Days are counted from the fixed now, negative ones in the past, with 86,400,000 ms to a day.
// startMs shifts the start alone, which lets a case stand a single millisecond away from now.
Calendar transactionsScheduleCalendar(qint64 startDays, std::optional<qint64> endDays, qint64 startMs = 0) {
    const auto at = [](qint64 days, qint64 ms) {
        return Timestamp::fromMillisecondsSinceEpoch(kTransactionsScheduleNow.millisecondsSinceEpoch() +
                                                     days * 86'400'000 + ms);
    };
    return Calendar::instanceDaily(at(startDays, startMs), endDays ? std::optional(at(*endDays, 0)) : std::nullopt);
}

struct TransactionsScheduleCase {
    const char* name;
    std::vector<Calendar> calendars;
    CalendarStatus expected;
};

void PrintTo(const TransactionsScheduleCase& c, std::ostream* os) { *os << c.name; }

class TransactionsScheduleTest : public testing::TestWithParam<TransactionsScheduleCase> {};

TEST_P(TransactionsScheduleTest, FollowsTheCalendarsStartAndEnd) {
    Transaction t = transactionOf(u"tokens-add"_s, std::nullopt);
    t.recurringCalendars = GetParam().calendars;
    EXPECT_EQ(TransactionsScreenMobileWeb::scheduleStatus(t, kTransactionsScheduleNow), GetParam().expected);
}

// A running calendar needs a start strictly before now: one millisecond earlier is ACTIVE, while a
// start equal to now is neither running nor planned and yields EXPIRED. An ended calendar does not
// hide a future one, so that pair is PLANNED. With no calendars at all the result is EXPIRED.
INSTANTIATE_TEST_SUITE_P(
    Cases, TransactionsScheduleTest,
    testing::Values(
        TransactionsScheduleCase{"tomorrow", {transactionsScheduleCalendar(1, std::nullopt)}, CalendarStatus::PLANNED},
        TransactionsScheduleCase{
            "yesterday_without_end", {transactionsScheduleCalendar(-1, std::nullopt)}, CalendarStatus::ACTIVE},
        TransactionsScheduleCase{
            "running_until_tomorrow", {transactionsScheduleCalendar(-3, 1)}, CalendarStatus::ACTIVE},
        TransactionsScheduleCase{"ended", {transactionsScheduleCalendar(-5, -1)}, CalendarStatus::EXPIRED},
        TransactionsScheduleCase{"one_expired_one_future",
                                 {transactionsScheduleCalendar(-5, -1), transactionsScheduleCalendar(2, std::nullopt)},
                                 CalendarStatus::PLANNED},
        TransactionsScheduleCase{
            "start_exactly_now", {transactionsScheduleCalendar(0, std::nullopt)}, CalendarStatus::EXPIRED},
        TransactionsScheduleCase{
            "start_a_millisecond_ago", {transactionsScheduleCalendar(0, std::nullopt, -1)}, CalendarStatus::ACTIVE},
        TransactionsScheduleCase{"no_calendar_read", {}, CalendarStatus::EXPIRED}),
    [](const testing::TestParamInfo<TransactionsScheduleCase>& info) { return std::string(info.param.name); });

// ---- The page's argument ------------------------------------------------------------------

TEST(TransactionsAvatarFilterTest, ReadsThePairAndTheMapAndRefusesTheRest) {
    using F = TransactionsAvatarFilter;
    // The pair is read by position, avatar id first and filter type second, while the map below is
    // read by key. Both must lead to the same kind of filter.
    const platform::Value pair(platform::ValueList{platform::Value(u"kid"_s), platform::Value(u"DATA_GRID"_s)});
    EXPECT_EQ(F::fromValue(pair), (F{.avatarId = u"kid"_s, .type = DataFilterTypeEnum::DATA_GRID}));
    const platform::Value map(platform::ValueMap{{u"avatarId"_s, platform::Value(u"kid"_s)},
                                                 {u"avatarFilterType"_s, platform::Value(u"DB"_s)}});
    EXPECT_EQ(F::fromValue(map), (F{.avatarId = u"kid"_s, .type = DataFilterTypeEnum::DB}));
    // Refusal is an empty result, not a default filter. It covers a null value, a type name in the
    // wrong case, a list without its second element and a bare string.
    EXPECT_FALSE(F::fromValue(platform::Value()));
    EXPECT_FALSE(
        F::fromValue(platform::Value(platform::ValueList{platform::Value(u"kid"_s), platform::Value(u"db"_s)})));
    EXPECT_FALSE(F::fromValue(platform::Value(platform::ValueList{platform::Value(u"kid"_s)})));
    EXPECT_FALSE(F::fromValue(platform::Value(u"kid"_s)));
}

// ---- The page ----------------------------------------------------------------------------------

class RecordingTransactionsSaver : public CsvFileSaver {
public:
    // Keeps the bytes before calling done, and calls done within save() itself. The empty optional
    // reports that no error occurred, so the page sees a finished save without a file dialog.
    void save(QWidget*, const QString&, const QByteArray& bytes,
              std::function<void(std::optional<QString>)> done) override {
        saved.append(bytes);
        done(std::nullopt);
    }
    QList<QByteArray> saved;
};

// One recorded call of either query. Entries from the recurring query leave avatarId, start and
// end empty, because its recorder does not store the id and that query has no date range.
struct TransactionsHistoryQuery {
    std::optional<QString> avatarId;
    std::optional<Timestamp> start;
    std::optional<Timestamp> end;
    std::vector<ConcreteType> types;
    qint64 limit = 0;
};

// The page over its route's dependencies, with the family, the roles and the two queries
// replaced by the test's own: each query is recorded and answered with the test's list.
class TransactionsScreenTest : public ScreenTest {
protected:
    // The base set-up runs before the window is resized. Each opener is replaced by one that adds
    // a short line to opened, with the word none where no avatar id was passed, so tests can
    // compare whole lists in order of clicking.
    void SetUp() override {
        ScreenTest::SetUp();
        window().resize(1280, 800);
        Openers::current().exchange = [this](QWidget*, const std::optional<QString>& avatarId) {
            opened << u"exchange:"_s + avatarId.value_or(u"none"_s);
        };
        Openers::current().childExchange = [this](QWidget*, const QString& avatarId) {
            opened << u"child exchange:"_s + avatarId;
        };
        Openers::current().changeBalance = [this](QWidget*, const Openers::ChangeBalance& args) {
            opened << (args.withdraw ? u"withdraw:"_s : u"deposit:"_s) + args.avatarId.value_or(u"none"_s);
        };
        Openers::current().editTransaction = [this](QWidget*, const Openers::EditTransaction& args) {
            opened << (args.asExchange ? u"edit exchange:"_s : u"edit balance:"_s) + args.transaction.action;
        };
    }

    // Shows a fresh page and returns when its table is ready to be read. The role is set before
    // the page exists, so the first layout already has the right buttons; isStaff can still be
    // changed later by a test.
    TransactionsScreenMobileWeb* showPage(bool manager, std::optional<TransactionsAvatarFilter> filter = {}) {
        isManager.add(manager);
        TransactionsScreenMobileWeb::Dependencies d = TransactionsRoutes::transactionsPage(container());
        // The route supplies the full set of dependencies first and the assignments then replace
        // some of them, so whatever is not assigned here keeps the route's own wiring.
        d.facts.isManager = liveSourceOf(isManager);
        d.facts.isSuperAdmin = liveSourceOf(isStaff);
        d.account = liveSourceOf(account);
        d.avatars = liveSourceOf(avatars);
        d.selectedAvatarId = [this] { return selected; };
        d.history =
            [this](
                const std::optional<QString>& avatarId, const CustomDateRange& range,
                const std::vector<ConcreteType>& types, qint64 limit,
                TransactionsScreenMobileWeb::OnTransactions onTransactions) -> std::optional<platform::Subscription> {
            queries.push_back({avatarId, range.startDate(), range.endDate(), types, limit});
            // The answer arrives while the query call is still running, before the caller holds
            // the subscription. The page has to accept rows that early.
            onTransactions(history);
            return platform::Subscription();
        };
        d.recurring =
            [this](
                const std::optional<QString>&, const std::vector<ConcreteType>& types, qint64 limit,
                TransactionsScreenMobileWeb::OnTransactions onTransactions) -> std::optional<platform::Subscription> {
            recurringQueries.push_back({std::nullopt, std::nullopt, std::nullopt, types, limit});
            onTransactions(recurring);
            return platform::Subscription();
        };
        d.table.fileSaver = saver;
        page = show(new TransactionsScreenMobileWeb(std::move(d), std::move(filter)));
        // The table filters and sorts in a pass that may end later, so rows are ready only when no
        // pass is running and a shown list exists. EXPECT is used because an ASSERT cannot stand
        // in a function that returns a value.
        EXPECT_TRUE(waitUntil([&] {
            return page->table() && !page->table()->engine().isPassRunning() && page->table()->engine().shownItems();
        }));
        return page;
    }

    // Returns -1 while the table has no shown list, which keeps an unfinished table apart from one
    // with zero rows.
    int shownRows() const {
        const auto& shown = page->table()->engine().shownItems();
        return shown ? int(shown->size()) : -1;
    }

    // Call this after showPage(), since it uses page. A failed ASSERT leaves this helper but not
    // the calling test.
    void showRecurringTab() {
        page->tabs()->tabBar()->setCurrentIndex(1);
        ASSERT_TRUE(waitUntil([&] {
            // Six columns are the sign that the recurring table is in place; without that check
            // the wait could end at once on the history table, which was ready before the switch.
            return page->table() && page->table()->engine().columns().size() == 6 &&
                   page->table()->engine().shownItems() && !page->table()->engine().isPassRunning();
        }));
    }

    // Has no starting value, unlike isStaff; showPage() supplies one each time.
    ValueStreamController<bool> isManager;
    ValueStreamController<bool> isStaff{false};
    ValueStreamController<Account> account{transactionsAccount()};
    ValueStreamController<std::vector<Avatar>> avatars{std::vector<Avatar>{
        Avatar().copyWith({.id = u"kid"_s, .name = u"Kid"_s}), Avatar().copyWith({.id = u"ann"_s, .name = u"Ann"_s})}};
    // Read through a plain callback and not a live source, so tests set it before the page is
    // shown.
    std::optional<QString> selected;
    std::vector<Transaction> history;
    std::vector<Transaction> recurring;
    std::vector<TransactionsHistoryQuery> queries;
    std::vector<TransactionsHistoryQuery> recurringQueries;
    QStringList opened;
    std::shared_ptr<RecordingTransactionsSaver> saver = std::make_shared<RecordingTransactionsSaver>();
    // Points to the page of the latest showPage() call. Helpers such as shownRows() use it without
    // a null check.
    TransactionsScreenMobileWeb* page = nullptr;
};

// The default query covers the last seven days, has no avatar and no currency, and uses kRowLimit.
// The rows are supplied oldest first, so the exchange in row 0 shows that the page itself puts the
// newest on top.
TEST_F(TransactionsScreenTest, TheHistoryAsksForTheLastSevenDaysAtMostFiveHundredNewestFirst) {
    Transaction older = transactionOf(u"tokens-add"_s, true);
    older.createdAt = Timestamp::fromDateTime(now().addDays(-2));
    Transaction newer = transactionOf(u"tokens-to-gems"_s, std::nullopt);
    newer.createdAt = Timestamp::fromDateTime(now().addSecs(-60));
    history = {older, newer};
    showPage(true);
    checkModel(page->table()->rowsView());
    ASSERT_FALSE(queries.empty());
    // The expected range is worked out by the same helper from the fixture's now(), which allows
    // the start and end to be compared exactly.
    const auto expected =
        CustomDateRange::fromSelectionType(DateSelectionType::last_7_days, Timestamp::fromDateTime(now()));
    EXPECT_EQ(queries.back().start, expected->startDate());
    EXPECT_EQ(queries.back().end, expected->endDate());
    EXPECT_EQ(queries.back().limit, TransactionsScreenMobileWeb::kRowLimit);
    EXPECT_FALSE(queries.back().avatarId) << "the route page reads the whole family";
    EXPECT_TRUE(queries.back().types.empty());
    ASSERT_EQ(shownRows(), 2);
    EXPECT_EQ(page->table()->model().index(0, 0).data(AdvancedTableModel::RowTestIdRole).toString(),
              u"tid_transaction_kid_tokens-to-gems"_s);

    // A staff account reads up to a thousand.
    isStaff.add(true);
    // The change of role reaches the page through its stream and causes a new query with the
    // larger limit, without the page being shown again.
    ASSERT_TRUE(waitUntil([&] { return queries.back().limit == TransactionsScreenMobileWeb::kStaffRowLimit; }));
}

// Currencies replace one another instead of adding up: after gems, pressing money asks for MONEY
// alone. Pressing all sends an empty list, which stands for no restriction.
TEST_F(TransactionsScreenTest, ACurrencyButtonReQueriesWithThatCurrencyAndAllRemovesIt) {
    showPage(true);
    auto* gems = find<NumberedOutlinedButtonNew>(u"global::gems"_s);
    auto* all = find<NumberedOutlinedButtonNew>(u"global::all"_s);
    ASSERT_TRUE(gems && all);
    EXPECT_TRUE(all->isSelected());
    EXPECT_FALSE(all->accessibleName().isEmpty());
    EXPECT_EQ(gems->focusPolicy(), Qt::StrongFocus);
    // Showing the page has already produced at least one query, so the test waits for the count to
    // grow before it looks at the last entry.
    const std::size_t before = queries.size();
    click(*gems);
    ASSERT_TRUE(waitUntil([&] { return queries.size() > before; }));
    EXPECT_EQ(queries.back().types, std::vector<ConcreteType>{ConcreteType::GEMS});
    EXPECT_TRUE(gems->isSelected());
    EXPECT_FALSE(all->isSelected());
    EXPECT_EQ(page->selectedCurrency(), ConcreteType::GEMS);
    // The date range stays as it was.
    EXPECT_EQ(queries.back().start, queries.front().start);

    click(*find<NumberedOutlinedButtonNew>(u"global::money"_s));
    ASSERT_TRUE(waitUntil([&] { return queries.back().types == std::vector<ConcreteType>{ConcreteType::MONEY}; }));
    EXPECT_FALSE(gems->isSelected());

    click(*all);
    ASSERT_TRUE(waitUntil([&] { return queries.back().types.empty(); }));
    EXPECT_TRUE(all->isSelected());
}

TEST_F(TransactionsScreenTest, TheHistoryExportWritesTheAmountsEachRowShows) {
    Transaction pending = transactionOf(u"tokens-to-gems"_s, std::nullopt, ActivityReward(0, 0, 0, 10));
    pending.createdAt = Timestamp::fromDateTime(now().addSecs(-60));
    pending.description = u"Saving up"_s;
    Transaction failed = transactionOf(u"money-remove"_s, false, ActivityReward(0, 0, 1.5, 0));
    failed.createdAt = Timestamp::fromDateTime(now().addSecs(-120));
    Transaction settled = transactionOf(u"tokens-add"_s, true);
    settled.createdAt = Timestamp::fromDateTime(now().addSecs(-180));
    settled.concreteTypes = {ConcreteType::TOKENS, ConcreteType::GEMS};
    Transaction stranger = transactionOf(u"something-else"_s, true);
    // The avatar map changes while avatarId stays kid, so the empty name checked at the end
    // depends on the map's entry being absent from the family.
    stranger.avatarMap = platform::ValueMap{{u"gone"_s, platform::Value(u"gone"_s)}};
    stranger.createdAt = Timestamp::fromDateTime(now().addSecs(-240));
    history = {pending, failed, settled, stranger};
    showPage(true);
    ASSERT_EQ(shownRows(), 4);
    page->table()->downloadAsCsv();
    ASSERT_TRUE(waitUntil([&] { return !saver->saved.isEmpty(); }));
    const QString csv = QString::fromUtf8(saver->saved.front());
    // Either style of line end is accepted, and skipping empty parts drops the one after the final
    // line break. None of the test texts contains a line break, so each part is one row.
    const QStringList lines = csv.split(QRegularExpression(u"\r?\n"_s), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 5) << csv.toStdString();
    EXPECT_EQ(lines[0], TransactionsScreenMobileWeb::historyCsvHeader().join(u','));
    // The pending exchange exports the -10 tokens and +2 gems it shows, not hyphens.
    EXPECT_TRUE(lines[1].contains(u",-10.0,+2.0,-,"_s)) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].contains(u"global::label_pending"_s));
    EXPECT_TRUE(lines[1].endsWith(u"Saving up"_s));
    // Amounts stand in the order tokens, gems, money. The failed removal of 1.5 shows -1.50 from
    // given, although the row also carries result points of 7, 1 and 0.5.
    EXPECT_TRUE(lines[2].contains(u",-,-,-1.50,"_s)) << lines[2].toStdString();
    EXPECT_TRUE(lines[2].contains(u"Not enough tokens"_s));
    // The settled row exports its result points, 7 tokens, 1 gem and 0.50 money, and not the 10, 4
    // and 2 that were given.
    EXPECT_TRUE(lines[3].contains(u",+7.0,+1.0,+0.50,"_s)) << lines[3].toStdString();
    EXPECT_TRUE(lines[3].contains(u"\"global::tokens,global::gems\""_s) ||
                lines[3].contains(u"global::tokens,global::gems"_s));
    // An unknown action and a child no longer in the family: empty title and names.
    EXPECT_TRUE(lines[4].startsWith(u",,"_s)) << lines[4].toStdString();
}

// The filter names kid and has the type DATA_GRID, so it narrows the table and leaves the query
// open to the whole family. For a manager the exchange opens without a child, while withdraw and
// deposit are passed kid.
TEST_F(TransactionsScreenTest, AManagerHasThreeButtonsOthersTheirOwnExchangeOrNone) {
    showPage(true, TransactionsAvatarFilter{.avatarId = u"kid"_s, .type = DataFilterTypeEnum::DATA_GRID});
    for (const QString& id : {u"global::exchange"_s, u"global::withdraw"_s, u"global::deposit"_s})
        ASSERT_TRUE(find(id)) << id.toStdString();
    click(*find(u"global::exchange"_s));
    click(*find(u"global::withdraw"_s));
    click(*find(u"global::deposit"_s));
    EXPECT_EQ(opened, (QStringList{u"exchange:none"_s, u"withdraw:kid"_s, u"deposit:kid"_s}));
    // The per-child tab presets the user filter with the child's name; the query reads the family.
    EXPECT_FALSE(queries.back().avatarId);
    bool preset = false;
    // An active filter may hold different kinds of value, so only entries with a TableValue are
    // looked at, and one with the text Kid is enough.
    for (const TableFilterEntry& entry : page->table()->engine().activeFilters())
        if (const auto* v = std::get_if<TableValue>(&entry.value)) preset |= v->text() == u"Kid"_s;
    EXPECT_TRUE(preset);

    opened.clear();
    // The role changes on the page already shown. Its exchange button stays but now opens the
    // child's own exchange; nobody is selected, so the id kid comes from the page's filter.
    isManager.add(false);
    ASSERT_TRUE(waitUntil([&] { return find(u"global::exchange"_s) && !find(u"global::withdraw"_s); }));
    EXPECT_FALSE(find(u"global::deposit"_s));
    click(*find(u"global::exchange"_s));
    EXPECT_EQ(opened, QStringList{u"child exchange:kid"_s});
}

// Without a filter the child comes from the selected member. With none there is nothing to open,
// and the button is left out rather than disabled.
TEST_F(TransactionsScreenTest, OnTheRoutePageAChildsExchangeIsTheSelectedMembersOrHidden) {
    showPage(false);
    EXPECT_FALSE(find(u"global::exchange"_s)) << "nobody selected: no exchange to open";
    // The first page is closed before the next is shown, so the searches below cannot find widgets
    // of the earlier one.
    closeWindow();
    selected = u"ann"_s;
    showPage(false);
    ASSERT_TRUE(find(u"global::exchange"_s));
    click(*find(u"global::exchange"_s));
    EXPECT_EQ(opened, QStringList{u"child exchange:ann"_s});
}

// Three schedules cover the three states: running since yesterday, starting tomorrow, and ended
// two days ago. The default status filter lets the first two through, both to the rows and to the
// export.
TEST_F(TransactionsScreenTest, TheRecurringTabShowsActiveAndPlannedAndAManagerOpensTheRightEditor) {
    const Timestamp nowStamp = Timestamp::fromDateTime(now());
    const auto calendarFrom = [&](qint64 days, std::optional<qint64> endDays) {
        const auto at = [&](qint64 d) { return Timestamp::fromDateTime(now().addDays(d)); };
        return Calendar::instanceDaily(at(days), endDays ? std::optional(at(*endDays)) : std::nullopt);
    };
    Transaction active = transactionOf(u"gems-to-money"_s, std::nullopt);
    active.recurringCalendars = {calendarFrom(-1, std::nullopt)};
    // A negative amount on change-balance must still lead to the balance editor. The different
    // avatar ids also keep the row ids apart, since those combine avatar and action.
    Transaction planned = transactionOf(u"change-balance"_s, std::nullopt, ActivityReward(0, 0, 0, -3));
    planned.avatarId = u"ann"_s;
    planned.recurringCalendars = {calendarFrom(1, 5)};
    Transaction expired = transactionOf(u"tokens-add"_s, std::nullopt);
    expired.avatarId = u"old"_s;
    expired.recurringCalendars = {calendarFrom(-9, -2)};
    recurring = {active, planned, expired};
    (void)nowStamp;
    showPage(true);
    showRecurringTab();
    checkModel(page->table()->rowsView());
    EXPECT_EQ(shownRows(), 2) << "the expired schedule waits until the status filter admits it";
    EXPECT_EQ(recurringQueries.back().limit, TransactionsScreenMobileWeb::kRowLimit);

    QStringList ids;
    for (int r = 0; r < page->table()->model().rowCount(); ++r)
        ids << page->table()->model().index(r, 0).data(AdvancedTableModel::RowTestIdRole).toString();
    ASSERT_TRUE(ids.contains(u"tid_transaction_kid_gems-to-money"_s));
    ASSERT_TRUE(ids.contains(u"tid_transaction_ann_change-balance"_s));
    // Opens each row by keyboard. The row has to be current and the view focused before Return is
    // sent, because the key acts on the current row.
    for (int r = 0; r < page->table()->model().rowCount(); ++r) {
        QAbstractItemView& view = page->table()->rowsView();
        view.setCurrentIndex(page->table()->model().index(r, 0));
        view.setFocus();
        QTest::keyClick(&view, Qt::Key_Return);
    }
    // Sorted because the test fixes which editor each row opens, not the order of the rows.
    opened.sort();
    EXPECT_EQ(opened, (QStringList{u"edit balance:change-balance"_s, u"edit exchange:gems-to-money"_s}));

    // The export: expected effects without "+", the state and the rule.
    page->table()->downloadAsCsv();
    ASSERT_TRUE(waitUntil([&] { return !saver->saved.isEmpty(); }));
    const QStringList lines =
        QString::fromUtf8(saver->saved.back()).split(QRegularExpression(u"\r?\n"_s), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], TransactionsScreenMobileWeb::recurringCsvHeader().join(u','));
    // The order of the two rows is left open here too, so the exchange is picked by its action, in
    // either spelling, and otherwise taken to be the second row.
    const QString exchangeLine =
        lines[1].contains(u"gems-to-money"_s) || lines[1].contains(u"gems_to_money"_s) ? lines[1] : lines[2];
    // The gems-to-money schedule passes its 10 tokens through, spends 4 gems and earns 4 / 10 =
    // 0.40 money. The minus sign stays in this export, and only the plus sign is dropped.
    EXPECT_TRUE(exchangeLine.contains(u",10.0,-4.0,0.40,"_s)) << exchangeLine.toStdString();
    EXPECT_FALSE(exchangeLine.contains(u"+"_s));
    EXPECT_TRUE(exchangeLine.contains(u"calendar_status::ACTIVE"_s) || exchangeLine.contains(u"Active"_s));
}

// Someone who is not a manager sees the running schedule, but Return on its row must reach no
// editor.
TEST_F(TransactionsScreenTest, AParentWhoIsNotAManagerCannotOpenASchedule) {
    Transaction active = transactionOf(u"gems-to-money"_s, std::nullopt);
    active.recurringCalendars = {Calendar::instanceDaily(Timestamp::fromDateTime(now().addDays(-1)))};
    recurring = {active};
    showPage(false);
    showRecurringTab();
    // Asserting one row first ensures that an empty opened list means a refused key press and not
    // an empty table.
    ASSERT_EQ(shownRows(), 1);
    QAbstractItemView& view = page->table()->rowsView();
    view.setCurrentIndex(page->table()->model().index(0, 0));
    view.setFocus();
    QTest::keyClick(&view, Qt::Key_Return);
    EXPECT_TRUE(opened.isEmpty());
}

// Goes through the page table as navigation does, with the path and the pair as argument, instead
// of building the page directly as the fixture does.
TEST_F(TransactionsScreenTest, ThePageTableServesTheTransactionsPageWithTheChildsFilter) {
    const platform::Value pair(platform::ValueList{platform::Value(u"kid"_s), platform::Value(u"DATA_GRID"_s)});
    QWidget* made = MainPageTable::makePage(container(), {u"/transactions"_s, pair}, std::nullopt, nullptr);
    // The page is made without a parent and is not handed to show(), so this pointer deletes it
    // when the test ends.
    std::unique_ptr<QWidget> owned(made);
    EXPECT_TRUE(qobject_cast<TransactionsScreenMobileWeb*>(made));
    EXPECT_TRUE(MainPageTable::find(u"/transactions"_s)->takesArguments);
}

}  // namespace
