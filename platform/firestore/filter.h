#pragma once

#include "platform/core/expected.h"
#include "platform/firestore/document.h"
#include "platform/firestore/field_path.h"
#include "platform/value/value.h"

#include <memory>

namespace platform::firestore {

enum class Operator {
    Equal,
    NotEqual,
    LessThan,
    LessThanOrEqual,
    GreaterThan,
    GreaterThanOrEqual,
    ArrayContains,
    ArrayContainsAny,
    In,
    NotIn,
};

// "==", "!=", "<", "<=", ">", ">=", "array-contains", "array-contains-any", "in", "not-in".
QString operatorText(Operator op);
std::optional<Operator> operatorFromText(QStringView text);

// The most values an `in`, `not-in` or `array-contains-any` filter may list.
inline constexpr int kMaxDisjunctionValues = 30;

// One condition of a query on one field. Each kind answers whether a document
// matches; a document lacking the field never matches.
class Filter {
public:
    Filter(FieldPath field, Operator op, Value operand)
        : field_(std::move(field)), op_(op), operand_(std::move(operand)) {}
    virtual ~Filter() = default;

    virtual bool matches(const Document& document) const = 0;

    const FieldPath& field() const { return field_; }
    Operator op() const { return op_; }
    const Value& operand() const { return operand_; }
    // Inequalities restrict the order: <, <=, >, >=, != and not-in.
    bool isInequality() const;

protected:
    // The document's value for this filter's field (its path as a reference for the
    // document id); nullptr when missing. `scratch` holds a built value.
    const Value* fieldValue(const Document& document, Value& scratch) const;

private:
    FieldPath field_;
    Operator op_;
    Value operand_;
};

using FilterPtr = std::shared_ptr<const Filter>;

// Builds the filter for `op`, checking its operand: invalid-argument for a list
// operand that is not a list of 1 to 30 values, for an ordering comparison with null
// or NaN, and for a document-id operand that is not an id or a document path. For
// document-id filters, plain ids are resolved against `collectionPath` (empty for a
// collection group, where full paths are needed).
Expected<FilterPtr> makeFilter(const FieldPath& field, Operator op, const Value& operand,
                               const QString& collectionPath);

}  // namespace platform::firestore
