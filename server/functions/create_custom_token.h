#pragma once

namespace server {

struct FunctionContext;

// "createCustomTokenNew", body {"id_token"}: a custom token for the user that the
// identity token names, as the body text, so another device (the computer waiting on
// a hand-off document) can sign in as that user. The identity token is the proof: a
// missing, forged or expired one answers 401. At most a few dozen tokens an hour per user.
// The token lives ten minutes, as the hand-off document does, and signs in only once.
void addCreateCustomToken(const FunctionContext& context);

}  // namespace server
