#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace platform {

class StorageIndex;

// Removes the object files under the storage root that no index row names: a crash
// between writing an object's bytes and its index row (or between replacing a row and
// removing the old bytes) leaves such a file behind, unreachable. Run at open, before
// any write, and only after a run that did not close the storage: it reads every row and
// lists every file, a cost that grows with what the family has stored. Only files named as the storage names them (a 32-digit hex id, or a
// partly written one with a suffix) are touched. The number removed.
//
// A folder that several server processes share has no moment when no write is under way:
// there only files last written before `writtenBefore` are removed (a write takes
// seconds, so a file that old whose row is not committed never will be).
int sweepOrphanBlobs(StorageIndex& index, const QString& root,
                     const std::optional<QDateTime>& writtenBefore = std::nullopt);

}  // namespace platform
