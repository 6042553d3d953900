#pragma once

#include "platform/core/expected.h"
#include "platform/value/value.h"

#include <QByteArray>

namespace platform {

enum class JsonStyle { Compact, Indented };

// JSON text to a value. Objects keep their key order; a number written with a point
// or exponent ("3.0", "1e3") reads as a double, one without ("3") as an integer.
// Malformed text gives an Error with code "FormatException" and the position.
Expected<Value> parseJson(QByteArrayView text);
Expected<Value> parseJson(QStringView text);

// A value to JSON text. Kinds JSON lacks are written in the forms the back end's
// HTTP functions use: timestamps {"_seconds", "_nanoseconds"}, geo points
// {"_latitude", "_longitude"}, bytes as Base64 text, references as their path;
// NaN, the infinities and write sentinels as null.
QByteArray toJson(const Value& value, JsonStyle style = JsonStyle::Compact);
QString toJsonText(const Value& value, JsonStyle style = JsonStyle::Compact);

}  // namespace platform
