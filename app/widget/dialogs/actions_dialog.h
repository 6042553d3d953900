#pragma once

#include "app/widget/dialogs/dialog_frame.h"

#include <utility>
#include <vector>

// A list of named actions: pressing one closes the dialog, then runs the action (when it
// has one); "Close" closes it.
class ActionsDialog : public DialogFrame {
    Q_OBJECT
public:
    // In display order: a label and its action (may be empty).
    using Actions = std::vector<std::pair<QString, std::function<void()>>>;

    ActionsDialog(const QString& title, Actions actions, QWidget* parent = nullptr);

    // Shows it over the window of `context` and returns at once.
    static void showConfirmDialog(QWidget* context, ActionsDialog* dialog);
};
