/*
 * Implements the dynamically typed value that documents are made of, with its timestamps and its
 * insertion-ordered map. A Value pairs a kind tag with a variant, and the accessors check the tag
 * before they read the variant. Lists and maps sit behind shared pointers: copies share them until
 * mutableList() or mutableMap() detaches one. Equality, strict identity, hashing and the text form
 * all recurse through nested values. Equality and qHash have to change together, since equal
 * values must hash alike.
 */
#include "platform/value/value.h"

#include <QHash>
#include <QHashFunctions>
#include <QStringList>
#include <QTimeZone>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace platform {

// ---- Timestamp ---------------------------------------------------------------

namespace {

// Floor division, so instants before the epoch keep nanoseconds non-negative.
std::pair<qint64, qint64> floorDivMod(qint64 value, qint64 divisor) {
    // C++ division truncates toward zero, so a negative remainder is moved up by one divisor. For
    // -1 and 1000, q = 0 and r = -1 become -1 and 999. The divisor must be positive.
    qint64 q = value / divisor;
    qint64 r = value % divisor;
    if (r < 0) {
        --q;
        r += divisor;
    }
    return {q, r};
}
}  // namespace

Timestamp Timestamp::fromMillisecondsSinceEpoch(qint64 milliseconds) {
    // 1500 ms gives 1 s and 500,000,000 ns; -1 ms gives -1 s and 999,000,000 ns.
    auto [s, ms] = floorDivMod(milliseconds, 1000);
    return {s, qint32(ms * 1'000'000)};
}

Timestamp Timestamp::fromMicrosecondsSinceEpoch(qint64 microseconds) {
    auto [s, us] = floorDivMod(microseconds, 1'000'000);
    return {s, qint32(us * 1000)};
}

Timestamp Timestamp::fromDateTime(const QDateTime& dateTime) {
    return fromMillisecondsSinceEpoch(dateTime.toMSecsSinceEpoch());
}

// Needs no special case before the epoch: -1 s and 999,000,000 ns give -1000 + 999 = -1. Anything
// finer than a millisecond is dropped, which for non-negative nanoseconds rounds toward the past.
qint64 Timestamp::millisecondsSinceEpoch() const { return seconds * 1000 + nanoseconds / 1'000'000; }

qint64 Timestamp::microsecondsSinceEpoch() const { return seconds * 1'000'000 + nanoseconds / 1000; }

QDateTime Timestamp::toDateTime() const {
    return QDateTime::fromMSecsSinceEpoch(millisecondsSinceEpoch(), QTimeZone::utc());
}

// ---- ValueMap ----------------------------------------------------------------

ValueMap::ValueMap() = default;
ValueMap::ValueMap(std::initializer_list<Entry> entries) {
    entries_.reserve(entries.size());
    // Goes through insert() so that keys stay unique: a repeated key keeps its first position and
    // takes the last value.
    for (const auto& [key, value] : entries) insert(key, value);
}
ValueMap::ValueMap(const ValueMap&) = default;

ValueMap ValueMap::fromEntries(std::vector<Entry> entries) {
    ValueMap map;
    // Small maps (nearly every document) check by scanning; large ones through a hash,
    // so that building is never quadratic in the number of keys.
    constexpr size_t kScanLimit = 16;
    // Both branches must give the same map, duplicates included, because the size alone picks
    // between them.
    if (entries.size() <= kScanLimit) {
        map.entries_.reserve(entries.size());
        for (auto& [key, value] : entries) map.insert(key, std::move(value));
        return map;
    }
    // Maps each key to its index in entries_.
    QHash<QString, size_t> positions;
    positions.reserve(qsizetype(entries.size()));
    map.entries_.reserve(entries.size());
    for (auto& entry : entries) {
        if (const auto it = positions.constFind(entry.first); it != positions.cend()) {
            // A later duplicate replaces the value where the key first stood: a=1, b=2, a=3
            // becomes a=3, b=2.
            map.entries_[*it].second = std::move(entry.second);
        } else {
            // Must come before the push: the current size is the index the entry is about to take,
            // and the key has to be copied before the entry is moved away.
            positions.insert(entry.first, map.entries_.size());
            map.entries_.push_back(std::move(entry));
        }
    }
    return map;
}
ValueMap::ValueMap(ValueMap&&) noexcept = default;
ValueMap& ValueMap::operator=(const ValueMap&) = default;
ValueMap& ValueMap::operator=(ValueMap&&) noexcept = default;
ValueMap::~ValueMap() = default;

