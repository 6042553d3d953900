#include "app/ui/mobile_main/dashboard_screen/goals_for_approval_widget.h"

#include "app/utils/loc_key.h"
#include "app/widget/guarded.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/user_card/unlocked_goal_card.h"

using namespace Qt::StringLiterals;

namespace {

const QString kLocPage = u"goals_for_approval"_s;

constexpr char16_t kApprovalGoalsClock = 0xe8b5;  // schedule

// The decision with what it needs held by the task, so the card may go while it runs.
QCoro::Task<bool> approvalGoalsDecide(GoalsForApprovalWidget::Dependencies deps, QString goalId, bool approve) {
    if (approve) {
        auto approving = deps.approveGoal(std::move(goalId));
        const bool done = co_await std::move(approving);
        co_return done;
    }
    const std::optional<QString> adult = deps.selectedAvatarId ? deps.selectedAvatarId() : std::nullopt;
    auto rejecting = deps.rejectGoal(std::move(goalId), adult);
    const bool done = co_await std::move(rejecting);
    co_return done;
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

QWidget* GoalsForApprovalWidget::buildSingle() {
    const QString id = waiting_.front().id;
    const std::vector<Avatar> avatars = dependencies_.avatars ? dependencies_.avatars() : std::vector<Avatar>();
    UnlockedGoalCard::Actions actions;
    if (dependencies_.approveGoal) actions.approve = [this, id] { decide(id, true); };
    if (dependencies_.rejectGoal) actions.reject = [this, id] { decide(id, false); };
    return new UnlockedGoalCard(waiting_.front(), avatars, std::move(actions), this);
}

void GoalsForApprovalWidget::openAll() {
    if (!dependencies_.requestPage) return;
    // The goals page on its second inner tab: the unlocked goals.
    dependencies_.requestPage(u"/goals"_s,
                              platform::Value(platform::ValueMap{{u"initialInnerTabIndex"_s, platform::Value(1)}}));
}

void GoalsForApprovalWidget::decide(const QString& goalId, bool approve) {
    guarded(this, approvalGoalsDecide(dependencies_, goalId, approve), [this, approve](bool done) {
        if (!dependencies_.showToast) return;
        const QString key = approve ? (done ? u"goal_approved"_s : u"failed_to_approve_goal"_s)
                                    : (done ? u"goal_rejected"_s : u"failed_to_reject_goal"_s);
        dependencies_.showToast(locText(u"page_goal"_s, key), done ? ToastType::SUCCESS : ToastType::ERROR);
    });
}
