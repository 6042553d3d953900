#pragma once

namespace server {

struct FunctionContext;

// The functions a parent uses to manage the e-mail logins of the family's users. Each
// needs a signed-in caller, takes its arguments under "data" and answers
// {"result": true|false}; each reaches only users of the caller's own account
// ("account_id" of the token).
//
// "isEmailAlreadyUsed" {"email", "currentUserId"}: whether the address belongs to a
// login or a user of the caller's own family other than `currentUserId`. An address of
// another family answers false, as an unknown one does, in the same steps: the answer
// tells nobody which addresses have accounts here. Limited per caller.
void addIsEmailAlreadyUsed(const FunctionContext& context);

// "createCredentials" {"googleId", "email", "password"}: gives the user of the caller's
// account whose "email" is that address an e-mail and password login (the login's uid
// is the user's id, with the caller's account in its claims). A user who already has an
// e-mail login keeps it: 409 ("already-exists"); it is removed first with unlinkUser.
void addCreateCredentials(const FunctionContext& context);

// "unlinkUser" {"userId"}: removes that user's e-mail login and ends its sessions. A
// caller cannot remove their own login this way (403).
void addUnlinkUser(const FunctionContext& context);

// "inviteEmailLogin" {"userId", "email", "password"}: from a manager of the family (the
// account's "accountManagers" lists the caller), for a user of that family. Keeps a
// pending login (PendingLogins) and mails the address a link that makes the login once
// followed; the address owner's click is the proof. Answers {"result": true} once the
// mail is in the outbox; the link is never in the answer, nor in any log. A few
// invitations an hour per caller and per address.
void addInviteEmailLogin(const FunctionContext& context);

}  // namespace server
