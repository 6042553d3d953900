/*
 * Builds the access rules' caller from a uid and claims, starting without rights and adding only
 * what a claim of the expected kind gives.
 */
#include "server/rules/caller.h"

#include "platform/auth/auth_types.h"

namespace server {

Caller Caller::fromClaims(const QString& uid, const platform::ValueMap& claims) {
    Caller caller;
    caller.uid = uid;
    if (const platform::Value* account = claims.find(u"account_id"); account && account->isText() &&
                                                                    !account->asText()->isEmpty())
        caller.accounts.append(*account->asText());
    // Text or a number here leaves staff false, even a text such as "true".
    if (const platform::Value* staff = claims.find(platform::kStaffClaim); staff && staff->isBool())
        caller.staff = staff->asBool().value_or(false);
    return caller;
}

}  // namespace server
