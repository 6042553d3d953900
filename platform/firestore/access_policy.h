#pragma once

#include "platform/value/value.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace platform::firestore {

struct CoreQuery;

// A stored document by path, read inside the store without checks (absent when missing).
using DocumentLookup = std::function<std::optional<ValueMap>(const QString& path)>;
// How many stored documents a query's filters select (its limit is not applied); absent
// when the store cannot tell.
using DocumentCount = std::function<std::optional<qint64>(const CoreQuery& query)>;

// One read or write the store is about to do, as an access check sees it.
struct AccessRequest {
    enum class Operation { Get, List, Create, Update, Delete };
    Operation operation = Operation::Get;
    // The document's path for Get and writes; the collection's path for List
    // (for a collection group: "**/" followed by the collection id).
    QString path;
    // The document as it will be (Create, Update); nullptr for an update of a missing
    // document, judged before it fails with "not-found".
    const ValueMap* newData = nullptr;
    const ValueMap* oldData = nullptr;   // the stored document (Get, Update, Delete; nullptr when missing)
    // The query being run (List), so a check can allow a query only when its filters
    // keep every document it could return within what the caller may read.
    const CoreQuery* query = nullptr;
    // Other documents a check may read (set by the store, on its worker thread).
    const DocumentLookup* lookup = nullptr;
    // For a write of a commit: other documents as the commit leaves them so far (its
    // earlier writes, else as stored), so a check can ask for one written together with
    // this one. Unset outside a commit.
    const DocumentLookup* lookupAfter = nullptr;
    // Counts of stored documents (set by the store, on its worker thread); for a write of
    // a commit, as the commit's earlier writes leave them (the document being judged as it
    // was before this write). Meant for a few documents a filter pins
    // (one family's open votes), as it reads what it counts.
    const DocumentCount* count = nullptr;
    // A snapshot that a live listener admitted before is about to deliver (Get, the
    // document as it is now): a check that counts asks counts the listener's first read
    // only.
    bool delivery = false;
};

// Consulted on every read and write; a refusal fails the operation with
// "permission-denied". The embedded store allows everything; a networked back end
// decides here who may read and write what. It is called on the store's worker thread
// (the policy that was set when the operation was issued), so it must be safe to call
// from there and must not call back into the store (it may read other documents
// through the request's lookup).
class AccessPolicy : public std::enable_shared_from_this<AccessPolicy> {
public:
    virtual ~AccessPolicy() = default;
    virtual bool allows(const AccessRequest& request) const = 0;
    // Called on the issuing thread as an operation is issued: the policy that will judge
    // it on the worker, with what it needs of the issuer (who is signed in) fixed at
    // that moment. By default this policy itself.
    virtual std::shared_ptr<const AccessPolicy> forIssuer() const { return shared_from_this(); }
    // Called on the issuing thread as a listener starts: the policy that judges its first
    // read and then, on the worker, every document each of its snapshots would deliver,
    // as the caller is at that snapshot (a member taken out of a family, a sign-in ended
    // by a password reset), not as they were when it started. By default the issuer's.
    virtual std::shared_ptr<const AccessPolicy> forListener() const { return forIssuer(); }
};

class AllowAllPolicy final : public AccessPolicy {
public:
    bool allows(const AccessRequest&) const override { return true; }
};

}  // namespace platform::firestore
