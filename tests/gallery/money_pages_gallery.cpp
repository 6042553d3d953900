/*
 * Builds three gallery pages about rewards and balances: the transactions screen, the list of
 * daily summaries and the preview of one summary. They share one state object with the account,
 * the avatars and the sample transactions, made on first use and kept for the whole run. All times
 * are counted back from one fixed moment, so the pages look the same on each run. The screens get
 * their records through callbacks that answer at once, and their tables are then settled by
 * running the event loop before the page is handed over.
 */
#include "app/ui/avatar_session/transactions_screen_mobile_web.h"
#include "app/ui/daily_summaries/daily_summaries_screen_mobile_web.h"
#include "app/ui/daily_summary/daily_summary_preview.h"
#include "app/utils/value_stream_controller.h"
#include "app/widget/tabs/material_tabs_new.h"
#include "tests/gallery/gallery_registry.h"
#include "tests/support/hand_gate.h"

#include <QCoreApplication>
#include <QResizeEvent>
#include <QTabBar>
#include <QTimeZone>

using namespace Qt::StringLiterals;
using platform::Timestamp;

namespace {

const QDateTime kMoneyGalleryNow(QDate(2026, 12, 18), QTime(15, 0), QTimeZone::utc());

// Counts back from 15:00 on 18 December, so 60 gives 14:00 that day. A negative value lies ahead:
// -60 * 24 * 2 is 15:00 on 20 December.
Timestamp moneyGalleryAt(qint64 minutesBack) {
    return Timestamp::fromDateTime(kMoneyGalleryNow.addSecs(-60 * minutesBack));
}

Transaction moneyGalleryTransaction(const QString& id, const QString& avatarId, const QString& action,
                                    ActivityReward given, std::optional<bool> success, qint64 minutesBack,
                                    std::vector<ConcreteType> types) {
    Transaction t;
    t.id = id;
    t.action = action;
    t.avatarId = avatarId;
    // The map has the avatar's id as both key and value, which ties the transaction to an avatar
    // in the shared state.
    t.avatarMap = platform::ValueMap{{avatarId, platform::Value(avatarId)}};
    t.given = given;
    t.success = success;
    // The outcome has three states. True copies the given reward into the result points, false
    // sets a failure text instead, and nullopt sets neither and stands for pending. The comparison
    // below is with an optional holding false, so that nullopt does not count as failed.
    if (success.value_or(false)) t.resultPoints = given;
    if (success == std::optional<bool>(false)) t.result = u"Not enough gems"_s;
    t.createdAt = moneyGalleryAt(minutesBack);
    t.concreteTypes = std::move(types);
    return t;
}

// The data behind the transactions and summaries pages and the preview. The stream controllers
// start with a value, so a reader has something to show without a later add.
struct MoneyGalleryState {
    ValueStreamController<bool> manager{true};
    ValueStreamController<bool> staff{false};
    ValueStreamController<Account> account{[] {
        Account account = Account::fromDocumentSnapshot(u"acc"_s, {{u"name"_s, platform::Value(u"Family"_s)}});
        // At these rates the 30 gems of h3 are worth 3 money, and the 10 tokens of h1 are worth 2
        // gems.
        account.rateOptions = account.rateOptions.copyWith({.gemsIntoOneMoney = 10, .tokensIntoOneGem = 5});
        return account;
    }()};
    ValueStreamController<std::vector<Avatar>> avatars{std::vector<Avatar>{
        Avatar().copyWith({.id = u"mia"_s, .name = u"Mia"_s}), Avatar().copyWith({.id = u"leo"_s, .name = u"Leo"_s})}};
    // In the rewards the second number is gems, the third money and the fourth tokens: h3 has 30
    // gems, h4 2.5 money and h5 takes 3 tokens away. h1 is pending, h3 failed and the others are
    // settled. h4 and h5 lie 26 and 50 hours back, so the list spans three dates, from 16 to 18
    // December.
    std::vector<Transaction> history{
        moneyGalleryTransaction(u"h1"_s, u"mia"_s, u"tokens-to-gems"_s, ActivityReward(0, 0, 0, 10), std::nullopt, 5,
                                {ConcreteType::TOKENS, ConcreteType::GEMS}),
        moneyGalleryTransaction(u"h2"_s, u"leo"_s, u"reward"_s, ActivityReward(0, 1, 0, 4), true, 60,
                                {ConcreteType::TOKENS, ConcreteType::GEMS}),
        moneyGalleryTransaction(u"h3"_s, u"mia"_s, u"gems-to-money"_s, ActivityReward(0, 30, 0, 0), false, 120,
                                {ConcreteType::GEMS, ConcreteType::MONEY}),
        moneyGalleryTransaction(u"h4"_s, u"leo"_s, u"money-add"_s, ActivityReward(0, 0, 2.5, 0), true, 60 * 26,
                                {ConcreteType::MONEY}),
        moneyGalleryTransaction(u"h5"_s, u"mia"_s, u"change-balance"_s, ActivityReward(0, 0, 0, -3), true, 60 * 50,
                                {ConcreteType::TOKENS}),
    };
    std::vector<Transaction> recurring = [] {
        Transaction active = moneyGalleryTransaction(u"r1"_s, u"mia"_s, u"money-add"_s, ActivityReward(0, 0, 1, 0),
                                                     std::nullopt, 60 * 24 * 10, {ConcreteType::MONEY});
        // This schedule began ten days ago and is given no end, so it is running at the fixed
        // time.
        active.recurringCalendars = {Calendar::instanceDaily(moneyGalleryAt(60 * 24 * 10))};
        active.description = u"Weekly pocket money"_s;
        Transaction planned =
            moneyGalleryTransaction(u"r2"_s, u"leo"_s, u"tokens-to-gems"_s, ActivityReward(0, 0, 0, 10), std::nullopt,
                                    60, {ConcreteType::TOKENS});
        // Both ends lie ahead, from 20 December to 17 January, so the schedule is planned although
        // the transaction itself was created an hour ago.
        planned.recurringCalendars = {
            Calendar::instanceDaily(moneyGalleryAt(-60 * 24 * 2), moneyGalleryAt(-60 * 24 * 30))};
        Transaction expired = moneyGalleryTransaction(u"r3"_s, u"mia"_s, u"tokens-remove"_s, ActivityReward(0, 0, 0, 2),
                                                      std::nullopt, 60 * 24 * 40, {ConcreteType::TOKENS});
        // Both ends lie behind, from 8 to 28 November, so this one has expired.
        expired.recurringCalendars = {
            Calendar::instanceDaily(moneyGalleryAt(60 * 24 * 40), moneyGalleryAt(60 * 24 * 20))};
        return std::vector<Transaction>{active, planned, expired};
    }();
};

MoneyGalleryState& moneyGalleryState() {
    // Made on the first call, so that kMoneyGalleryNow, which the sample times are counted from,
    // is already set. It is never deleted, because pages and callbacks keep references into it.
    static auto* state = new MoneyGalleryState;
    return *state;
}

// Runs the event loop until the table has neither a pass nor a filling under way. A null table is
// accepted and returns at once, so callers can pass page->table() unchecked.
void moneyGallerySettle(AdvancedTableWidget* table) {
    while (table && (table->engine().isPassRunning() || table->model().isFilling())) QCoreApplication::processEvents();
}

TransactionsScreenMobileWeb* moneyGalleryTransactions(int tab, bool allStates, QSize size) {
    MoneyGalleryState& state = moneyGalleryState();
    TransactionsScreenMobileWeb::Dependencies d{
        .facts = {.isSuperAdmin = liveSourceOf(state.staff), .isManager = liveSourceOf(state.manager)},
        .account = liveSourceOf(state.account),
        .avatars = liveSourceOf(state.avatars),
        .now = [] { return Timestamp::fromDateTime(kMoneyGalleryNow); },
        .history = [](const std::optional<QString>&, const CustomDateRange&, const std::vector<ConcreteType>&, qint64,
                      TransactionsScreenMobileWeb::OnTransactions on) -> std::optional<platform::Subscription> {
            // The avatar, date range, types and limit are ignored: each request gets the full
            // history straight away, within the call. The subscription returned is empty, as
            // nothing follows.
            on(moneyGalleryState().history);
            return platform::Subscription();
        },
        .recurring = [](const std::optional<QString>&, const std::vector<ConcreteType>&, qint64,
                        TransactionsScreenMobileWeb::OnTransactions on) -> std::optional<platform::Subscription> {
            on(moneyGalleryState().recurring);
            return platform::Subscription();
        },
        .selectedAvatarId = {},
        .table = {.dateTimeNow = [] { return kMoneyGalleryNow; }},
    };
    auto* page = new TransactionsScreenMobileWeb(std::move(d));
    page->setFixedSize(size);
    // The layout follows the width at once, as the first resize of a shown page does.
    QResizeEvent resized(size, QSize());
    // Qt holds back the resize event of a hidden widget until it is shown, so it is sent by hand.
    // sendEvent delivers it before it returns, and this has to come before the tabs and the table
    // are used, as they depend on the layout chosen for the width.
    QCoreApplication::sendEvent(page, &resized);
    // Index 1 is the recurring tab. A layout without tabs gives null here and stays as it is.
    if (tab == 1 && page->tabs()) page->tabs()->tabBar()->setCurrentIndex(1);
    moneyGallerySettle(page->table());
    if (allStates && page->table()) {
        // The expired schedule too.
        page->table()->engine().setActiveFilters({});
        // Changing the filters makes the table work out its rows again, so it has to settle a
        // second time.
        moneyGallerySettle(page->table());
    }
    return page;
}

QWidget* buildTransactionsGalleryPage() {
    return gallery::page({
        gallery::section(
            u"Transactions"_s,
            {{u"history: pending, settled, failed; each currency"_s,
              moneyGalleryTransactions(0, false, QSize(1200, 520))},
             {u"recurring: active, planned, expired"_s, moneyGalleryTransactions(1, true, QSize(1200, 420))},
             {u"history on a phone"_s, moneyGalleryTransactions(0, false, QSize(420, 720))}}),
    });
}

DailySummary moneyGallerySummary(const QString& id, const QString& avatarId, qint64 daysBack) {
    DailySummary s;
    s.id = id;
    s.avatarMap = platform::ValueMap{{avatarId, platform::Value(avatarId)}};
    s.date = Timestamp::fromDateTime(kMoneyGalleryNow.addDays(-daysBack));
    // With earned and spent added, the day ends at 12 + 2 = 14 gems, 4.5 - 1.25 = 3.25 money and
    // 30 + 8 - 5 = 33 tokens.
    s.start = ActivityReward(0, 12, 4.5, 30);
    s.earned = ActivityReward(0, 2, 0, 8);
    s.spent = ActivityReward(0, 0, 1.25, 5);
    s.spentSeconds = 5400;
    // Even days back get half an hour and odd ones none, so both cases turn up: in the list, day 0
    // has 1800 and days 1 and 3 have 0.
    s.secondsOnPoints = daysBack % 2 ? 0 : 1800;
    s.activities.opening = 3;
    s.activities.forApproval = 1;
    s.activities.completed = 2;
    s.countOfSessions = 4;
    return s;
}

QWidget* buildDailySummariesGalleryPage() {
    MoneyGalleryState& state = moneyGalleryState();
    auto* page = new DailySummariesScreenMobileWeb({
        .facts = {.isSuperAdmin = liveSourceOf(state.staff)},
        .account = liveSourceOf(state.account),
        .avatars = liveSourceOf(state.avatars),
        .now = [] { return Timestamp::fromDateTime(kMoneyGalleryNow); },
        .summaries = [](const CustomDateRange&, qint64,
                        DailySummariesScreenMobileWeb::OnSummaries on) -> std::optional<platform::Subscription> {
            // The avatar id "gone" is in no avatar of the shared state, which gives a row whose
            // child cannot be found. Day 2 is left out, so the dates have a gap.
            on({moneyGallerySummary(u"s1"_s, u"mia"_s, 0), moneyGallerySummary(u"s2"_s, u"leo"_s, 1),
                moneyGallerySummary(u"s3"_s, u"gone"_s, 3)});
            return platform::Subscription();
        },
        .openPreview = {},
        .table = {.dateTimeNow = [] { return kMoneyGalleryNow; }},
    });
    page->setFixedSize(1200, 420);
    moneyGallerySettle(page->table());
    return gallery::page({gallery::section(u"Daily summaries"_s, {{u"last 7 days"_s, page}})});
}

DailySummaryPreview* moneyGalleryPreview(DailySummary summary, bool answer) {
    MoneyGalleryState& state = moneyGalleryState();
    // The callbacks capture state by reference and may run long after this function returns. That
    // holds only because the shared state is never deleted.
    DailySummaryPreview::Dependencies d{
        .account = [&state] { return state.account.currentValue(); },
        .avatars = [&state] { return state.avatars.currentValue().value_or(std::vector<Avatar>()); },
        .modes = [] { return std::vector<Profile>(); },
        .devices =
            [] {
                return std::vector<Device>{Device().copyWith({.id = u"d1"_s, .name = u"Mia's laptop"_s}),
                                           Device().copyWith({.id = u"d2"_s, .name = u"Family tablet"_s})};
            },
        .sessionsOfDay = {},
        .approvedOfDay = {},
        .close = {},
    };
    // Both reads are still empty here. Each branch has to fill both before the dependencies are
    // moved into the preview.
    if (answer) {
        d.sessionsOfDay = [](QString, Timestamp) -> QCoro::Task<std::vector<Session>> {
            Session a;
            a.deviceId = u"d1"_s;
            // The modes callback above returns an empty list, so m1 names a mode that cannot be
            // found.
            a.profileId = u"m1"_s;
            a.createdAt = moneyGalleryAt(30);
            a.secondsOnline = 2400;
            Session b = a;
            b.deviceId = u"d2"_s;
            b.createdAt = moneyGalleryAt(90);
            b.secondsOnline = 900;
            // The first session is listed twice, so one device has several: d1 comes to 2 * 2400 =
            // 4800 seconds and d2 to 900, together 5700.
            co_return std::vector<Session>{a, b, a};
        };
        d.approvedOfDay = [](QString, Timestamp) -> QCoro::Task<std::vector<Activity>> {
            Activity dishes;
            dishes.id = u"a1"_s;
            dishes.instance.name = u"Dishes"_s;
            dishes.reward = ActivityReward(0, 1, 0, 3);
            co_return std::vector<Activity>{dishes};
        };
    } else {
        // Reads that never answer: the boxes show that they are loading.
        static auto* never = new testing_support::HandGate;
        // The gate is static, so the lambdas need no capture, and it stays in place while the
        // coroutines wait on it. The co_return after the wait is still needed to give the task its
        // result type.
        d.sessionsOfDay = [](QString, Timestamp) -> QCoro::Task<std::vector<Session>> {
            co_await never->wait();
            co_return std::vector<Session>{};
        };
        d.approvedOfDay = [](QString, Timestamp) -> QCoro::Task<std::vector<Activity>> {
            co_await never->wait();
            co_return std::vector<Activity>{};
        };
    }
    auto* preview = new DailySummaryPreview(std::move(d), std::move(summary));
    preview->setFixedSize(600, 640);
    // One round of events lets finished reads reach the preview. Waiting until loading ends would
    // hang in the case where the reads never answer.
    QCoreApplication::processEvents();
    return preview;
}

QWidget* buildDailySummaryPreviewGalleryPage() {
    // 400 days back is 13 November 2025, so the full preview shows a date from another year. The
    // second one uses the unknown avatar "gone", and the third gets the reads that stay open.
    return gallery::page({
        gallery::section(u"Daily summary preview"_s,
                         {{u"full"_s, moneyGalleryPreview(moneyGallerySummary(u"s1"_s, u"mia"_s, 400), true)},
                          {u"no child"_s, moneyGalleryPreview(moneyGallerySummary(u"s3"_s, u"gone"_s, 1), true)},
                          {u"loading"_s, moneyGalleryPreview(moneyGallerySummary(u"s2"_s, u"leo"_s, 2), false)}}),
    });
}

}  // namespace

KESTROVA_GALLERY_PAGE(transactions_page, buildTransactionsGalleryPage)
KESTROVA_GALLERY_PAGE(daily_summaries_page, buildDailySummariesGalleryPage)
KESTROVA_GALLERY_PAGE(daily_summary_preview, buildDailySummaryPreviewGalleryPage)
