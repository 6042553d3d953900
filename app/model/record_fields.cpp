/*
 * Reads typed values out of document maps and builds values for writing. Strict reads go through
 * required and optional reads through present; each then checks the kind before it takes the value
 * out. A mismatch goes through failKind to fail, which throws RecordFormatError, so a read either
 * returns a usable value or leaves by exception. The "Or" reads add a fallback to the optional
 * ones, and the lenient number reads leave this path for ParsingUtils.
 */
#include "app/model/record_fields.h"

#include "app/utils/parsing_utils.h"

using namespace Qt::StringLiterals;
using platform::Value;
using platform::ValueList;
using platform::ValueMap;

// utf8_ is made from the member, not from the parameter, which has been moved from by then. This
// relies on message_ being declared before utf8_. Keeping the bytes in the object gives what() a
// pointer that lives as long as the exception.
RecordFormatError::RecordFormatError(QString message) : message_(std::move(message)), utf8_(message_.toUtf8()) {}

namespace RecordFields {

QString kindName(const Value& value) {
    switch (value.kind()) {
    case Value::Kind::Null: return u"null"_s;
    case Value::Kind::Bool: return u"bool"_s;
    case Value::Kind::Integer: return u"int"_s;
    case Value::Kind::Double: return u"double"_s;
    case Value::Kind::Text: return u"String"_s;
    case Value::Kind::Bytes: return u"bytes"_s;
    case Value::Kind::Timestamp: return u"Timestamp"_s;
    case Value::Kind::GeoPoint: return u"GeoPoint"_s;
    case Value::Kind::Reference: return u"DocumentReference"_s;
    case Value::Kind::List: return u"List"_s;
    case Value::Kind::Map: return u"Map"_s;
    // The kinds not listed above share this one name in messages.
    default: return u"FieldValue"_s;
    }
}

// The result points into the map, so it must not be used after the map is gone or changed.
const Value* present(const ValueMap& map, QStringView key) {
    const Value* value = map.find(key);
    return value && !value->isNull() ? value : nullptr;
}

// The strict and optional reads here all throw through this function. It never returns, which is
// why callers can dereference right after a failed check without an else.
void fail(QString message) { throw RecordFormatError(std::move(message)); }

// A text stored under kidAge where a list is due gives: "kidAge": expected List, found String.
void failKind(QStringView key, QStringView expected, const Value& found) {
    fail(u"\""_s + key.toString() + u"\": expected "_s + expected.toString() + u", found "_s + kindName(found));
}

namespace {
const Value& required(const ValueMap& map, QStringView key, QStringView expected) {
    const Value* value = map.find(key);
    // Missing and null get different messages: "missing, expected Timestamp" for an absent key,
    // "expected Timestamp, found null" for a null.
    if (!value) fail(u"\""_s + key.toString() + u"\": missing, expected "_s + expected.toString());
    if (value->isNull()) failKind(key, expected, *value);
    return *value;
}
}  // namespace

QString text(const ValueMap& map, QStringView key) {
    const Value& value = required(map, key, u"String");
    // The kind check must come before the dereference below; the other typed reads follow the same
    // order.
    if (!value.isText()) failKind(key, u"String", value);
    return *value.asText();
}

std::optional<QString> optionalText(const ValueMap& map, QStringView key) {
    const Value* value = present(map, key);
    if (!value) return std::nullopt;
    // Another kind fails instead of counting as none, so mistyped data does not pass for an absent
    // field.
    if (!value->isText()) failKind(key, u"String", *value);
    return *value->asText();
}

QString textOr(const ValueMap& map, QStringView key, const QString& fallback) {
    // A stored empty text is kept; the fallback does not replace it.
    return optionalText(map, key).value_or(fallback);
}

bool boolean(const ValueMap& map, QStringView key) {
    const Value& value = required(map, key, u"bool");
    if (!value.isBool()) failKind(key, u"bool", value);
    return *value.asBool();
}

std::optional<bool> optionalBool(const ValueMap& map, QStringView key) {
    const Value* value = present(map, key);
    if (!value) return std::nullopt;
    if (!value->isBool()) failKind(key, u"bool", *value);
    return *value->asBool();
}

// A stored false stays false even when the fallback is true.
bool boolOr(const ValueMap& map, QStringView key, bool fallback) { return optionalBool(map, key).value_or(fallback); }

qint64 integer(const ValueMap& map, QStringView key) {
    const Value& value = required(map, key, u"int");
    if (!value.isInteger()) failKind(key, u"int", value);
    return *value.asInteger();
}

std::optional<qint64> optionalInteger(const ValueMap& map, QStringView key) {
    const Value* value = present(map, key);
    if (!value) return std::nullopt;
    if (!value->isInteger()) failKind(key, u"int", *value);
    return *value->asInteger();
}

qint64 integerOr(const ValueMap& map, QStringView key, qint64 fallback) {
    // A stored 0 is kept, and a stored 3.0 fails instead of giving the fallback.
    return optionalInteger(map, key).value_or(fallback);
}

std::optional<double> optionalDouble(const ValueMap& map, QStringView key) {
    const Value* value = present(map, key);
    if (!value) return std::nullopt;
    if (!value->isDouble()) failKind(key, u"double", *value);
    return *value->asDouble();
}

platform::Timestamp timestamp(const ValueMap& map, QStringView key) {
    const Value& value = required(map, key, u"Timestamp");
    if (!value.isTimestamp()) failKind(key, u"Timestamp", value);
    return *value.asTimestamp();
}

std::optional<platform::Timestamp> optionalTimestamp(const ValueMap& map, QStringView key) {
    const Value* value = present(map, key);
    if (!value) return std::nullopt;
    if (!value->isTimestamp()) failKind(key, u"Timestamp", *value);
    return *value->asTimestamp();
}

// Inside the body, map means the parameter and hides this function. Code with a parameter of that
// name has to call RecordFields::map.
ValueMap map(const ValueMap& map, QStringView key) {
    const Value& value = required(map, key, u"Map");
    if (!value.isMap()) failKind(key, u"Map", value);
    return *value.asMap();
}

std::optional<ValueMap> optionalMap(const ValueMap& map, QStringView key) {
    const Value* value = present(map, key);
    if (!value) return std::nullopt;
    if (!value->isMap()) failKind(key, u"Map", *value);
    return *value->asMap();
}

// An empty list is valid and comes back empty; only a missing key, a null or another kind fails.
ValueList list(const ValueMap& map, QStringView key) {
    const Value& value = required(map, key, u"List");
    if (!value.isList()) failKind(key, u"List", value);
    return *value.asList();
}

// Keeps none apart from a stored empty list, which textListOr relies on to choose its fallback.
std::optional<ValueList> optionalList(const ValueMap& map, QStringView key) {
    const Value* value = present(map, key);
    if (!value) return std::nullopt;
    if (!value->isList()) failKind(key, u"List", *value);
    return *value->asList();
}

namespace {
QStringList textsOf(QStringView key, const ValueList& values) {
    QStringList texts;
    texts.reserve(qsizetype(values.size()));
    for (const Value& element : values) {
        // One bad element fails the whole list: for "a", 5 under correctAnswers the message names
        // the key and "found int", but not the position.
        if (!element.isText()) failKind(key, u"List<String> element String", element);
        texts.append(*element.asText());
    }
    return texts;
}
}  // namespace

QStringList textList(const ValueMap& map, QStringView key) { return textsOf(key, list(map, key)); }

std::optional<QStringList> optionalTextList(const ValueMap& map, QStringView key) {
    auto values = optionalList(map, key);
    if (!values) return std::nullopt;
    return textsOf(key, *values);
}

QStringList textListOr(const ValueMap& map, QStringView key, const QStringList& fallback) {
    // A stored empty list is returned as it is, and a list with a non-text element fails even
    // though a fallback is given.
    return optionalTextList(map, key).value_or(fallback);
}

// Makes no kind check of its own, unlike integerOr; the map, key and fallback go on to
// ParsingUtils unchanged.
qint64 lenientInt(const ValueMap& map, QStringView key, qint64 fallback) {
    return ParsingUtils::parseInt(map, key, fallback);
}

double lenientDouble(const ValueMap& map, QStringView key, double fallback) {
    return ParsingUtils::parseDouble(map, key, fallback);
}

// Returns a reference into the element, so the list that holds the element must outlive its use.
const ValueMap& elementMap(QStringView key, const Value& element) {
    if (!element.isMap()) failKind(key, u"List<Map> element Map", element);
    return *element.asMap();
}

ValueList toValueList(const QStringList& texts) {
    ValueList values;
    values.reserve(size_t(texts.size()));
    for (const QString& text : texts) values.emplace_back(text);
    return values;
}

// In these overloads none becomes a default-built Value, so the caller still has something to
// insert under the key.
Value optionalValue(const std::optional<QString>& text) { return text ? Value(*text) : Value(); }
Value optionalValue(const std::optional<bool>& flag) { return flag ? Value(*flag) : Value(); }
Value optionalValue(const std::optional<qint64>& number) { return number ? Value(*number) : Value(); }
Value optionalValue(const std::optional<double>& number) { return number ? Value(*number) : Value(); }
Value optionalValue(const std::optional<platform::Timestamp>& instant) { return instant ? Value(*instant) : Value(); }
Value optionalValue(const std::optional<ValueMap>& map) { return map ? Value(*map) : Value(); }

// With keys a, b, c and firstKeys c, x, a the result is c, a, b: x is skipped because the map does
// not hold it.
ValueMap inKeyOrder(const ValueMap& map, std::initializer_list<QStringView> firstKeys) {
    ValueMap ordered;
    for (QStringView key : firstKeys)
        if (const Value* value = map.find(key)) ordered.insert(key.toString(), *value);
    // The contains check passes over keys already placed by the first loop, so the rest follow in
    // their own order.
    for (const auto& [key, value] : map)
        if (!ordered.contains(key)) ordered.insert(key, value);
    return ordered;
}

// Only builds the Error; stopping the write is up to the caller that returns it.
platform::Error placeholderWriteRefused(QStringView className, QStringView id, QStringView failure) {
    return platform::Error{u"placeholder-record"_s,
                           className.toString() + u" "_s + id.toString() +
                               u" failed to parse and is a placeholder; writing it would replace the stored document ("_s +
                               failure.toString() + u")"_s};
}

}  // namespace RecordFields
