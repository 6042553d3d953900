// The child's home and history over one child (av1) with 1k, 10k, 100k and 1M past
// activities: the home's first paint over the state hub's live values, its repaint after a
// completion written to the store (the store's answer, the hub's agenda and the grid), and
// the history's first paint from its own query. Of the child's activities a fixed 300 are
// approved within the last 60 days and 24 are today's; the rest lie 91 days to three years
// back. The home reads only today's agenda and the history asks for 90 days through the
// (belongSmartIds, status, lastModifyAt) index, so the years before cost nothing: 1M
// should stay within 2x of 1k.
//
// Debug build, offscreen, a shared 8-core machine under load (load 8-14), medians of three
// (real time / this thread's CPU time): first paint of the home 24.4 / 23.7 ms at 1k and
// 34.7 / 24.9 ms at 1M (24 cards); repaint after a completion 75.7 / 39.1 ms at 1k and
// 52.1 / 36.9 ms at 1M; the history's first paint 52.7 / 31.4 ms at 1k and 54.0 / 28.2 ms
// at 1M (306 activities each). Single runs at 10k and 100k, beside a build: 27.2 and
// 30.0 ms, 40.2 and 60.9 ms, 57.8 and 90.5 ms. The CPU time is flat from 1k to 1M; the
// real time's spread is the machine's load. Seeding 1M took 234 s.
//
//   kestrova_bench --benchmark_filter=ChildHome

#include "app/enum/activity_status_enum.h"
#include "app/model/activity.h"
#include "app/services/activity_service.h"
#include "app/services/corrected_clock.h"
#include "app/services/selected_dependencies_service.h"
#include "app/services/time_service.h"
#include "app/ui/mobile_main/dashboard_screen/mobile_child_style_activities.h"
#include "app/ui/mobile_main/dashboard_screen/mobile_child_style_dashboard.h"
#include "bench/bench_support.h"
#include "bench/family_fixture.h"
#include "platform/backend/document_indexes.h"
#include "platform/backend/embedded_backend.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPixmap>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>

using namespace Qt::StringLiterals;
using platform::Timestamp;

namespace {

constexpr qint64 kChildHomeRecent = 300;  // approved in the last 60 days
constexpr qint64 kChildHomeToday = 24;    // today's, in every group
constexpr qint64 kChildHomeDays = 3 * 365;

bench::SeedDocument childHomeActivity(qint64 i, qint64 today) {
    using S = ActivityStatusEnum;
    const QString avatar = bench::FamilyFixture::avatarId(1);
    Activity activity;
    activity.instance.name = u"Chore %1"_s.arg(i % 40);
    activity.reward = ActivityReward(0, 1, 0, 2);
    activity.belongSmartIds = {Avatar::getSmartId(avatar)};
    activity.avatarMap = platform::ValueMap{{avatar, platform::Value(avatar)}};
    activity.initialAvatarMap = activity.avatarMap;
    activity.createdBy = avatar;
    qint64 at = 0;
    if (i < kChildHomeToday) {
        // Today's: to do, waiting and approved, made in the hour after midnight.
        static const S statuses[] = {S::due, S::rejected, S::approval_required, S::approved};
        activity.status = statuses[i % 4];
        at = today + 60 * (i + 1);
    } else if (i < kChildHomeToday + kChildHomeRecent) {
        activity.status = S::approved;
        at = today - 86'400 * (1 + (i % 60)) + 60 * (i % 600);
    } else {
        activity.status = i % 2 ? S::done : S::approved;
        const qint64 k = i - kChildHomeToday - kChildHomeRecent;
        at = today - 86'400 * 91 - (k * 7 * 60) % ((kChildHomeDays - 91) * 86'400);
    }
    activity.createdAt = Timestamp{at, 0};
    activity.lastModifyAt = Timestamp{at + 60, 0};
    auto data = activity.forRequest();
    if (!data) std::abort();
    return {u"accounts/a1/activities/c%1"_s.arg(i), *data};
}

// A data folder with the child's `count` activities, seeded once per size for the run.
QString childHomeFolder(qint64 count) {
    static std::map<qint64, std::unique_ptr<bench::TemporaryFolder>> folders;
    auto& folder = folders[count];
    if (!folder) {
        folder = std::make_unique<bench::TemporaryFolder>();
        bench::application();
        auto indexes = platform::documentIndexes();
        if (!indexes) std::abort();
        const qint64 today = Timestamp::fromDateTime(TimeService::nowAtDayStart()).seconds;
        const QString file =
            QDir(folder->path()).filePath(QString::fromUtf16(platform::EmbeddedBackend::kDocumentStoreFile));
        QElapsedTimer seeding;
        seeding.start();
        bench::seedDocuments(file, std::move(*indexes), count,
                             [today](qint64 i) { return childHomeActivity(i, today); });
        std::fprintf(stderr, "Seeded %lld activities of one child in %.1f s\n", static_cast<long long>(count),
                     double(seeding.elapsed()) / 1000.0);
    }
    return folder->path();
}