// The pointer leads into the entry storage, so adding or removing entries can invalidate it. Null
// means the key is absent; a key that holds a null value still gives a pointer.
const Value* ValueMap::find(QStringView key) const {
    // Lengths first: field lookups are the hot path of every query, and most keys differ
    // in length, which saves the call into the text comparison.
    for (const auto& entry : entries_)
        if (entry.first.size() == key.size() && QStringView(entry.first) == key) return &entry.second;
    return nullptr;
}

Value* ValueMap::find(QStringView key) {
    // Casting const away is sound because this overload is only reached on a non-const map.
    return const_cast<Value*>(std::as_const(*this).find(key));
}

// An absent key and a stored null look the same here; use find() to tell them apart.
const Value& ValueMap::value(QStringView key) const {
    const Value* found = find(key);
    return found ? *found : Value::null();
}

void ValueMap::insert(const QString& key, Value value) {
    if (Value* existing = find(key)) {
        *existing = std::move(value);
        return;
    }
    entries_.emplace_back(key, std::move(value));
}

// Reading a missing key through this operator adds it with a null value. A later insertion can
// move the entries, so don't hold the reference across one.
Value& ValueMap::operator[](const QString& key) {
    if (Value* existing = find(key)) return *existing;
    entries_.emplace_back(key, Value());
    return entries_.back().second;
}

bool ValueMap::remove(QStringView key) {
    auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.first == key; });
    if (it == entries_.end()) return false;
    // Erasing shifts the later entries down, which keeps insertion order but costs time in
    // proportion to their number.
    entries_.erase(it);
    return true;
}

QList<QString> ValueMap::keys() const {
    QList<QString> result;
    result.reserve(size());
    for (const auto& entry : entries_) result.append(entry.first);
    return result;
}

// Ignores insertion order. With equal sizes and unique keys, finding each key of `a` in `b` is
// enough; no second pass over `b` is needed. Values compare with ==, so 1 matches 1.0.
bool operator==(const ValueMap& a, const ValueMap& b) {
    if (a.size() != b.size()) return false;
    for (const auto& [key, value] : a) {
        const Value* other = b.find(key);
        if (!other || !(*other == value)) return false;
    }
    return true;
}

// ---- Value -------------------------------------------------------------------

Value::Value(ValueList list) : kind_(Kind::List), data_(std::make_shared<ValueList>(std::move(list))) {}
// Copies of the resulting Value share this one map until a writer detaches it.
Value::Value(ValueMap map) : kind_(Kind::Map), data_(std::make_shared<ValueMap>(std::move(map))) {}

Value Value::serverTimestamp() { return Value(Kind::ServerTimestamp, Sentinel{}); }

// The operand is itself a Value, held through a pointer to const, so copies of the sentinel can
// share it without detaching.
Value Value::increment(Value by) {
    return Value(Kind::Increment, Sentinel{std::make_shared<const Value>(std::move(by)), nullptr});
}

Value Value::arrayUnion(ValueList elements) {
    return Value(Kind::ArrayUnion, Sentinel{nullptr, std::make_shared<const ValueList>(std::move(elements))});
}

Value Value::arrayRemove(ValueList elements) {
    return Value(Kind::ArrayRemove, Sentinel{nullptr, std::make_shared<const ValueList>(std::move(elements))});
}

Value Value::deleteField() { return Value(Kind::DeleteField, Sentinel{}); }

// One shared instance that lookups return by reference on a miss, so the reference stays valid
// after the call.
const Value& Value::null() {
    static const Value kNull;
    return kNull;
}

std::optional<bool> Value::asBool() const {
    if (kind_ != Kind::Bool) return std::nullopt;
    return std::get<bool>(data_);
}

// Strict about the kind: a Double holding 1.0 gives nothing here. asNumber() is the accessor that
// takes both.
std::optional<qint64> Value::asInteger() const {
    if (kind_ != Kind::Integer) return std::nullopt;
    return std::get<qint64>(data_);
}

std::optional<double> Value::asDouble() const {
    if (kind_ != Kind::Double) return std::nullopt;
    return std::get<double>(data_);
}

std::optional<double> Value::asNumber() const {
    // Integers beyond 2^53 in magnitude may round in this conversion, so exact comparisons must
    // not go through it.
    if (kind_ == Kind::Integer) return double(std::get<qint64>(data_));
    if (kind_ == Kind::Double) return std::get<double>(data_);
    return std::nullopt;
}

std::optional<Timestamp> Value::asTimestamp() const {
    if (kind_ != Kind::Timestamp) return std::nullopt;
    return std::get<Timestamp>(data_);
}

std::optional<GeoPoint> Value::asGeoPoint() const {
    if (kind_ != Kind::GeoPoint) return std::nullopt;
    return std::get<GeoPoint>(data_);
}

