// The back office over many families: the families table's users map built from every
// account's two people, its first paint once the list has arrived (target: under 30 ms
// beyond the table's own pass), one account changed and the list published again; and
// the storage explorer listing and painting a folder of many objects (10k under 100 ms).
//
// The families table reports its phases as counters (means per iteration, ms):
// users_ms (the people read and mapped, the table made and the list handed over),
// *_handed_ms (the list handed to the table, from the start of the step), *_pass_ms (the
// table's own pass: filter and sort until published), *_paint_ms (the page painted) and
// *_beyond_ms (painted less the pass: what the target counts).
//
// RelWithDebInfo, offscreen, a shared 8-core machine under a load of 11 to 14 (wall ms;
// the folder under a load of 18):
//   accounts                 1k        10k       100k
//   first paint              63.6      357       2573
//     table's own pass        1.5       56.0       44
//     beyond the pass        62.1      301       2529   (target < 30)
//   one account changed      20.3      241       1805
//     beyond the pass        18.7      235       1757
//   folder listed, painted   23.8       52.5      281   (10k target < 100)
// Under load the copies of the accounts into the rows (and the page faults of that
// memory) dominate at 10k and 100k. The same build with the machine quieter (load 5):
// first paint 46.7 ms at 1k (pass 1.4, beyond 45.2: most of it the window's background
// fills, painted at the show and again by the grab), 32.4 ms at 10k (pass 2.9, beyond
// 29.5); one account changed 16.1 / 103 ms; the folder 7.8 ms at 1k, 16.9 ms at 10k.
// Counting the bytes Qt's solid fill writes (a probe on it) showed each pixel filled once
// a paint: the "twice" was the window's own paint and the grab's, each into a buffer just
// allocated (a new window and a new picture every iteration), whose first touches made
// most of that time (page faults). The page now opens in a window already up, as in the
// dashboard, and is drawn into a picture kept between iterations; the same fills remain.
// RelWithDebInfo, load 12 (before: a new window and a grab each time, same load):
//   accounts                 1k              10k         100k
//   first paint              18.7  (51.3)    220  (320)  2987
//     table's own pass        3.0   (2.2)     11   (14)    66
//     beyond the pass        15.7  (49.1)    208  (305)  2921   (target < 30)
//     users map               6.0   (4.0)    186  (182)  2922
//   one account changed      18.4   (9.3)    290  (197)  2246
// (the change varies most: 16.0 to 18.4 ms at 1k after, 9.3 to 20.3 before in this and
// earlier runs).
// At 10k and 100k the step before the table (users_ms: the people mapped by family, the
// rows made from the list and handed over) is nearly all of it. Keeping of each person
// only what a row shows, and moving the accounts into the rows (load 14 to 18): 1k first
// paint 14.5 ms (beyond 12.1), 10k 282, 100k 2798; one account changed 14.4 / 211 /
// 1330 ms (2246 before at 100k). Single iterations at 10k and 100k vary by a third here.

#include "app/ui/accounts/accounts_view.h"
#include "app/utils/value_stream_controller.h"
#include "app/widget/fire_files_explorer/fire_files_edit_table.h"
#include "bench/bench_support.h"

#include <QCoreApplication>
#include <QListView>
#include <QPixmap>
#include <QTimeZone>
#include <QVBoxLayout>

#include <chrono>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

const platform::Timestamp kBackOfficeBenchNow = platform::Timestamp::fromMillisecondsSinceEpoch(1'780'000'000'000);

