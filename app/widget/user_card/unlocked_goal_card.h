#pragma once

#include "app/enum/toast_type.h"
#include "app/enum/unlocked_goal_status.h"
#include "app/model/avatar.h"
#include "app/model/unlocked_goal.h"
#include "app/widget/theme/button_style.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

class ProgressButton;

// The steps a parent takes on a child's request to unlock a goal.
enum class UnlockedGoalAction { approve, reject, provide, undo };

// What every view of the requests shares: which steps a status offers, how each looks
// and what it tells, and how a status is marked.
namespace UnlockedGoalActions {
// The buttons of a request in its status, in order (a rejected request is final).
std::vector<UnlockedGoalAction> forStatus(UnlockedGoalStatus status);
// The element id of a request's button.
QString testId(UnlockedGoalAction action, const UnlockedGoal& request);
QString label(UnlockedGoalAction action);
ButtonStyle style(UnlockedGoalAction action);
// The toast after the step: it went through, or it was refused or failed.
QString doneText(UnlockedGoalAction action);
QString failedText(UnlockedGoalAction action);

QColor statusColor(UnlockedGoalStatus status);
// The white mark inside a status's circle (a clock while it waits).
char16_t statusGlyph(UnlockedGoalStatus status);
}  // namespace UnlockedGoalActions

// One child's request to unlock a goal, as a parent sees it: the goal's picture with the
// child's as a badge, who wants what and for how many gems (crossed out once refunded),
// and the status's steps, or its mark where none is left. The steps are the host's: the
// card runs them, waits for each and tells how it went.
class UnlockedGoalCard : public QWidget {
    Q_OBJECT
public:
    struct Dependencies {
        // Runs one step on this card's request: true once stored; false when it was
        // refused or failed. None: the card offers no step.
        std::function<QCoro::Task<bool>(UnlockedGoalAction action)> run;
        std::function<void(const QString& text, ToastType type)> showToast;
    };

    static constexpr int kPictureSide = 48;
    static constexpr int kButtonHeight = 36;

    UnlockedGoalCard(UnlockedGoal request, const std::vector<Avatar>& avatars, Dependencies dependencies,
                     QWidget* parent = nullptr);

    const UnlockedGoal& request() const { return request_; }
    // The child's name as the card says it ("N/A" when the family no longer has the child).
    const QString& childName() const { return childName_; }
    // The button of `action`, or null when the status does not offer it.
    ProgressButton* button(UnlockedGoalAction action) const;
    bool isCrossedOut() const { return request_.status == UnlockedGoalStatus::rejected; }

    // A button's press: runs the step and shows its toast while the card is still shown.
    QCoro::Task<void> runAction(UnlockedGoalAction action);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* buildFirstLine(const std::optional<Avatar>& child);
    QWidget* buildSecondLine();

    UnlockedGoal request_;
    Dependencies dependencies_;
    QString childName_;
    std::vector<std::pair<UnlockedGoalAction, QPointer<ProgressButton>>> buttons_;
};