// This and the pointer accessors below lend the stored object instead of copying it; the pointer
// must not outlive the value or a change to it. A different kind gives nullptr.
const QString* Value::asText() const { return kind_ == Kind::Text ? &std::get<QString>(data_) : nullptr; }
const QByteArray* Value::asBytes() const { return kind_ == Kind::Bytes ? &std::get<QByteArray>(data_) : nullptr; }
const DocumentPath* Value::asReference() const {
    return kind_ == Kind::Reference ? &std::get<DocumentPath>(data_) : nullptr;
}
const ValueList* Value::asList() const {
    return kind_ == Kind::List ? std::get<std::shared_ptr<ValueList>>(data_).get() : nullptr;
}
const ValueMap* Value::asMap() const {
    return kind_ == Kind::Map ? std::get<std::shared_ptr<ValueMap>>(data_).get() : nullptr;
}

ValueList& Value::mutableList() {
    Q_ASSERT(kind_ == Kind::List);
    auto& shared = std::get<std::shared_ptr<ValueList>>(data_);
    // Detaches before writing, so other values that share the list don't see the change. The copy
    // is shallow: nested lists and maps stay shared until they are detached in turn. Don't keep
    // the returned reference across a copy of this value, because later writes through it would
    // show in the copy too.
    if (shared.use_count() > 1) shared = std::make_shared<ValueList>(*shared);
    return *shared;
}

ValueMap& Value::mutableMap() {
    Q_ASSERT(kind_ == Kind::Map);
    auto& shared = std::get<std::shared_ptr<ValueMap>>(data_);
    // The same detaching as in mutableList(); changing a nested map takes a mutable call at each
    // level on the way down.
    if (shared.use_count() > 1) shared = std::make_shared<ValueMap>(*shared);
    return *shared;
}

const Value* Value::find(QStringView key) const {
    const ValueMap* map = asMap();
    // A value that is not a map answers like a map without the key, so callers needn't check the
    // kind first.
    return map ? map->find(key) : nullptr;
}

// A miss gives the shared null, on which the operator works again, so a chain such as v[a][b] ends
// in null when a level is missing.
const Value& Value::operator[](QStringView key) const {
    const Value* found = find(key);
    return found ? *found : null();
}

const Value& Value::incrementOperand() const {
    Q_ASSERT(kind_ == Kind::Increment);
    // Only increment() fills the operand; in the other sentinels the pointer is null, hence the
    // assertion on the kind.
    return *std::get<Sentinel>(data_).operand;
}

const ValueList& Value::sentinelElements() const {
    Q_ASSERT(kind_ == Kind::ArrayUnion || kind_ == Kind::ArrayRemove);
    return *std::get<Sentinel>(data_).elements;
}

// ---- Text form ---------------------------------------------------------------