Account backOfficeBenchAccount(int i) {
    platform::ValueMap document{
        {u"accountManagers"_s, platform::ValueList{}},
        {u"activityTemplatesMap"_s, platform::ValueMap{}},
        {u"featuresEnabled"_s, platform::ValueList{}},
        {u"googleIds"_s, platform::ValueList{}},
        {u"groupsMap"_s, platform::ValueMap{}},
        {u"releaseGroup"_s, platform::ValueList{}},
        {u"verified"_s, true},
        {u"rateOptions"_s, platform::ValueMap{{u"tokensIntoOneGem"_s, qint64(3)}, {u"gemsIntoOneMoney"_s, qint64(10)}}},
        {u"name"_s, QString(u"Family "_s + QString::number(i))},
        {u"createdAt"_s, platform::Value(platform::Timestamp::fromMillisecondsSinceEpoch(
                             kBackOfficeBenchNow.millisecondsSinceEpoch() - qint64(i) * 60'000))},
        {u"country"_s, i % 2 ? u"Finland"_s : u"Spain"_s}};
    return Account::fromDocumentSnapshot(QString(u"acc"_s + QString::number(i)), document);
}

std::vector<User> backOfficeBenchUsers(int accounts) {
    std::vector<User> users;
    users.reserve(std::size_t(accounts) * 2);
    for (int i = 0; i < accounts; ++i)
        for (int j = 0; j < 2; ++j) {
            User user(u"u"_s + QString::number(i) + u'_' + QString::number(j), {}, {}, {});
            user.email = u"p"_s + QString::number(i) + u'_' + QString::number(j) + u"@example.com"_s;
            user.accountsMap = platform::ValueMap{{QString(u"acc"_s + QString::number(i)), u""_s}};
            users.push_back(std::move(user));
        }
    return users;
}

void waitForBackOfficeTable(AccountsView& view) {
    while (!view.table() || view.table()->engine().isPassRunning() || !view.table()->engine().shownItems() ||
           view.table()->model().isFilling())
        QCoreApplication::processEvents();
}

// Milliseconds since `from`.
double backOfficeMsSince(std::chrono::steady_clock::time_point from) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - from).count();
}

// The phases of one list's way to the screen, each from the iteration's start (ms): the
// list handed to the table (the users map and the rows built before it), the table's own
// pass published (filter and sort, on its workers for a long list), the page painted.
struct BackOfficeTablePhases {
    double handedOver = 0;
    double published = 0;
    double painted = 0;
};

void FamiliesTableFirstPaintAndChange(benchmark::State& state) {
    bench::application();
    const int count = int(state.range(0));
    std::vector<Account> accounts;
    accounts.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) accounts.push_back(backOfficeBenchAccount(i));
    ValueStreamController<std::vector<Account>> stream(accounts);
    const std::vector<User> users = backOfficeBenchUsers(count);
    qint64 clockMs = 0;  // the table's clock, moved past its pacing to publish a change
    const QDateTime start = kBackOfficeBenchNow.toDateTime().toTimeZone(QTimeZone::utc());
    std::chrono::steady_clock::time_point began;
    BackOfficeTablePhases phases;
    double usersMs = 0, firstHandedOver = 0, firstPass = 0, firstBeyond = 0, firstPaint = 0;
    int untimedPasses = 0;
    double changeHandedOver = 0, changePass = 0, changeBeyond = 0, changePaint = 0;
    // The page opens in a window that is already up, as in the dashboard, and is drawn
    // into one picture kept between iterations: a new window and a new picture each time
    // cost first touches of 8 MB of fresh memory that the program pays once.
    QWidget window;
    auto* windowLayout = new QVBoxLayout(&window);
    windowLayout->setContentsMargins(0, 0, 0, 0);
    window.resize(1200, 800);
    window.show();
    QCoreApplication::processEvents();
    QPixmap picture(window.size());
    for (auto _ : state) {
        phases = {};
        began = std::chrono::steady_clock::now();
        auto* view = new AccountsView(
            {.accountsStream =
                 [&stream, &phases, &began](std::function<void(std::vector<Account>)> onAccounts) {
                     return stream.subscribe([onAccounts, &phases, &began](const std::optional<std::vector<Account>>& all) {
                         if (!all) return;
                         onAccounts(*all);
                         phases.handedOver = backOfficeMsSince(began);
                     });
                 },
             .allUsers = [&users, &usersMs, &began]() -> QCoro::Task<std::optional<std::vector<User>>> {
                 usersMs -= backOfficeMsSince(began);
                 co_return users;
             },
             .now = [] { return kBackOfficeBenchNow; },
             .table = {.dateTimeNow = [&clockMs, start] { return start.addMSecs(clockMs); }}},
            &window);
        // The people read and their map built, as the view does before it makes its table.
        while (!view->usersLoaded()) QCoreApplication::processEvents();
        usersMs += backOfficeMsSince(began);
        // The last publication counts: a long list's first page is published before its pass.
        QObject::connect(&view->table()->engine(), &TableEngine::published, view,
                         [&phases, &began] { phases.published = backOfficeMsSince(began); });
        // A pass that published while the people were awaited is not timed: counted here.
        if (!view->table()->engine().isPassRunning() && view->table()->engine().shownItems()) ++untimedPasses;
        windowLayout->addWidget(view);
        view->show();
        waitForBackOfficeTable(*view);
        view->render(&picture);
        phases.painted = backOfficeMsSince(began);
        firstHandedOver += phases.handedOver;
        firstPass += phases.published - phases.handedOver;
        firstPaint += phases.painted;
        firstBeyond += phases.painted - (phases.published - phases.handedOver);
        // One family renamed: the whole list comes again, as the live query gives it.
        std::vector<Account> changed = accounts;
        changed[std::size_t(count / 2)].name = u"Renamed family"_s;
        phases = {};
        began = std::chrono::steady_clock::now();
        stream.add(changed);
        clockMs += AccountsView::kUpdatePacingMs + 1000;
        view->table()->engine().onDataTimer();
        waitForBackOfficeTable(*view);
        view->render(&picture);
        phases.painted = backOfficeMsSince(began);
        changeHandedOver += phases.handedOver;
        changePass += phases.published - phases.handedOver;
        changePaint += phases.painted;
        changeBeyond += phases.painted - (phases.published - phases.handedOver);
        state.PauseTiming();
        delete view;
        stream.add(accounts);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    // Means per iteration (ms). "beyond" is the way to the painted page less the table's
    // own pass: the users map, the rows, the model and view catching up and the paint.
    const auto mean = [&state](double total) { return benchmark::Counter(total / double(state.iterations())); };
    state.counters["users_ms"] = mean(usersMs);
    state.counters["first_handed_ms"] = mean(firstHandedOver);
    state.counters["first_pass_ms"] = mean(firstPass);
    state.counters["first_paint_ms"] = mean(firstPaint);
    state.counters["first_beyond_ms"] = mean(firstBeyond);
    state.counters["change_handed_ms"] = mean(changeHandedOver);
    state.counters["change_pass_ms"] = mean(changePass);
    state.counters["change_paint_ms"] = mean(changePaint);
    state.counters["change_beyond_ms"] = mean(changeBeyond);
    state.counters["untimed_passes"] = untimedPasses;
}
BENCHMARK(FamiliesTableFirstPaintAndChange)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->ArgName("accounts")
    ->Arg(1'000)
    ->Arg(10'000)
    ->Arg(100'000);

// The folder's listing, as the storage answers it: a copy of every entry.
QCoro::Task<platform::Expected<std::vector<FireFilesEntry>>> storageBenchListing(std::vector<FireFilesEntry> entries) {
    co_return entries;
}

void StorageFolderListedAndPainted(benchmark::State& state) {
    bench::application();
    const int count = int(state.range(0));
    std::vector<FireFilesEntry> entries;
    entries.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        const QString name = u"file-"_s + QString::number(i) + u".png"_s;
        entries.push_back({name, u"activity/"_s + name, false, false});
    }
    for (auto _ : state) {
        auto* explorer = new FireFilesEditTable(
            {.listAll = [&entries](std::optional<QString>) { return storageBenchListing(entries); }});
        explorer->resize(800, 600);
        explorer->show();
        while (explorer->busy() || explorer->entries().empty()) QCoreApplication::processEvents();
        benchmark::DoNotOptimize(explorer->grab());
        state.PauseTiming();
        delete explorer;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(StorageFolderListedAndPainted)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->ArgName("objects")
    ->Arg(1'000)
    ->Arg(10'000)
    ->Arg(100'000);

}  // namespace
