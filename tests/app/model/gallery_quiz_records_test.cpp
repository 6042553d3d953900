#include "app/model/image_gallery_picture.h"
#include "app/model/quiz_question.h"
#include "tests/app/model/recording_record_log.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::Value;
using platform::ValueList;
using platform::ValueMap;

namespace {

struct PictureReadCase {
    const char* name;
    ValueMap data;
    bool reads;
};

class PictureReads : public ::testing::TestWithParam<PictureReadCase> {};

TEST_P(PictureReads, SkipMalformedDocumentsWithALogLine) {
    RecordingRecordLog log;
    const auto picture = ImageGalleryPicture::fromDocumentSnapshot(u"p1"_s, GetParam().data, log);
    EXPECT_EQ(picture.has_value(), GetParam().reads);
    EXPECT_EQ(log.entries.size(), GetParam().reads ? 0u : 1u);
    if (picture) EXPECT_EQ(picture->id, u"p1"_s);
}

INSTANTIATE_TEST_SUITE_P(
    Documents, PictureReads,
    ::testing::Values(PictureReadCase{"Plain", ValueMap{{u"url"_s, u"u"_s}}, true},
                      PictureReadCase{"NoUrl", ValueMap{{u"stems"_s, Value(ValueList{Value(u"a"_s)})}}, false},
                      PictureReadCase{"StemOfAnotherKind",
                                      ValueMap{{u"url"_s, u"u"_s}, {u"stems"_s, Value(ValueList{Value(qint64(3))})}}, false},
                      PictureReadCase{"UseOfAnotherKind",
                                      ValueMap{{u"url"_s, u"u"_s}, {u"lastUsedAt"_s, u"yesterday"_s}}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(QuizQuestionRecord, ReadsRandomPositionsStrictlyAndCopiesThem) {
    const auto plain = QuizQuestion::fromDocumentSnapshot(u"q"_s, ValueMap{{u"questionText"_s, u"?"_s}});
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->random);
    EXPECT_TRUE(plain->forRequest().value(u"random").isNull());
    const ValueMap random{{u"0"_s, u"a"_s}, {u"1"_s, u"b"_s}};
    const QuizQuestion copy = plain->copyWith({.random = random});
    EXPECT_EQ(copy.random, random);
    EXPECT_EQ(copy.questionText, u"?"_s);
    EXPECT_FALSE(QuizQuestion::fromDocumentSnapshot(u"q"_s, ValueMap{{u"random"_s, ValueMap{{u"0"_s, u"a"_s}}}}));
    EXPECT_FALSE(QuizQuestion::fromDocumentSnapshot(u"q"_s, ValueMap{{u"publishedTo"_s, u"PUBLIC"_s}}));
}

}  // namespace
