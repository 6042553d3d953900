/*
 * Wraps stored documents as snapshots that carry the core, the path and the read's metadata, so
 * that a reference can be made from them again. Documents are held by pointer, and a null one
 * stands for a document without data.
 */
#include "platform/firestore/snapshots.h"

#include "platform/firestore/references.h"
#include "platform/firestore/resource_path.h"

namespace platform::firestore {

DocumentSnapshot::DocumentSnapshot(std::shared_ptr<FirestoreClient> core, QString path, DocumentPtr document,
                                   SnapshotMetadata metadata)
    : core_(std::move(core)), path_(std::move(path)), document_(std::move(document)), metadata_(metadata) {}

QString DocumentSnapshot::id() const { return paths::lastSegment(path_); }

DocumentReference DocumentSnapshot::reference() const { return DocumentReference(core_, path_); }

const ValueMap& DocumentSnapshot::data() const {
    // Static because a reference is returned: it must stay valid when there is no document.
    static const ValueMap kEmpty;
    return document_ ? document_->data : kEmpty;
}

const Value* DocumentSnapshot::get(const FieldPath& field) const {
    // The pointer leads into the document's own data, so it must not outlive that document.
    return document_ ? lookupField(document_->data, field) : nullptr;
}

QuerySnapshot::QuerySnapshot(const std::shared_ptr<FirestoreClient>& core, const std::vector<DocumentPtr>& documents,
                             const std::vector<ViewDocumentChange>& changes, SnapshotMetadata metadata)
    : metadata_(metadata) {
    docs_.reserve(documents.size());
    // The documents and the changes below share the metadata of the whole result.
    for (const auto& d : documents) docs_.emplace_back(core, d->path, d, metadata);
    changes_.reserve(changes.size());
    for (const auto& c : changes)
        changes_.push_back({c.type, DocumentSnapshot(core, c.document->path, c.document, metadata), c.oldIndex, c.newIndex});
}

}  // namespace platform::firestore
