#pragma once

#include "app/model/automation/automation_test.h"
#include "app/widget/dialogs/dialog_frame.h"

#include <memory>

class JsonTextEditor;

// The dialog of one stored test: suite name, test name and the steps as JSON. Nothing is
// checked: the working copies are whatever the fields hold and the steps the editor last
// reported as valid JSON.
class AutomationEditDialog : public DialogFrame {
    Q_OBJECT
public:
    // What the dialog's fields hold; shared, so it is still there once the dialog is gone.
    struct Working {
        QString suiteName;
        QString testName;
        platform::ValueList steps;
    };

    // `test` none: a new test. `windowWidth` sizes the editor's square (30 % of it).
    AutomationEditDialog(std::optional<AutomationTest> test, int windowWidth, QWidget* parent = nullptr);

    std::shared_ptr<Working> working() const { return working_; }
    JsonTextEditor* editor() const { return editor_; }

private:
    std::shared_ptr<Working> working_;
    JsonTextEditor* editor_ = nullptr;
};
