// The activity cards and the child's choose-activity dialog at family scale:
// - ActivityCardsGridFirstPaint/N: a grid of N child activity cards (three columns, a
//   1200 by 800 window) built and painted once. The grid builds only the rows in view,
//   so the cost should not grow with N.
// - ActivityCardsStripRecheck/N: one pass of the reward strips' 20 s re-check over N
//   strips of activities with the no-rewards consequence whose windows are still open.
//   Aim: under 1 ms at 1k, and no strip redrawn (the flag changes for none).
// - ActivityCardsChooseActivityList/N: the child's choose-activity dialog over a
//   catalogue of N items: built, filtered and sorted by use, and painted once.
//
// Debug build, offscreen, a shared 8-core machine under a load of about 20: first paint
// 22 ms at 100, 1k and 10k (12 cards built each time); the re-check pass 41 us at 100,
// 0.48 ms at 1k and 9 ms at 10k, nothing redrawn; the choose-activity list 44 ms at 1k
// and 330 ms at 10k.
//
//   kestrova_bench --benchmark_filter=ActivityCards

#include "app/dialogs/activity/create_activity_child_style_dialog.h"
#include "app/utils/value_stream_controller.h"
#include "app/widget/activity_cards/activity_card_grid.h"
#include "app/widget/activity_cards/child_style_activity_card.h"
#include "app/widget/labels/activity_rewards.h"
#include "bench/bench_support.h"

#include <QApplication>
#include <QPixmap>
#include <QTimeZone>

#include <benchmark/benchmark.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

QDateTime activityCardsBenchNow() { return QDateTime(QDate(2026, 3, 2), QTime(9, 0), QTimeZone::utc()); }

Activity activityCardsBenchActivity(int index) {
    Activity activity;
    activity.id = u"a"_s + QString::number(index);
    activity.instance.name = u"Activity "_s + QString::number(index);
    activity.instance.img = u"avatars/_CAU_0"_s + QString::number(10 + index % 15) + u".png"_s;
    activity.reward = ActivityReward(0, index % 3, 0, 1 + index % 7);
    activity.consequencesNoRewards = true;
    activity.timeSlot = CalendarTimeSlot(u"s"_s, 8 * 3600, 18 * 3600);
    activity.createdAt = platform::Timestamp::fromDateTime(activityCardsBenchNow().addSecs(-3600));
    activity.status = index % 5 == 0 ? ActivityStatusEnum::approval_required : ActivityStatusEnum::due;
    return activity;
}

void ActivityCardsGridFirstPaint(benchmark::State& state) {
    bench::application();
    const int count = int(state.range(0));
    std::vector<Activity> activities;
    activities.reserve(size_t(count));
    for (int index = 0; index < count; ++index) activities.push_back(activityCardsBenchActivity(index));
    const auto now = [] { return activityCardsBenchNow(); };
    const auto nothing = [](const Activity&) -> QCoro::Task<void> { co_return; };
    for (auto _ : state) {
        ActivityCardGrid grid({.columns = 3, .cellHeight = 330, .spacing = 24, .margins = QMargins(24, 24, 24, 24)});
        grid.resize(1200, 800);
        grid.setCells(count, [&](int index, int width, QWidget* parent) -> QWidget* {
            return new ChildStyleActivityCard({.activity = activities[size_t(index)],
                                               .onUndo = nothing,
                                               .onComplete = nothing,
                                               .onOpen = nothing,
                                               .now = now,
                                               .imageSize = std::min(width - 24, 220)},
                                              parent);
        });
        QPixmap frame = grid.grab();
        benchmark::DoNotOptimize(frame);
        state.counters["cells_built"] = grid.builtCells();
    }
}
BENCHMARK(ActivityCardsGridFirstPaint)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void ActivityCardsStripRecheck(benchmark::State& state) {
    bench::application();
    const int count = int(state.range(0));
    const QDateTime start = activityCardsBenchNow();
    QDateTime now = start;
    std::vector<std::unique_ptr<ActivityRewards>> strips;
    strips.reserve(size_t(count));
    for (int index = 0; index < count; ++index)
        strips.push_back(std::make_unique<ActivityRewards>(
            ActivityRewards::Options{.activity = activityCardsBenchActivity(index), .now = [&now] { return now; }}));
    int changed = 0;
    for (auto _ : state) {
        for (auto& strip : strips) changed += strip->recheck() ? 1 : 0;
        now = now == start ? start.addSecs(20) : start;  // two ticks of a window still open
    }
    if (changed != 0) state.SkipWithError("a strip was redrawn although no flag changed");
    state.counters["redrawn"] = changed;
}
BENCHMARK(ActivityCardsStripRecheck)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// The values the dialog follows.
struct ActivityCardsBenchFeeds {
    ValueStreamController<bool> manager{false};
    ValueStreamController<QString> accountId{u"fam"_s};
    ValueStreamController<std::vector<Avatar>> avatars;
    ValueStreamController<std::vector<ActivityTemplate>> templates;
};

void ActivityCardsChooseActivityList(benchmark::State& state) {
    bench::application();
    const int count = int(state.range(0));
    ActivityCardsBenchFeeds feeds;
    Avatar child;
    child.id = u"k1"_s;
    child.name = u"Ann"_s;
    child.allowCreateCustomActivities = true;
    feeds.avatars.add(std::vector<Avatar>{child});
    std::vector<ActivityTemplate> items;
    items.reserve(size_t(count));
    std::vector<Activity> used;
    for (int index = 0; index < count; ++index) {
        ActivityTemplate item;
        item.id = u"t"_s + QString::number(index);
        item.templateContent.name = u"Template "_s + QString::number(index);
        item.reward = ActivityReward(0, index % 2, 0, 1 + index % 5);
        item.linkedSmartIds = index % 3 == 0 ? QStringList{u"avat_k1"_s} : QStringList{};
        items.push_back(item);
        if (index % 10 == 0) {
            Activity activity;
            activity.parentActivityTemplate = item.id;
            activity.createdAt = platform::Timestamp::fromDateTime(activityCardsBenchNow().addDays(-(index % 30)));
            used.push_back(activity);
        }
    }
    feeds.templates.add(items);
    for (auto _ : state) {
        CreateActivityChildStyleDialog dialog({.facts = {.isSuperAdmin = {},
                                                         .isManager = liveSourceOf(feeds.manager),
                                                         .accountId = liveSourceOf(feeds.accountId),
                                                         .logError = {}},
                                               .avatars = liveSourceOf(feeds.avatars),
                                               .templates = liveSourceOf(feeds.templates),
                                               .activitiesCreatedBy =
                                                   [&used](const QString&, auto onActivities) {
                                                       onActivities(used);
                                                       return platform::Subscription([] {});
                                                   },
                                               .currentActivities = {},
                                               .now = [] { return activityCardsBenchNow(); },
                                               .newTimeBasedId = {},
                                               .addActivity = {},
                                               .showToast = {},
                                               .makePreview = {},
                                               .chooseBonuses = {},
                                               .openEditor = {}},
                                              u"k1"_s);
        dialog.resize(620, 720);
        QPixmap frame = dialog.grab();
        benchmark::DoNotOptimize(frame);
        state.counters["shown"] = double(dialog.shown() ? dialog.shown()->size() : 0);
    }
}
BENCHMARK(ActivityCardsChooseActivityList)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
