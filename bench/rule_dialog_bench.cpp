// The mode-rule editor's Save check against the family's rules: every other rule is
// related (consequence rules pile up, one per scheduled activity and child, all of them
// restricting every mode on every device) and none clashes with the edited rule's own
// calendar, so each rule's calendars are compared to the edited one's. 100, 1,000 and
// 10,000 rules. Aim: under 16 ms at 1,000.
//
// Debug build, a shared 8-core machine: 0.05 ms at 100, 0.5 ms at 1,000 and 4.9 ms at
// 10,000 rules; the cost grows with the rules, one comparison per calendar pair.
//
//   kestrova_bench --benchmark_filter=RuleDialog

#include "app/dialogs/mode_rule/mode_rule_dialog_controller.h"
#include "app/utils/app_time_zone.h"
#include "bench/bench_support.h"

#include <QTimeZone>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

const platform::Timestamp kRuleDialogBenchStart{1'767'225'600, 0};

// A consequence rule of one child: the weekday of its activity, from the due time to midnight.
ModeRule ruleDialogBenchRule(int index) {
    static const QStringList kRuleDialogBenchDays{u"Tue"_s, u"Wed"_s, u"Thu"_s, u"Fri"_s, u"Sat"_s, u"Sun"_s};
    ModeRule rule = ModeRule::restrictedInstance(u"rule%1"_s.arg(index));
    rule.name = u"\"Chore %1\""_s.arg(index);
    rule.modes = {u"ALL"_s};
    rule.devices = {u"ALL"_s};
    rule.avatars = {u"a%1"_s.arg(index % 5)};
    rule.calendars = {Calendar(u"cal%1"_s.arg(index), std::nullopt, kRuleDialogBenchStart, std::nullopt,
                               {CalendarTimeSlot(u"slot%1"_s.arg(index), 64800, 0)}, RecurrenceType::WEEKLY,
                               {kRuleDialogBenchDays[index % kRuleDialogBenchDays.size()]})};
    return rule;
}

void RuleDialogValidate(benchmark::State& state) {
    bench::application();
    AppTimeZone::set(QTimeZone::utc());
    std::vector<ModeRule> rules;
    for (int i = 0; i < state.range(0); ++i) rules.push_back(ruleDialogBenchRule(i));
    ModeRule edited = ModeRule::restrictedInstance(std::nullopt);
    edited.name = u"Mondays"_s;
    edited.modes = {u"m1"_s};
    edited.avatars = {u"ALL"_s};
    edited.devices = {u"d1"_s};
    edited.calendars = {Calendar(u"mine"_s, u"Mondays"_s, kRuleDialogBenchStart, std::nullopt,
                                 {CalendarTimeSlot(u"s"_s, 0, 0)}, RecurrenceType::WEEKLY, {u"Mon"_s})};
    const ModeRuleDialogController controller([] { return kRuleDialogBenchStart; });
    for (auto _ : state) {
        auto error = controller.validate(rules, edited);
        if (error) state.SkipWithError("the edited rule clashed");
        benchmark::DoNotOptimize(error);
    }
}
BENCHMARK(RuleDialogValidate)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
