/*
 * Checks one query condition and builds the shared, read-only filter object for it. makeFilter
 * tests the field path, then write sentinels, the operand's shape, document ids, and last null and
 * NaN for ordering comparisons; the first failure is returned and no filter is built. Operands on
 * the document id are rewritten as references because Filter::fieldValue also presents a
 * document's own id as a reference, so both sides of the comparison are of one kind.
 */
#include "platform/firestore/filter.h"

#include "platform/firestore/array_contains_any_filter.h"
#include "platform/firestore/array_contains_filter.h"
#include "platform/firestore/comparison_filter.h"
#include "platform/firestore/firestore_error.h"
#include "platform/firestore/in_filter.h"
#include "platform/firestore/not_in_filter.h"
#include "platform/firestore/resource_path.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace platform::firestore {

namespace {
struct OperatorName {
    Operator op;
    const char16_t* text;
};
// Both lookups below scan this table, which keeps text and operator inverses of each other. An
// Operator without a row here would get empty text and could not be parsed.
constexpr OperatorName kOperatorNames[] = {
    {Operator::Equal, u"=="},
    {Operator::NotEqual, u"!="},
    {Operator::LessThan, u"<"},
    {Operator::LessThanOrEqual, u"<="},
    {Operator::GreaterThan, u">"},
    {Operator::GreaterThanOrEqual, u">="},
    {Operator::ArrayContains, u"array-contains"},
    {Operator::ArrayContainsAny, u"array-contains-any"},
    {Operator::In, u"in"},
    {Operator::NotIn, u"not-in"},
};

// Turns one document-id operand into a reference value. With collectionPath "users", the text "u1"
// is joined to the collection and normalized, while "users/u1" is refused for its slash. With an
// empty collectionPath the text is taken as a full path.
Expected<Value> documentIdOperand(const Value& operand, const QString& collectionPath, const FieldPath& field) {
    if (operand.isReference()) return operand;
    if (const QString* text = operand.asText()) {
        QString full = collectionPath.isEmpty() || text->contains(u'/') ? *text : paths::join(collectionPath, *text);
        if (!collectionPath.isEmpty() && text->contains(u'/'))
            return makeError(codes::kInvalidArgument,
                             u"Invalid query: a document id filter on a collection takes plain ids, not \"%1\"."_s.arg(*text));
        auto normalized = paths::normalize(full);
        // The message quotes the text as the caller wrote it, not the joined path that was tested.
        if (!normalized || !paths::isDocumentPath(*normalized))
            return makeError(codes::kInvalidArgument,
                             u"Invalid query: \"%1\" is not a valid document id for %2."_s.arg(*text, field.toString()));
        return Value(DocumentPath{*normalized});
    }
    return makeError(codes::kInvalidArgument,
                     u"Invalid query: a document id filter takes ids or references, not %1."_s.arg(operand.toString()));
}
}  // namespace

QString operatorText(Operator op) {
    for (const auto& entry : kOperatorNames)
        if (entry.op == op) return QString::fromUtf16(entry.text);
    return {};
}

// The match is exact, case included: "in" is found, "IN" gives nullopt.
std::optional<Operator> operatorFromText(QStringView text) {
    for (const auto& entry : kOperatorNames)
        if (text == QStringView(entry.text)) return entry.op;
    return std::nullopt;
}

bool Filter::isInequality() const {
    switch (op_) {
    case Operator::LessThan:
    case Operator::LessThanOrEqual:
    case Operator::GreaterThan:
    case Operator::GreaterThanOrEqual:
    case Operator::NotEqual:
    case Operator::NotIn: return true;
    default: return false;
    }
}

// The result points either into `document` or at `scratch`, so the caller must keep both alive
// while using it.
const Value* Filter::fieldValue(const Document& document, Value& scratch) const {
    if (field_.isDocumentId()) {
        scratch = DocumentPath{document.path};
        return &scratch;
    }
    return lookupField(document.data, field_);
}

Expected<FilterPtr> makeFilter(const FieldPath& field, Operator op, const Value& operand,
                               const QString& collectionPath) {
    if (auto valid = field.validate(); !valid) return valid.error();
    if (operand.isSentinel())
        return makeError(codes::kInvalidArgument, u"Invalid query: write sentinels cannot be used in filters."_s);

    // ArrayContains is left out: its operand is a single element to look for, so it need not be a
    // list.
    const bool listOperand = op == Operator::In || op == Operator::NotIn || op == Operator::ArrayContainsAny;
    Value resolved = operand;
    if (listOperand) {
        const ValueList* list = operand.asList();
        // The null test must come first, since `list` is null for an operand that is no list. A
        // list of 30 values passes; an empty one or one of 31 does not.
        if (!list || list->empty() || list->size() > size_t(kMaxDisjunctionValues))
            return makeError(codes::kInvalidArgument,
                             u"Invalid query: a '%1' filter takes a list of 1 to %2 values."_s.arg(operatorText(op))
                                 .arg(kMaxDisjunctionValues));
        if (field.isDocumentId()) {
            ValueList ids;
            for (const Value& v : *list) {
                auto id = documentIdOperand(v, collectionPath, field);
                // One bad id fails the whole filter; the ids converted so far are dropped.
                if (!id) return id.error();
                ids.push_back(std::move(*id));
            }
            resolved = std::move(ids);
        }
    } else if (field.isDocumentId()) {
        if (op == Operator::ArrayContains)
            return makeError(codes::kInvalidArgument, u"Invalid query: the document id is not a list."_s);
        auto id = documentIdOperand(operand, collectionPath, field);
        if (!id) return id.error();
        resolved = std::move(*id);
    }

    const bool ordering = op == Operator::LessThan || op == Operator::LessThanOrEqual ||
                          op == Operator::GreaterThan || op == Operator::GreaterThanOrEqual;
    // isDouble guards the dereference of asDouble. Only the four ordering operators are tested, so
    // `== null` on an ordinary field gets through.
    if (ordering && (operand.isNull() || (operand.isDouble() && std::isnan(*operand.asDouble()))))
        return makeError(codes::kInvalidArgument,
                         u"Invalid query: null and NaN only support '==' and '!=' comparisons."_s);

    switch (op) {
    case Operator::In: return FilterPtr(std::make_shared<InFilter>(field, std::move(resolved)));
    case Operator::NotIn: return FilterPtr(std::make_shared<NotInFilter>(field, std::move(resolved)));
    case Operator::ArrayContains: return FilterPtr(std::make_shared<ArrayContainsFilter>(field, std::move(resolved)));
    case Operator::ArrayContainsAny:
        return FilterPtr(std::make_shared<ArrayContainsAnyFilter>(field, std::move(resolved)));
    // Equality and ordering operators share one class, which is why it alone is handed `op`.
    default: return FilterPtr(std::make_shared<ComparisonFilter>(field, op, std::move(resolved)));
    }
}

}  // namespace platform::firestore
