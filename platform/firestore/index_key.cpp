#include "platform/firestore/index_key.h"

#include <QtEndian>

#include <cmath>
#include <cstring>
#include <limits>

namespace platform::firestore {

namespace {

// One label per kind, rising in the store's order across kinds; NaN sorts before
// every other number, so it has its own label just below the numbers'.
enum Label : quint8 {
    kLabelNull = 0x05,
    kLabelBool = 0x0A,
    kLabelNaN = 0x0F,
    kLabelNumber = 0x10,
    kLabelTimestamp = 0x14,
    kLabelText = 0x19,
    kLabelBytes = 0x1E,
    kLabelReference = 0x25,
    kLabelGeoPoint = 0x2D,
    kLabelList = 0x32,
    kLabelMap = 0x37,
};

// Inside lists and maps: the end sorts before any element, so a shorter list comes first.
constexpr char kEnd = 0x00;
constexpr char kEntry = 0x01;

// Strings end with 00 01 and hold their 00 bytes as 00 FF: a prefix sorts first and
// the encoding stays self-delimiting. References put 00 02 between segments, so they
// compare segment by segment.
constexpr char kEscape = 0x00;
constexpr char kEscapedNull = char(0xFF);
constexpr char kStringEnd = 0x01;
constexpr char kSegmentEnd = 0x02;

void appendEscaped(QByteArray& out, QByteArrayView bytes) {
    for (char c : bytes) {
        out.append(c);
        if (c == kEscape) out.append(kEscapedNull);
    }
}

void appendString(QByteArray& out, QByteArrayView bytes) {
    appendEscaped(out, bytes);
    out.append(kEscape);
    out.append(kStringEnd);
}

void appendBigEndian(QByteArray& out, quint64 v) {
    char buf[8];
    qToBigEndian(v, buf);
    out.append(buf, 8);
}

// Doubles as unsigned integers in the same order: flip the sign bit of positives,
// every bit of negatives.
quint64 orderedDouble(double d) {
    if (d == 0) d = 0;  // -0.0 equals 0.0
    quint64 bits;
    std::memcpy(&bits, &d, 8);
    return (bits & (quint64(1) << 63)) ? ~bits : bits | (quint64(1) << 63);
}

quint64 orderedInteger(qint64 i) { return quint64(i) ^ (quint64(1) << 63); }

// A number as the nearest double, then how far the exact value lies from it: integers
// beyond 2^53 that share a double still order exactly, and an integer equal to a
// double encodes the same.
void appendNumber(QByteArray& out, const Value& value) {
    qint64 offset = 0;
    double nearest;
    if (const auto i = value.asInteger()) {
        nearest = double(*i);
        if (nearest >= 9223372036854775808.0)
            offset = (*i - std::numeric_limits<qint64>::max()) - 1;  // i − 2^63, without overflow
        else
            offset = *i - qint64(nearest);
    } else {
        nearest = *value.asDouble();
        if (std::isnan(nearest)) {
            out.append(char(kLabelNaN));
            return;
        }
    }
    out.append(char(kLabelNumber));
    appendBigEndian(out, orderedDouble(nearest));
    appendBigEndian(out, orderedInteger(offset));
}

void appendReference(QByteArray& out, QStringView path) {
    qsizetype start = 0;
    while (true) {
        qsizetype slash = path.indexOf(u'/', start);
        const bool last = slash < 0;
        if (last) slash = path.size();
        appendEscaped(out, path.mid(start, slash - start).toUtf8());
        out.append(kEscape);
        out.append(last ? kStringEnd : kSegmentEnd);
        if (last) return;
        start = slash + 1;
    }
}

}  // namespace

void appendIndexValue(QByteArray& out, const Value& value) {
    using K = Value::Kind;
    switch (value.kind()) {
    case K::Null: out.append(char(kLabelNull)); return;
    case K::Bool:
        out.append(char(kLabelBool));
        out.append(*value.asBool() ? char(1) : char(0));
        return;
    case K::Integer:
    case K::Double: appendNumber(out, value); return;
    case K::Timestamp: {
        const auto t = *value.asTimestamp();
        out.append(char(kLabelTimestamp));
        appendBigEndian(out, orderedInteger(t.seconds));
        char nanos[4];
        qToBigEndian(quint32(t.nanoseconds), nanos);
        out.append(nanos, 4);
        return;
    }
    case K::Text:
        out.append(char(kLabelText));
        appendString(out, value.asText()->toUtf8());
        return;
    case K::Bytes:
        out.append(char(kLabelBytes));
        appendString(out, *value.asBytes());
        return;
    case K::Reference:
        out.append(char(kLabelReference));
        appendReference(out, value.asReference()->path);
        return;
    case K::GeoPoint: {
        const auto g = *value.asGeoPoint();
        out.append(char(kLabelGeoPoint));
        appendBigEndian(out, std::isnan(g.latitude) ? 0 : orderedDouble(g.latitude));
        appendBigEndian(out, std::isnan(g.longitude) ? 0 : orderedDouble(g.longitude));
        return;
    }
    case K::List:
        out.append(char(kLabelList));
        for (const Value& element : *value.asList()) appendIndexValue(out, element);
        out.append(kEnd);
        return;
    case K::Map: {
        // Maps compare by their keys in code-point order, which is UTF-8 byte order.
        std::vector<std::pair<QByteArray, const Value*>> entries;
        entries.reserve(size_t(value.asMap()->size()));
        for (const auto& [key, v] : *value.asMap()) entries.emplace_back(key.toUtf8(), &v);
        std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        out.append(char(kLabelMap));
        for (const auto& [key, v] : entries) {
            out.append(kEntry);
            appendString(out, key);
            appendIndexValue(out, *v);
        }
        out.append(kEnd);
        return;
    }
    default: out.append(char(kLabelNull)); return;  // sentinels are resolved before anything is stored
    }
}

QByteArray indexValue(const Value& value) {
    QByteArray out;
    out.reserve(24);
    appendIndexValue(out, value);
    return out;
}

void appendDescendingIndexValue(QByteArray& out, const Value& value) {
    const qsizetype start = out.size();
    appendIndexValue(out, value);
    for (qsizetype i = start; i < out.size(); ++i) out[i] = char(~quint8(out[i]));
}

QByteArray kindLowerBound(const Value& value) {
    QByteArray label = indexValue(value).left(1);
    if (label[0] == char(kLabelNumber)) label[0] = char(kLabelNaN);
    return label;
}

QByteArray kindUpperBound(const Value& value) {
    QByteArray label = indexValue(value).left(1);
    if (label[0] == char(kLabelNaN)) label[0] = char(kLabelNumber);
    label[0] = char(quint8(label[0]) + 1);
    return label;
}

QByteArray prefixSuccessor(QByteArray prefix) {
    while (!prefix.isEmpty() && quint8(prefix.back()) == 0xFF) prefix.chop(1);
    if (!prefix.isEmpty()) prefix.back() = char(quint8(prefix.back()) + 1);
    return prefix;
}

}  // namespace platform::firestore