MobileChildStyleDashboard::Dependencies childHomeDashboard(bench::FamilyFixture& family) {
    SelectedDependenciesService& hub = family.hub();
    const CorrectedClock& clock = family.time().clock();
    MobileChildStyleDashboard::Dependencies d;
    d.avatars = liveSourceOf(hub.liveAvatars);
    d.account = liveSourceOf(hub.currentAccount);
    d.agendas = liveSourceOf(hub.todaysAgendas);
    d.todayActivities = liveSourceOf(hub.todaysActivities);
    d.goals = liveSourceOf(hub.liveGoals);
    d.now = [&clock] { return clock.now(); };
    d.familyNow = [&clock] { return clock.dateTimeNow(); };
    d.toggleSession = [](bool, std::optional<QString>) -> QCoro::Task<bool> { co_return true; };
    d.signOutAvatar = [] {};
    d.shutdownDevice = [] {};
    d.restartDevice = [] {};
    d.openHistory = [](QWidget*, const QString&) {};
    return d;
}

void waitFor(const std::function<bool()>& done) {
    while (!done()) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

void ChildHomeDashboardFirstPaint(benchmark::State& state) {
    bench::FamilyFixture family(childHomeFolder(state.range(0)));
    family.start(true);
    const QString child = bench::FamilyFixture::avatarId(1);
    std::size_t shown = 0;
    for (auto _ : state) {
        auto home = std::make_unique<MobileChildStyleDashboard>(childHomeDashboard(family), child);
        home->resize(1260, 840);
        waitFor([&] { return !home->isWaiting() && !home->todayActivities().empty(); });
        const QPixmap painted = home->grab();
        benchmark::DoNotOptimize(painted);
        state.PauseTiming();
        shown = home->todayActivities().size();
        home.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    state.counters["cards"] = double(shown);
    family.leave();
}

void ChildHomeRepaintAfterCompletion(benchmark::State& state) {
    bench::FamilyFixture family(childHomeFolder(state.range(0)));
    family.start(true);
    const QString child = bench::FamilyFixture::avatarId(1);
    MobileChildStyleDashboard home(childHomeDashboard(family), child);
    home.resize(1260, 840);
    waitFor([&] { return !home.isWaiting() && !home.todayActivities().empty(); });
    benchmark::DoNotOptimize(home.grab());
    // Today's first to-do activity is completed and put back in turn.
    const QString id = u"c0"_s;
    bool waiting = false;
    const auto statusOf = [&]() -> std::optional<ActivityStatusEnum> {
        for (const Activity& a : home.todayActivities())
            if (a.id == id) return a.status;
        return std::nullopt;
    };
    for (auto _ : state) {
        waiting = !waiting;
        const ActivityStatusEnum next = waiting ? ActivityStatusEnum::approval_required : ActivityStatusEnum::due;
        family.activities().update(
            id, platform::ValueMap{{u"status"_s, platform::Value(ActivityStatusEnumExt::storedForm(next))}});
        waitFor([&] { return statusOf() == next; });
        QCoreApplication::processEvents();
        const QPixmap painted = home.grab();
        benchmark::DoNotOptimize(painted);
    }
    family.leave();
}

void ChildHomeHistoryFirstPaint(benchmark::State& state) {
    bench::FamilyFixture family(childHomeFolder(state.range(0)));
    family.start();
    ActivityService& activities = family.activities();
    const CorrectedClock& clock = family.time().clock();
    SelectedDependenciesService& hub = family.hub();
    const QString child = bench::FamilyFixture::avatarId(1);
    std::size_t listed = 0;
    for (auto _ : state) {
        MobileChildStyleActivities::Dependencies d;
        d.avatars = liveSourceOf(hub.liveAvatars);
        d.now = [&clock] { return clock.now(); };
        d.dateTimeNow = [&clock] { return clock.dateTimeNow(); };
        d.completedActivities = [&activities](const QString& avatarId, const CustomDateRange& range,
                                              MobileChildStyleActivities::OnActivities on) {
            return std::optional<platform::Subscription>(
                activities.completedActivities(avatarId, range, std::move(on)));
        };
        auto history = std::make_unique<MobileChildStyleActivities>(std::move(d), child);
        history->resize(620, 700);
        waitFor([&] { return history->days().has_value(); });
        QCoreApplication::processEvents();
        const QPixmap painted = history->grab();
        benchmark::DoNotOptimize(painted);
        state.PauseTiming();
        listed = 0;
        for (const auto& day : *history->days()) listed += day.activities.size();
        history.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    state.counters["activities"] = double(listed);
    family.leave();
}

}  // namespace

BENCHMARK(ChildHomeDashboardFirstPaint)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->ArgName("history")
    ->Arg(1'000)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(1'000'000);
BENCHMARK(ChildHomeRepaintAfterCompletion)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->ArgName("history")
    ->Arg(1'000)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(1'000'000);
BENCHMARK(ChildHomeHistoryFirstPaint)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->ArgName("history")
    ->Arg(1'000)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(1'000'000);
