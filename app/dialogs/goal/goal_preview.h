#pragma once

#include "app/dialogs/goal/unlock_goal_confirmation_dialog.h"
#include "app/enum/toast_type.h"
#include "app/model/activity_reward.h"
#include "app/model/avatar.h"
#include "app/model/goal.h"
#include "app/model/goal_affordability.h"
#include "app/widget/buttons/progress_button.h"
#include "app/widget/dialogs/dialog_frame.h"
#include "app/widget/live_source.h"
#include "app/widget/speeker.h"
#include "app/widget/subscription_bag.h"

#include <QPointer>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class GemAmount;
class QLabel;
class QVBoxLayout;

// A child's look at one goal before buying it: its picture, name (read aloud on a tap),
// price and description, a note that a parent must approve, and how many gems would be
// left or are still missing, following the child's live balance. Unlock asks once more,
// then buys the goal and tells the child the request was sent; the preview then closes
// with true. A refused or failed purchase says why and leaves the preview open. Esc and
// the close icon close it without an answer.
class GoalPreview : public DialogFrame {
    Q_OBJECT
public:
    using Balances = std::vector<std::pair<QString, ActivityReward>>;

    struct Dependencies {
        LiveSource<std::vector<Avatar>> avatars;  // the family's
        LiveSource<Balances> balances;            // each member's live balance, pending movements counted
        Speeker::Dependencies speeker;
        // Buys `goal` for the child, the purchase named `requestId` (the same name twice
        // buys once): none once stored, else why it was refused.
        std::function<QCoro::Task<std::optional<QString>>(Goal goal, QString avatarId, QString requestId)> unlock;
        // A new name for a purchase, made when the child confirms.
        std::function<QString()> newRequestId;
        // The question before the purchase: true to buy. None: the kit's own dialog.
        std::function<QCoro::Task<std::optional<bool>>(QWidget* from, Goal goal, double gemsLeft)> confirm;
        std::function<void(const QString& text, ToastType type)> showToast;
    };

    static constexpr int kPictureSide = 120;
    static constexpr int kMaxWidth = 620;

    GoalPreview(Goal goal, QString avatarId, Dependencies dependencies, QWidget* parent = nullptr);
    ~GoalPreview() override;

    // Shows the preview as a popup over the window of `from`: true after the child bought
    // the goal, none otherwise.
    static QCoro::Task<std::optional<bool>> open(QWidget* from, Goal goal, QString avatarId, Dependencies dependencies);

    bool waiting() const { return !avatar_ || !balance_; }
    // What the footer says now (only while not waiting).
    GoalAffordability affordability() const;
    ProgressButton* unlockButton() const { return unlock_; }

    // The unlock button's press.
    QCoro::Task<void> pressUnlock();

private:
    void rebuild();
    QWidget* buildCard();
    void updateFooter();
    void placeUnlockButton();

    Goal goal_;
    QString avatarId_;
    Dependencies dependencies_;
    std::optional<Avatar> avatar_;
    std::optional<ActivityReward> balance_;
    bool constructing_ = false;
    bool unlocking_ = false;
    std::optional<bool> shownAffordable_;
    SubscriptionBag subscriptions_;

    QVBoxLayout* column_ = nullptr;
    QPointer<QWidget> shown_;
    QPointer<QWidget> footerLine_;
    QPointer<QLabel> footerBefore_;
    QPointer<GemAmount> footerAmount_;
    QPointer<QLabel> footerAfter_;
    QVBoxLayout* footer_ = nullptr;
    QPointer<ProgressButton> unlock_;
};
