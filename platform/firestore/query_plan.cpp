#include "platform/firestore/query_plan.h"

#include "platform/firestore/index_key.h"
#include "platform/firestore/resource_path.h"

#include <algorithm>
#include <optional>

using namespace Qt::StringLiterals;

namespace platform::firestore {

namespace {

bool indexable(const FieldPath& field) { return !field.isDocumentId() && field.segments().size() <= kMaxIndexedDepth; }

const Value* equalityOn(const CoreQuery& query, const FieldPath& field, Operator op = Operator::Equal) {
    for (const auto& filter : query.filters)
        if (filter->op() == op && filter->field() == field) return &filter->operand();
    return nullptr;
}

// Narrows [lower, upper) of keys that start with `prefix` followed by `order`'s field
// value (ascending or inverted) to what the filters on that field and the cursors
// allow (a cursor's first value bounds the first order).
void narrow(const CoreQuery& query, const OrderBy& order, bool inverted, const QByteArray& prefix, QByteArray& lower,
            QByteArray& upper) {
    auto raise = [&](QByteArray key) {
        if (key > lower) lower = std::move(key);
    };
    auto drop = [&](QByteArray key) {
        if (upper.isEmpty() || key < upper) upper = std::move(key);
    };
    struct Constraint {
        Operator op;
        const Value* operand;
        bool sameKindOnly;  // filters compare only within the operand's kind; cursors across kinds
    };
    std::vector<Constraint> constraints;
    for (const auto& filter : query.filters)
        if (filter->field() == order.field) constraints.push_back({filter->op(), &filter->operand(), true});
    const bool ascending = order.direction == Direction::Ascending;
    if (query.startAt && !query.startAt->position.empty() && !query.explicitOrderBy.empty() &&
        query.explicitOrderBy.front() == order)
        constraints.push_back({ascending ? Operator::GreaterThanOrEqual : Operator::LessThanOrEqual,
                               &query.startAt->position.front(), false});
    if (query.endAt && !query.endAt->position.empty() && !query.explicitOrderBy.empty() &&
        query.explicitOrderBy.front() == order)
        constraints.push_back({ascending ? Operator::LessThanOrEqual : Operator::GreaterThanOrEqual,
                               &query.endAt->position.front(), false});

    for (const Constraint& c : constraints) {
        QByteArray at = prefix;
        if (inverted)
            appendDescendingIndexValue(at, *c.operand);
        else
            appendIndexValue(at, *c.operand);
        const QByteArray after = prefixSuccessor(at);
        Operator op = c.op;
        if (inverted) {
            // The key order is the value order reversed.
            switch (op) {
            case Operator::LessThan: op = Operator::GreaterThan; break;
            case Operator::LessThanOrEqual: op = Operator::GreaterThanOrEqual; break;
            case Operator::GreaterThan: op = Operator::LessThan; break;
            case Operator::GreaterThanOrEqual: op = Operator::LessThanOrEqual; break;
            default: break;
            }
        } else if (c.sameKindOnly && (op == Operator::LessThan || op == Operator::LessThanOrEqual)) {
            raise(prefix + kindLowerBound(*c.operand));
        } else if (c.sameKindOnly && (op == Operator::GreaterThan || op == Operator::GreaterThanOrEqual)) {
            drop(prefix + kindUpperBound(*c.operand));
        }
        switch (op) {
        case Operator::Equal:
            raise(at);
            drop(after);
            break;
        case Operator::LessThan: drop(at); break;
        case Operator::LessThanOrEqual: drop(after); break;
        case Operator::GreaterThan: raise(after); break;
        case Operator::GreaterThanOrEqual: raise(at); break;
        default: break;
        }
    }
    if (!prefix.isEmpty()) {
        raise(prefix);
        drop(prefixSuccessor(prefix));
    }
}

QString describe(const CoreQuery& query, const std::vector<OrderBy>& leading) {
    QStringList fields;
    auto add = [&](const FieldPath& field, Direction direction) {
        fields.append(u"{\"fieldPath\": \"%1\", \"order\": \"%2\"}"_s.arg(
            field.toString(), direction == Direction::Ascending ? u"ASCENDING"_s : u"DESCENDING"_s));
    };
    for (const auto& filter : query.filters)
        if (filter->op() == Operator::Equal && indexable(filter->field())) add(filter->field(), Direction::Ascending);
    for (const OrderBy& order : leading) add(order.field, order.direction);
    return u"{\"collectionGroup\": \"%1\", \"queryScope\": \"COLLECTION\", \"fields\": [%2]}"_s.arg(
        query.isCollectionGroup() ? query.collectionGroup : paths::lastSegment(query.collectionPath),
        fields.join(u", "_s));
}

// A composite index fits when its leading fields all have equality filters (its list
// field an array-contains filter) and its remaining fields are the query's orders, all
// in the index's directions or all reversed.
bool planComposite(const CoreQuery& query, const std::vector<OrderBy>& leading, Direction idDirection,
                   const IndexDefinition& definition, QueryPlan& plan) {
    if (definition.fields.size() < leading.size()) return false;
    const size_t equalities = definition.fields.size() - leading.size();
    // A list field's keys are its elements: it can pin the range, never order it.
    if (definition.contains && *definition.contains >= equalities) return false;
    QByteArray prefix;
    for (size_t i = 0; i < equalities; ++i) {
        const OrderBy& field = definition.fields[i];
        const Value* value =
            equalityOn(query, field.field, definition.contains == i ? Operator::ArrayContains : Operator::Equal);
        if (!value) return false;
        if (field.direction == Direction::Ascending)
            appendIndexValue(prefix, *value);
        else
            appendDescendingIndexValue(prefix, *value);
    }
    std::optional<bool> reversed;
    for (size_t i = 0; i < leading.size(); ++i) {
        const OrderBy& field = definition.fields[equalities + i];
        if (field.field != leading[i].field) return false;
        const bool opposite = field.direction != leading[i].direction;
        if (reversed && *reversed != opposite) return false;
        reversed = opposite;
    }
    plan.source = QueryPlan::Source::Index;
    plan.index = definition.name();
    plan.descending = reversed.value_or(false);
    plan.ordered = true;
    if (leading.empty()) {
        plan.lower = prefix;
        plan.upper = prefixSuccessor(prefix);
    } else {
        const OrderBy& first = definition.fields[equalities];
        narrow(query, leading.front(), first.direction == Direction::Descending, prefix, plan.lower, plan.upper);
    }
    // Keys end with the document id ascending; scanned backwards it is descending.
    plan.tiesOrdered = plan.descending == (idDirection == Direction::Descending);
    return true;
}

// Stored keys are cut at kMaxIndexValueBytes, so bounds are cut the same way (a cut
// key sorts at or before the whole one).
void widenForCutKeys(QueryPlan& plan) {
    if (plan.lower.size() > kMaxIndexValueBytes) plan.lower.truncate(kMaxIndexValueBytes);
    if (plan.upper.size() > kMaxIndexValueBytes) plan.upper = prefixSuccessor(plan.upper.left(kMaxIndexValueBytes));
}

QueryPlan planWithOrders(const CoreQuery& query, const std::vector<OrderBy>& orders,
                         const std::vector<IndexDefinition>& definitions, const IndexBuilt& built);

// A plan on a single-field index that is not built yet reads the documents instead:
// in id order, which is the query's order when it has no other.
void readDocumentsUntilBuilt(const CoreQuery& query, const std::vector<OrderBy>& orders, const IndexBuilt& built,
                             QueryPlan& plan) {
    if (plan.source != QueryPlan::Source::Index || !built || built(plan.index)) return;
    plan.unbuilt = plan.index;
    plan.index.clear();
    plan.lower.clear();
    plan.upper.clear();
    const bool byId = orders.size() == 1 && !query.isCollectionGroup();
    plan.source = query.isCollectionGroup() ? QueryPlan::Source::CollectionGroup : QueryPlan::Source::Collection;
    plan.ordered = plan.tiesOrdered = byId;
    plan.descending = byId && orders.back().direction == Direction::Descending;
}

}  // namespace

QueryPlan planQuery(const CoreQuery& query, const std::vector<IndexDefinition>& definitions, const IndexBuilt& built) {
    const std::vector<OrderBy> orders = query.normalizedOrderBy();
    QueryPlan plan = planWithOrders(query, orders, definitions, built);
    readDocumentsUntilBuilt(query, orders, built, plan);
    widenForCutKeys(plan);
    // The last documents of a limitToLast query are the first of the reversed scan.
    if (query.limit && query.limitType == LimitType::Last) plan.descending = !plan.descending;
    return plan;
}

namespace {

QueryPlan planWithOrders(const CoreQuery& query, const std::vector<OrderBy>& orders,
                         const std::vector<IndexDefinition>& definitions, const IndexBuilt& built) {
    QueryPlan plan;
    // The orders before the document id, which ends every normalized order.
    std::vector<OrderBy> leading(orders.begin(), orders.end() - 1);
    const Direction idDirection = orders.back().direction;
    const bool indexableOrders =
        std::all_of(leading.begin(), leading.end(), [](const OrderBy& o) { return indexable(o.field); });

    if (indexableOrders) {
        const QString collectionId =
            query.isCollectionGroup() ? query.collectionGroup : paths::lastSegment(query.collectionPath);
        // Of the indexes that fit, the one whose equality fields pin the most reads the
        // narrowest range, whatever order they were declared in.
        std::optional<QueryPlan> best;
        size_t bestEqualities = 0;
        for (const IndexDefinition& definition : definitions) {
            QueryPlan candidate;
            // A definition of one field declares that field's automatic index.
            if (definition.collectionGroup != collectionId || definition.fields.size() < 2 ||
                (built && !built(definition.name())) ||
                !planComposite(query, leading, idDirection, definition, candidate))
                continue;
            const size_t equalities = definition.fields.size() - leading.size();
            if (!best || equalities > bestEqualities) {
                best = std::move(candidate);
                bestEqualities = equalities;
            }
        }
        if (best) return *best;
    }

    const FilterPtr* equality = nullptr;
    const FilterPtr* arrayContains = nullptr;
    for (const auto& filter : query.filters) {
        if (!indexable(filter->field())) continue;
        if (filter->op() == Operator::Equal && !equality) equality = &filter;
        if (filter->op() == Operator::ArrayContains && !arrayContains) arrayContains = &filter;
    }

    if (leading.size() == 1 && indexableOrders) {
        // The single-field index of the order, narrowed by its own filters.
        plan.source = QueryPlan::Source::Index;
        plan.index = valueIndexName(leading[0].field);
        narrow(query, leading[0], false, {}, plan.lower, plan.upper);
        plan.descending = leading[0].direction == Direction::Descending;
        plan.ordered = plan.tiesOrdered = true;
        if (equality) plan.missingIndex = describe(query, leading);
        return plan;
    }
    if (leading.empty()) {
        // Equal keys come by document id, the query's only order.
        plan.descending = idDirection == Direction::Descending;
        plan.ordered = plan.tiesOrdered = true;
        if (equality || arrayContains) {
            const FilterPtr& filter = equality ? *equality : *arrayContains;
            plan.source = QueryPlan::Source::Index;
            plan.index = equality ? valueIndexName(filter->field()) : arrayIndexName(filter->field());
            plan.lower = indexValue(filter->operand());
            plan.upper = prefixSuccessor(plan.lower);
        } else if (query.isCollectionGroup()) {
            // Ids order within each collection only: the group's documents are read whole.
            // Without a filter or a limit every one read is returned: no index would read
            // fewer.
            plan.source = QueryPlan::Source::CollectionGroup;
            plan.ordered = plan.tiesOrdered = false;
            if (!query.filters.empty() || query.limit) plan.missingIndex = describe(query, leading);
        } else {
            plan.source = QueryPlan::Source::Collection;
            if (!query.filters.empty()) plan.missingIndex = describe(query, leading);
        }
        return plan;
    }
    // Several orders and no composite index: every matching row is read and sorted.
    plan.missingIndex = describe(query, leading);
    if (equality) {
        plan.source = QueryPlan::Source::Index;
        plan.index = valueIndexName((*equality)->field());
        plan.lower = indexValue((*equality)->operand());
        plan.upper = prefixSuccessor(plan.lower);
    } else if (indexable(leading[0].field)) {
        plan.source = QueryPlan::Source::Index;
        plan.index = valueIndexName(leading[0].field);
        narrow(query, leading[0], false, {}, plan.lower, plan.upper);
    } else {
        plan.source = query.isCollectionGroup() ? QueryPlan::Source::CollectionGroup : QueryPlan::Source::Collection;
    }
    return plan;
}

}  // namespace

std::optional<std::vector<QString>> namedPaths(const CoreQuery& query) {
    if (query.isCollectionGroup()) return std::nullopt;
    for (const auto& filter : query.filters) {
        if (!filter->field().isDocumentId()) continue;
        std::vector<QString> paths;
        if (filter->op() == Operator::Equal) {
            if (const DocumentPath* named = filter->operand().asReference()) paths.push_back(named->path);
        } else if (filter->op() == Operator::In) {
            for (const Value& value : *filter->operand().asList())
                if (const DocumentPath* named = value.asReference()) paths.push_back(named->path);
        } else {
            continue;
        }
        return paths;
    }
    return std::nullopt;
}

}  // namespace platform::firestore
