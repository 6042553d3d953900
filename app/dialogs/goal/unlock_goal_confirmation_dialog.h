#pragma once

#include "app/model/goal.h"
#include "app/widget/dialogs/dialog_frame.h"
#include "app/widget/speeker.h"

#include <qcoro/qcorotask.h>

#include <optional>

class ProgressButton;

// Asks a child once more before a goal is bought: the goal's picture and name (read
// aloud on a tap), the gems left after it, a note that the gems wait for a parent's
// answer, Unlock and "not now". Unlock answers true, "not now" false, the close icon and
// Esc nothing.
class UnlockGoalConfirmationDialog : public DialogFrame {
    Q_OBJECT
public:
    struct Dependencies {
        Speeker::Dependencies speeker;
    };

    static constexpr int kPictureSide = 120;
    static constexpr int kButtonWidth = 320;

    UnlockGoalConfirmationDialog(Goal goal, double gemsLeft, Dependencies dependencies, QWidget* parent = nullptr);

    // Shows the question as a popup over the window of `from`.
    static QCoro::Task<std::optional<bool>> open(QWidget* from, Goal goal, double gemsLeft, Dependencies dependencies);

    ProgressButton* unlockButton() const { return unlock_; }
    QAbstractButton* notNowButton() const { return notNow_; }

private:
    ProgressButton* unlock_ = nullptr;
    QAbstractButton* notNow_ = nullptr;
};
