#pragma once

#include "platform/firestore/document.h"
#include "platform/firestore/field_path.h"
#include "platform/firestore/view.h"

#include <memory>
#include <vector>

namespace platform::firestore {

class FirestoreClient;
class DocumentReference;

// Where a snapshot's data stands: read while offline, or holding local writes made
// while offline.
struct SnapshotMetadata {
    bool fromCache = false;
    bool hasPendingWrites = false;

    friend bool operator==(const SnapshotMetadata&, const SnapshotMetadata&) = default;
};

// A document as read at one moment: its fields, or that it does not exist.
class DocumentSnapshot {
public:
    DocumentSnapshot() = default;
    DocumentSnapshot(std::shared_ptr<FirestoreClient> core, QString path, DocumentPtr document, SnapshotMetadata metadata);

    QString id() const;
    const QString& path() const { return path_; }
    DocumentReference reference() const;
    bool exists() const { return bool(document_); }
    // The fields; empty when the document does not exist.
    const ValueMap& data() const;
    // The value at a (dotted) field path; nullptr when missing.
    const Value* get(const FieldPath& field) const;
    const SnapshotMetadata& metadata() const { return metadata_; }

    const DocumentPtr& document() const { return document_; }

private:
    std::shared_ptr<FirestoreClient> core_;
    QString path_;
    DocumentPtr document_;
    SnapshotMetadata metadata_;
};

// One change a query snapshot reports against the previous one.
struct DocumentChange {
    DocumentChangeType type = DocumentChangeType::Added;
    DocumentSnapshot document;
    int oldIndex = -1;  // -1 for an added document
    int newIndex = -1;  // -1 for a removed document
};

// A query's result at one moment, with the changes since the previous snapshot of
// the same listener (for the first snapshot and one-time reads: every document added).
class QuerySnapshot {
public:
    QuerySnapshot() = default;
    QuerySnapshot(const std::shared_ptr<FirestoreClient>& core, const std::vector<DocumentPtr>& documents,
                  const std::vector<ViewDocumentChange>& changes, SnapshotMetadata metadata);

    const std::vector<DocumentSnapshot>& docs() const { return docs_; }
    const std::vector<DocumentChange>& docChanges() const { return changes_; }
    qsizetype size() const { return qsizetype(docs_.size()); }
    bool isEmpty() const { return docs_.empty(); }
    const SnapshotMetadata& metadata() const { return metadata_; }

private:
    std::vector<DocumentSnapshot> docs_;
    std::vector<DocumentChange> changes_;
    SnapshotMetadata metadata_;
};

}  // namespace platform::firestore
