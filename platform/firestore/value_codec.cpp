#include "platform/firestore/value_codec.h"

#include "platform/firestore/firestore_error.h"

#include <QtEndian>

#include <cstring>
#include <optional>

using namespace Qt::StringLiterals;

namespace platform::firestore {

namespace {

// 1: every text in UTF-16. 2: map keys in UTF-8 (nearly always ASCII, so half the
// bytes); other texts stay UTF-16. 3: texts in UTF-8 too. 4: lengths, counts, integers
// and timestamps as variable-length numbers (LEB128, signed ones zigzag), where 3 gave
// them 4 or 8 bytes: a year of a family's documents took 312 MB in 3 (a heartbeat's 11
// fields 115 bytes, half of them lengths), which kept the file above 1.5 times its
// documents as JSON. All four are read; a document is written in 4 when it is next
// written.
constexpr quint8 kFormatVersion = 4;
constexpr quint8 kUtf16KeysFormat = 1;
constexpr quint8 kUtf16TextsFormat = 2;
constexpr quint8 kVarintFormat = 4;
// A LEB128 number of 64 bits takes at most this many bytes.
constexpr int kMaxVarintBytes = 10;
// 0001-01-01T00:00:00Z and 9999-12-31T23:59:59Z, the range the store's timestamps cover.
constexpr qint64 kMinTimestampSeconds = -62'135'596'800;
constexpr qint64 kMaxTimestampSeconds = 253'402'300'799;

enum Tag : quint8 {
    kNull = 0,
    kFalse = 1,
    kTrue = 2,
    kInteger = 3,
    kDouble = 4,
    kText = 5,
    kBytes = 6,
    kTimestamp = 7,
    kGeoPoint = 8,
    kReference = 9,
    kList = 10,
    kMap = 11,
    // A text that UTF-8 cannot carry (a lone surrogate), kept exactly in UTF-16.
    kUtf16Text = 12,
};

class Writer {
public:
    QByteArray out;

    void byte(quint8 b) { out.append(char(b)); }
    void varint(quint64 v) {
        while (v >= 0x80) {
            out.append(char(quint8(v) | 0x80));
            v >>= 7;
        }
        out.append(char(v));
    }
    void zigzag(qint64 v) { varint((quint64(v) << 1) ^ quint64(v >> 63)); }
    void u32(quint32 v) { varint(v); }
    void i64(qint64 v) {
        char buf[8];
        qToLittleEndian(v, buf);
        out.append(buf, 8);
    }
    void f64(double d) {
        quint64 bits;
        std::memcpy(&bits, &d, 8);
        i64(qint64(bits));
    }
    // UTF-8 where it says the same; otherwise UTF-16 under its own tag.
    void text(quint8 tag, const QString& s) {
        if (!s.isValidUtf16()) {
            byte(kUtf16Text);
            byte(tag);
            utf16(s);
            return;
        }
        byte(tag);
        utf8(s);
    }
    void utf16(const QString& s) {
        u32(quint32(s.size()));
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
        out.append(reinterpret_cast<const char*>(s.utf16()), s.size() * 2);
#else
        for (QChar c : s) {
            char buf[2];
            qToLittleEndian(quint16(c.unicode()), buf);
            out.append(buf, 2);
        }
#endif
    }
    void value(const Value& v) {
        using K = Value::Kind;
        switch (v.kind()) {
        case K::Null: byte(kNull); break;
        case K::Bool: byte(*v.asBool() ? kTrue : kFalse); break;
        case K::Integer:
            byte(kInteger);
            zigzag(*v.asInteger());
            break;
        case K::Double: byte(kDouble); f64(*v.asDouble()); break;
        case K::Text: text(kText, *v.asText()); break;
        case K::Bytes:
            byte(kBytes);
            u32(quint32(v.asBytes()->size()));
            out.append(*v.asBytes());
            break;
        case K::Timestamp: {
            const auto t = *v.asTimestamp();
            byte(kTimestamp);
            zigzag(t.seconds);
            varint(quint32(t.nanoseconds));
            break;
        }
        case K::GeoPoint: {
            const auto g = *v.asGeoPoint();
            byte(kGeoPoint);
            f64(g.latitude);
            f64(g.longitude);
            break;
        }
        case K::Reference: text(kReference, v.asReference()->path); break;
        case K::List:
            byte(kList);
            u32(quint32(v.asList()->size()));
            for (const Value& e : *v.asList()) value(e);
            break;
        case K::Map: byte(kMap); map(*v.asMap()); break;
        default: byte(kNull); break;  // sentinels are resolved before anything is stored
        }
    }
    void utf8(const QString& s) {
        const QByteArray utf8 = s.toUtf8();
        u32(quint32(utf8.size()));
        out.append(utf8);
    }
    void map(const ValueMap& m) {
        u32(quint32(m.size()));
        for (const auto& [k, v] : m) {
            utf8(k);
            value(v);
        }
    }
};

// Documents repeat the same few keys: decoding shares one string per key instead of
// allocating it for every document. A small table by hash of the stored bytes, two
// entries a row: with one, two keys of the same document that met in a row pushed each
// other out, and every document read got fresh copies of both.
class KeyTable {
public:
    QString intern(QByteArrayView stored, bool utf16) {
        Row& row = rows_[qHash(stored) % kRows];
        for (int way = 0; way < 2; ++way) {
            Slot& slot = row.slots[way];
            if (slot.utf16 == utf16 && QByteArrayView(slot.stored) == stored) {
                row.older = 1 - way;
                return slot.text;
            }
        }
        // The entry not used last makes way.
        const int way = row.older;
        row.older = 1 - way;
        Slot& slot = row.slots[way];
        slot.stored = stored.toByteArray();
        slot.utf16 = utf16;
        slot.text = utf16 ? fromUtf16(stored) : QString::fromUtf8(stored);
        return slot.text;
    }

