/*
 * Names a value's kind for the type error text that mismatch builds, for example "String" for Text
 * and "int" for Integer.
 */
#include "app/utils/value_codec.h"

namespace value_codec_detail {

QString kindName(const platform::Value& value) {
    using K = platform::Value::Kind;
    switch (value.kind()) {
    case K::Null: return QStringLiteral("Null");
    case K::Bool: return QStringLiteral("bool");
    case K::Integer: return QStringLiteral("int");
    case K::Double: return QStringLiteral("double");
    case K::Text: return QStringLiteral("String");
    case K::Bytes: return QStringLiteral("Uint8List");
    case K::Timestamp: return QStringLiteral("Timestamp");
    case K::GeoPoint: return QStringLiteral("GeoPoint");
    case K::Reference: return QStringLiteral("DocumentReference");
    case K::List: return QStringLiteral("List");
    case K::Map: return QStringLiteral("Map");
    // Every kind without a case above is reported as FieldValue, so a new kind needs its own case
    // to be named.
    default: return QStringLiteral("FieldValue");
    }
}

}  // namespace value_codec_detail
