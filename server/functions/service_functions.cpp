/*
 * Fills the registry in the context with the App's functions, one call for each. Handlers may keep
 * a reference to the context, as the PIN code and mail functions do, so it must live as long as
 * the registry.
 */
#include "server/functions/service_functions.h"

#include "server/functions/apply_onboarding.h"
#include "server/functions/create_custom_token.h"
#include "server/functions/device_unlock_pin.h"
#include "server/functions/email_action.h"
#include "server/functions/email_logins.h"
#include "server/functions/function_context.h"
#include "server/functions/get_app_time.h"
#include "server/functions/heartbeat_desktop.h"
#include "server/functions/request_pairing.h"
#include "server/functions/reset_automation.h"
#include "server/functions/send_pin_verification_code.h"
#include "server/functions/send_sign_in_link.h"
#include "server/functions/send_welcome_set_password.h"

namespace server {

void addServiceFunctions(const FunctionContext& context) {
    addApplyOnboarding(context);
    addGetAppTime(context);
    addHeartbeatDesktop(context);
    addRequestPairing(context);
    addCreateCustomToken(context);
    addSendWelcomeSetPassword(context);
    // This and the next belong together: one stores the code's digest, the other looks it up under
    // the same name and uses it up.
    addSendPinVerificationCode(context);
    addVerifyPinVerificationCode(context);
    addSendSignInLink(context);
    addIsEmailAlreadyUsed(context);
    addCreateCredentials(context);
    addUnlinkUser(context);
    addInviteEmailLogin(context);
    addResetAutomation(context);
    addSetDeviceUnlockPin(context);
    addCheckDeviceUnlockPin(context);
    // Without a key the function is not registered at all, instead of failing on each call.
    if (!context.emailActionKey.isEmpty()) addEmailAction(context);
}

}  // namespace server