    static QString fromUtf16(QByteArrayView stored) {
        const qsizetype n = stored.size() / 2;
        QString s(n, Qt::Uninitialized);
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
        std::memcpy(s.data(), stored.data(), size_t(n) * 2);
#else
        for (qsizetype i = 0; i < n; ++i) s[i] = QChar(qFromLittleEndian<quint16>(stored.data() + 2 * i));
#endif
        return s;
    }

private:
    static constexpr size_t kRows = 128;
    struct Slot {
        QByteArray stored;
        bool utf16 = false;
        QString text;
    };
    struct Row {
        Slot slots[2];
        int older = 0;  // the entry to replace next
    };
    Row rows_[kRows];
};

class Reader {
public:
    Reader(QByteArrayView data, KeyTable& keys, KeyTable& shortTexts)
        : data_(data), keys_(keys), shortTexts_(shortTexts) {}

    // Keys are UTF-16 in the first format, other texts in the first two; numbers are
    // variable-length from the fourth.
    bool utf16Keys = false;
    bool utf16Texts = false;
    bool varints = false;

    bool failed = false;

    bool atEnd() const { return pos_ == data_.size(); }

    quint8 byte() {
        if (!need(1)) return 0;
        return quint8(data_[pos_++]);
    }
    quint32 fixed32() {
        if (!need(4)) return 0;
        const auto v = qFromLittleEndian<quint32>(data_.data() + pos_);
        pos_ += 4;
        return v;
    }
    quint64 varint() {
        quint64 v = 0;
        for (int i = 0; i < kMaxVarintBytes; ++i) {
            if (!need(1)) return 0;
            const quint8 b = quint8(data_[pos_++]);
            v |= quint64(b & 0x7F) << (7 * i);
            if (!(b & 0x80)) return v;
        }
        failed = true;  // longer than any number written
        return 0;
    }
    // A length or a count.
    quint32 u32() {
        if (!varints) return fixed32();
        const quint64 v = varint();
        if (v > 0xFFFFFFFFu) failed = true;
        return failed ? 0 : quint32(v);
    }
    qint64 integer() {
        if (!varints) return i64();
        const quint64 v = varint();
        return qint64(v >> 1) ^ -qint64(v & 1);
    }
    qint64 i64() {
        if (!need(8)) return 0;
        const auto v = qFromLittleEndian<qint64>(data_.data() + pos_);
        pos_ += 8;
        return v;
    }
    double f64() {
        const quint64 bits = quint64(i64());
        double d;
        std::memcpy(&d, &bits, 8);
        return d;
    }
    QString text() { return utf16Texts ? utf16() : utf8(); }
    QString utf16() {
        const quint32 n = u32();
        if (!need(qsizetype(n) * 2)) return {};
        QString s = KeyTable::fromUtf16(data_.sliced(pos_, qsizetype(n) * 2));
        pos_ += qsizetype(n) * 2;
        return s;
    }
    QString utf8() {
        const quint32 n = u32();
        if (!need(n)) return {};
        // Short texts (ids of the account, avatar, device a document belongs to) repeat
        // from one document to the next: the documents a screen holds share them.
        QString s = n <= kSharedTextBytes ? shortTexts_.intern(data_.sliced(pos_, n), false)
                                          : QString::fromUtf8(data_.sliced(pos_, n));
        pos_ += n;
        return s;
    }
    QString key() {
        const qsizetype n = qsizetype(u32()) * (utf16Keys ? 2 : 1);
        if (!need(n)) return {};
        QString s = keys_.intern(data_.sliced(pos_, n), utf16Keys);
        pos_ += n;
        return s;
    }
    Value value(int depth) {
        if (depth > kMaxNestingDepth) {
            failed = true;
            return {};
        }
        switch (byte()) {
        case kNull: return {};
        case kFalse: return false;
        case kTrue: return true;
        case kInteger: return integer();
        case kDouble: return f64();
        case kText: return text();
        case kBytes: {
            const quint32 n = u32();
            if (!need(n)) return {};
            QByteArray bytes(data_.data() + pos_, qsizetype(n));
            pos_ += n;
            return bytes;
        }
        case kTimestamp: {
            Timestamp t;
            t.seconds = integer();
            const quint32 nanos = u32();
            if (nanos > 999'999'999) failed = true;
            t.nanoseconds = qint32(nanos);
            return t;
        }
        case kGeoPoint: {
            GeoPoint g;
            g.latitude = f64();
            g.longitude = f64();
            return g;
        }
        case kReference: return DocumentPath{text()};
        case kList: {
            const quint32 n = u32();
            // Every element takes at least one byte: a count beyond what is left is damage.
            if (!need(n)) return {};
            ValueList list;
            list.reserve(n);
            for (quint32 i = 0; i < n && !failed; ++i) list.push_back(value(depth + 1));
            return list;
        }
        case kMap: return map(depth + 1);
        case kUtf16Text: {
            if (utf16Texts) break;  // not written in the formats whose texts are all UTF-16
            const quint8 tag = byte();
            if (tag == kText) return utf16();
            if (tag == kReference) return DocumentPath{utf16()};
            break;
        }
        default: break;
        }
        failed = true;
        return {};
    }
    ValueMap map(int depth) {
        const quint32 n = u32();
        // Every entry takes at least its key's length and a value's tag.
        if (!need(qsizetype(n) * (varints ? 2 : 5))) return {};
        std::vector<ValueMap::Entry> entries;
        entries.reserve(n);
        for (quint32 i = 0; i < n && !failed; ++i) {
            QString k = key();
            entries.emplace_back(std::move(k), value(depth));
        }
        return ValueMap::fromEntries(std::move(entries));
    }

private:
    bool need(qsizetype n) {
        if (failed || n < 0 || data_.size() - pos_ < n) {
            failed = true;
            return false;
        }
        return true;
    }

