#pragma once

namespace server {

struct FunctionContext;

// "sendWelcomeSetPassword", body {"email"}, from the new family's own user right after
// sign-up (who is signed in by then): mails that address a welcome with a link to
// choose a password. Only the caller's own address is served (403 otherwise), and only
// a few mails an hour go to it; answers 200 with an empty body.
void addSendWelcomeSetPassword(const FunctionContext& context);

}  // namespace server
