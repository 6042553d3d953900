/*
 * Checks that packing and unpacking undo each other across joined gzip members, that damaged input
 * is reported as data loss, and that output beyond the caller's limit is refused.
 */
#include "app/utils/gzip.h"
#include "platform/core/error_codes.h"

#include <gtest/gtest.h>

namespace {

QByteArray gzipTestText() {
    QByteArray text;
    for (int i = 0; i < 5000; ++i)
        text += "{\"start\":" + QByteArray::number(i) + ",\"url\":\"https://example.org/\"}\n";
    return text;
}

TEST(Gzip, ReadsEveryMemberOfWhatItWrote) {
    const QByteArray first = gzipTestText();
    const QByteArray second = "one more line\n";
    // Joined gzip members form one valid stream, so a reader that stopped after the first would
    // lose the second text.
    const auto read = Gzip::decompress(QByteArray(Gzip::compress(first) + Gzip::compress(second)), 1 << 20);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, first + second);
}

TEST(Gzip, RefusesDamagedCutAndOverlongInput) {
    const QByteArray packed = Gzip::compress(gzipTestText());
    QByteArray flipped = packed;
    flipped[packed.size() / 2] = char(flipped[packed.size() / 2] ^ 0x5a);
    // chopped(4) cuts only the length field from the gzip trailer; the compressed data itself is
    // whole.
    for (const QByteArray& bad :
         QList<QByteArray>{QByteArray(), QByteArray("plain text"), packed.left(packed.size() / 2), packed.chopped(4),
                           flipped, packed + "trailing"}) {
        const auto read = Gzip::decompress(bad, 1 << 20);
        ASSERT_FALSE(read) << bad.size();
        EXPECT_EQ(read.error().code, platform::errc::kDataLoss);
    }
    // The limit counts unpacked bytes: 1048576 against 1000.
    const auto flood = Gzip::decompress(Gzip::compress(QByteArray(1 << 20, 'x')), 1000);
    ASSERT_FALSE(flood);
    EXPECT_EQ(flood.error().code, platform::errc::kSizeExceeded);
}

}  // namespace
