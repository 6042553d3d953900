#pragma once

#include "platform/firestore/access_policy.h"
#include "server/rules/caller.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <span>

namespace server {

// What one role may do with one field of a family's document. Staff write past the
// family's rows (they curate the family document only); the back end's reactions and
// functions write past every rule, so a field that neither role may set is the back end's.
enum class May : unsigned char {
    Yes,
    No,
    SetFalse,     // only set it to false (to be worked out again by the back end)
    OnCreate,     // only as the document is made
    OneLess,      // only one less than stored, not below zero (a redemption taken)
    RequestStep,  // a redemption's status only along its course (a rejected one is final)
    // The document as a whole is the member's own; these stand in the "*" row or in a row
    // of a field that only the member's own document lets it change.
    OwnAvatar,      // the avatar whose "userId" is the caller
    OwnAvatarId,    // a document whose "avatarId" names the caller's avatar, before and after
    OwnCompletion,  // an activity of the caller's avatar, approved only as its trust level allows
    OwnCharge,      // created only: a pending movement that takes gems from the caller's avatar
    OwnRequest,     // created only: a redemption of the caller's avatar waiting for approval, paid in full
    // A manager asks for the family's removal: set once, from unset, to a time of the
    // request (as early as the day's start in the family's zone); never changed after.
    RequestTime,
};

// One row of the roles table: who may change `field` of the documents of `pattern`
// ({name} stands for one segment). "*" stands for every field that no row of the same
// pattern names, and for making or deleting the document; a family collection without a
// "*" row is its managers' alone. Deleting checks every row as taking each field's value
// away, except for a field that goes with its document (`goesWithDocument`). A field marked
// `staysUnset` that was not set may not be written even with a blank value.
struct FamilyRole {
    const char16_t* pattern;
    const char16_t* field;
    May manager;  // a manager of the family: its "accountManagers" list the caller
    May member;   // any other member of the family (a child, an adult without the right)
    bool goesWithDocument = false;
    bool staysUnset = false;
};

std::span<const FamilyRole> familyRoles();

// Whether `path` is a family's document or one under it ("accounts/{account}/…").
bool isFamilyPath(const QStringList& path);

// Whether the roles table lets `caller`, a member of the path's family (a manager of it
// when `manager`), make the write `request`; the stored documents it needs (the caller's
// avatar, bonuses, goals, the source of a copied activity) are read through the
// request's lookup. `nowSeconds` is the back end's time, for the fields set to it.
bool familyRolesAllow(const platform::firestore::AccessRequest& request, const QStringList& path, const Caller& caller,
                      bool manager, qint64 nowSeconds);

// Whether a write leaves `field` as it was; a field that was not set may be written
// blank (nothing, false, zero, empty), unless `strict`.
bool keepsField(const platform::ValueMap* before, const platform::ValueMap* after, QStringView field,
                bool strict = false);

}  // namespace server
