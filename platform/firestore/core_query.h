#pragma once

#include "platform/core/expected.h"
#include "platform/firestore/bound.h"
#include "platform/firestore/document.h"
#include "platform/firestore/filter.h"
#include "platform/firestore/order_by.h"

#include <optional>
#include <vector>

namespace platform::firestore {

enum class LimitType { First, Last };

// A query as a plain value: where it looks (a collection, or every collection with
// one id), its filters, orders, cursors and limit. Everything here is a pure function
// over documents, so the semantics are testable without any storage.
struct CoreQuery {
    QString collectionPath;   // a collection query: "accounts/a1/avatars"
    QString collectionGroup;  // or a collection-group query: "avatars"
    std::vector<FilterPtr> filters;
    std::vector<OrderBy> explicitOrderBy;
    std::optional<qint64> limit;
    LimitType limitType = LimitType::First;
    std::optional<Bound> startAt;
    std::optional<Bound> endAt;
    // The first mistake made while building the query; reported when it runs.
    std::optional<Error> buildError;

    bool isCollectionGroup() const { return collectionPath.isEmpty(); }

    // invalid-argument for a query the store cannot answer: inequalities on two
    // fields that the orders do not name, a first order that is not the inequality
    // field, more than one array-contains or not-in, not-in combined with != / in /
    // array-contains-any, limitToLast without an order, a limit below 1.
    Expected<void> validate() const;

    // The orders the results follow: the explicit ones, or the inequality fields when
    // there are none, then the document id in the direction of the last order.
    std::vector<OrderBy> normalizedOrderBy() const;

    // True when `document` lies in the query's collection (or group).
    bool containsPath(const QString& documentPath) const;

    // Membership, every filter, every ordered field present, and within the cursors.
    // The limit is not applied here.
    bool matches(const Document& document, const std::vector<OrderBy>& orders) const;

    // The result order: negative when `a` comes first.
    static int compare(const Document& a, const Document& b, const std::vector<OrderBy>& orders);

    // The result over `candidates` (any documents): filtered, ordered, cut to the cursors
    // and the limit. The query must be valid.
    std::vector<DocumentPtr> run(const std::vector<DocumentPtr>& candidates) const;
};

// The value of an ordered field of `document` (its path as a reference for the id);
// nullptr when missing.
const Value* orderValue(const Document& document, const OrderBy& order, Value& scratch);

}  // namespace platform::firestore
