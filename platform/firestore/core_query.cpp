/*
 * Judges and runs queries over documents held in memory. validate refuses combinations that cannot
 * be answered, and run relies on that having passed. run works out the normalised orders once and
 * hands the same list to matches and compare, so cursors and sorting agree on one order. The limit
 * comes last, since only documents that passed the filters and cursors may count towards it.
 */
#include "platform/firestore/core_query.h"

#include "platform/firestore/firestore_error.h"
#include "platform/firestore/resource_path.h"
#include "platform/firestore/value_order.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace platform::firestore {

namespace {

// Each field is listed once, however many inequalities it has, so `a > 1` with `a < 9` counts as
// one field in validate. The sort makes the implied orders independent of the order in which
// filters were added.
std::vector<FieldPath> inequalityFields(const std::vector<FilterPtr>& filters) {
    std::vector<FieldPath> fields;
    for (const auto& filter : filters)
        if (filter->isInequality() && std::find(fields.begin(), fields.end(), filter->field()) == fields.end())
            fields.push_back(filter->field());
    std::sort(fields.begin(), fields.end(),
              [](const FieldPath& a, const FieldPath& b) { return compareText(a.toString(), b.toString()) < 0; });
    return fields;
}

bool ordersName(const std::vector<OrderBy>& orders, const FieldPath& field) {
    return std::any_of(orders.begin(), orders.end(), [&](const OrderBy& o) { return o.field == field; });
}

// A cursor value for the document-id order may be a plain id or a path.
int compareToBoundValue(const Value& documentValue, const Value& boundValue, const OrderBy& order,
                        const Document& document) {
    if (order.field.isDocumentId()) {
        if (const QString* text = boundValue.asText()) {
            // A plain id is placed in the document's own collection: for a document in "accounts",
            // "a1" becomes "accounts/a1". In a collection group the same id therefore stands for a
            // different path in each collection.
            const QString full = text->contains(u'/') ? *text : paths::join(document.collectionPath(), *text);
            return comparePaths(document.path, full);
        }
    }
    return compareValues(documentValue, boundValue);
}

// Compares the document's position with the cursor's over the cursor's length.
int compareToBound(const Document& document, const Bound& bound, const std::vector<OrderBy>& orders) {
    // A cursor may be shorter than the orders. With [5] over (a, document id) only `a` is
    // compared, so every document with a = 5 ties at 0 and the bound's `inclusive` decides for all
    // of them.
    const size_t n = std::min(bound.position.size(), orders.size());
    for (size_t i = 0; i < n; ++i) {
        Value scratch;
        const Value* value = orderValue(document, orders[i], scratch);
        if (!value) return -1;
        int c = compareToBoundValue(*value, bound.position[i], orders[i], document);
        // Flipped so that negative means "earlier in the results", not "smaller value".
        if (orders[i].direction == Direction::Descending) c = -c;
        if (c != 0) return c;
    }
    return 0;
}

}  // namespace

// For the document id the result points into `scratch`, otherwise into the document, so both must
// outlive the pointer.
const Value* orderValue(const Document& document, const OrderBy& order, Value& scratch) {
    if (order.field.isDocumentId()) {
        scratch = DocumentPath{document.path};
        return &scratch;
    }
    return lookupField(document.data, order.field);
}

Expected<void> CoreQuery::validate() const {
    if (buildError) return *buildError;
    const auto inequalities = inequalityFields(filters);
    // With several inequality fields each must be named somewhere in the explicit orders, at any
    // position; a single one must come first. With no explicit orders a single field passes, as
    // normalizedOrderBy supplies its order.
    if (inequalities.size() > 1) {
        for (const FieldPath& field : inequalities)
            if (!ordersName(explicitOrderBy, field))
                return makeError(codes::kInvalidArgument,
                                 u"Invalid query. Inequality filters on more than one field (%1, %2) need an order on each of them."_s
                                     .arg(inequalities[0].toString(), inequalities[1].toString()));
    } else if (inequalities.size() == 1 && !explicitOrderBy.empty() && explicitOrderBy.front().field != inequalities[0]) {
        return makeError(codes::kInvalidArgument,
                         u"Invalid query. You have a where filter with an inequality on the field '%1' and so you must also use '%1' as your first orderBy(), but your first orderBy() is on the field '%2' instead."_s
                             .arg(inequalities[0].toString(), explicitOrderBy.front().field.toString()));
    }
    int arrayContains = 0, notIn = 0, notEqual = 0, disjunctive = 0;
    for (const auto& filter : filters) {
        switch (filter->op()) {
        case Operator::ArrayContains: ++arrayContains; break;
        case Operator::NotIn: ++notIn; break;
        case Operator::NotEqual: ++notEqual; break;
        case Operator::In:
        case Operator::ArrayContainsAny: ++disjunctive; break;
        default: break;
        }
    }
    if (arrayContains > 1)
        return makeError(codes::kInvalidArgument, u"Invalid query. You cannot use more than one 'array-contains' filter."_s);
    if (notIn > 1)
        return makeError(codes::kInvalidArgument, u"Invalid query. You cannot use more than one 'not-in' filter."_s);
    if (notIn && notEqual)
        return makeError(codes::kInvalidArgument, u"Invalid query. You cannot use 'not-in' filters with '!=' filters."_s);
    if (notIn && disjunctive)
        return makeError(codes::kInvalidArgument,
                         u"Invalid query. You cannot use 'not-in' filters with 'in' or 'array-contains-any' filters."_s);
    if (limit && *limit < 1)
        return makeError(codes::kInvalidArgument, u"Invalid query. The limit must be positive."_s);
    if (limit && limitType == LimitType::Last && explicitOrderBy.empty())
        return makeError(codes::kInvalidArgument,
                         u"Invalid query. limitToLast() queries require specifying at least one orderBy() clause."_s);
    return {};
}

