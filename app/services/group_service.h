#pragma once

#include "platform/core/subscription.h"

#include <QString>

#include <optional>

class FirestoreProvider;
class GlobalDataHolder;

// The account's groups ("accounts/{id}/groups"). It follows the selected account and
// offers nothing yet: no screen reads groups through it.
class GroupService {
public:
    // The store is not used yet; groups will be read through it.
    GroupService(FirestoreProvider& firestore, GlobalDataHolder& globalDataHolder);

    const std::optional<QString>& accountId() const { return accountId_; }

private:
    std::optional<QString> accountId_;
    platform::Subscription accountSubscription_;
};
