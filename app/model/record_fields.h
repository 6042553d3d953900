#pragma once

#include "platform/core/expected.h"
#include "platform/value/value.h"

#include <QString>
#include <QStringList>

#include <exception>
#include <initializer_list>
#include <optional>

// Raised by the strict reads below while a record parses a document or a map. It never
// leaves the model layer: every parser catches it at its own boundary and turns it into
// the placeholder, the logged skip or the Error that its record's rules ask for.
class RecordFormatError : public std::exception {
public:
    explicit RecordFormatError(QString message);
    const QString& message() const { return message_; }
    const char* what() const noexcept override { return utf8_.constData(); }

private:
    QString message_;
    QByteArray utf8_;
};

// Typed reads of document fields. "Required" reads fail on a missing key, a null or a
// value of another kind; "optional" reads give none for a missing key or a null and
// fail on another kind; "...Or" reads give the fallback for a missing key or a null.
namespace RecordFields {

QString kindName(const platform::Value& value);

// The value under key unless it is missing or null.
const platform::Value* present(const platform::ValueMap& map, QStringView key);

[[noreturn]] void fail(QString message);
[[noreturn]] void failKind(QStringView key, QStringView expected, const platform::Value& found);

QString text(const platform::ValueMap& map, QStringView key);
std::optional<QString> optionalText(const platform::ValueMap& map, QStringView key);
QString textOr(const platform::ValueMap& map, QStringView key, const QString& fallback);

bool boolean(const platform::ValueMap& map, QStringView key);
std::optional<bool> optionalBool(const platform::ValueMap& map, QStringView key);
bool boolOr(const platform::ValueMap& map, QStringView key, bool fallback);

// Whole numbers: a double (even 3.0) is another kind and fails.
qint64 integer(const platform::ValueMap& map, QStringView key);
std::optional<qint64> optionalInteger(const platform::ValueMap& map, QStringView key);
qint64 integerOr(const platform::ValueMap& map, QStringView key, qint64 fallback);

// Real numbers stored as doubles: an integer is another kind and fails.
std::optional<double> optionalDouble(const platform::ValueMap& map, QStringView key);

platform::Timestamp timestamp(const platform::ValueMap& map, QStringView key);
std::optional<platform::Timestamp> optionalTimestamp(const platform::ValueMap& map, QStringView key);

platform::ValueMap map(const platform::ValueMap& map, QStringView key);
std::optional<platform::ValueMap> optionalMap(const platform::ValueMap& map, QStringView key);

platform::ValueList list(const platform::ValueMap& map, QStringView key);
std::optional<platform::ValueList> optionalList(const platform::ValueMap& map, QStringView key);

// Lists whose every element must be text.
QStringList textList(const platform::ValueMap& map, QStringView key);
std::optional<QStringList> optionalTextList(const platform::ValueMap& map, QStringView key);
QStringList textListOr(const platform::ValueMap& map, QStringView key, const QStringList& fallback);

// Lenient reads of the value's text form (a stored 12, 12.0 or "12" read alike); a
// missing key, a null or a malformed text gives the fallback.
qint64 lenientInt(const platform::ValueMap& map, QStringView key, qint64 fallback);
double lenientDouble(const platform::ValueMap& map, QStringView key, double fallback);

// Each element of a list as a map (another kind fails).
const platform::ValueMap& elementMap(QStringView key, const platform::Value& element);

platform::ValueList toValueList(const QStringList& texts);
platform::Value optionalValue(const std::optional<QString>& text);
platform::Value optionalValue(const std::optional<bool>& flag);
platform::Value optionalValue(const std::optional<qint64>& number);
platform::Value optionalValue(const std::optional<double>& number);
platform::Value optionalValue(const std::optional<platform::Timestamp>& instant);
platform::Value optionalValue(const std::optional<platform::ValueMap>& map);

// The map with `firstKeys` (those it holds) moved to its front in that order, the
// others after them in their own order: for a written form whose key order differs.
platform::ValueMap inKeyOrder(const platform::ValueMap& map, std::initializer_list<QStringView> firstKeys);

// copyWith helpers: an absent change keeps the field.
template <typename T>
void keepOr(T& field, const std::optional<T>& change) {
    if (change) field = *change;
}
template <typename T>
void keepOr(std::optional<T>& field, const std::optional<T>& change) {
    if (change) field = change;
}

// Runs a strict read and gives its result, or the failure as an Error for the caller
// (code "FormatException"): the form of the parsers that have no guard of their own.
template <typename Read>
auto guarded(Read&& read) -> platform::Expected<decltype(read())> {
    try {
        return read();
    } catch (const RecordFormatError& error) {
        return platform::Error{QStringLiteral("FormatException"), error.message()};
    }
}

// The value of an unguarded parser inside an enclosing strict read: its Error becomes a
// failure of the enclosing read.
template <typename T>
T valueOrFail(platform::Expected<T> result) {
    if (!result) fail(result.error().message);
    return std::move(result).value();
}

// The refusal that guarded records give when asked to write their error placeholder:
// writing it would replace the real document, which only failed to parse, with defaults.
platform::Error placeholderWriteRefused(QStringView className, QStringView id, QStringView failure);

}  // namespace RecordFields
