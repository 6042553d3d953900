#pragma once

#include "platform/core/expected.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace platform {

// One stored object as the index knows it: the id its bytes are kept under and its
// metadata (the JSON text Storage writes).
struct StorageIndexEntry {
    QString blob;
    QString metadata;
};

// Where Storage keeps the paths and metadata of its objects, and which of them exist: an
// SQLite file in the storage folder, or a database the server's processes share, which
// may keep the objects' bytes too. Paths compare by their UTF-8 bytes.
class StorageIndex {
public:
    virtual ~StorageIndex() = default;

    virtual Expected<std::optional<StorageIndexEntry>> find(const QString& bucket, const QString& path) = 0;
    // Records (or replaces) the object; `bytes` are stored with it when the index keeps
    // them (keepsBytes()), in the same step.
    virtual Expected<void> put(const QString& bucket, const QString& path, const StorageIndexEntry& entry,
                               const QByteArray& bytes) = 0;
    // The bytes the index keeps go with the row.
    virtual Expected<void> remove(const QString& bucket, const QString& path) = 0;
    virtual Expected<void> setMetadata(const QString& bucket, const QString& path, const QString& metadata) = 0;
    // Up to `limit` paths of the bucket in order, from `from` on (past it when `after`).
    virtual Expected<QStringList> paths(const QString& bucket, const QString& from, bool after, int limit) = 0;

    // Whether the objects' bytes are kept here rather than in files named by their id.
    virtual bool keepsBytes() const = 0;
    // The bytes of a blob, when kept here.
    virtual Expected<QByteArray> bytes(const QString& blob) = 0;
    // The blob ids one bucket's rows name.
    virtual Expected<QSet<QString>> blobsOf(const QString& bucket) = 0;

    // Every object, for copying the storage elsewhere; `visit` may stop early by failing.
    virtual Expected<void> forEach(const std::function<Expected<void>(const QString& bucket, const QString& path,
                                                                      const StorageIndexEntry&)>& visit) = 0;
    virtual Expected<qint64> count() = 0;
};

}  // namespace platform
