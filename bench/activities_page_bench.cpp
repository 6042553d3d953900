// The parent's activities page beside years of a family's history (`seedFamilyHistory`)
// at 1k, 10k, 100k and 1M records, built through its route over the service container
// as the program builds it: every tab from the page's opening to its first rows painted,
// and one approval on today's agenda to the agenda painted without the row. A tab the
// route does not fill yet is skipped with a note, so a tab filled later is measured by
// the same code. The family has 20 activities waiting for approval today and 30
// catalogue items at every size. Aim: 1M within 2x of 1k for each figure.
//
//   kestrova_bench --benchmark_filter=ActivitiesPage
//
// Debug build (no optimisation), offscreen, a shared 8-core machine under heavy load
// (load 15-25), so only indicative; real time, CPU time in brackets. The agenda opened
// to its 20 rows in 11.7 ms (9.6) at 1k, 11.3 at 10k, 10.4 at 100k and 13.1 ms (10.2)
// at 1M; the catalogue's 30 rows in 16.5 ms (8.9) at 1k, 9.5 at 10k, 10.2 at 100k and
// 15.2 ms (9.2) at 1M; one approval repainted in 21.9 ms (11.7) at 1k, 19.3 at 10k,
// 14.9 at 100k and 25.1 ms (12.7) at 1M. Flat in the history: the agenda reads the open
// statuses and today's finished ones through the (status, lastModifyAt) index, the
// catalogue only the family's templates. The completed and scheduled tabs were not yet
// filled by the route when measured.

#include "app/main/globals_provider.h"
#include "app/model/activity.h"
#include "app/model/activity_template.h"
#include "app/root/activities_routes.h"
#include "app/services/activity_service.h"
#include "app/services/app_shared_preferences.h"
#include "app/services/global_data_holder.h"
#include "app/services/localisation_service_new.h"
#include "app/services/log_service.h"
#include "app/services/selected_dependencies_service.h"
#include "app/services/time_service.h"
#include "app/ui/activities/activities_screen_mobile_web.h"
#include "app/widget/tabs/material_tabs_new.h"
#include "bench/bench_support.h"
#include "bench/family_fixture.h"
#include "platform/backend/embedded_backend.h"
#include "platform/firestore/firestore.h"
#include "platform/firestore/write_batch.h"

#include <QCoreApplication>
#include <QPixmap>
#include <QTabBar>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <memory>

using namespace Qt::StringLiterals;
using platform::Timestamp;
using platform::Value;
using platform::ValueMap;

