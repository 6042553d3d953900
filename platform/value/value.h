#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <compare>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace platform {

// An instant as the document store keeps it: seconds since the epoch plus nanoseconds.
struct Timestamp {
    qint64 seconds = 0;
    qint32 nanoseconds = 0;  // always in [0, 999'999'999]

    static Timestamp fromMillisecondsSinceEpoch(qint64 milliseconds);
    static Timestamp fromMicrosecondsSinceEpoch(qint64 microseconds);
    static Timestamp fromDateTime(const QDateTime& dateTime);

    // Whole milliseconds, the nanoseconds truncated.
    qint64 millisecondsSinceEpoch() const;
    qint64 microsecondsSinceEpoch() const;
    QDateTime toDateTime() const;  // UTC

    friend auto operator<=>(const Timestamp&, const Timestamp&) = default;
};

struct GeoPoint {
    double latitude = 0;
    double longitude = 0;

    friend bool operator==(const GeoPoint&, const GeoPoint&) = default;
};

// A reference to a document, by its slash-separated path ("accounts/a1/avatars/x").
struct DocumentPath {
    QString path;

    friend bool operator==(const DocumentPath&, const DocumentPath&) = default;
};

class Value;
using ValueList = std::vector<Value>;

class ValueMap;

// The one dynamic value of the program: document fields, JSON, channel messages and
// preference values. Integers and doubles are distinct kinds, null is a value (not
// the absence of one), and lists and maps are shared until changed.
class Value {
public:
    enum class Kind : quint8 {
        Null,
        Bool,
        Integer,
        Double,
        Text,
        Bytes,
        Timestamp,
        GeoPoint,
        Reference,
        List,
        Map,
        // Write sentinels: only meaningful inside a write to the document store.
        ServerTimestamp,
        Increment,
        ArrayUnion,
        ArrayRemove,
        DeleteField,
    };

    Value() = default;
    Value(std::nullptr_t) {}                     // NOLINT
    Value(bool b) : kind_(Kind::Bool), data_(b) {}  // NOLINT
    Value(int i) : kind_(Kind::Integer), data_(qint64(i)) {}          // NOLINT
    Value(qint64 i) : kind_(Kind::Integer), data_(i) {}               // NOLINT
    Value(long i) : kind_(Kind::Integer), data_(qint64(i)) {}         // NOLINT
    Value(double d) : kind_(Kind::Double), data_(d) {}                // NOLINT
    Value(QString s) : kind_(Kind::Text), data_(std::move(s)) {}      // NOLINT
    Value(const char16_t* s) : Value(QString::fromUtf16(s)) {}       // NOLINT
    Value(const char*) = delete;  // would silently become a bool; say which encoding
    Value(QByteArray bytes) : kind_(Kind::Bytes), data_(std::move(bytes)) {}  // NOLINT
    Value(platform::Timestamp t) : kind_(Kind::Timestamp), data_(t) {}       // NOLINT
    Value(platform::GeoPoint g) : kind_(Kind::GeoPoint), data_(g) {}         // NOLINT
    Value(DocumentPath r) : kind_(Kind::Reference), data_(std::move(r)) {}   // NOLINT
    Value(ValueList list);   // NOLINT
    Value(ValueMap map);     // NOLINT

    static Value serverTimestamp();
    static Value increment(Value by);  // by is an integer or a double
    static Value arrayUnion(ValueList elements);
    static Value arrayRemove(ValueList elements);
    static Value deleteField();

    Kind kind() const { return kind_; }
    bool isNull() const { return kind_ == Kind::Null; }
    bool isBool() const { return kind_ == Kind::Bool; }
    bool isInteger() const { return kind_ == Kind::Integer; }
    bool isDouble() const { return kind_ == Kind::Double; }
    bool isNumber() const { return isInteger() || isDouble(); }
    bool isText() const { return kind_ == Kind::Text; }
    bool isBytes() const { return kind_ == Kind::Bytes; }
    bool isTimestamp() const { return kind_ == Kind::Timestamp; }
    bool isGeoPoint() const { return kind_ == Kind::GeoPoint; }
    bool isReference() const { return kind_ == Kind::Reference; }
    bool isList() const { return kind_ == Kind::List; }
    bool isMap() const { return kind_ == Kind::Map; }
    bool isSentinel() const { return kind_ >= Kind::ServerTimestamp; }