QString doubleToString(double value) {
    // NaN and the infinities have to leave first, as their text has no exponent for the parsing
    // below to find.
    if (std::isnan(value)) return QStringLiteral("NaN");
    if (std::isinf(value)) return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    // Zero is handled apart because -0.0 < 0 is false, so the sign step at the end would lose its
    // minus.
    if (value == 0) return std::signbit(value) ? QStringLiteral("-0.0") : QStringLiteral("0.0");

    // Shortest round-tripping digits, then laid out as the ECMAScript number-to-text
    // rules do (with ".0" after whole numbers).
    char buffer[64];
    // Formats the magnitude only; the sign is put back at the end. 1234.5 gives "1.2345e+03",
    // hence the digits 12345 and the exponent 3.
    auto result = std::to_chars(buffer, buffer + sizeof buffer, std::abs(value), std::chars_format::scientific);
    std::string scientific(buffer, result.ptr);
    auto ePos = scientific.find('e');
    std::string mantissa = scientific.substr(0, ePos);
    int exponent = std::stoi(scientific.substr(ePos + 1));
    std::string digits;
    for (char c : mantissa)
        if (c != '.') digits += c;
    // k counts the digits and n says how many of them stand before the decimal point: 1234.5 has k
    // = 5 and n = 4. A negative n counts zeros after the point.
    const int k = int(digits.size());
    const int n = exponent + 1;

    std::string text;
    // Whole numbers, padded with zeros: 1200 has digits 12 and n = 4, giving "1200.0". From 1e21
    // on, n is 22 and the exponent form takes over.
    if (k <= n && n <= 21) {
        text = digits + std::string(size_t(n - k), '0') + ".0";
    } else if (0 < n && n <= 21) {
        // The point falls inside the digits, since k > n once the first case has failed: "1234"
        // and "5" give "1234.5".
        text = digits.substr(0, size_t(n)) + "." + digits.substr(size_t(n));
    } else if (-6 < n && n <= 0) {
        // Small fractions: 0.00012 has digits 12 and n = -3, so three zeros follow the point. 1e-6
        // (n = -5) is still written this way; 1e-7 is not.
        text = "0." + std::string(size_t(-n), '0') + digits;
    } else {
        // One digit before the point, and no point at all for a single digit: 1.5e-7 stays
        // "1.5e-7" and 1e21 becomes "1e+21".
        text = digits.substr(0, 1);
        if (k > 1) text += "." + digits.substr(1);
        text += "e";
        text += (n - 1 >= 0) ? "+" : "-";
        text += std::to_string(std::abs(n - 1));
    }
    if (value < 0) text.insert(text.begin(), '-');
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

namespace {
QString joinList(const ValueList& list) {
    QStringList parts;
    parts.reserve(qsizetype(list.size()));
    for (const Value& v : list) parts.append(v.toString());
    return u'[' + parts.join(u", ") + u']';
}
}  // namespace

// For reading, not for parsing back: text appears without quotes or escapes, even inside lists and
// maps, so the text "1" and the integer 1 look the same.
QString Value::toString() const {
    switch (kind_) {
    case Kind::Null: return QStringLiteral("null");
    case Kind::Bool: return std::get<bool>(data_) ? QStringLiteral("true") : QStringLiteral("false");
    case Kind::Integer: return QString::number(std::get<qint64>(data_));
    case Kind::Double: return doubleToString(std::get<double>(data_));
    case Kind::Text: return std::get<QString>(data_);
    case Kind::Bytes: {
        const QByteArray& bytes = std::get<QByteArray>(data_);
        QStringList parts;
        // The cast to quint8 prints bytes as 0 to 255; a plain char may be signed and would show
        // 0xFF as -1.
        for (char c : bytes) parts.append(QString::number(quint8(c)));
        return u'[' + parts.join(u", ") + u']';
    }
    case Kind::Timestamp: {
        auto t = std::get<Timestamp>(data_);
        return QStringLiteral("Timestamp(seconds=%1, nanoseconds=%2)").arg(t.seconds).arg(t.nanoseconds);
    }
    case Kind::GeoPoint: {
        auto g = std::get<GeoPoint>(data_);
        return QStringLiteral("GeoPoint(%1, %2)").arg(doubleToString(g.latitude), doubleToString(g.longitude));
    }
    case Kind::Reference: return QStringLiteral("DocumentReference(%1)").arg(std::get<DocumentPath>(data_).path);
    case Kind::List: return joinList(*asList());
    case Kind::Map: {
        QStringList parts;
        // Entries follow insertion order, so two equal maps can give different text.
        for (const auto& [key, value] : *asMap()) parts.append(key + u": " + value.toString());
        return u'{' + parts.join(u", ") + u'}';
    }
    case Kind::ServerTimestamp: return QStringLiteral("FieldValue.serverTimestamp()");
    case Kind::Increment: return QStringLiteral("FieldValue.increment(%1)").arg(incrementOperand().toString());
    case Kind::ArrayUnion: return QStringLiteral("FieldValue.arrayUnion(%1)").arg(joinList(sentinelElements()));
    case Kind::ArrayRemove: return QStringLiteral("FieldValue.arrayRemove(%1)").arg(joinList(sentinelElements()));
    case Kind::DeleteField: return QStringLiteral("FieldValue.delete()");
    }
    return {};
}

// ---- Equality and hashing ----------------------------------------------------

namespace {
// True for the doubles that convert to qint64 without overflow (NaN is not one).
bool isInt64Range(double d) { return d >= -9223372036854775808.0 && d < 9223372036854775808.0; }

bool listsEqual(const ValueList& a, const ValueList& b, bool strict) {
    if (a.size() != b.size()) return false;
    // `strict` selects identicalTo() over ==, and each of those passes its own mode down through
    // nested lists.
    for (size_t i = 0; i < a.size(); ++i)
        if (strict ? !a[i].identicalTo(b[i]) : !(a[i] == b[i])) return false;
    return true;
}
}  // namespace

bool operator==(const Value& a, const Value& b) {
    // Numbers compare across the two kinds, so 1 equals 1.0. Two doubles follow the usual
    // floating-point rules: NaN differs from itself and 0.0 equals -0.0.
    if (a.isNumber() && b.isNumber()) {
        if (a.isInteger() && b.isInteger()) return *a.asInteger() == *b.asInteger();
        if (a.isDouble() && b.isDouble()) return *a.asDouble() == *b.asDouble();
        // An integer equals a double only when the double is exactly that whole number;
        // converting the integer instead would round 2^53 + 1 into 2^53.
        const qint64 i = a.isInteger() ? *a.asInteger() : *b.asInteger();
        const double d = a.isDouble() ? *a.asDouble() : *b.asDouble();
        // The range test must come first: converting an out-of-range double or NaN to qint64 is
        // undefined. The truncation test then rejects fractions such as 1.5.
        return isInt64Range(d) && d == std::trunc(d) && qint64(d) == i;
    }
    if (a.kind_ != b.kind_) return false;
    switch (a.kind_) {
    case Value::Kind::List: return listsEqual(*a.asList(), *b.asList(), false);
    case Value::Kind::Map: return *a.asMap() == *b.asMap();
    case Value::Kind::Increment: return a.incrementOperand() == b.incrementOperand();
    case Value::Kind::ArrayUnion:
    case Value::Kind::ArrayRemove: return listsEqual(a.sentinelElements(), b.sentinelElements(), false);
    // These kinds carry no data, so matching kinds already make them equal.
    case Value::Kind::ServerTimestamp:
    case Value::Kind::DeleteField:
    case Value::Kind::Null: return true;
    default: return a.data_ == b.data_;
    }
}

// Stricter than ==: the integer 1 and the double 1.0 differ, at any depth.
bool Value::identicalTo(const Value& other) const {
    if (kind_ != other.kind_) return false;
    switch (kind_) {
    case Kind::Double: {
        double x = std::get<double>(data_), y = std::get<double>(other.data_);
        // Comparing the bits tells 0.0 from -0.0; the second test makes any two NaNs identical
        // whatever their bits.
        return std::memcmp(&x, &y, sizeof x) == 0 || (std::isnan(x) && std::isnan(y));
    }
    case Kind::List: return listsEqual(*asList(), *other.asList(), true);
    case Kind::Map: {
        const ValueMap& a = *asMap();
        const ValueMap& b = *other.asMap();
        // Key order is ignored here too; only the comparison of the values is stricter.
        if (a.size() != b.size()) return false;
        for (const auto& [key, value] : a) {
            const Value* o = b.find(key);
            if (!o || !value.identicalTo(*o)) return false;
        }
        return true;
    }
    case Kind::Increment: return incrementOperand().identicalTo(other.incrementOperand());
    case Kind::ArrayUnion:
    case Kind::ArrayRemove: return listsEqual(sentinelElements(), other.sentinelElements(), true);
    // The kinds already match, so handing over to == cannot let an integer pass for a double.
    default: return *this == other;
    }
}

size_t qHash(const Value& value, size_t seed) noexcept {
    using K = Value::Kind;
    switch (value.kind()) {
    case K::Null: return ::qHash(0, seed);
    case K::Bool: return ::qHash(*value.asBool(), seed);
    case K::Integer:
    case K::Double: {
        double d = *value.asNumber();
        // A double that equals an integer must hash as that integer: 1.0 takes the path of 1, and
        // -0.0 that of 0. Fractions, NaN and doubles out of range hash as doubles.
        if (value.isInteger() || (isInt64Range(d) && d == std::trunc(d)))
            return ::qHash(value.isInteger() ? *value.asInteger() : qint64(d), seed);
        return ::qHash(d, seed);
    }
    case K::Text: return ::qHash(*value.asText(), seed);
    case K::Bytes: return ::qHash(*value.asBytes(), seed);
    case K::Timestamp: {
        auto t = *value.asTimestamp();
        return qHashMulti(seed, t.seconds, t.nanoseconds);
    }
    case K::GeoPoint: {
        auto g = *value.asGeoPoint();
        return qHashMulti(seed, g.latitude, g.longitude);
    }
    case K::Reference: return ::qHash(value.asReference()->path, seed);
    case K::List: {
        size_t h = seed;
        // Each element's hash seeds the next, so order counts, as it does in list equality.
        for (const Value& v : *value.asList()) h = qHash(v, h * 31 + 7);
        return h;
    }
    case K::Map: {
        // Order-independent: maps compare by content.
        size_t h = seed ^ size_t(value.asMap()->size());
        // Addition makes the order of entries irrelevant. The value's hash is mixed with its key
        // first, so swapping the values of two keys changes the terms of the sum.
        for (const auto& [key, v] : *value.asMap()) h += qHashMulti(0, key, qHash(v, 0));
        return h;
    }
    // Sentinels hash by kind alone, so increments by 1 and by 2 collide. That is allowed, as
    // equality still tells them apart.
    default: return ::qHash(int(value.kind()), seed);
    }
}

}  // namespace platform
