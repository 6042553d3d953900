// The activity editor over a large catalogue: every activity saved from a typed name adds
// a template, so a family's catalogue grows for years. Two costs that follow its size:
// - the editor's first paint over live lists that hold the catalogue already;
// - a save whose name matches the last template (the worst place for the match), with
//   writes that answer at once, so what is measured is the editor's own work: the
//   template match, the stamping and the rule and activity it prepares.
// Target: each under 50 ms at 10k templates.
//
// Debug build on a shared 8-core machine under load: first paint 14 ms at 1k and 46 ms
// (32 ms CPU) at 10k templates; the save 1.5 ms at 1k and 14 ms at 10k. Both grow with
// the catalogue: the paint copies the live list once, the save scans it for the match.
//
//   kestrova_bench --benchmark_filter=ActivityEditor
#include "app/dialogs/activity/activity_dialog.h"
#include "app/widget/dialogs/basic_dialog_head.h"
#include "bench/bench_support.h"

#include <QCoreApplication>
#include <QPixmap>
#include <QTimeZone>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

const QDateTime kActivityEditorBenchNow(QDate(2026, 12, 18), QTime(9, 0), QTimeZone::utc());

std::vector<ActivityTemplate> activityEditorBenchCatalogue(int count) {
    std::vector<ActivityTemplate> templates;
    templates.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        ActivityTemplate item;
        item.id = u"t"_s + QString::number(i);
        item.templateContent.name = u"Chore number "_s + QString::number(i);
        item.reward = ActivityReward(0, 0, 0, double(i % 7));
        item.linkedSmartIds = {u"avat_a"_s + QString::number(i % 5)};
        templates.push_back(std::move(item));
    }
    return templates;
}

std::vector<Avatar> activityEditorBenchFamily() {
    std::vector<Avatar> family;
    for (int i = 0; i < 5; ++i) {
        Avatar avatar;
        avatar.id = u"a"_s + QString::number(i);
        avatar.name = u"Child "_s + QString::number(i);
        family.push_back(avatar);
    }
    return family;
}

ActivityEditorOperations::Services activityEditorBenchWrites(int& writes) {
    return {
        .newId = [] { return u"id"_s; },
        .now = [] { return platform::Timestamp::fromDateTime(kActivityEditorBenchNow); },
        .setTemplate = [&writes](QString, ActivityTemplate) -> QCoro::Task<std::optional<QString>> {
            ++writes;
            co_return std::nullopt;
        },
        .setActivity = [&writes](QString, Activity) -> QCoro::Task<std::optional<QString>> {
            ++writes;
            co_return std::nullopt;
        },
        .deleteActivity = [](QString) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; },
        .setRule = [&writes](QString, ModeRule) -> QCoro::Task<std::optional<QString>> {
            ++writes;
            co_return std::nullopt;
        },
        .deleteRule = [](QString) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; },
    };
}

void ActivityEditorFirstPaint(benchmark::State& state) {
    bench::application();
    ValueStreamController<std::vector<ActivityTemplate>> templates(activityEditorBenchCatalogue(int(state.range(0))));
    ValueStreamController<std::vector<Avatar>> avatars(activityEditorBenchFamily());
    ValueStreamController<bool> manager(true);
    int writes = 0;
    Activity activity;
    activity.instance.name = u"Chore number 1"_s;
    activity.belongSmartIds = {u"avat_a1"_s};
    activity.reward = ActivityReward(0, 0, 0, 1);
    for (auto _ : state) {
        ActivityDialog::Dependencies dependencies;
        dependencies.facts.isManager = liveSourceOf(manager);
        dependencies.templates = liveSourceOf(templates);
        dependencies.avatars = liveSourceOf(avatars);
        dependencies.now = [] { return kActivityEditorBenchNow; };
        dependencies.operations = activityEditorBenchWrites(writes);
        BasicDialogHead* frame = ActivityDialog::framed(std::move(dependencies), activity);
        frame->resize(620, 860);
        frame->show();
        const QPixmap painted = frame->grab();
        benchmark::DoNotOptimize(painted);
        state.PauseTiming();
        delete frame;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(ActivityEditorFirstPaint)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->ArgName("templates")
    ->Arg(1'000)
    ->Arg(10'000);

void ActivityEditorSaveMatchingTemplate(benchmark::State& state) {
    bench::application();
    const int count = int(state.range(0));
    int writes = 0;
    ActivityEditorState editor;
    editor.templates = activityEditorBenchCatalogue(count);
    editor.avatars = activityEditorBenchFamily();
    editor.isManager = true;
    // The last template's name and reward, for a child it does not list yet: the match
    // is found at the end and the link added.
    editor.working.instance.name = u"  CHORE number "_s + QString::number(count - 1);
    editor.working.reward = ActivityReward(0, 0, 0, double((count - 1) % 7));
    editor.working.belongSmartIds = {u"avat_a0"_s, u"avat_a1"_s, u"avat_a2"_s};
    editor.working.avatarMap = {{u"a0"_s, platform::Value(u"Child 0"_s)}};
    editor.consequenceRule = ModeRule::restrictedInstance(u"rule"_s);
    for (auto _ : state) {
        ActivityEditorOperations operations(activityEditorBenchWrites(writes));
        if (ActivityEditorOperations::validate(editor)) state.SkipWithError("the activity did not validate");
        ActivityEditorOperations::Outcome outcome = bench::completed(operations.save(editor));
        if (outcome.error || outcome.saved.size() != 1) state.SkipWithError("the save failed");
        benchmark::DoNotOptimize(outcome);
    }
    state.counters["writes"] = double(writes) / double(state.iterations());
}
BENCHMARK(ActivityEditorSaveMatchingTemplate)
    ->Unit(benchmark::kMillisecond)
    ->ArgName("templates")
    ->Arg(1'000)
    ->Arg(10'000);

}  // namespace
