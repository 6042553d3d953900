#pragma once

namespace server {

struct FunctionContext;

// "sendSignInLink", body {"email", "accountId", "path"}: mails `email` a one-time
// sign-in link that opens the web edition at `path` (the e-mail confirmation page,
// "/confirm_email_route?…"). The caller must be signed in to `accountId`; the path must
// be that page of this web edition (never another site); a few mails an hour per
// address and per caller. Answers 200 with an empty body.
void addSendSignInLink(const FunctionContext& context);

}  // namespace server
