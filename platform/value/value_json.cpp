#include "platform/value/value_json.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

namespace platform {

using Json = nlohmann::ordered_json;

namespace {

// Deeper nesting than any document or message of ours is refused rather than
// risking the stack on hostile input.
constexpr int kMaxDepth = 256;
struct TooDeep {};

Value fromJson(const Json& json, int depth = 0) {
    if (depth > kMaxDepth) throw TooDeep{};
    switch (json.type()) {
    case Json::value_t::null: return Value();
    case Json::value_t::boolean: return Value(json.get<bool>());
    case Json::value_t::number_integer: return Value(qint64(json.get<std::int64_t>()));
    case Json::value_t::number_unsigned: {
        auto u = json.get<std::uint64_t>();
        if (u <= std::uint64_t(std::numeric_limits<qint64>::max())) return Value(qint64(u));
        return Value(double(u));
    }
    case Json::value_t::number_float: return Value(json.get<double>());
    case Json::value_t::string: {
        const auto& s = json.get_ref<const std::string&>();
        return Value(QString::fromUtf8(s.data(), qsizetype(s.size())));
    }
    case Json::value_t::array: {
        ValueList list;
        list.reserve(json.size());
        for (const auto& element : json) list.push_back(fromJson(element, depth + 1));
        return Value(std::move(list));
    }
    case Json::value_t::object: {
        ValueMap map;
        for (const auto& [key, element] : json.items())
            map.insert(QString::fromUtf8(key.data(), qsizetype(key.size())), fromJson(element, depth + 1));
        return Value(std::move(map));
    }
    case Json::value_t::binary:
    case Json::value_t::discarded: return Value();
    }
    return Value();
}

std::string utf8(const QString& text) {
    QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), size_t(bytes.size()));
}

Json toNlohmann(const Value& value) {
    using K = Value::Kind;
    switch (value.kind()) {
    case K::Null: return nullptr;
    case K::Bool: return *value.asBool();
    case K::Integer: return std::int64_t(*value.asInteger());
    case K::Double: {
        double d = *value.asDouble();
        if (!std::isfinite(d)) return nullptr;
        return d;
    }
    case K::Text: return utf8(*value.asText());
    case K::Bytes: {
        QByteArray base64 = value.asBytes()->toBase64();
        return std::string(base64.constData(), size_t(base64.size()));
    }
    case K::Timestamp: {
        auto t = *value.asTimestamp();
        Json object = Json::object();
        object["_seconds"] = std::int64_t(t.seconds);
        object["_nanoseconds"] = std::int64_t(t.nanoseconds);
        return object;
    }
    case K::GeoPoint: {
        auto g = *value.asGeoPoint();
        Json object = Json::object();
        object["_latitude"] = g.latitude;
        object["_longitude"] = g.longitude;
        return object;
    }
    case K::Reference: return utf8(value.asReference()->path);
    case K::List: {
        Json array = Json::array();
        for (const Value& element : *value.asList()) array.push_back(toNlohmann(element));
        return array;
    }
    case K::Map: {
        Json object = Json::object();
        for (const auto& [key, element] : *value.asMap()) object[utf8(key)] = toNlohmann(element);
        return object;
    }
    default: return nullptr;
    }
}

}  // namespace

Expected<Value> parseJson(QByteArrayView text) {
    try {
        return fromJson(Json::parse(text.begin(), text.end()));
    } catch (const Json::exception& e) {
        return Error{QStringLiteral("FormatException"), QString::fromUtf8(e.what())};
    } catch (const TooDeep&) {
        return Error{QStringLiteral("FormatException"),
                     QStringLiteral("JSON nested deeper than %1 levels").arg(kMaxDepth)};
    }
}

Expected<Value> parseJson(QStringView text) { return parseJson(QByteArrayView(text.toUtf8())); }

QByteArray toJson(const Value& value, JsonStyle style) {
    std::string text = toNlohmann(value).dump(style == JsonStyle::Indented ? 2 : -1, ' ', false,
                                              Json::error_handler_t::replace);
    return QByteArray(text.data(), qsizetype(text.size()));
}

QString toJsonText(const Value& value, JsonStyle style) { return QString::fromUtf8(toJson(value, style)); }

}  // namespace platform
