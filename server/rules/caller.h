#pragma once

#include "platform/value/value.h"

#include <QString>
#include <QStringList>

namespace server {

// Who a document request comes from, as the access rules see it: the signed-in user
// and what the server put into their claims.
struct Caller {
    QString uid;
    QStringList accounts;  // the family accounts of the "account_id" claim
    bool staff = false;    // the staff claim (platform::kStaffClaim)

    bool isMemberOf(const QString& account) const { return !account.isEmpty() && accounts.contains(account); }

    // From a user's custom claims; a claim of another kind than the server writes
    // grants nothing.
    static Caller fromClaims(const QString& uid, const platform::ValueMap& claims);
};

}  // namespace server
