// The host's kept reminders: every change is written to the data folder before it is
// answered, so the cost of one request grows with the reminders waiting (at most
// NotificationSchedule::kMaximumPending). Wall times include the disk write.

#include "host/notifications/notification_schedule.h"

#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

ScheduledNotification benchReminder(int i) {
    return ScheduledNotification{u"reminder-%1"_s.arg(i),
                                 u"Homework"_s,
                                 u"Time for the maths worksheet"_s,
                                 1'800'000'000'000 + qint64(i) * 60'000,
                                 u"scheduled_activity_notifications"_s,
                                 u"activity-%1"_s.arg(i / 4),
                                 platform::ValueMap{{u"activityId"_s, u"act-%1"_s.arg(i / 4)}},
                                 i % 2 == 0};
}

const NotificationButtonTitles kBenchButtons{u"Done"_s, u"In 15 minutes"_s, u"In an hour"_s};

// Schedules one more reminder (replacing one with its id) while `waiting` others wait.
void BM_ScheduleWithWaitingReminders(benchmark::State& state) {
    QTemporaryDir folder;
    NotificationSchedule schedule(QDir(folder.path()).filePath(u"scheduled_notifications.json"_s));
    const int waiting = int(state.range(0));
    for (int i = 0; i < waiting; ++i)
        if (!schedule.add(benchReminder(i), kBenchButtons)) state.SkipWithError("could not keep a reminder");
    for (auto _ : state) {
        auto added = schedule.add(benchReminder(waiting), kBenchButtons);
        benchmark::DoNotOptimize(added);
    }
}
BENCHMARK(BM_ScheduleWithWaitingReminders)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

// A start of the program reads the kept reminders back.
void BM_LoadWaitingReminders(benchmark::State& state) {
    QTemporaryDir folder;
    const QString path = QDir(folder.path()).filePath(u"scheduled_notifications.json"_s);
    NotificationSchedule written(path);
    for (int i = 0; i < int(state.range(0)); ++i) (void)written.add(benchReminder(i), kBenchButtons);
    for (auto _ : state) {
        NotificationSchedule schedule(path);
        auto loaded = schedule.load();
        benchmark::DoNotOptimize(loaded);
    }
}
BENCHMARK(BM_LoadWaitingReminders)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
