#pragma once

#include "platform/value/value.h"

#include <QString>

#include <memory>

namespace platform::firestore {

// A stored document: its full path, its fields and the commit that last wrote it.
// Shared read-only between the store's cache, the views and the snapshots.
struct Document {
    QString path;
    ValueMap data;
    qint64 version = 0;  // the store's commit counter when the document was last written

    QString id() const {
        const qsizetype slash = path.lastIndexOf(u'/');
        return slash < 0 ? path : path.mid(slash + 1);
    }
    QString collectionPath() const {
        const qsizetype slash = path.lastIndexOf(u'/');
        return slash < 0 ? QString() : path.left(slash);
    }
};

using DocumentPtr = std::shared_ptr<const Document>;

}  // namespace platform::firestore
