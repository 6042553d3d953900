/*
 * Gives stored values of any kind one total order. compareValues ranks both values with typeOrder
 * and looks inside them only when the ranks are equal, so each per-kind comparison can read its
 * accessor without checking it again. Lists and maps call compareValues for their elements, so
 * nested values follow the same rules. In texts, bytes, lists, maps and paths the first difference
 * decides, and when one side is a prefix of the other the shorter one comes first.
 */
#include "platform/firestore/value_order.h"

#include <QList>

#include <algorithm>
#include <cmath>

namespace platform::firestore {

namespace {

template <typename T>
int threeWay(const T& a, const T& b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

// Two integers compare as integers and two doubles as doubles. A mixed pair avoids converting the
// integer to double, which would make 9007199254740993 equal to 9007199254740992.0.
int compareNumbers(const Value& a, const Value& b) {
    if (a.isInteger() && b.isInteger()) return threeWay(*a.asInteger(), *b.asInteger());
    if (a.isInteger() != b.isInteger()) {
        // Mixed: compare exactly where the double is a whole number in range, so large
        // integers are not rounded into equality with a nearby double.
        const bool aInt = a.isInteger();
        const qint64 i = aInt ? *a.asInteger() : *b.asInteger();
        const double d = aInt ? *b.asDouble() : *a.asDouble();
        int result;
        if (std::isnan(d)) {
            result = 1;  // the integer is after NaN
        } else if (d >= 9223372036854775808.0) {
            // Both range checks must come before the cast to qint64, which is undefined for a
            // double out of range. The lower bound itself fits in a qint64, so that check is
            // strict.
            result = -1;
        } else if (d < -9223372036854775808.0) {
            result = 1;
        } else {
            const double truncated = std::trunc(d);
            const qint64 whole = qint64(truncated);
            if (i != whole) {
                result = threeWay(i, whole);
            } else {
                // The whole parts are equal, so the sign of the fraction decides. For 3 and 3.5
                // the fraction is 0.5 and the integer comes first; for -2 and -2.5 it is -0.5 and
                // the integer comes last.
                result = threeWay(0.0, d - truncated);
            }
        }
        // The result was worked out from the integer's side, so it is negated when the integer is
        // b.
        return aInt ? result : -result;
    }
    const double x = *a.asDouble();
    const double y = *b.asDouble();
    const bool xNan = std::isnan(x), yNan = std::isnan(y);
    // NaN has to be settled here, because threeWay would find it neither less nor greater than any
    // number and report equality.
    if (xNan || yNan) return xNan && yNan ? 0 : (xNan ? -1 : 1);
    return threeWay(x, y);
}

int compareBytes(const QByteArray& a, const QByteArray& b) {
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        // Bytes are compared unsigned; where char is signed, 0x80 would otherwise sort before
        // 0x7F.
        const auto x = quint8(a[i]), y = quint8(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    return threeWay(a.size(), b.size());
}

int compareLists(const ValueList& a, const ValueList& b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i)
        if (int c = compareValues(a[i], b[i])) return c;
    return threeWay(a.size(), b.size());
}

// Sorting by key makes the comparison independent of the order in which a map keeps its entries.
// The list points into the map, so it must not outlive it.
QList<const ValueMap::Entry*> sortedEntries(const ValueMap& map) {
    QList<const ValueMap::Entry*> entries;
    entries.reserve(map.size());
    for (const auto& entry : map) entries.append(&entry);
    std::sort(entries.begin(), entries.end(),
              [](const auto* x, const auto* y) { return compareText(x->first, y->first) < 0; });
    return entries;
}

// Entries are compared pairwise in key order, key before value, and size only breaks a tie. So {a:
// 2} sorts after {a: 1, b: 0}, although it has fewer entries.
int compareMaps(const ValueMap& a, const ValueMap& b) {
    const auto x = sortedEntries(a);
    const auto y = sortedEntries(b);
    const qsizetype n = std::min(x.size(), y.size());
    for (qsizetype i = 0; i < n; ++i) {
        if (int c = compareText(x[i]->first, y[i]->first)) return c;
        if (int c = compareValues(x[i]->second, y[i]->second)) return c;
    }
    return threeWay(x.size(), y.size());
}

}  // namespace

int typeOrder(const Value& value) {
    using K = Value::Kind;
    switch (value.kind()) {
    case K::Null: return 0;
    case K::Bool: return 1;
    case K::Integer:
    case K::Double: return 2;
    case K::Timestamp: return 3;
    case K::Text: return 4;
    case K::Bytes: return 5;
    case K::Reference: return 6;
    case K::GeoPoint: return 7;
    case K::List: return 8;
    case K::Map: return 9;
    default: return 10;  // write sentinels never reach stored documents
    }
}

int compareText(QStringView a, QStringView b) {
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t x = a[i].unicode(), y = b[i].unicode();
        if (x == y) continue;
        // Surrogates (U+D800..U+DFFF) encode code points above U+FFFF, so they sort
        // after every other code unit.
        const bool xs = x >= 0xD800 && x <= 0xDFFF;
        const bool ys = y >= 0xD800 && y <= 0xDFFF;
        // Exactly one unit is a surrogate. U+1F600 starts with 0xD83D, which is below 0xFF5E as a
        // code unit, yet its code point is above U+FF5E.
        if (xs != ys) return xs ? 1 : -1;
        return x < y ? -1 : 1;
    }
    return threeWay(a.size(), b.size());
}

// Comparing whole texts would put "a-b" before "a/b", since '-' is below '/'. By segments, "a" is
// a prefix of "a-b", so "a/b" comes first.
int comparePaths(QStringView a, QStringView b) {
    qsizetype i = 0, j = 0;
    while (true) {
        // A path has ended once its index is past its size, not at it, so an empty last segment
        // still counts as a segment. "a" against "a/b" ties on "a", then ends first and sorts
        // first.
        const bool aEnd = i > a.size(), bEnd = j > b.size();
        if (aEnd || bEnd) return aEnd == bEnd ? 0 : (aEnd ? -1 : 1);
        qsizetype ai = a.indexOf(u'/', i), bj = b.indexOf(u'/', j);
        if (ai < 0) ai = a.size();
        if (bj < 0) bj = b.size();
        if (int c = compareText(a.mid(i, ai - i), b.mid(j, bj - j))) return c;
        i = ai + 1;
        j = bj + 1;
    }
}

int compareValues(const Value& a, const Value& b) {
    const int ta = typeOrder(a), tb = typeOrder(b);
    if (ta != tb) return threeWay(ta, tb);
    using K = Value::Kind;
    switch (a.kind()) {
    case K::Null: return 0;
    case K::Bool: return threeWay(*a.asBool(), *b.asBool());
    case K::Integer:
    case K::Double: return compareNumbers(a, b);
    case K::Timestamp: return threeWay(*a.asTimestamp(), *b.asTimestamp());
    case K::Text: return compareText(*a.asText(), *b.asText());
    case K::Bytes: return compareBytes(*a.asBytes(), *b.asBytes());
    case K::Reference: return comparePaths(a.asReference()->path, b.asReference()->path);
    case K::GeoPoint: {
        const auto x = *a.asGeoPoint(), y = *b.asGeoPoint();
        // Going through compareNumbers gives coordinates the same NaN and zero rules as other
        // numbers, with latitude deciding before longitude.
        if (int c = compareNumbers(Value(x.latitude), Value(y.latitude))) return c;
        return compareNumbers(Value(x.longitude), Value(y.longitude));
    }
    case K::List: return compareLists(*a.asList(), *b.asList());
    case K::Map: return compareMaps(*a.asMap(), *b.asMap());
    default: return 0;
    }
}

}  // namespace platform::firestore
