#pragma once

#include "app/enum/toast_type.h"
#include "app/model/reward.h"
#include "app/widget/dialogs/dialog_frame.h"
#include "app/widget/live_source.h"
#include "app/widget/subscription_bag.h"

#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

class InputField;
class ProgressButton;
class QLabel;
class QScrollArea;

// Adds or edits one reusable reward of the family: a name with whole numbers of tokens
// and gems, at least one of them not zero; staff also edit the translation key a
// built-in reward is named from. Checks run on Save only. It works on a copy and closes
// with it after Save; when given a store, Save waits for it and a failed write leaves
// the editor open. Delete asks, waits for the deletion and closes with nothing.
class RewardDialog : public DialogFrame {
    Q_OBJECT
public:
    struct Dependencies {
        LiveSource<std::vector<Reward>> rewards;  // the family's, for the name check
        LiveSource<bool> isSuperAdmin;
        // Deletes the reward: none once deleted, else why not.
        std::function<QCoro::Task<std::optional<QString>>(QString id)> remove;
        std::function<void(const QString& text, ToastType type)> showToast;
    };
    // Writes the saved reward: true once stored (the caller told the user otherwise).
    using Store = std::function<QCoro::Task<bool>(Reward reward)>;

    static constexpr int kMaxNameLength = 64;
    static constexpr int kAmountLength = 4;
    static constexpr int kMaxAmount = 999;
    static constexpr int kMinAmount = -999;

    // A reward without an id is a new one.
    RewardDialog(const Reward& reward, Dependencies dependencies, Store store = {}, QWidget* parent = nullptr);
    ~RewardDialog() override;

    // Shows the editor as a sheet over the window of `from`: the saved reward (with its
    // id when one was edited), none after Cancel, the close icon or a deletion.
    static QCoro::Task<std::optional<Reward>> open(QWidget* from, Reward reward, Dependencies dependencies,
                                                   Store store = {});

    const Reward& workingCopy() const { return reward_; }
    bool isEditing() const { return editing_; }
    bool isStaff() const { return staff_; }
    const std::optional<Reward>& result() const { return result_; }
    InputField* nameField() const { return name_; }
    InputField* tokensField() const { return tokens_; }
    InputField* gemsField() const { return gems_; }

    // Save: checks every field, then stores (when a store was given) and closes.
    QCoro::Task<void> save();
    // Delete: asks, deletes and closes; a failed deletion leaves the editor open.
    void deleteReward();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildBody();
    InputField* amountField(const QString& id, qint64 stored, bool tokens, QWidget* parent);
    void onNameChanged(const QString& text);
    void onNameKeyChanged(const QString& text);
    void refresh();

    Dependencies dependencies_;
    Store store_;
    Reward reward_;
    bool editing_ = false;
    QString openingName_;  // the display name when the editor opened
    QStringList names_;
    bool staff_ = false;
    bool busy_ = false;
    std::optional<Reward> result_;
    SubscriptionBag subscriptions_;

    QScrollArea* scroll_ = nullptr;
    QWidget* nameKeyBox_ = nullptr;
    InputField* nameKey_ = nullptr;
    QLabel* nameKeyValue_ = nullptr;
    QLabel* nameWand_ = nullptr;
    InputField* name_ = nullptr;
    InputField* tokens_ = nullptr;
    InputField* gems_ = nullptr;
    ProgressButton* save_ = nullptr;
};
