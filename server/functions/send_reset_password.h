#pragma once

namespace platform {
class AuthStore;
}

namespace server {

class FunctionRegistry;
class Outbox;

// "sendResetPassword", body {"email"}: mails a password-reset link to that address
// and answers 200 with an empty body.
void addSendResetPassword(FunctionRegistry& registry, platform::AuthStore& auth, Outbox& outbox);

}  // namespace server
