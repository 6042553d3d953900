#include "platform/firestore/value_codec.h"

#include <QtEndian>

#include <gtest/gtest.h>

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
    EXPECT_EQ(encodeDocument(ValueMap{{u"t"_s, u"abcd"_s}}).size(), 1 + 4 + 5 + 1 + 4 + 4);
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

}  // namespace
