/*
 * Registers the signed-in calls that manage e-mail logins within a family: asking whether an
 * address is taken, making a login, removing one and inviting a member by mail. Each handler reads
 * its fields, takes the account from the caller and never from the body, counts the call against
 * an hourly budget, and only then searches user documents. A user document's id is also the uid of
 * that user's login, which is how the two stores are joined. A login is made either at once, for
 * an address already proved, or through a pending login whose link is mailed to the address.
 */
#include "server/functions/email_logins.h"

#include "platform/auth/auth_store.h"
#include "platform/core/error_codes.h"
#include "platform/firestore/firestore.h"
#include "server/function_registry.h"
#include "server/functions/caller_checks.h"
#include "server/functions/function_context.h"
#include "server/functions/pending_logins.h"
#include "server/functions/request_fields.h"
#include "server/functions/user_lookup.h"
#include "server/outbox.h"

#include <QDebug>

#include <algorithm>

using namespace Qt::StringLiterals;
using platform::Error;
using platform::Expected;

namespace server {

namespace {

// The user dialogs and the e-mail confirmation check an address or two per change: a
// caller that asks about many addresses is looking for whose they are.
constexpr int kChecksPerCallerAndHour = 20;
// Counted besides the caller's own 20, so a family cannot multiply its checks by its logins: after
// two members have used 20 each, a third is refused at the first check.
constexpr int kChecksPerAccountAndHour = 40;
// One budget, named "credentials", for createCredentials, unlinkUser and inviteEmailLogin
// together: ten calls of each use it up.
constexpr int kChangesPerCallerAndHour = 30;
// Sizes are counted in UTF-16 units, so an emoji outside the basic plane counts as two. The error
// texts below repeat both limits and must change with them.
constexpr qsizetype kMinPasswordLength = 6;  // as the sign-in asks
constexpr qsizetype kMaxPasswordLength = 4096;

constexpr qsizetype kMaxCodeLength = 256;
// Counted by the receiving address, whoever asks, so several families together still cannot send
// one mailbox more than five invitations an hour.
constexpr int kInvitationsPerAddressAndHour = 5;

// The caller's own confirmed sign-in address, or an address whose e-mail sign-in code
// (mailed to it) the caller gives.
bool provedAddress(const platform::AuthStore& auth, const QString& callerUid, const QString& email,
                   const std::optional<QString>& code) {
    // Read from the auth store at the time of the call. All three conditions are needed: an
    // address that is the caller's own but not yet verified proves nothing.
    if (const auto own = auth.userByUid(callerUid); own && own->emailVerified && own->email == email) return true;
    if (!code) return false;
    const auto info = auth.checkActionCode(*code);
    // The operation and the address must both match, so a code mailed for another purpose, or to
    // another address, is no proof.
    return info && info->operation == u"EMAIL_SIGNIN" && info->email == email;
}

FunctionResponse result(bool value) { return FunctionResponse::json(platform::ValueMap{{u"result"_s, value}}); }

}  // namespace

// Answers true when a login or a user document of the caller's family, other than the current
// user's, already has the address. The handler keeps a reference to the context, as do the others
// here, so the context must outlive the registry.
void addIsEmailAlreadyUsed(const FunctionContext& context) {
    context.registry.add(
        u"isEmailAlreadyUsed"_s,
        [&context = context](FunctionRequest request) -> QCoro::Task<Expected<FunctionResponse>> {
            auto fields = RequestFields::wrapped(request.body);
            if (!fields) co_return fields.error();
            auto email = fields->email(u"email");
            if (!email) co_return email.error();
            auto currentUserId = fields->optionalDocumentId(u"currentUserId");
            if (!currentUserId) co_return currentUserId.error();
            auto account = accountOf(*request.caller);
            if (!account) co_return account.error();
            if (auto limited =
                    limitCalls(context, u"email-check"_s, request.caller->uid, kChecksPerCallerAndHour, kHour);
                !limited)
                co_return limited.error();
            // Counted after the caller's own limit, so calls refused there do not eat into the
            // family's budget.
            if (auto limited = limitCalls(context, u"email-check-account"_s, *account, kChecksPerAccountAndHour, kHour);
                !limited)
                co_return limited.error();
            // The current user is one of the caller's family, whose address is being changed;
            // another family's user is not excepted, so the answer ties no address to its id.
            QString current;
            // A user that is not found leaves current empty, which matches no id, so nobody is
            // excepted and the check goes on; any other error ends the call.
            if (*currentUserId) {
                auto checking = requireUserOfAccount(context, **currentUserId, *account);
                auto member = co_await std::move(checking);
                if (member)
                    current = **currentUserId;
                else if (member.error().code != platform::errc::kNotFound)
                    co_return member.error();
            }

            // Only a clash inside the caller's own family is told: its users are the
            // family's to read anyway. Another family's address answers as an unknown one,
            // and both ways take the same steps, so neither the answer nor its time tells
            // who has an account here; a clash with another family shows only once the
            // address is proved (the login is made then, and refused).
            const auto login = context.auth.userByEmail(*email);
            auto finding = usersWithEmail(context, *email);
            auto users = co_await std::move(finding);
            if (!users) co_return users.error();
            // The account_id claim tells whose login it is; createCredentials sets it when it
            // makes one. A login without the claim does not count as the family's.
            const bool familyLogin =
                login && login->uid != current && login->customClaims.value(u"account_id") == platform::Value(*account);
            // Documents are searched as well because a user can have an address without having a
            // login. If u1 asks about the address in u2's document the answer is true; about the
            // one in its own document, false, provided u1 is given as currentUserId.
            const bool familyUser = std::any_of(users->begin(), users->end(), [&](const auto& user) {
                return user.id() != current && linksAccount(user, *account);
            });
            co_return result(familyLogin || familyUser);
        },
        FunctionRegistry::Caller::SignedIn);
}

// The user is found by address and not by id, so the address must already stand in a user document
// of the caller's family before this is called.
void addCreateCredentials(const FunctionContext& context) {
    context.registry.add(
        u"createCredentials"_s,
        [&context = context](FunctionRequest request) -> QCoro::Task<Expected<FunctionResponse>> {
            auto fields = RequestFields::wrapped(request.body);
            if (!fields) co_return fields.error();
            auto email = fields->email(u"email");
            if (!email) co_return email.error();
            // The password is taken as given: blanks at either end are part of it.
            const QString* password = fields->body().value(u"password").asText();
            // asText gives a null pointer when the field is absent or not text; that and an empty
            // text get the same answer.
            if (!password || password->isEmpty()) co_return RequestFields::invalid(u"password", u"is missing"_s);
            if (password->size() < kMinPasswordLength || password->size() > kMaxPasswordLength)
                co_return RequestFields::invalid(u"password", u"must have 6 to 4096 characters"_s);
            if (auto googleId = fields->optionalText(u"googleId", 256); !googleId) co_return googleId.error();
            auto code = fields->optionalText(u"code", kMaxCodeLength);
            if (!code) co_return code.error();
            auto account = accountOf(*request.caller);
            if (!account) co_return account.error();
            // What a family wrote into its own user document proves nothing: a login is
            // made only for an address its owner showed to be theirs, or a family could
            // take an address before its owner signs up.
            if (!provedAddress(context.auth, request.caller->uid, *email, *code)) {
                // The log names the caller's uid and leaves the address out.
                qInfo().noquote() << u"A login for an address not proved was refused (caller %1)"_s.arg(
                    request.caller->uid);
                co_return Error{QString(platform::errc::kPermissionDenied), u"The address has not been confirmed"_s};
            }
            if (auto limited =
                    limitCalls(context, u"credentials"_s, request.caller->uid, kChangesPerCallerAndHour, kHour);
                !limited)
                co_return limited.error();

            auto finding = usersWithEmail(context, *email);
            auto users = co_await std::move(finding);
            if (!users) co_return users.error();
            // The search by address can return users of other families too; linksAccount passes
            // over them, so a caller of family A reaches A's user even when B has one with the
            // same address.
            auto user =
                std::find_if(users->begin(), users->end(), [&](const auto& u) { return linksAccount(u, *account); });
            if (user == users->end())
                co_return Error{QString(platform::errc::kNotFound), u"The account has no user with that address"_s};
            // Only a login that already has an address is refused. A user without a login, or with
            // one that carries no address, goes on and gets the address and password.
            if (auto login = context.auth.userByUid(user->id()); login && login->email)
                co_return Error{QString(platform::errc::kAlreadyExists), u"The user already has an e-mail login"_s};
            auto setting = context.auth.setEmailAndPassword(user->id(), *email, *password,
                                                            platform::ValueMap{{u"account_id"_s, *account}});
            auto set = co_await std::move(setting);
            if (!set) co_return set.error();
            co_return result(true);
        },
        FunctionRegistry::Caller::SignedIn);
}

// Takes away the e-mail sign-in and leaves the user document alone. A user without a login also
// answers true, so a repeated call does no harm.
void addUnlinkUser(const FunctionContext& context) {
    context.registry.add(
        u"unlinkUser"_s,
        [&context = context](FunctionRequest request) -> QCoro::Task<Expected<FunctionResponse>> {
            auto fields = RequestFields::wrapped(request.body);
            if (!fields) co_return fields.error();
            auto userId = fields->documentId(u"userId");
            if (!userId) co_return userId.error();
            auto account = accountOf(*request.caller);
            if (!account) co_return account.error();
            // Comes before the budget is touched and before any lookup; without it a caller could
            // lock themselves out.
            if (*userId == request.caller->uid)
                co_return Error{QString(platform::errc::kPermissionDenied), u"Callers cannot remove their own login"_s};
            if (auto limited =
                    limitCalls(context, u"credentials"_s, request.caller->uid, kChangesPerCallerAndHour, kHour);
                !limited)
                co_return limited.error();
            // Membership is settled before the login is looked up, so the answer does not tell
            // whether a user of another family has one.
            auto checking = requireUserOfAccount(context, *userId, *account);
            if (auto member = co_await std::move(checking); !member) co_return member.error();
            if (!context.auth.userByUid(*userId)) co_return result(true);  // nothing to remove
            if (auto removed = context.auth.removeEmailSignIn(*userId); !removed) co_return removed.error();
            co_return result(true);
        },
        FunctionRegistry::Caller::SignedIn);
}

// Here the caller need not prove the address, since the person invited does so by opening the
// mailed link. The user is named by id, and the address need not yet stand in that user's
// document. Nothing in this handler sets a password on a login; address and password go to the
// pending login.
void addInviteEmailLogin(const FunctionContext& context) {
    context.registry.add(
        u"inviteEmailLogin"_s,
        [&context = context](FunctionRequest request) -> QCoro::Task<Expected<FunctionResponse>> {
            auto fields = RequestFields::wrapped(request.body);
            if (!fields) co_return fields.error();
            auto userId = fields->documentId(u"userId");
            if (!userId) co_return userId.error();
            auto email = fields->email(u"email");
            if (!email) co_return email.error();
            // Read straight from the body and not trimmed, as in createCredentials, so that the
            // password typed later matches what was given here.
            const QString* password = fields->body().value(u"password").asText();
            if (!password || password->isEmpty()) co_return RequestFields::invalid(u"password", u"is missing"_s);
            if (password->size() < kMinPasswordLength || password->size() > kMaxPasswordLength)
                co_return RequestFields::invalid(u"password", u"must have 6 to 4096 characters"_s);
            auto account = accountOf(*request.caller);
            if (!account) co_return account.error();
            if (auto limited =
                    limitCalls(context, u"credentials"_s, request.caller->uid, kChangesPerCallerAndHour, kHour);
                !limited)
                co_return limited.error();
            // Comes after the caller's budget, so a caller over their own limit does not use up
            // the address's five invitations.
            if (auto limited = limitCalls(context, u"invitation-email"_s, *email, kInvitationsPerAddressAndHour, kHour);
                !limited)
                co_return limited.error();
            // Only a manager gives a member a login; a child of the family cannot.
            auto readingAccount = context.documents.collection(u"accounts"_s).doc(*account).get();
            auto family = co_await std::move(readingAccount);
            if (!family) co_return family.error();
            // A field that is absent or not a list gives a null pointer, which counts as having no
            // managers, so the call is refused.
            const platform::ValueList* managers = family->data().value(u"accountManagers").asList();
            if (!managers ||
                std::find(managers->begin(), managers->end(), platform::Value(request.caller->uid)) == managers->end())
                co_return Error{QString(platform::errc::kPermissionDenied),
                                u"Only a manager of the family invites a member"_s};
            // Being a manager gives no power over other families: the invited user must belong to
            // the same account as the caller.
            auto checking = requireUserOfAccount(context, *userId, *account);
            if (auto member = co_await std::move(checking); !member) co_return member.error();

            const PendingLogins pending{context.auth, context.documents, context.clock};
            // Must come before the mail, whose link needs the token; if it fails, nothing is sent.
            auto making = pending.make(*userId, *account, *email, *password);
            auto token = co_await std::move(making);
            if (!token) co_return token.error();
            // The adjacent literals are joined into one string before arg runs, so %1 is filled in
            // although arg follows the last piece. The mail carries the link but not the password.
            // The stated three days are plain text and must be kept in step by hand with the
            // pending login's lifetime.
            auto sent = context.outbox.send(platform::MailMessage{
                *email, u"You are invited to sign in to Kestrova"_s,
                u"Your family has given this address a Kestrova sign-in.\n\n"
                u"Open this link to confirm that the address is yours; the sign-in works from then on:\n\n%1\n\n"
                u"The link works once and for three days. If you did not expect this e-mail, you can ignore it.\n"_s
                    .arg(pending.link(*userId, *token))});
            if (!sent) co_return sent.error();
            co_return result(true);
        },
        FunctionRegistry::Caller::SignedIn);
}

}  // namespace server
