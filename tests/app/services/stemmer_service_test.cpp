#include "app/services/stemmer_service.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

struct StemCase {
    const char16_t* text;
    QStringList stems;
};

class StemmerStems : public ::testing::TestWithParam<StemCase> {};

TEST_P(StemmerStems, GiveTheSortedDistinctStems) {
    EXPECT_EQ(StemmerService::instance().stem(QString::fromUtf16(GetParam().text)), GetParam().stems);
}

INSTANTIATE_TEST_SUITE_P(Texts, StemmerStems,
                         ::testing::Values(
                             // Brackets and the full stop go; the words are lower-cased before stemming.
                             StemCase{u"Wash the (big) car.", {u"big"_s, u"car"_s, u"the"_s, u"wash"_s}},
                             StemCase{u"Washing", {u"wash"_s}}, StemCase{u"   ", {}}, StemCase{u"", {}},
                             // Single letters disappear; a repeated stem is kept once.
                             StemCase{u"a b cd", {u"cd"_s}}, StemCase{u"cars car, [car]", {u"car"_s}},
                             // Line breaks and runs of blanks split words too.
                             StemCase{u"feed\nthe\r\ndog    now", {u"dog"_s, u"feed"_s, u"now"_s, u"the"_s}},
                             // Other punctuation stays attached to its word.
                             StemCase{u"Done!", {u"done!"_s}},
                             // Published Porter2 pairs, exceptional forms included.
                             StemCase{u"running", {u"run"_s}}, StemCase{u"skies", {u"sky"_s}},
                             StemCase{u"dying", {u"die"_s}}, StemCase{u"generously", {u"generous"_s}},
                             StemCase{u"news", {u"news"_s}}, StemCase{u"tidying", {u"tidi"_s}}));

TEST(StemmerService, IsOnePerProcessState) { EXPECT_EQ(&StemmerService::instance(), &StemmerService::instance()); }

}  // namespace
