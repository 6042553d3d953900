#pragma once

namespace server {

struct FunctionContext;

// "sendPinVerificationCode", body {"email", "accountId", "verificationCode"} with the
// code as four positions 0–25 joined by ",": mails the code's letters (see
// kPinCodeAlphabet) to a user of the caller's own account. The caller must be signed in
// to that account (403 otherwise) and the address must be one of its users' (404
// otherwise), so nobody can send mail to strangers through it; a few codes an hour per
// address and per caller. Answers 200 with an empty body.
void addSendPinVerificationCode(const FunctionContext& context);

}  // namespace server
