#pragma once

namespace server {

struct FunctionContext;

// "sendWelcomeSetPassword", body {"email"}, from the new family's own user right after
// sign-up (who is signed in by then): mails that address a welcome with a link to
// choose a password. Only the caller's own address is served (403 otherwise), and only
// a few mails an hour go to it. Answers 200 with {"mailServer": true} when a mail relay
// carries the mail, else {"mailServer": false, "setPasswordLink": <the mail's link>},
// for the caller to open on this computer.
void addSendWelcomeSetPassword(const FunctionContext& context);

}  // namespace server
