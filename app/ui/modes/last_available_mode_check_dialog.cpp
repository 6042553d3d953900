/*
 * Warns before a mode change that would take away a member's last mode. The static check() reads
 * the lists at the moment of the call and has LastModeCheckController pick the affected members.
 * With none it answers true without any window; otherwise it builds the dialog and hands on the
 * answer awaited from showConfirmDialog.
 */
#include "app/ui/modes/last_available_mode_check_dialog.h"

#include "app/utils/loc_key.h"

using namespace Qt::StringLiterals;

namespace {

MobileConfirmDialog::Options lastModeCheckOptions(LastModeAction action, const QString& modeName,
                                                  const std::vector<Avatar>& affected) {
    MobileConfirmDialog::Options options;
    options.title = locText(u"global"_s, u"are_you_sure"_s);
    options.message = LastModeCheckController::buildMessage(action, modeName, affected);
    options.submitType = action == LastModeAction::DELETE ? ConfirmDialogSubmitType::DELETE_DELAY
                                                          : ConfirmDialogSubmitType::DANGER_YES_DELAY;
    options.delaySeconds = LastAvailableModeCheckDialog::kCountdownSeconds;
    return options;
}

}  // namespace

// The base class is initialised before affected_, so the message is built from the full list
// before the list is moved into the member.
LastAvailableModeCheckDialog::LastAvailableModeCheckDialog(LastModeAction action, const QString& modeName,
                                                           std::vector<Avatar> affected, QWidget* parent)
    : MobileConfirmDialog(lastModeCheckOptions(action, modeName, affected), parent), affected_(std::move(affected)) {
    setObjectName(u"tid_last_mode_check_dialog"_s);
}

QCoro::Task<bool> LastAvailableModeCheckDialog::check(QWidget* from, Dependencies dependencies, Profile mode,
                                                      std::optional<QString> avatarId, LastModeAction action) {
    const LastModeCheckController controller(dependencies.allowedModeIds);
    // A reader that isn't set counts as an empty list. Without an avatars reader, for example,
    // nobody is affected and the check answers true.
    const auto list = [](const auto& read) { return read ? read() : decltype(read())(); };
    std::vector<Avatar> affected = controller.getAffectedAvatars(
        mode, dependencies.device ? dependencies.device() : std::nullopt, list(dependencies.avatars),
        list(dependencies.modeRules), list(dependencies.modes), avatarId);
    if (affected.empty()) co_return true;
    auto* dialog = new LastAvailableModeCheckDialog(action, mode.displayName(), std::move(affected));
    auto asking = showConfirmDialog(from, dialog, {});
    co_return co_await std::move(asking);
}