std::vector<OrderBy> CoreQuery::normalizedOrderBy() const {
    std::vector<OrderBy> orders = explicitOrderBy;
    // With `a > 1` and no explicit order this gives a ascending, then document id ascending; an
    // explicit `b` descending gives b descending, then id descending. The id settles ties between
    // equal values, which keeps the results and the limit's cut repeatable.
    if (orders.empty())
        for (FieldPath& field : inequalityFields(filters)) orders.push_back({std::move(field), Direction::Ascending});
    const Direction last = orders.empty() ? Direction::Ascending : orders.back().direction;
    if (!ordersName(orders, FieldPath::documentId())) orders.push_back({FieldPath::documentId(), last});
    return orders;
}

bool CoreQuery::containsPath(const QString& documentPath) const {
    // Checked for every candidate, so without building any text.
    const qsizetype slash = documentPath.lastIndexOf(u'/');
    if (slash < 0) return false;
    const QStringView parent = QStringView(documentPath).left(slash);
    if (!isCollectionGroup()) return parent == collectionPath;
    // For "accounts/a1/avatars/x" the parent is "accounts/a1/avatars" and the last segment
    // "avatars" is compared. A top-level collection has no slash: `before` is -1 and the whole
    // parent is taken.
    const qsizetype before = parent.lastIndexOf(u'/');
    return parent.mid(before + 1) == collectionGroup;
}

bool CoreQuery::matches(const Document& document, const std::vector<OrderBy>& orders) const {
    if (!containsPath(document.path)) return false;
    // A document without an ordered field is left out even when no filter names that field. This
    // must precede the cursor checks, which need a value for each order they compare.
    for (const OrderBy& order : orders)
        if (!order.field.isDocumentId() && !lookupField(document.data, order.field)) return false;
    for (const auto& filter : filters)
        if (!filter->matches(document)) return false;
    if (startAt) {
        const int c = compareToBound(document, *startAt, orders);
        if (c < 0 || (c == 0 && !startAt->inclusive)) return false;
    }
    if (endAt) {
        const int c = compareToBound(document, *endAt, orders);
        if (c > 0 || (c == 0 && !endAt->inclusive)) return false;
    }
    return true;
}

int CoreQuery::compare(const Document& a, const Document& b, const std::vector<OrderBy>& orders) {
    for (const OrderBy& order : orders) {
        int c;
        if (order.field.isDocumentId()) {
            c = comparePaths(a.path, b.path);
        } else {
            const Value* x = lookupField(a.data, order.field);
            const Value* y = lookupField(b.data, order.field);
            // A missing field sorts before any value, and two missing ones tie. Documents that
            // passed matches with these orders have them all.
            c = x && y ? compareValues(*x, *y) : (x ? 1 : (y ? -1 : 0));
        }
        if (order.direction == Direction::Descending) c = -c;
        if (c != 0) return c;
    }
    return 0;
}

std::vector<DocumentPtr> CoreQuery::run(const std::vector<DocumentPtr>& candidates) const {
    const auto orders = normalizedOrderBy();
    std::vector<DocumentPtr> result;
    for (const auto& document : candidates)
        if (matches(*document, orders)) result.push_back(document);
    auto less = [&](const DocumentPtr& a, const DocumentPtr& b) { return compare(*a, *b, orders) < 0; };
    // Only the first n places need sorting when the limit cuts something off. The casts rely on
    // validate having refused limits below 1.
    if (limit && size_t(*limit) < result.size()) {
        const auto n = std::ptrdiff_t(*limit);
        if (limitType == LimitType::First) {
            std::partial_sort(result.begin(), result.begin() + n, result.end(), less);
            result.resize(size_t(n));
        } else {
            // The last n are found as the first n of the reversed order, then turned back: from 1
            // to 5 with limit 2 this picks 5, 4 and returns 4, 5.
            auto greater = [&](const DocumentPtr& a, const DocumentPtr& b) { return less(b, a); };
            std::partial_sort(result.begin(), result.begin() + n, result.end(), greater);
            result.resize(size_t(n));
            std::reverse(result.begin(), result.end());
        }
    } else {
        std::sort(result.begin(), result.end(), less);
    }
    return result;
}

}  // namespace platform::firestore
