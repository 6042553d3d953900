#pragma once

#include "platform/core/clock.h"
#include "platform/firestore/access_policy.h"
#include "server/rules/caller.h"
#include "server/rules/key_read_limiter.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <span>

namespace server {

// What a rule grants. A read (get, list, listen) or a write (create, update, delete)
// is allowed when any grant of its column holds for the request.
enum Grant : unsigned {
    kNobody = 0,
    kSignedIn = 1u << 0,  // any signed-in user
    kStaff = 1u << 1,     // the staff claim
    kMember = 1u << 2,    // the path's {account} is the caller's account
    kSelf = 1u << 3,      // the path's {uid} is the caller
    // The device of the path's {device} lists the caller's account in "accountIds".
    kDeviceOfPath = 1u << 4,
    // The document itself names the caller's family: its "accountIds" list holds the
    // caller's account (kListsAccount), its "accountId" is it (kAccountField), a key of
    // its "accountsMap" is it (kAccountsMap), its "deviceId" names a device that lists
    // it (kDeviceField), or its "avatarId" an avatar of the family its "accountId" names
    // (kAvatarField, so a query pins both). A write must
    // keep the document in the caller's family; a query must pin the field by an
    // equality (array-contains for a list) so that every result does.
    kListsAccount = 1u << 5,
    kAccountField = 1u << 6,
    kAccountsMap = 1u << 7,
    kDeviceField = 1u << 8,
    kAvatarField = 1u << 9,
    // Whoever knows the path's last segment: a get or write of that one document,
    // never a list of the collection. With a key limiter, every ask but staff's counts
    // against it, as the key may be guessed.
    kKeyHolder = 1u << 10,
    // A member of the path's {account}; a write that leaves an open device command (a
    // "targetDeviceId" without "doneAt" or "failedAt") needs a manager of the account
    // (its "accountManagers" list the caller), as only a manager steers other devices.
    kMemberCommandsByManager = 1u << 11,
    // A signed-in caller's update of an existing document that changes only its
    // "lastUsedAt", to a time within minutes of the back end's clock: how a family marks
    // a published picture it chose, with no other write to what the service publishes.
    kMarksUse = 1u << 12,
    // The document's "status" is a text other than "UNDER_REVIEW" (a report staff took out
    // of review); a query must pin "status" to such values.
    kOutOfReview = 1u << 13,
};

// One row of the document rules: a pattern of slash-separated segments, where "{name}"
// stands for one whole segment ({account}, {uid} and {device} are read by the grants),
// a segment ending in "*" for any segment that starts with what precedes it, and a last
// "**" for one or more further segments. `writableKeys`, when set, lists the only top-level
// keys a written document may hold (a null-terminated list). `maxLifetimeSeconds`, when
// set, makes every written document carry a top-level "ttl" timestamp at most that far
// ahead, so a document that anyone holding its key may write cannot stay for good.
struct AccessRule {
    const char16_t* pattern;
    unsigned read;
    unsigned write;
    const char16_t* const* writableKeys = nullptr;
    qint64 maxLifetimeSeconds = 0;
};

// The rules of the service's documents, first match wins; a path that matches none is
// refused to everyone but staff reading and the back end itself. Besides its row, a
// write by anyone but staff may link a document only to the caller's own families (a
// family named in "accountId", "accountIds" or the keys of "accountsMap" that the
// stored document did not name already).
std::span<const AccessRule> documentRules();

// The access check over a table of rules, as the hosted service judges: a query (or a
// listener on one) is allowed only when every document it could return may be read;
// a collection-group query only for staff. The devices and avatars a rule looks at are
// read through the request's lookup.
class AccessRules final : public platform::firestore::AccessPolicy {
public:
    // The signed-in caller; absent when nobody is signed in. Read on the thread that
    // issues an operation (forIssuer), never on the store's own.
    using CallerSource = std::function<std::optional<Caller>()>;
    // Read on the issuing thread as a listener starts: a source, safe to call from the
    // store's thread, that gives the caller signed in then as they are at each call.
    using ListenerCallerSource = std::function<CallerSource()>;

    // `keys`, when given, bounds the asks by key (kKeyHolder) of each caller; it is
    // shared by the rules bound to each issuer. `clock` tells how far ahead a "ttl" lies.
    // `listenerCaller`, when given, judges listeners' snapshots as their caller is then;
    // without it, as the caller was when the listener started.
    explicit AccessRules(CallerSource caller, std::span<const AccessRule> rules = documentRules(),
                         std::shared_ptr<KeyReadLimiter> keys = nullptr,
                         const platform::Clock& clock = platform::Clock::system(),
                         ListenerCallerSource listenerCaller = {});

    // Judges `request` as coming from the caller the source gives now.
    bool allows(const platform::firestore::AccessRequest& request) const override;
    // The rules bound to the caller signed in now, for the store to judge the operation
    // being issued on its own thread.
    std::shared_ptr<const platform::firestore::AccessPolicy> forIssuer() const override;
    // The rules bound to the caller signed in now as they will be at each snapshot.
    std::shared_ptr<const platform::firestore::AccessPolicy> forListener() const override;

    // Judges `request` as coming from `caller`.
    bool allows(const platform::firestore::AccessRequest& request, const std::optional<Caller>& caller) const;

private:
    // The decision itself; `matchedRule` is the pattern of the rule that decided.
    bool judge(const platform::firestore::AccessRequest& request, const std::optional<Caller>& caller,
               const char16_t*& matchedRule) const;

    CallerSource caller_;
    std::span<const AccessRule> rules_;
    std::shared_ptr<KeyReadLimiter> keys_;
    const platform::Clock* clock_;
    ListenerCallerSource listenerCaller_;
};

}  // namespace server