    // Exact-kind reads: absent (or nullptr) when the value is of another kind.
    std::optional<bool> asBool() const;
    std::optional<qint64> asInteger() const;
    std::optional<double> asDouble() const;
    std::optional<double> asNumber() const;  // an integer or a double, as a double
    std::optional<platform::Timestamp> asTimestamp() const;
    std::optional<platform::GeoPoint> asGeoPoint() const;
    const QString* asText() const;
    const QByteArray* asBytes() const;
    const DocumentPath* asReference() const;
    const ValueList* asList() const;
    const ValueMap* asMap() const;

    // Copy-on-write access for building values in place; the value must be of that kind.
    ValueList& mutableList();
    ValueMap& mutableMap();

    // Map shortcuts: nullptr / null when this is not a map or the key is missing.
    const Value* find(QStringView key) const;
    const Value& operator[](QStringView key) const;

    // Sentinel operands: the increment's amount, the union's or removal's elements.
    const Value& incrementOperand() const;
    const ValueList& sentinelElements() const;

    // The text form: 3, 3.0, 0.1, 1e+21, NaN, Infinity, null, true, [a, b], {k: v}.
    QString toString() const;

    // Equality as the records compare values: deep, numbers by value (3 == 3.0),
    // NaN unequal to itself. `identicalTo` is the strict form (kinds must match too,
    // NaN equals NaN) for telling whether a stored value changed.
    friend bool operator==(const Value& a, const Value& b);
    bool identicalTo(const Value& other) const;

    static const Value& null();

private:
    struct Sentinel {
        std::shared_ptr<const Value> operand;
        std::shared_ptr<const ValueList> elements;
        friend bool operator==(const Sentinel&, const Sentinel&) = default;
    };
    using Data = std::variant<std::monostate, bool, qint64, double, QString, QByteArray, platform::Timestamp,
                              platform::GeoPoint, DocumentPath, std::shared_ptr<ValueList>,
                              std::shared_ptr<ValueMap>, Sentinel>;

    Value(Kind kind, Data data) : kind_(kind), data_(std::move(data)) {}

    Kind kind_ = Kind::Null;
    Data data_;
};

// A map with text keys that keeps the order in which keys were first inserted.
class ValueMap {
public:
    using Entry = std::pair<QString, Value>;
    using const_iterator = std::vector<Entry>::const_iterator;

    ValueMap();
    ValueMap(std::initializer_list<Entry> entries);
    ValueMap(const ValueMap&);
    ValueMap(ValueMap&&) noexcept;
    ValueMap& operator=(const ValueMap&);
    ValueMap& operator=(ValueMap&&) noexcept;
    ~ValueMap();

    // A map of the given entries in their order, in linear time; a repeated key keeps
    // its first position and its last value, as repeated inserts would.
    static ValueMap fromEntries(std::vector<Entry> entries);

    qsizetype size() const { return qsizetype(entries_.size()); }
    bool isEmpty() const { return entries_.empty(); }
    bool contains(QStringView key) const { return find(key) != nullptr; }

    // nullptr when the key is missing: "missing" and "null" are different answers.
    const Value* find(QStringView key) const;
    Value* find(QStringView key);
    // The value under key, or null when missing.
    const Value& value(QStringView key) const;
    const Value& operator[](QStringView key) const { return value(key); }

    // Replaces in place (keeping the key's position) or appends.
    void insert(const QString& key, Value value);
    // The value under key, appended as null when missing.
    Value& operator[](const QString& key);
    bool remove(QStringView key);
    void clear() { entries_.clear(); }

    QList<QString> keys() const;
    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.end(); }

    // Deep equality, regardless of key order (as maps compare by content).
    friend bool operator==(const ValueMap& a, const ValueMap& b);

private:
    std::vector<Entry> entries_;
};

// Consistent with operator==: 3 and 3.0 hash alike; map key order does not matter.
size_t qHash(const Value& value, size_t seed = 0) noexcept;

// Dart-style text form of a double ("3.0", "1e+21", "NaN", "-Infinity").
QString doubleToString(double value);

}  // namespace platform

template <>
struct std::hash<platform::Value> {
    size_t operator()(const platform::Value& v) const noexcept { return platform::qHash(v); }
};
