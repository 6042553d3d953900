#pragma once

#include "app/enum/toast_type.h"
#include "app/model/activity.h"
#include "app/model/reward.h"
#include "app/widget/base/account_facts.h"
#include "app/widget/dialogs/dialog_frame.h"
#include "app/widget/live_source.h"
#include "app/widget/subscription_bag.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

class InputField;
class MobileConfirmDialog;
class ProgressButton;
class QVBoxLayout;
class SwitchField;
template <typename T>
class InputDropdownField;

// The reward of an activity or template: one of the family's saved rewards, or tokens
// and gems typed in, which a manager may save under a name for later. Closes with the
// chosen reward, or nothing when cancelled.
class ManageActivityRewardDialog : public DialogFrame {
    Q_OBJECT
public:
    struct Dependencies {
        AccountFacts facts;
        LiveSource<std::vector<Reward>> rewards;  // the family's saved rewards
        std::function<QString()> newId;           // a random (version 4) UUID
        // Stores the reward under `id`: none once stored, else why not.
        std::function<QCoro::Task<std::optional<QString>>(QString id, Reward reward)> saveReward;
        std::function<void(const QString& text, ToastType type)> showToast;
        // Asks before a reward of 0 tokens and 0 gems is taken: true to go on.
        std::function<QCoro::Task<bool>(QWidget* from)> confirmZeroReward;
    };

    static constexpr int kMaxAmount = 999;
    static constexpr int kMinAmount = -999;
    static constexpr int kAmountLength = 4;

    // Of the activity only its reward, reward id and reward name are read.
    ManageActivityRewardDialog(Dependencies dependencies, const Activity& activity, QWidget* parent = nullptr);
    ~ManageActivityRewardDialog() override;

    // Shows the dialog as a bottom sheet over the window of `from`: the chosen reward,
    // none when cancelled or closed.
    static QCoro::Task<std::optional<Reward>> open(QWidget* from, Dependencies dependencies, Activity activity);

    // No reward list yet: the spinner shows instead of the form.
    bool loading() const { return !rewards_; }
    const std::optional<std::vector<Reward>>& rewards() const { return rewards_; }
    const std::optional<Reward>& selectedReward() const { return selected_; }
    bool saveForLater() const { return saveForLater_; }
    const std::optional<Reward>& result() const { return result_; }

    // The question asked before a reward of 0 tokens and 0 gems is taken.
    static MobileConfirmDialog* zeroRewardConfirmation();

    // Chooses the listed reward at `index` as the dropdown does.
    void chooseReward(int index);
    void setSaveForLater(bool on);
    // Apply or Save: validates, asks about a 0/0 reward, saves for later when asked and
    // closes with the reward; stays open on any failure.
    QCoro::Task<void> applyOrSave();

private:
    void setRewards(const std::vector<Reward>& rewards);
    void rebuildDropdown();
    void amountChanged(const QString& text, bool tokens);
    void refresh();

    Dependencies dependencies_;
    std::optional<std::vector<Reward>> rewards_;
    std::optional<Reward> selected_;
    bool saveForLater_ = false;
    bool isManager_ = false;
    bool saving_ = false;
    std::optional<Reward> result_;
    SubscriptionBag subscriptions_;

    QWidget* spinner_ = nullptr;
    QWidget* scroll_ = nullptr;
    QWidget* form_ = nullptr;
    QVBoxLayout* dropdownHost_ = nullptr;
    InputDropdownField<Reward>* dropdown_ = nullptr;
    InputField* tokens_ = nullptr;
    InputField* gems_ = nullptr;
    QWidget* saveRow_ = nullptr;
    SwitchField* saveSwitch_ = nullptr;
    InputField* name_ = nullptr;
    ProgressButton* apply_ = nullptr;
    ProgressButton* save_ = nullptr;
};
