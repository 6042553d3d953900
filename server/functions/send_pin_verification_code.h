#pragma once

namespace server {

struct FunctionContext;

// "sendPinVerificationCode", body {"email", "accountId"}: the back end chooses a code of
// four letters (see kPinCodeAlphabet), mails it to a user of the caller's own account
// and keeps only a salted digest of it, for an hour, in "pin_verification_codes" (which
// no App client may read). A code the request carries is ignored: the person must
// prove they can read the mail. The caller must be signed in to that account (403
// otherwise) and the address must be one of its managers' (404 otherwise), so nobody can
// send mail to strangers through it and a child cannot have the code sent to itself; a
// few codes an hour per address and per caller.
// A new code replaces the one before. Answers 200 with an empty body; without a mail
// relay, 503 "no-mail-server" and nothing is kept or written.
void addSendPinVerificationCode(const FunctionContext& context);

// "verifyPinVerificationCode", body {"email", "accountId", "verificationCode": the
// letters the person typed}: {"result": true} when they are the code last mailed for
// that address of the caller's account, which is then used up; {"result": false}
// otherwise. After five wrong tries the code is dropped, so four letters cannot be
// guessed by trying.
void addVerifyPinVerificationCode(const FunctionContext& context);

}  // namespace server
