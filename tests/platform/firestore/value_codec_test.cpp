#include "platform/firestore/value_codec.h"
#include "platform/value/value_json.h"

#include <QtEndian>

#include <gtest/gtest.h>

#include <limits>

using namespace Qt::StringLiterals;
using namespace platform;
using namespace platform::firestore;

namespace {

TEST(ValueCodecTest, KeysOfEveryScriptRoundTripAcrossManyDocuments) {
    // More distinct keys than the decoder's shared-key table holds, read in turns.
    std::vector<ValueMap> documents;
    for (int i = 0; i < 300; ++i)
        documents.push_back(ValueMap{{u"k%1"_s.arg(i), i},
                                     {u"ключ"_s, ValueMap{{QString::fromUtf16(u"\U0001F600"), i}, {u"a.b@c"_s, true}}},
                                     {u"deviceId"_s, u"d"_s}});
    for (int round = 0; round < 2; ++round) {
        for (const ValueMap& document : documents) {
            auto decoded = decodeDocument(encodeDocument(document));
            ASSERT_TRUE(decoded);
            EXPECT_EQ(*decoded, document);
            EXPECT_EQ(decoded->keys(), document.keys());
        }
    }
}

// Every key of a document read again is the string read before, not a copy: the many
// documents a listener holds (a day's sessions) share their keys. Two keys of a session
// fall in one row of the decoder's table ("finished" and "profileId", "id" and
// "discountedSeconds"); a table of one entry a row gave each read fresh copies of both.
void expectSharedKeys(const ValueMap& first, const ValueMap& second) {
    ASSERT_EQ(first.size(), second.size());
    auto a = first.begin();
    auto b = second.begin();
    for (; a != first.end(); ++a, ++b) {
        ASSERT_EQ(a->first, b->first);
        EXPECT_TRUE(a->first.isSharedWith(b->first)) << qPrintable(a->first);
        if (const ValueMap* inner = a->second.asMap()) expectSharedKeys(*inner, *b->second.asMap());
    }
}

TEST(ValueCodecTest, DocumentsOfOneKindShareTheirKeys) {
    const auto session = [](int i) {
        return ValueMap{{u"id"_s, u"s%1"_s.arg(i)},
                        {u"avatarId"_s, u"av1"_s},
                        {u"createdAt"_s, Timestamp{1'700'000'000 + i, 0}},
                        {u"deviceId"_s, u"d0"_s},
                        {u"discountedSeconds"_s, 0.0},
                        {u"finished"_s, true},
                        {u"illegally"_s, false},
                        {u"illegallyReason"_s, Value()},
                        {u"info"_s, ValueMap{{u"profileMplr"_s, 1.0},
                                             {u"concurrencyMplr"_s, 1.0},
                                             {u"illegalTimeMplr"_s, 1.0},
                                             {u"note"_s, Value()}}},
                        {u"profileId"_s, u"m0"_s},
                        {u"secondsOffline"_s, 0.0},
                        {u"secondsOnPoints"_s, 0.0},
                        {u"secondsOnline"_s, 600.0},
                        {u"timeInTokens"_s, 0.5},
                        {u"updatedAt"_s, Timestamp{1'700'000'600 + i, 0}},
                        {u"userId"_s, u"u1"_s},
                        {u"paid"_s, true},
                        {u"historicalMultipliers"_s, ValueList{}}};
    };
    auto first = decodeDocument(encodeDocument(session(1)));
    auto second = decodeDocument(encodeDocument(session(2)));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(*second, session(2));
    expectSharedKeys(*first, *second);
}

TEST(ValueCodecTest, TheFirstFormatWithUtf16KeysStillReads) {
    QByteArray blob(1, '\x01');
    auto u32 = [&](quint32 v) {
        char buf[4];
        qToLittleEndian(v, buf);
        blob.append(buf, 4);
    };
    auto utf16 = [&](const QString& s) {
        u32(quint32(s.size()));
        blob.append(reinterpret_cast<const char*>(s.utf16()), s.size() * 2);
    };
    u32(2);
    utf16(u"name"_s);
    blob.append('\x05');  // text
    utf16(u"Ann"_s);
    utf16(u"é"_s);
    blob.append('\x02');  // true
    auto decoded = decodeDocument(blob);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, (ValueMap{{u"name"_s, u"Ann"_s}, {u"é"_s, true}}));
    EXPECT_FALSE(decodeDocument(blob.left(blob.size() - 1)));
}

// Texts are stored as UTF-8; one that UTF-8 cannot carry (a lone surrogate) is kept
// exactly all the same.
TEST(ValueCodecTest, TextsAndReferencesRoundTripExactly) {
    const QChar lone[] = {QChar(0xD800), QChar(u'x')};
    const std::vector<QString> texts{u""_s, u"Ann"_s, u"ключ é 中文"_s, QString::fromUtf16(u"\U0001F600 ok"),
                                     QString(u'\0'), QString(lone, 2), QString(lone, 1)};
    for (const QString& text : texts) {
        const ValueMap document{{u"t"_s, text}, {u"list"_s, ValueList{text, 1}}, {u"ref"_s, DocumentPath{u"c/"_s + text}}};
        auto decoded = decodeDocument(encodeDocument(document));
        ASSERT_TRUE(decoded);
        EXPECT_TRUE(Value(*decoded).identicalTo(Value(document))) << text.size();
        EXPECT_EQ(*decoded->value(u"t").asText(), text);
    }
    // Format, count, key's length and key, tag, text's length and text.
    EXPECT_EQ(encodeDocument(ValueMap{{u"t"_s, u"abcd"_s}}).size(), 1 + 1 + 2 + 1 + 1 + 4);
}

TEST(ValueCodecTest, TheSecondFormatWithUtf16TextsStillReads) {
    QByteArray blob(1, '\x02');
    auto u32 = [&](quint32 v) {
        char buf[4];
        qToLittleEndian(v, buf);
        blob.append(buf, 4);
    };
    auto utf8 = [&](const QByteArray& s) {
        u32(quint32(s.size()));
        blob.append(s);
    };
    auto utf16 = [&](const QString& s) {
        u32(quint32(s.size()));
        blob.append(reinterpret_cast<const char*>(s.utf16()), s.size() * 2);
    };
    u32(2);
    utf8("name");
    blob.append('\x05');  // text
    utf16(u"Änn"_s);
    utf8("owner");
    blob.append('\x09');  // reference
    utf16(u"users/u1"_s);
    auto decoded = decodeDocument(blob);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, (ValueMap{{u"name"_s, u"Änn"_s}, {u"owner"_s, DocumentPath{u"users/u1"_s}}}));
    EXPECT_FALSE(decodeDocument(blob.left(blob.size() - 1)));
}

// Numbers are stored in as few bytes as they need; every value at the edges of its
// range comes back exactly, and a length or number that runs past the end, or longer
// than any written, is damage.
TEST(ValueCodecTest, NumbersAtTheEdgesRoundTripInTheirShortForm) {
    const std::vector<Value> values{Value(0),
                                    Value(-1),
                                    Value(63),
                                    Value(-64),
                                    Value(64),
                                    Value(std::numeric_limits<qint64>::max()),
                                    Value(std::numeric_limits<qint64>::min()),
                                    Value(-0.0),
                                    Value(1.5),
                                    Value(Timestamp{-62'135'596'800, 0}),
                                    Value(Timestamp{253'402'300'799, 999'999'999}),
                                    Value(Timestamp{-1, 5}),
                                    Value(QByteArray(200, 'b')),
                                    Value(ValueList(130, Value(true)))};
    for (const Value& value : values) {
        const ValueMap document{{u"v"_s, value}, {QString(300, u'k'), ValueList{value}}};
        const QByteArray blob = encodeDocument(document);
        auto decoded = decodeDocument(blob);
        ASSERT_TRUE(decoded) << toJson(value).toStdString();
        EXPECT_TRUE(Value(*decoded).identicalTo(Value(document))) << toJson(value).toStdString();
        for (qsizetype cut = 1; cut < blob.size(); cut += 7) EXPECT_FALSE(decodeDocument(blob.left(cut)));
    }
    EXPECT_EQ(encodeDocument(ValueMap{{u"n"_s, 5}}).size(), 1 + 1 + 2 + 1 + 1);
    EXPECT_EQ(encodeDocument(ValueMap{{u"t"_s, Timestamp{1'700'000'000, 0}}}).size(), 1 + 1 + 2 + 1 + 5 + 1);
    QByteArray overlong("\x04\x01\x01n\x03", 5);
    overlong.append(QByteArray(11, char(0x80)));
    overlong.append('\x01');
    EXPECT_FALSE(decodeDocument(overlong));
    EXPECT_FALSE(decodeDocument(QByteArray("\x04\xff\xff\xff\xff\x7f", 6))) << "a count beyond the blob";
}

// Documents written before numbers took their short form (4 bytes for each length and
// count, 8 for an integer, 12 for a timestamp) still read.
TEST(ValueCodecTest, TheThirdFormatWithFixedWidthNumbersStillReads) {
    QByteArray blob(1, '\x03');
    auto fixed = [&](auto v) {
        char buf[sizeof(v)];
        qToLittleEndian(v, buf);
        blob.append(buf, sizeof(v));
    };
    auto utf8 = [&](const QByteArray& s) {
        fixed(quint32(s.size()));
        blob.append(s);
    };
    fixed(quint32(3));
    utf8("n");
    blob.append('\x03');  // integer
    fixed(qint64(-7));
    utf8("at");
    blob.append('\x07');  // timestamp
    fixed(qint64(1'700'000'000));
    fixed(quint32(42));
    utf8("tags");
    blob.append('\x0a');  // list
    fixed(quint32(1));
    blob.append('\x05');  // text
    utf8("x");
    auto decoded = decodeDocument(blob);
    ASSERT_TRUE(decoded);
    EXPECT_TRUE(Value(*decoded).identicalTo(
        Value(ValueMap{{u"n"_s, -7}, {u"at"_s, Timestamp{1'700'000'000, 42}}, {u"tags"_s, ValueList{u"x"_s}}})));
    EXPECT_FALSE(decodeDocument(blob.left(blob.size() - 1)));
}

}  // namespace
