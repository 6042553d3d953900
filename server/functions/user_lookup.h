#pragma once

#include "platform/core/expected.h"
#include "platform/firestore/snapshots.h"

#include <QString>

#include <vector>

#include <qcoro/qcorotask.h>

namespace server {

struct FunctionContext;

// The user documents ("users") whose "email" is `email` (stored in lower case), at
// most a handful: an address belongs to one person.
QCoro::Task<platform::Expected<std::vector<platform::firestore::DocumentSnapshot>>> usersWithEmail(
    const FunctionContext& context, QString email);

// Whether a user document links its user to `accountId` ("accountsMap").
bool linksAccount(const platform::firestore::DocumentSnapshot& user, const QString& accountId);

}  // namespace server
