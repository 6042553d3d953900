#pragma once

class QObject;

namespace platform {
class AuthStore;
}

namespace server {

class FunctionRegistry;
class Outbox;

// "sendResetPassword", body {"email"}: mails a password-reset link to that address
// when it has an account, and answers 200 with an empty body either way. At most a few
// mails an hour go to one address, and one caller (its identity token's user, or its
// network address) makes at most a few dozen requests an hour; beyond that, 429.
// Without a mail relay (`mailRelay` false) nothing is written and every address gets 503
// "no-mail-server": the link must not stay on this computer for whoever typed the address.
// The link is made and mailed after the answer has gone, while `owner` (which owns the
// outbox) lives, so the answer takes the same time for every address.
void addSendResetPassword(FunctionRegistry& registry, platform::AuthStore& auth, Outbox& outbox, bool mailRelay,
                          QObject& owner);

}  // namespace server
