/*
 * Checks how gallery pictures, quiz questions and quiz answers are read, copied, compared and
 * written. Picture and question reads run as tables of documents in which one detail differs, and
 * the two fail differently: a bad picture is skipped with a log entry, while a bad question gives
 * a result without a value. Unknown question type or difficulty names do not fail the read but
 * fall back to defaults. The remaining tests cover ordering, equality, the values of new records
 * and the names and title keys of the enums.
 */
#include "app/model/image_gallery_picture.h"
#include "app/model/quiz_answer.h"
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

// Ties the two outcomes together: a good document gives a picture and leaves the log empty, a bad
// one gives no picture and exactly one entry. A second entry for the same document would fail the
// case too.
TEST_P(PictureReads, SkipMalformedDocumentsWithALogLine) {
    RecordingRecordLog log;
    const auto picture = ImageGalleryPicture::fromDocumentSnapshot(u"p1"_s, GetParam().data, log);
    EXPECT_EQ(picture.has_value(), GetParam().reads);
    EXPECT_EQ(log.entries.size(), GetParam().reads ? 0u : 1u);
    if (picture) EXPECT_EQ(picture->id, u"p1"_s);
}

// The url is the required key; stems and lastUsedAt may be absent but must have the right kind
// when present. A single number among the stems or a text in place of a time rejects the whole
// picture. The last argument names the cases, and GoogleTest needs such names to be unique and
// made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Documents, PictureReads,
    ::testing::Values(PictureReadCase{"Plain", ValueMap{{u"url"_s, u"u"_s}}, true},
                      PictureReadCase{"NoUrl", ValueMap{{u"stems"_s, Value(ValueList{Value(u"a"_s)})}}, false},
                      PictureReadCase{"StemOfAnotherKind",
                                      ValueMap{{u"url"_s, u"u"_s}, {u"stems"_s, Value(ValueList{Value(qint64(3))})}}, false},
                      PictureReadCase{"UseOfAnotherKind",
                                      ValueMap{{u"url"_s, u"u"_s}, {u"lastUsedAt"_s, u"yesterday"_s}}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Equality looks at the url alone, so pictures with different ids and last uses are equal when
// their url matches, and the same id with another url is not equal.
TEST(ImageGalleryPictureRecord, EqualByAddressAndOrderedByLastUseNeverUsedLast) {
    // Builds a picture whose single stem is its id; an empty usedAt leaves lastUsedAt unset,
    // meaning it has not been used.
    const auto picture = [](const QString& id, const QString& url, std::optional<qint64> usedAt) {
        ImageGalleryPicture p;
        p.id = id;
        p.url = url;
        p.stems = {id};
        if (usedAt) p.lastUsedAt = platform::Timestamp{*usedAt, 0};
        return p;
    };
    EXPECT_EQ(picture(u"a"_s, u"https://x.test/1.png"_s, 5), picture(u"b"_s, u"https://x.test/1.png"_s, std::nullopt));
    EXPECT_NE(picture(u"a"_s, u"https://x.test/1.png"_s, 5), picture(u"a"_s, u"https://x.test/2.png"_s, 5));
    // Equal pictures must hash alike even with another id and time, otherwise lookups in a QHash
    // or QSet would miss them.
    EXPECT_EQ(qHash(picture(u"a"_s, u"u"_s, 1)), qHash(picture(u"b"_s, u"u"_s, 2)));

    // The input is deliberately mixed. Sorting puts the latest use first, 30 then 20 then 10, and
    // the two unused pictures at the end.
    std::vector<ImageGalleryPicture> pictures{picture(u"never1"_s, u"n1"_s, std::nullopt), picture(u"old"_s, u"o"_s, 10),
                                              picture(u"never2"_s, u"n2"_s, std::nullopt), picture(u"new"_s, u"w"_s, 30),
                                              picture(u"mid"_s, u"m"_s, 20)};
    // Unused pictures compare as 0 with one another, so their relative order comes from the stable
    // sort: never1 was listed before never2 and stays there. An ordinary sort would not promise
    // that.
    std::stable_sort(pictures.begin(), pictures.end(),
                     [](const auto& a, const auto& b) { return a.compareTo(b) < 0; });
    QStringList order;
    for (const auto& p : pictures) order.append(p.id);
    EXPECT_EQ(order, (QStringList{u"new"_s, u"mid"_s, u"old"_s, u"never1"_s, u"never2"_s}));
    EXPECT_EQ(pictures[3].compareTo(pictures[4]), 0);
    // copyWith keeps the id and the last use.
    const ImageGalleryPicture edited = pictures[0].copyWith({.stems = QStringList{u"beach"_s}});
    EXPECT_EQ(edited.id, u"new"_s);
    EXPECT_EQ(edited.lastUsedAt, pictures[0].lastUsedAt);
}

// A well-formed stored question; each case changes or drops one key.
ValueMap quizRecordDocument() {
    // mediaFile and random are left out because both are optional. The cases that drop them
    // therefore read this document unchanged.
    return ValueMap{{u"publishedTo"_s, Value(ValueList{Value(u"PUBLIC"_s)})},
                    {u"questionText"_s, u"2 + 2?"_s},
                    {u"questionType"_s, u"SELECT_ONE"_s},
                    {u"answersOptions"_s, Value(ValueList{Value(u"3"_s), Value(u"4"_s)})},
                    {u"correctAnswers"_s, Value(ValueList{Value(u"4"_s)})},
                    {u"kidAge"_s, Value(ValueList{Value(qint64(7)), Value(qint64(8))})},
                    {u"difficulty"_s, u"HARD"_s},
                    {u"createdAt"_s, platform::Timestamp{1'700'000'000, 0}}};
}

// Describes one change to the well-formed document. The default type and difficulty are those
// stored in it, so a case states them only where a fallback is expected, and they are not looked
// at when the read should fail.
struct QuizReadCase {
    const char* name;
    QString key;
    std::optional<Value> value;  // none: the key is dropped
    bool reads;
    QuizQuestionType type = QuizQuestionType::SELECT_ONE;
    QuizDifficulty difficulty = QuizDifficulty::HARD;
};

class QuizQuestionReads : public ::testing::TestWithParam<QuizReadCase> {};

TEST_P(QuizQuestionReads, RequiredFieldsFailTheReadAndUnknownNamesFallBack) {
    ValueMap data = quizRecordDocument();
    // An unset value removes the key, while a set Value() stores an explicit null, so a missing
    // key and a null one can be tested apart.
    if (GetParam().value) data.insert(GetParam().key, *GetParam().value);
    else data.remove(GetParam().key);
    const auto question = QuizQuestion::fromDocumentSnapshot(u"q"_s, data);
    // Stops the test on a mismatch, and the return below leaves when a failed read was expected,
    // so the question is not dereferenced without a value.
    ASSERT_EQ(question.hasValue(), GetParam().reads);
    if (!question) return;
    EXPECT_EQ(question->questionType, GetParam().type);
    EXPECT_EQ(question->difficulty, GetParam().difficulty);
}

// Names are matched exactly: "select_one" and "SINGLE" both become INFORMATION, and "hard" becomes
// EASY. Ages must be a list of whole numbers, so 8.0 inside a list passes, while 8.5 and a bare 8
// fail. The random map may be absent, but with key "0" and no "1" it fails the read.
INSTANTIATE_TEST_SUITE_P(
    Documents, QuizQuestionReads,
    ::testing::Values(QuizReadCase{"WellFormed", u"questionText"_s, Value(u"2 + 2?"_s), true},
                      QuizReadCase{"TypeInAnotherCase", u"questionType"_s, Value(u"select_one"_s), true,
                                   QuizQuestionType::INFORMATION},
                      QuizReadCase{"UnknownType", u"questionType"_s, Value(u"SINGLE"_s), true,
                                   QuizQuestionType::INFORMATION},
                      QuizReadCase{"UnknownDifficulty", u"difficulty"_s, Value(u"hard"_s), true,
                                   QuizQuestionType::SELECT_ONE, QuizDifficulty::EASY},
                      QuizReadCase{"NoMediaFile", u"mediaFile"_s, std::nullopt, true},
                      QuizReadCase{"NullMediaFile", u"mediaFile"_s, Value(), true},
                      QuizReadCase{"NoRandom", u"random"_s, std::nullopt, true},
                      QuizReadCase{"WholeAgesAsDoubles", u"kidAge"_s, Value(ValueList{Value(8.0)}), true},
                      QuizReadCase{"NoAges", u"kidAge"_s, std::nullopt, false},
                      QuizReadCase{"OneAgeNotAList", u"kidAge"_s, Value(qint64(8)), false},
                      QuizReadCase{"FractionalAge", u"kidAge"_s, Value(ValueList{Value(8.5)}), false},
                      QuizReadCase{"NoOptions", u"answersOptions"_s, std::nullopt, false},
                      QuizReadCase{"NoRightAnswers", u"correctAnswers"_s, std::nullopt, false},
                      QuizReadCase{"NoAudiences", u"publishedTo"_s, std::nullopt, false},
                      QuizReadCase{"AudienceNotAList", u"publishedTo"_s, Value(u"PUBLIC"_s), false},
                      QuizReadCase{"NoCreatedAt", u"createdAt"_s, std::nullopt, false},
                      QuizReadCase{"NoType", u"questionType"_s, std::nullopt, false},
                      QuizReadCase{"NoText", u"questionText"_s, std::nullopt, false},
                      QuizReadCase{"HalfARandom", u"random"_s, Value(ValueMap{{u"0"_s, u"a"_s}}), false}),
    [](const auto& info) { return std::string(info.param.name); });

// The written key order is checked along with the content, and optional fields without a value
// appear as null instead of being dropped.
TEST(QuizQuestionRecord, WritesEveryKeyInOrderAndCopiesKeepTheSamplingKeys) {
    const auto read = QuizQuestion::fromDocumentSnapshot(u"q"_s, quizRecordDocument());
    ASSERT_TRUE(read);
    const ValueMap written = read->forRequest();
    QStringList keys;
    for (const auto& entry : written) keys.append(entry.first);
    EXPECT_EQ(keys, (QStringList{u"publishedTo"_s, u"questionText"_s, u"questionType"_s, u"answersOptions"_s,
                                 u"correctAnswers"_s, u"kidAge"_s, u"difficulty"_s, u"mediaFile"_s, u"createdAt"_s,
                                 u"random"_s}));
    EXPECT_TRUE(written.value(u"random").isNull());
    EXPECT_TRUE(written.value(u"mediaFile").isNull());
    EXPECT_EQ(written.value(u"questionType"), Value(u"SELECT_ONE"_s));

    // Both keys are given, since a map holding just one of them is refused when read.
    const ValueMap random{{u"0"_s, u"a"_s}, {u"1"_s, u"b"_s}};
    const QuizQuestion keyed = read->copyWith({.random = random});
    // Passing an empty id clears it, whereas a field left out of the argument keeps its old value.
    // That is how the copy loses its id but still has its random map and ages.
    const QuizQuestion copy = keyed.copyWith({.id = QString(), .publishedTo = QStringList{u"PUBLIC"_s}});
    EXPECT_TRUE(copy.id.isEmpty());
    EXPECT_EQ(copy.random, random);
    EXPECT_EQ(copy.kidAge, (std::vector<qint64>{7, 8}));
    // The id takes part in equality.
    EXPECT_NE(copy, keyed.copyWith({.publishedTo = QStringList{u"PUBLIC"_s}}));
    // Putting the id back makes the two questions equal again, which shows that the id was their
    // only difference.
    EXPECT_EQ(copy.copyWith({.id = u"q"_s}), keyed.copyWith({.publishedTo = QStringList{u"PUBLIC"_s}}));
}

// The creation time comes from the caller, so the test can expect exactly 42 seconds. A new
// question starts at MEDIUM, which is not the EASY that an unknown stored difficulty falls back
// to. Adding COMMUNITY to the audiences is what turns the pending review on, and PUBLIC alone does
// not. An empty id is printed as null.
TEST(QuizQuestionRecord, ANewQuestionIsPublicForAgesSevenToTenAndCommunityMarksAReview) {
    const QuizQuestion fresh = QuizQuestion::newInstance(platform::Timestamp{42, 0});
    EXPECT_TRUE(fresh.id.isEmpty());
    EXPECT_EQ(fresh.publishedTo, QStringList{u"PUBLIC"_s});
    EXPECT_EQ(fresh.questionType, QuizQuestionType::INFORMATION);
    EXPECT_EQ(fresh.difficulty, QuizDifficulty::MEDIUM);
    EXPECT_EQ(fresh.kidAge, (std::vector<qint64>{7, 8, 9, 10}));
    EXPECT_EQ(fresh.createdAt, (platform::Timestamp{42, 0}));
    EXPECT_FALSE(fresh.random);
    EXPECT_FALSE(fresh.isCommunityPendingReview());
    EXPECT_TRUE(fresh.copyWith({.publishedTo = QStringList{u"PUBLIC"_s, u"COMMUNITY"_s}}).isCommunityPendingReview());
    EXPECT_TRUE(fresh.toString().startsWith(u"QuizQuestion{id: null"_s));
}

// An absent question id becomes empty text. The answer Paris is added before the copy, so there is
// content that copyWith must carry over, and the changed result alone makes the copy unequal to
// the original.
TEST(QuizAnswerRecord, StartsUncheckedAndACheckedCopyKeepsTheRest) {
    QuizAnswer answer = QuizAnswer::newInstance(std::nullopt, platform::Timestamp{5, 0});
    EXPECT_EQ(answer.questionId, u""_s);
    EXPECT_FALSE(answer.correct);
    answer.answers.append(u"Paris"_s);
    const QuizAnswer checked = answer.copyWith(true);
    EXPECT_EQ(checked.correct, true);
    EXPECT_EQ(checked.answers, QStringList{u"Paris"_s});
    EXPECT_EQ(checked.createdAt, answer.createdAt);
    EXPECT_NE(checked, answer);
    EXPECT_EQ(QuizAnswer::newInstance(u"q1"_s, {}).questionId, u"q1"_s);
}

// One stored text is given to both parsers, so a case holds the expected outcome of each.
struct QuizEnumCase {
    const char* name;
    QString stored;
    QuizQuestionType type;
    QuizDifficulty difficulty;
};

class QuizEnumNames : public ::testing::TestWithParam<QuizEnumCase> {};

TEST_P(QuizEnumNames, FromTakesTheExactStoredNameOrTheDefault) {
    EXPECT_EQ(QuestionTypeExtension::from(GetParam().stored), GetParam().type);
    EXPECT_EQ(QuizDifficultyExtension::from(GetParam().stored), GetParam().difficulty);
}

// A name known to one enum is unknown to the other: "MEDIUM" is a difficulty but gives the type
// INFORMATION, and "INPUT_TEXT" is a type but gives the difficulty EASY. Lower case and empty text
// match neither and yield both defaults.
INSTANTIATE_TEST_SUITE_P(
    Names, QuizEnumNames,
    ::testing::Values(QuizEnumCase{"InputText", u"INPUT_TEXT"_s, QuizQuestionType::INPUT_TEXT, QuizDifficulty::EASY},
                      QuizEnumCase{"Medium", u"MEDIUM"_s, QuizQuestionType::INFORMATION, QuizDifficulty::MEDIUM},
                      QuizEnumCase{"LowerCase", u"hard"_s, QuizQuestionType::INFORMATION, QuizDifficulty::EASY},
                      QuizEnumCase{"Empty", u""_s, QuizQuestionType::INFORMATION, QuizDifficulty::EASY}),
    [](const auto& info) { return std::string(info.param.name); });

// Can share its suite name with the parameterised tests because GoogleTest registers those under
// the prefix Names/, so the two fixture classes do not clash.
TEST(QuizEnumNames, ValuesAndTitlesComeFromTheNamesAndTheQuizzesPage) {
    EXPECT_EQ(QuestionTypeExtension::value(QuizQuestionType::SELECT_MULTIPLE), u"SELECT_MULTIPLE"_s);
    EXPECT_EQ(PublishOptionExtension::value(QuizPublishOption::COMMUNITY), u"COMMUNITY"_s);
    // The title is a translation key, not a finished text: the enum name in lower case with a
    // prefix for its kind, so INPUT_TEXT gives type_input_text.
    EXPECT_EQ(QuestionTypeExtension::titleKey(QuizQuestionType::INPUT_TEXT).mapKey(), u"quizzes::type_input_text"_s);
    EXPECT_EQ(QuizDifficultyExtension::titleKey(QuizDifficulty::HARD).mapKey(), u"quizzes::difficulty_hard"_s);
}

}  // namespace
