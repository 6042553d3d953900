#pragma once

#include "app/ui/modes/last_mode_check_controller.h"
#include "app/widget/dialogs/mobile_confirm_dialog.h"

#include <functional>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

// The last-mode check as the parent meets it: nothing when the change leaves every
// member a mode; otherwise a warning naming the members and the mode, whose confirm
// button waits 3 seconds. It answers true when the change may go ahead.
class LastAvailableModeCheckDialog : public MobileConfirmDialog {
    Q_OBJECT
public:
    // The family's live lists as they stand (empty while not delivered; no device while
    // this computer's is not known) and how a member's allowed modes are found.
    struct Dependencies {
        std::function<std::vector<Avatar>()> avatars;
        std::function<std::optional<Device>()> device;
        std::function<std::vector<Profile>()> modes;
        std::function<std::vector<ModeRule>()> modeRules;
        LastModeCheckController::AllowedModeIds allowedModeIds;
    };

    static constexpr int kCountdownSeconds = 3;

    LastAvailableModeCheckDialog(LastModeAction action, const QString& modeName, std::vector<Avatar> affected,
                                 QWidget* parent = nullptr);

    const std::vector<Avatar>& affected() const { return affected_; }

    // Runs the check over the lists of the moment: true at once when nobody would be left
    // without a mode; else the warning over `from`, true only after its confirm button.
    static QCoro::Task<bool> check(QWidget* from, Dependencies dependencies, Profile mode,
                                   std::optional<QString> avatarId, LastModeAction action);

private:
    std::vector<Avatar> affected_;
};
