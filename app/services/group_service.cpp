/*
 * Copies each account id the data holder announces into `accountId_`, which is constructed before
 * the subscription.
 */
#include "app/services/group_service.h"

#include "app/services/global_data_holder.h"

GroupService::GroupService(FirestoreProvider&, GlobalDataHolder& globalDataHolder)
    : accountSubscription_(globalDataHolder.accountId.subscribe(
          [this](const std::optional<QString>& accountId) { accountId_ = accountId; })) {}
