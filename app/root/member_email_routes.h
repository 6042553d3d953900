#pragma once

#include "app/dialogs/user/change_email_dialog.h"

#include <QString>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class GlobalsProvider;
class QWidget;

// A member's sign-in address from the service container: the dialog that invites a new
// address and the invitation that is sent again.
namespace MemberEmailRoutes {

ChangeEmailDialog::Dependencies changeEmailDialog(GlobalsProvider& container);

// Shows the dialog in the modal bottom sheet over `from`'s window and the text it closes
// with as a top toast.
void openChangeEmail(GlobalsProvider& container, QWidget* from, std::optional<QString> currentEmail, QString userId);

// Mails the member's address the confirmation link again, under a new random (version 4)
// hand-off key: none once sent, else the text to show.
std::function<QCoro::Task<std::optional<QString>>(QString email, QString userId)> resendInvitation(
    GlobalsProvider& container);

}  // namespace MemberEmailRoutes
