/*
 * Maps the id of a step kind to its texts, its argument keys and the function that builds its
 * runner step. A new registry starts with the four built-in kinds, and `registerCustomStep` adds
 * to them or replaces them. `makeRunnerStep` looks the kind up and passes the values to its
 * builder, whose Error goes back to the caller unchanged.
 */
#include "app/automation/test_step_registry.h"

#include "app/automation/ensure_exists_step.h"
#include "app/automation/set_value_step.h"
#include "app/automation/sleep_step.h"
#include "app/automation/tap_step.h"
#include "app/automation/test_runner_step.h"
#include "app/utils/process_state.h"
#include "platform/core/error_codes.h"

using namespace Qt::StringLiterals;

namespace {

// Gives the registry a type of its own to be looked up by in `ProcessState`.
struct TestStepRegistryState {
    TestStepRegistry registry;
};

// `Step` must have a static `fromDynamic` that returns the step or an Error. The step is moved to
// the heap so that callers handle every kind through the base class.
template <typename Step>
TestStepRegistry::Entry builtInStep(QString id, QString title, QString help, QStringList keys,
                                    TestStepRegistry::Form form) {
    return {std::move(id), std::move(title), std::move(help), std::move(keys), form,
            [](const platform::ValueMap& values) -> platform::Expected<std::unique_ptr<TestRunnerStep>> {
                auto step = Step::fromDynamic(values);
                if (!step) return step.error();
                return std::unique_ptr<TestRunnerStep>(std::make_unique<Step>(std::move(*step)));
            }};
}

}  // namespace

TestStepRegistry::TestStepRegistry() {
    using F = Form;
    registerCustomStep(builtInStep<TapStep>(u"tap"_s, u"Tap"_s, u"Taps the widget with the set id."_s,
                                            {u"testableId"_s, u"timeout"_s}, F::Element));
    registerCustomStep(builtInStep<SetValueStep>(u"set_value"_s, u"Set Value"_s,
                                                 u"Sets the value of the widget with the set id."_s,
                                                 {u"testableId"_s, u"value"_s, u"timeout"_s}, F::Element));
    registerCustomStep(builtInStep<EnsureExistsStep>(u"ensure_exists"_s, u"Ensure Exists"_s,
                                                     u"Ensures the requested widget exists with the set id."_s,
                                                     {u"testableId"_s, u"timeout"_s}, F::Element));
    registerCustomStep(builtInStep<SleepStep>(u"sleep"_s, u"Sleep"_s, u"Waits for the set number of seconds."_s,
                                              {u"timeout"_s}, F::ElementLess));
}

TestStepRegistry& TestStepRegistry::shared() { return ProcessState::current().get<TestStepRegistryState>().registry; }

void TestStepRegistry::registerCustomStep(Entry entry) {
    // Copied first, because the key would otherwise refer to a string inside the entry that is
    // being moved from.
    const QString id = entry.id;
    entries_.insert_or_assign(id, std::move(entry));
}

// The pointer leads into the map. Adding other kinds keeps it valid, but registering the same id
// again overwrites the entry it points to.
const TestStepRegistry::Entry* TestStepRegistry::find(const QString& id) const {
    const auto found = entries_.find(id);
    return found == entries_.end() ? nullptr : &found->second;
}

// The order is that of the map's keys, not of registration: the built-in kinds come as
// ensure_exists, set_value, sleep, tap.
QStringList TestStepRegistry::ids() const {
    QStringList result;
    for (const auto& [id, entry] : entries_) result.push_back(id);
    return result;
}

platform::Expected<std::unique_ptr<TestRunnerStep>> TestStepRegistry::makeRunnerStep(
    const QString& id, const platform::ValueMap& values) const {
    const Entry* entry = find(id);
    // An entry registered without a builder is treated as unknown, since calling an empty
    // `std::function` would throw.
    if (!entry || !entry->build)
        return platform::Error{QString(platform::errc::kInvalidArgument), u"Unknown step: "_s + id};
    return entry->build(values);
}
