// The back office over many families: the families table's users map built from every
// account's two people, its first paint once the list has arrived (target: under 30 ms
// beyond the table's own pass), one account changed and the list published again; and
// the storage explorer listing and painting a folder of many objects (10k under 100 ms).
//
// Figures (ms, wall clock) are written under the benchmark's name by the lead's runs.

#include "app/ui/accounts/accounts_view.h"
#include "app/utils/value_stream_controller.h"
#include "app/widget/fire_files_explorer/fire_files_edit_table.h"
#include "bench/bench_support.h"

#include <QCoreApplication>
#include <QListView>
#include <QPixmap>
#include <QTimeZone>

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
    for (auto _ : state) {
        auto* view = new AccountsView(
            {.accountsStream =
                 [&stream](std::function<void(std::vector<Account>)> onAccounts) {
                     return stream.subscribe([onAccounts](const std::optional<std::vector<Account>>& all) {
                         if (all) onAccounts(*all);
                     });
                 },
             .allUsers = [&users]() -> QCoro::Task<std::optional<std::vector<User>>> { co_return users; },
             .now = [] { return kBackOfficeBenchNow; },
             .table = {.dateTimeNow = [&clockMs, start] { return start.addMSecs(clockMs); }}});
        view->resize(1200, 800);
        view->show();
        waitForBackOfficeTable(*view);
        benchmark::DoNotOptimize(view->grab());
        // One family renamed: the whole list comes again, as the live query gives it.
        std::vector<Account> changed = accounts;
        changed[std::size_t(count / 2)].name = u"Renamed family"_s;
        stream.add(changed);
        clockMs += AccountsView::kUpdatePacingMs + 1000;
        view->table()->engine().onDataTimer();
        waitForBackOfficeTable(*view);
        state.PauseTiming();
        delete view;
        stream.add(accounts);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(FamiliesTableFirstPaintAndChange)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->ArgName("accounts")
    ->Arg(1'000)
    ->Arg(10'000)
    ->Arg(100'000);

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
            {.listAll = [&entries](std::optional<QString>)
                 -> QCoro::Task<platform::Expected<std::vector<FireFilesEntry>>> { co_return entries; }});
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
