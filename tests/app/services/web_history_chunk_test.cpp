/*
 * Checks the two halves of a web history chunk: the file name, which tells the latest visit end
 * without a download, and the packed body, which holds one JSON object a line. Names that break
 * the pattern read as -1, and a body that is not gzip or holds too many visits is refused as a
 * whole.
 */
#include "app/services/web_history_chunk.h"
#include "app/utils/gzip.h"
#include "platform/core/error_codes.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

struct ChunkNameCase {
    const char* name;
    QString path;
    qint64 maxEnd;
};

class WebHistoryChunkNameTest : public ::testing::TestWithParam<ChunkNameCase> {};

TEST_P(WebHistoryChunkNameTest, ReadsTheLatestEndFromTheName) {
    EXPECT_EQ(WebHistoryChunk::maxEnd(GetParam().path), GetParam().maxEnd);
}

// The leading 13 digits are 9,999,999,999,999 minus the latest end, so later chunks sort first:
// 9,999,999,999,999 - 8,299,999,999,999 gives 1,700,000,000,000. Only the last part of the path is
// read, so underscores in a folder name do not help a name that lacks its own.
INSTANTIATE_TEST_SUITE_P(
    Names, WebHistoryChunkNameTest,
    ::testing::Values(ChunkNameCase{"ThreeParts", u"web_history/v1/a/2024-03-01/8299999999999_dev_1.jsonl.gz"_s,
                                    1'700'000'000'000},
                      ChunkNameCase{"MoreParts", u"8290705599999_dev_1_x.jsonl.gz"_s, 1'709'294'400'000},
                      ChunkNameCase{"TwelveDigits", u"829999999999_dev_1.jsonl.gz"_s, -1},
                      ChunkNameCase{"FourteenDigits", u"82999999999990_dev_1.jsonl.gz"_s, -1},
                      ChunkNameCase{"TwoParts", u"8299999999999_dev.jsonl.gz"_s, -1},
                      ChunkNameCase{"NotANumber", u"82999999999x9_dev_1.jsonl.gz"_s, -1},
                      ChunkNameCase{"Signed", u"-299999999999_dev_1.jsonl.gz"_s, -1},
                      ChunkNameCase{"OtherEnding", u"8299999999999_dev_1.jsonl"_s, -1},
                      ChunkNameCase{"UnderscoreInFolderOnly", u"a_b_c/8299999999999.jsonl.gz"_s, -1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WebHistoryChunk, NamesRoundTrip) {
    const QString name = WebHistoryChunk::fileName(1'709'294'400'000, u"dev-1"_s, u"7"_s);
    EXPECT_EQ(name, u"8290705599999_dev-1_7.jsonl.gz"_s);
    EXPECT_EQ(WebHistoryChunk::maxEnd(name), 1'709'294'400'000);
}

TEST(WebHistoryChunk, DecodesLinesAndNamesOnlyTheFirstBadOne) {
    const QByteArray text =
        "{\"start\":1,\"end\":2,\"domain\":\"a\"}\r\n\n  \n[]\n{\"start\":3,\"end\":4,\"domain\":\"b\"}\nnope";
    const auto decoded = WebHistoryChunk::decode(Gzip::compress(text));
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->records.size(), 2u);
    EXPECT_EQ(decoded->records[0].domain, u"a"_s);
    EXPECT_EQ(decoded->records[1].start, 3);
    EXPECT_EQ(decoded->firstError, u"line 4 is not a JSON object"_s);
    EXPECT_FALSE(WebHistoryChunk::decode("not gzip"));
}

// The shortest line takes a hundred times its bytes once read: a small file of many of
// them is refused rather than read into gigabytes.
TEST(WebHistoryChunk, RefusesAChunkOfMoreVisitsThanAnyWeekHolds) {
    const auto flood =
        WebHistoryChunk::decode(Gzip::compress(QByteArray("{}\n").repeated(WebHistoryChunk::kMaxVisits + 1)));
    ASSERT_FALSE(flood);
    EXPECT_EQ(flood.error().code, platform::errc::kSizeExceeded);
}

}  // namespace
