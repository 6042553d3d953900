#pragma once

#include "platform/core/expected.h"
#include "platform/value/value.h"

#include <QString>

namespace platform {
class AuthStore;
}

namespace server {

// The server side's changes to a user's custom claims, which the App reads from the
// identity token: "account_id", "suspended" and the staff mark "staff" (a boolean;
// platform::kStaffClaim). Which users are staff is the server's decision alone.
//
// Merges `changes` into the user's claims; a null value removes that claim.
platform::Expected<void> updateCustomClaims(platform::AuthStore& auth, const QString& uid,
                                            const platform::ValueMap& changes);
platform::Expected<void> setStaff(platform::AuthStore& auth, const QString& uid, bool staff);

}  // namespace server