namespace {

constexpr int kActivitiesPageWaiting = 20;
constexpr int kActivitiesPageTemplates = 30;
const QString kActivitiesPageAccount = u"a1"_s;

void activitiesPageWait(const std::function<bool()>& done) {
    while (!done()) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

// The table of the page's shown tab, once its first rows are painted: its pass has
// published and its model is filled.
AdvancedTableWidget* activitiesPageTable(ActivitiesScreenMobileWeb& page) {
    QWidget* shown = page.tabs() ? page.tabs()->currentPage() : nullptr;
    return shown ? shown->findChild<AdvancedTableWidget*>() : nullptr;
}

bool activitiesPageRowsReady(AdvancedTableWidget& table) {
    return table.engine().shownItems() && !table.engine().isPassRunning() && !table.model().isFilling();
}

Activity activitiesPageWaitingActivity(int i, const Timestamp& now) {
    const QString avatar = bench::FamilyFixture::avatarId(1 + i % (bench::FamilyFixture::kAvatars - 1));
    Activity activity;
    activity.id = u"waiting%1"_s.arg(i);
    activity.instance.name = u"Today's chore %1"_s.arg(i);
    activity.reward = ActivityReward(0, 1, 0, 3);
    activity.belongSmartIds = {Avatar::getSmartId(avatar)};
    activity.avatarMap = ValueMap{{avatar, Value(avatar)}};
    activity.initialAvatarMap = activity.avatarMap;
    activity.createdAt = now;
    activity.lastModifyAt = now;
    activity.completedAt = now;
    activity.status = ActivityStatusEnum::approval_required;
    activity.createdBy = avatar;
    return activity;
}

// One family's container over a data folder with its history: the services as the
// program makes them, the manager at the console, today's waiting activities and the
// catalogue written.
class ActivitiesPageWorld {
public:
    explicit ActivitiesPageWorld(qint64 history) {
        const QString folder = bench::familyHistoryFolder(history);
        { bench::FamilyFixture family(folder); }  // writes the family beside the history
        backend_ = std::make_unique<platform::EmbeddedBackend>(folder);
        if (!backend_->open()) std::abort();
        AppSharedPreferences::instance().reset();
        AppSharedPreferences::instance().configure(backend_->clients().preferences);
        if (!bench::settled(AppSharedPreferences::instance().initialize())) std::abort();
        localisation_ =
            std::make_unique<LocalisationServiceNew>(AppSharedPreferences::instance(), texts_.filePath(u"texts"_s));
        container_ = std::make_unique<GlobalsProvider>(*localisation_, LogService::instance(), backend_->clients());
        write();
        GlobalDataHolder& holder = container_->globalDataHolder();
        SelectedDependenciesService& hub = container_->selectedDependenciesService();
        holder.accountId.add(kActivitiesPageAccount);
        activitiesPageWait([&] { return hub.liveAvatars.currentValue().has_value(); });
        hub.setAvatar(bench::FamilyFixture::avatarId(0));  // the manager
        activitiesPageWait([&] {
            const auto& today = hub.todaysActivities.currentValue();
            const auto& templates = hub.liveActivityTemplates.currentValue();
            return hub.currentAccount.currentValue() && hub.liveAvatars.currentValue() &&
                   hub.selectedAvatar.currentValue() && holder.isManager.currentValue().value_or(false) && today &&
                   today->size() >= std::size_t(kActivitiesPageWaiting) && templates &&
                   templates->size() == std::size_t(kActivitiesPageTemplates);
        });
    }
    ~ActivitiesPageWorld() {
        container_->globalDataHolder().accountId.add(std::nullopt);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    GlobalsProvider& container() { return *container_; }

    // The page as the route builds it, its tabs shown (the account is known).
    std::unique_ptr<ActivitiesScreenMobileWeb> openPage() {
        std::unique_ptr<QWidget> made(ActivitiesRoutes::makeActivitiesPage(*container_, Value(), nullptr));
        std::unique_ptr<ActivitiesScreenMobileWeb> page(static_cast<ActivitiesScreenMobileWeb*>(made.release()));
        page->resize(1280, 800);
        activitiesPageWait([&] { return page->tabs() != nullptr; });
        return page;
    }

    // Puts a waiting activity back as it was (after an approval).
    void putBack(const Activity& activity) {
        auto& store = *backend_->clients().documents;
        auto data = activity.forRequest();
        if (!data) std::abort();
        if (!bench::settled(store.doc(u"accounts/a1/activities/"_s + *activity.id).set(*data))) std::abort();
    }

private:
    void write() {
        auto& store = *backend_->clients().documents;
        auto batch = store.batch();
        const Timestamp now = TimeService::now();
        for (int i = 0; i < kActivitiesPageWaiting; ++i) {
            const Activity activity = activitiesPageWaitingActivity(i, now);
            batch.set(store.doc(u"accounts/a1/activities/"_s + *activity.id), *activity.forRequest());
        }
        for (int i = 0; i < kActivitiesPageTemplates; ++i) {
            ActivityTemplate item;
            item.id = u"template%1"_s.arg(i);
            item.templateContent.name = u"Catalogue item %1"_s.arg(i);
            item.templateContent.description = u"What to do, step by step"_s;
            item.templateContent.checklist = {{u"First"_s, std::nullopt}, {u"Then"_s, std::nullopt}};
            item.linkedSmartIds = {Avatar::getSmartId(bench::FamilyFixture::avatarId(1 + i % 4))};
            item.reward = ActivityReward(0, 1, 0, 3);
            batch.set(store.doc(u"accounts/a1/activity_templates/"_s + *item.id), *item.forRequest());
        }
        if (!bench::settled(batch.commit())) std::abort();
    }

    bench::TemporaryFolder texts_;
    std::unique_ptr<platform::EmbeddedBackend> backend_;
    std::unique_ptr<LocalisationServiceNew> localisation_;
    std::unique_ptr<GlobalsProvider> container_;
};

// One world per history size, kept for the next benchmark of that size.
ActivitiesPageWorld& activitiesPageWorld(qint64 history) {
    // Kept to the program's end, past the static objects the services use.
    static auto* worlds = new std::map<qint64, std::unique_ptr<ActivitiesPageWorld>>;
    auto& world = (*worlds)[history];
    if (!world) {
        // One container at a time: the one of another size goes first.
        for (auto& [size, other] : *worlds)
            if (size != history) other.reset();
        world = std::make_unique<ActivitiesPageWorld>(history);
    }
    return *world;
}

// Opening the page on tab `range(0)` (0 the agenda, then completed, scheduled and the
// catalogue) to its first rows painted. The agenda's time includes building the page;
// another tab's starts when the page is up, at the switch to it.
void ActivitiesPageTabOpened(benchmark::State& state) {
    bench::application();
    const int tab = int(state.range(0));
    ActivitiesPageWorld& world = activitiesPageWorld(state.range(1));
    qint64 rows = 0;
    for (auto _ : state) {
        std::unique_ptr<ActivitiesScreenMobileWeb> page;
        if (tab == 0) {
            page = world.openPage();
        } else {
            state.PauseTiming();
            page = world.openPage();
            state.ResumeTiming();
            if (tab >= page->tabs()->tabBar()->count()) {
                state.SkipWithError("the page has no such tab");
                break;
            }
            page->tabs()->tabBar()->setCurrentIndex(tab);
        }
        AdvancedTableWidget* table = activitiesPageTable(*page);
        if (!table) {
            state.SkipWithError("the route does not fill this tab yet");
            break;
        }
        activitiesPageWait([&] { return activitiesPageRowsReady(*table); });
        const QPixmap painted = page->grab();
        benchmark::DoNotOptimize(painted);
        state.PauseTiming();
        rows = qint64(table->engine().shownItems()->size());
        page.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    state.counters["rows"] = double(rows);
}
BENCHMARK(ActivitiesPageTabOpened)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    // The tabs of one history size one after another: one family container each.
    ->ArgNames({"tab", "history"})
    ->ArgsProduct({{0, 1, 2, 3}, {1'000, 10'000, 100'000, 1'000'000}});

// A manager's approval of one waiting activity on the agenda, as the row's chooser
// stores it, to the agenda painted without it.
void ActivitiesPageApprovalRepainted(benchmark::State& state) {
    bench::application();
    ActivitiesPageWorld& world = activitiesPageWorld(state.range(0));
    std::unique_ptr<ActivitiesScreenMobileWeb> page = world.openPage();
    TodayActivitiesTable* agenda = page->agenda();
    if (!agenda) {
        state.SkipWithError("no agenda");
        return;
    }
    activitiesPageWait([&] {
        return activitiesPageRowsReady(agenda->table()) &&
               agenda->shownActivities().size() >= std::size_t(kActivitiesPageWaiting);
    });
    GlobalsProvider& container = world.container();
    SelectedDependenciesService& hub = container.selectedDependenciesService();
    const auto shows = [&](const QString& id) {
        for (const Activity& a : agenda->shownActivities())
            if (a.id == id) return true;
        return false;
    };
    for (auto _ : state) {
        const Activity waiting = agenda->shownActivities().front();
        const QString id = *waiting.id;
        auto approving = container.activityService().approveActivity(
            waiting, hub.selectedAvatar.currentValue(), {}, kActivitiesPageAccount, true,
            hub.liveAvatars.currentValue().value_or(std::vector<Avatar>{}));
        (void)approving;  // runs on by itself; the agenda shows its outcome
        activitiesPageWait([&] { return !shows(id) && activitiesPageRowsReady(agenda->table()); });
        const QPixmap painted = page->grab();
        benchmark::DoNotOptimize(painted);
        state.PauseTiming();
        world.putBack(waiting);
        activitiesPageWait([&] { return shows(id) && activitiesPageRowsReady(agenda->table()); });
        state.ResumeTiming();
    }
    state.counters["rows"] = double(agenda->shownActivities().size());
}
BENCHMARK(ActivitiesPageApprovalRepainted)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->ArgName("history")
    ->Arg(1'000)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(1'000'000);

}  // namespace
