#pragma once

#include "platform/core/expected.h"
#include "platform/value/value.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>

class TestRunnerStep;

// The step kinds a test may use, shared by every controller of the process: the
// built-in ones ("tap", "set_value", "ensure_exists", "sleep") and the kinds a harness
// adds. A kind's builder turns a step's values into its runner step.
class TestStepRegistry {
public:
    // Which form edits the step's values: one bound to an element, or one without.
    enum class Form { Element, ElementLess };

    struct Entry {
        QString id;
        QString title;
        QString help;
        QStringList keys;
        Form form = Form::Element;
        std::function<platform::Expected<std::unique_ptr<TestRunnerStep>>(const platform::ValueMap& values)> build;
    };

    static TestStepRegistry& shared();

    // Adds the kind, or replaces the one of the same id.
    void registerCustomStep(Entry entry);
    const Entry* find(const QString& id) const;
    QStringList ids() const;
    // The runner step of that kind; an Error for an unknown kind or values it cannot build from.
    platform::Expected<std::unique_ptr<TestRunnerStep>> makeRunnerStep(const QString& id,
                                                                      const platform::ValueMap& values) const;

    TestStepRegistry();

private:
    std::map<QString, Entry> entries_;
};
