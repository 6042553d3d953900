#pragma once

#include "platform/core/expected.h"

#include <QString>

#include <qcoro/qcorotask.h>

namespace platform {
class Storage;
}
namespace platform::firestore {
class Firestore;
}

namespace server {

// What a family's account leaves behind once its document is deleted: the documents of
// every collection below it, its storage folders, its id in its people's "accountsMap"
// and the devices' "accountIds". Its people are `knownUsers` (the account's managers, as
// its last form named them) and the users its members sign in as; they are kept in the
// marker "account_removals/{account}" while the removal runs, so a run cut short is
// finished by the next (the marker goes last). Removed in batches of `batchSize` writes
// or listed objects, so memory and each commit stay small however long the family's
// history. Does nothing while the account exists. The number of documents and objects
// removed or changed.
inline constexpr int kAccountRemovalBatch = 200;
inline constexpr char16_t kAccountRemovals[] = u"account_removals";
QCoro::Task<platform::Expected<int>> removeAccountRemains(platform::firestore::Firestore& store,
                                                          platform::Storage& storage, QString account,
                                                          QStringList knownUsers = {},
                                                          int batchSize = kAccountRemovalBatch);

// The storage folders that belong to one family, each ending in "/".
QStringList familyStorageFolders(const QString& account);

}  // namespace server
