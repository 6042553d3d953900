#pragma once

#include "app/enum/registered_avatars_group.h"
#include "app/model/avatar.h"
#include "app/model/profile.h"
#include "app/widget/dialogs/basic_dialog_head.h"
#include "app/widget/live_source.h"
#include "app/widget/overlay/top_styled_toast.h"
#include "app/widget/subscription_bag.h"

#include <QDateTime>
#include <QPointer>

#include <functional>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

class InputField;
class ProgressButton;
class QVBoxLayout;
class StepWiseNavigator;
class SwitchField;
template <typename T>
class InputDropdownField;

// The three steps that finish a new mode and store it: its details (name, use on several
// devices, icon and colour), the family members it is for, and the access times of each
// weekday. Back and Next keep every change; Save on the last step writes the whole mode
// and closes with its id and display name (a QStringList of two), or stays on that step
// with an error toast when the write fails. Cancel on the first step, the close icon and
// Esc close with nothing and write nothing.
class ModeDialog : public BasicDialogHead {
    Q_OBJECT
public:
    struct Dependencies {
        LiveSource<std::vector<Avatar>> avatars;
        std::function<QDateTime()> now;
        // Writes the whole mode; true once the store took it.
        std::function<QCoro::Task<bool>(Profile mode)> saveMode;
        std::function<void(const ToastOptions& toast)> showToast;
    };

    static constexpr int kStepCount = 3;
    static constexpr int kNameMaxLength = 35;

    // `mode` must have its id.
    ModeDialog(Profile mode, Dependencies dependencies, QWidget* parent = nullptr);
    ~ModeDialog() override;

    const Profile& mode() const { return mode_; }
    int step() const { return step_; }
    std::optional<RegisteredAvatarsGroup> quickGroup() const { return quickGroup_; }
    // Whether the current step may be left forwards.
    bool canGoForward() const;

    // What the controls do.
    void goBack();
    void pickQuickGroup(RegisteredAvatarsGroup group);
    void toggleAvatar(const QString& avatarId);

private:
    ModeDialog(Profile mode, Dependencies dependencies, QWidget* parent, QWidget* content, QWidget* bar);
    static QCoro::Task<void> forward(QPointer<ModeDialog> self);
    void setStep(int step);
    void rebuildStep();
    void refreshButtons();
    QWidget* buildDetails();
    QWidget* buildUsers();
    QWidget* buildAccessTime();
    void refreshUsers();
    void editDay(const QString& weekdayKey);
    bool isLinked(const QString& avatarId) const;

    Dependencies dependencies_;
    SubscriptionBag subscriptions_;
    Profile mode_;
    int step_ = 0;
    std::vector<Avatar> avatars_;
    std::optional<RegisteredAvatarsGroup> quickGroup_;
    bool applying_ = false;  // controls set from the mode, not by the parent
    bool saving_ = false;

    StepWiseNavigator* navigator_ = nullptr;
    QVBoxLayout* stepColumn_ = nullptr;
    QPointer<QWidget> stepWidget_;
    QPointer<InputField> name_;
    QPointer<InputDropdownField<RegisteredAvatarsGroup>> quickPicker_;
    std::vector<std::pair<QString, QPointer<SwitchField>>> avatarSwitches_;
    QWidget* bar_ = nullptr;
    ProgressButton* secondary_ = nullptr;
    ProgressButton* primary_ = nullptr;
};
