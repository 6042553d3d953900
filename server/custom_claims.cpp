/*
 * Edits a user's custom claims by changing a copy of the stored set and writing the whole set
 * back, so claims the changes do not name are kept.
 */
#include "server/custom_claims.h"

#include "platform/auth/auth_store.h"

using namespace Qt::StringLiterals;

namespace server {

platform::Expected<void> updateCustomClaims(platform::AuthStore& auth, const QString& uid,
                                            const platform::ValueMap& changes) {
    auto user = auth.userByUid(uid);
    if (!user) return platform::Error{u"user-not-found"_s, u"No user %1"_s.arg(uid)};
    platform::ValueMap claims = user->customClaims;
    for (const auto& [key, value] : changes) {
        if (value.isNull())
            claims.remove(key);
        else
            claims.insert(key, value);
    }
    return auth.setCustomClaims(uid, std::move(claims));
}

platform::Expected<void> setStaff(platform::AuthStore& auth, const QString& uid, bool staff) {
    const QString claim = QString::fromUtf16(platform::kStaffClaim);
    // Null makes the merge remove the claim, so a user who is not staff carries no mark rather
    // than a false one.
    return updateCustomClaims(auth, uid, {{claim, staff ? platform::Value(true) : platform::Value()}});
}

}  // namespace server
