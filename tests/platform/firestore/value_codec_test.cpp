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

}  // namespace