    static constexpr quint32 kSharedTextBytes = 40;

    QByteArrayView data_;
    qsizetype pos_ = 0;
    KeyTable& keys_;
    KeyTable& shortTexts_;
};

// The same depth count as Reader::value.
std::optional<QString> unstorable(const Value& value, int depth) {
    if (depth > kMaxNestingDepth) return u"maps and lists are nested deeper than %1 levels"_s.arg(kMaxNestingDepth);
    if (const auto t = value.asTimestamp()) {
        if (t->nanoseconds < 0 || t->nanoseconds > 999'999'999)
            return u"a timestamp's nanoseconds (%1) are outside 0 to 999999999"_s.arg(t->nanoseconds);
        if (t->seconds < kMinTimestampSeconds || t->seconds > kMaxTimestampSeconds)
            return u"a timestamp (%1 seconds) is outside the years 1 to 9999"_s.arg(t->seconds);
    }
    if (const ValueList* list = value.asList())
        for (const Value& element : *list)
            if (auto problem = unstorable(element, depth + 1)) return problem;
    if (const ValueMap* map = value.asMap())
        for (const auto& [key, element] : *map)
            if (auto problem = unstorable(element, depth + 1)) return problem;
    return std::nullopt;
}

}  // namespace

Expected<void> checkStorable(const ValueMap& data) {
    for (const auto& [key, value] : data)
        if (auto problem = unstorable(value, 0))
            return makeError(codes::kInvalidArgument, u"Invalid data in field \"%1\": %2."_s.arg(key, *problem));
    return {};
}

QByteArray encodeDocument(const ValueMap& data) {
    Writer writer;
    writer.out.reserve(64);
    writer.byte(kFormatVersion);
    writer.map(data);
    return std::move(writer.out);
}

Expected<ValueMap> decodeDocument(QByteArrayView blob) {
    // One table per thread: a reader on another thread never touches it.
    thread_local KeyTable keys;
    thread_local KeyTable shortTexts;
    Reader reader(blob, keys, shortTexts);
    const quint8 format = reader.byte();
    reader.utf16Keys = format == kUtf16KeysFormat;
    reader.utf16Texts = format == kUtf16KeysFormat || format == kUtf16TextsFormat;
    reader.varints = format >= kVarintFormat;
    if (format < kUtf16KeysFormat || format > kFormatVersion || reader.failed)
        return makeError(codes::kDataLoss, u"A stored document has an unknown format."_s);
    ValueMap data = reader.map(0);
    if (reader.failed || !reader.atEnd())
        return makeError(codes::kDataLoss, u"A stored document is damaged."_s);
    return data;
}

}  // namespace platform::firestore
