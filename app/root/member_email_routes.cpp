/*
 * Binds a member's sign-in address to the services that check, invite and mail it. The change
 * dialog gets its service calls as callbacks, is shown as a bottom sheet and ends with a text,
 * which the coroutine behind it turns into a toast. Resending needs no dialog: the returned
 * function draws a fresh key for each call and hands back the text to show. The callbacks keep
 * references to services from the container, so the container has to outlive the dialog and that
 * function.
 */
#include "app/root/member_email_routes.h"

#include "app/main/globals_provider.h"
#include "app/services/auth_service.h"
#include "app/services/email_service.h"
#include "app/services/global_data_holder.h"
#include "app/services/user_service.h"
#include "app/utils/loc_key.h"
#include "app/widget/overlay/blurred_popup.h"
#include "app/widget/overlay/top_styled_toast.h"

#include <QPointer>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace {

// A sheet closed without a result, or with one that is not a string, ends quietly with no toast.
// The overlay is held as a QPointer because it can be destroyed while the sheet is open; a raw
// pointer would then dangle.
QCoro::Task<void> memberEmailShowDialog(QPointer<QWidget> overlay, QWidget* from, ChangeEmailDialog* dialog) {
    auto showing = PopupStack::showInModalBottomSheet(from, dialog);
    const BlurredPopup::Result result = co_await std::move(showing);
    // The window (and its toast layer) may have closed meanwhile.
    if (!overlay || !result || result->typeId() != QMetaType::QString) co_return;
    TopToast::show(overlay, {.text = result->toString(), .type = ToastType::SUCCESS});
}

// The strings are taken by value so that they live in the coroutine's frame across the await;
// references to the caller's strings could be gone by then.
QCoro::Task<std::optional<QString>> memberEmailResend(AuthService& auth, QString accountId, QString email,
                                                      QString userId) {
    // The key is the hand-off document's only secret: random, never derived from the time.
    const QString key = QUuid::createUuid().toString(QUuid::WithoutBraces);
    auto sending = auth.tryToSendConfirmationEmailLink(std::move(email), std::move(accountId), key, std::move(userId));
    const auto sent = co_await std::move(sending);
    if (!sent) co_return u"Something went wrong. Error: "_s + sent.error().message;
    co_return *sent;
}

}  // namespace

ChangeEmailDialog::Dependencies MemberEmailRoutes::changeEmailDialog(GlobalsProvider& container) {
    UserService& users = container.userService();
    return {
        .isEmailAlreadyUsed =
            [&users](QString email, QString userId) {
                return users.isEmailAlreadyUsed(std::move(email), std::move(userId));
            },
        .validateEmail = [](QString email) { return EmailService::instance().validateEmail(std::move(email)); },
        .inviteEmailLogin =
            [&users](QString userId, QString email, QString password) {
                return users.inviteEmailLogin(std::move(userId), std::move(email), std::move(password));
            },
    };
}

void MemberEmailRoutes::openChangeEmail(GlobalsProvider& container, QWidget* from, std::optional<QString> currentEmail,
                                        QString userId) {
    auto* dialog = new ChangeEmailDialog(changeEmailDialog(container), std::move(currentEmail), std::move(userId));
    // Looked up before the sheet opens, with the overlay of the opener's own window as fallback
    // when the container has none.
    const QPointer<QWidget> overlay = container.toastOverlay() ? container.toastOverlay() : TopToast::overlayFor(from);
    // The task is dropped on purpose: a QCoro coroutine starts at the call and runs on without its
    // Task object.
    auto running = memberEmailShowDialog(overlay, from, dialog);
    (void)running;
}

std::function<QCoro::Task<std::optional<QString>>(QString, QString)> MemberEmailRoutes::resendInvitation(
    GlobalsProvider& container) {
    AuthService& auth = container.authService();
    GlobalDataHolder& holder = container.globalDataHolder();
    return [&auth, &holder](QString email, QString userId) {
        // The account is read at each call, so a resend after an account switch uses the new one;
        // with no account an empty id is passed.
        return memberEmailResend(auth, holder.accountId.currentValue().value_or(QString()), std::move(email),
                                 std::move(userId));
    };
}
