/*
 * Picks the goals that wait for approval out of a live list and hands them to the base card
 * through replaceWaiting. The base card's hooks are filled in here: buildSingle makes the card for
 * one goal, with its approve and reject actions run as a coroutine, and openAll asks the shell for
 * the goals page.
 */
#include "app/ui/mobile_main/dashboard_screen/goals_for_approval_widget.h"

#include "app/utils/loc_key.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/user_card/unlocked_goal_card.h"

using namespace Qt::StringLiterals;

namespace {

const QString kLocPage = u"goals_for_approval"_s;

constexpr char16_t kApprovalGoalsClock = 0xe8b5;  // schedule

// One step on a request, with what it needs held by the task, so the card may go while it runs.
QCoro::Task<bool> approvalGoalsStep(GoalsForApprovalWidget::Dependencies deps, QString goalId,
                                    std::optional<QString> adult, UnlockedGoalAction action) {
    if (action == UnlockedGoalAction::approve && deps.approveGoal) {
        auto approving = deps.approveGoal(std::move(goalId));
        const bool done = co_await std::move(approving);
        co_return done;
    }
    if (action == UnlockedGoalAction::reject && deps.rejectGoal) {
        // Only a rejection passes the adult on; it is empty when no avatar was selected.
        auto rejecting = deps.rejectGoal(std::move(goalId), std::move(adult));
        const bool done = co_await std::move(rejecting);
        co_return done;
    }
    // Reached when the action has no callback or is neither of the two above; the caller is told
    // that nothing was done.
    co_return false;
}

}  // namespace

GoalsForApprovalWidget::GoalsForApprovalWidget(Dependencies dependencies, QWidget* parent)
    : ApprovalSideCard({.color = KitColors::kFilterBlue,
                        .icon = kApprovalGoalsClock,
                        .locPage = kLocPage,
                        .subtitleKey = u"dashboard_card_subtitle"_s},
                       parent),
      dependencies_(std::move(dependencies)) {
    if (dependencies_.unlockedGoals)
        subscriptions_.add(dependencies_.unlockedGoals([this](const std::optional<std::vector<UnlockedGoal>>& goals) {
            // A source without a value counts as an empty list, so goals shown earlier are
            // removed.
            setUnlockedGoals(goals.value_or(std::vector<UnlockedGoal>()));
        }));
}

GoalsForApprovalWidget::~GoalsForApprovalWidget() { subscriptions_.clear(); }

void GoalsForApprovalWidget::setUnlockedGoals(const std::vector<UnlockedGoal>& goals) {
    std::vector<UnlockedGoal> waiting;
    for (const UnlockedGoal& goal : goals)
        if (goal.status == UnlockedGoalStatus::waiting_approval) waiting.push_back(goal);
    replaceWaiting(waiting_, std::move(waiting));
}

// Needs a non-empty waiting_, as front() is read without a test. The id is copied because the list
// may be replaced while an action runs.
QWidget* GoalsForApprovalWidget::buildSingle() {
    const QString id = waiting_.front().id;
    const std::vector<Avatar> avatars = dependencies_.avatars ? dependencies_.avatars() : std::vector<Avatar>();
    // The adult who rejects is the one selected when the card was made.
    const std::optional<QString> adult =
        dependencies_.selectedAvatarId ? dependencies_.selectedAvatarId() : std::nullopt;
    UnlockedGoalCard::Dependencies card{.run = {}, .showToast = dependencies_.showToast};
    // With neither callback, run stays empty. With only one, the other action ends in false.
    if (dependencies_.approveGoal || dependencies_.rejectGoal)
        card.run = [deps = dependencies_, id, adult](UnlockedGoalAction action) {
            return approvalGoalsStep(deps, id, adult, action);
        };
    return new UnlockedGoalCard(waiting_.front(), avatars, std::move(card), this);
}

void GoalsForApprovalWidget::openAll() {
    if (!dependencies_.requestPage) return;
    // The goals page on its second inner tab: the unlocked goals.
    dependencies_.requestPage(u"/goals"_s,
                              platform::Value(platform::ValueMap{{u"initialInnerTabIndex"_s, platform::Value(1)}}));
}
