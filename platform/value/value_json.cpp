#include "platform/value/value_json.h"

#include <QStringDecoder>

#include <nlohmann/json.hpp>

#include <cmath>
#include <optional>
#include <limits>

namespace platform {

using Json = nlohmann::ordered_json;

namespace {

// Deeper nesting than any document or message of ours is refused rather than
// risking the stack on hostile input.
constexpr size_t kMaxDepth = 256;

// Builds the value straight from the parser's events. Going through nlohmann's ordered
// tree instead would cost time quadratic in the number of keys of an object, which a
// large table (or a hostile request body) turns into seconds.
class ValueBuilder {
public:
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    bool null() { return put(Value()); }
    bool boolean(bool value) { return put(Value(value)); }
    bool number_integer(number_integer_t value) { return put(Value(qint64(value))); }
    bool number_unsigned(number_unsigned_t value) {
        if (value <= std::uint64_t(std::numeric_limits<qint64>::max())) return put(Value(qint64(value)));
        return put(Value(double(value)));
    }
    bool number_float(number_float_t value, const string_t&) { return put(Value(value)); }
    bool string(string_t& value) { return put(Value(text(value))); }
    bool binary(binary_t&) { return put(Value()); }

    bool start_object(std::size_t) { return open(true); }
    bool key(string_t& key) {
        frames_.back().key = text(key);
        return true;
    }
    bool end_object() {
        Frame frame = std::move(frames_.back());
        frames_.pop_back();
        return put(Value(ValueMap::fromEntries(std::move(frame.entries))));
    }
    bool start_array(std::size_t) { return open(false); }
    bool end_array() {
        Frame frame = std::move(frames_.back());
        frames_.pop_back();
        return put(Value(std::move(frame.list)));
    }

    // The parser's message quotes the token it stopped in ("last read: '…'"), which can
    // be a long piece of hostile or secret input: keep the position and the reason only.
    bool parse_error(std::size_t, const std::string& lastToken, const nlohmann::detail::exception& error) {
        std::string message = error.what();
        const std::string quoted = "; last read: '" + lastToken + "'";
        if (const auto at = message.find(quoted); at != std::string::npos) message.erase(at, quoted.size());
        error_ = QString::fromStdString(message);
        return false;
    }

    Expected<Value> result() && {
        if (tooDeep_) return Error{QStringLiteral("FormatException"),
                                   QStringLiteral("JSON nested deeper than %1 levels").arg(kMaxDepth)};
        if (error_) return Error{QStringLiteral("FormatException"), *error_};
        return std::move(root_);
    }

private:
    struct Frame {
        bool isMap = false;
        ValueList list;
        std::vector<ValueMap::Entry> entries;
        QString key;
    };

    // The parser has checked the UTF-8. QString::fromUtf8 would drop a byte-order mark
    // that opens the text, turning the key "\ufeffk" into "k"; inside a JSON text the
    // mark is an ordinary character.
    static QString text(const string_t& s) {
        QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
        return decode(QByteArrayView(s.data(), qsizetype(s.size())));
    }

    // Opens a list or map unless kMaxDepth are open already; stops the parse when not.
    bool open(bool isMap) {
        tooDeep_ = frames_.size() >= kMaxDepth;
        if (tooDeep_) return false;
        frames_.push_back(Frame{isMap, {}, {}, {}});
        return true;
    }

    bool put(Value value) {
        if (frames_.empty()) {
            root_ = std::move(value);
        } else if (Frame& top = frames_.back(); top.isMap) {
            top.entries.emplace_back(std::move(top.key), std::move(value));
        } else {
            top.list.push_back(std::move(value));
        }
        return true;
    }

    std::vector<Frame> frames_;
    Value root_;
    bool tooDeep_ = false;
    std::optional<QString> error_;
};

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
        // Keys of a ValueMap are unique: append them, as looking each one up first would
        // make writing a large map quadratic.
        Json object = Json::object();
        auto& entries = object.get_ref<Json::object_t&>();
        entries.reserve(size_t(value.asMap()->size()));
        for (const auto& [key, element] : *value.asMap()) entries.emplace_back(utf8(key), toNlohmann(element));
        return object;
    }
    default: return nullptr;
    }
}

}  // namespace

Expected<Value> parseJson(QByteArrayView text) {
    // The parser takes a NUL byte for the end of the text and ignores the rest, so
    // "{…}\0{…}" would read as its first document. JSON has no place for a raw NUL
    // (inside a text it is written \u0000): the text is malformed.
    if (const qsizetype nul = text.indexOf('\0'); nul >= 0)
        return Error{QStringLiteral("FormatException"), QStringLiteral("NUL byte at offset %1").arg(nul)};
    ValueBuilder builder;
    try {
        Json::sax_parse(text.begin(), text.end(), &builder);
    } catch (const Json::exception& e) {
        return Error{QStringLiteral("FormatException"), QString::fromUtf8(e.what())};
    }
    return std::move(builder).result();
}

Expected<Value> parseJson(QStringView text) { return parseJson(QByteArrayView(text.toUtf8())); }

QByteArray toJson(const Value& value, JsonStyle style) {
    std::string text = toNlohmann(value).dump(style == JsonStyle::Indented ? 2 : -1, ' ', false,
                                              Json::error_handler_t::replace);
    return QByteArray(text.data(), qsizetype(text.size()));
}

QString toJsonText(const Value& value, JsonStyle style) { return QString::fromUtf8(toJson(value, style)); }

}  // namespace platform
