/*
 * Checks the App's text, list and map helpers by calling them on literal inputs and comparing
 * exact results. The text cases run from placeholder filling through version comparison and URL
 * parameters to hashing, number parsing and initials; the list and map cases cover lookup,
 * padding, joining and conversion to text. Edge inputs such as empty text, absent keys and
 * malformed numbers are pinned next to the ordinary ones. The tests hold no state between them, so
 * they can run in any order.
 */
#include "app/extensions/list_extensions.h"
#include "app/extensions/map_extensions.h"
#include "app/extensions/string_extensions.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace StringExtensions;

TEST(StringExtensionsInject, FillsOnlyTheFirstPlaceholder) {
    EXPECT_EQ(inject(u"{} of {}"_s, 3), u"3 of {}"_s);
    EXPECT_EQ(inject(u"{} of {}"_s, std::nullopt), u"????? of {}"_s);
    // An empty typed optional counts as missing just like std::nullopt: both put five question
    // marks where the braces were.
    EXPECT_EQ(inject(u"{} of {}"_s, std::optional<QString>()), u"????? of {}"_s);
    EXPECT_EQ(inject(u"no placeholder"_s, u"x"_s), u"no placeholder"_s);
    EXPECT_EQ(inject(u"at {}!"_s, u"noon"_s), u"at noon!"_s);
}

TEST(StringExtensionsInject, UsesTheOrdinaryTextFormOfNumbersAndDates) {
    // A whole double keeps its decimal part, so 12.0 does not shrink to 12.
    EXPECT_EQ(inject(u"{}"_s, 12.0), u"12.0"_s);
    EXPECT_EQ(inject(u"{}"_s, 2.5), u"2.5"_s);
    EXPECT_EQ(inject(u"{}"_s, qint64(-7)), u"-7"_s);
    EXPECT_EQ(inject(u"{}"_s, true), u"true"_s);
    EXPECT_EQ(inject(u"{}"_s, platform::Value(3)), u"3"_s);
    // A default-constructed Value takes the same path as a missing one.
    EXPECT_EQ(inject(u"{}"_s, platform::Value()), u"?????"_s);
    const QDateTime utc(QDate(2024, 3, 10), QTime(15, 0), QTimeZone::utc());
    EXPECT_EQ(inject(u"{}"_s, utc), u"2024-03-10 15:00:00.000Z"_s);
    // Kyiv is still on winter time on 10 March, hence +0200. The 20 ms are padded to three digits,
    // .020, and only the UTC case ends in Z.
    const QDateTime kyiv(QDate(2024, 3, 10), QTime(15, 0, 1, 20), QTimeZone("Europe/Kyiv"));
    EXPECT_EQ(inject(u"{}"_s, kyiv), u"2024-03-10 15:00:01.020+0200"_s);
}

// The expected flag answers "version is not lower than other"; equal pairs therefore expect true.
struct VersionCase {
    const char16_t* version;
    const char16_t* other;
    bool expected;
};

class VersionCompare : public ::testing::TestWithParam<VersionCase> {};

// Neither part may be lower: 1.40.0+380 fails against 1.39.1+386 because build 380 is below 386,
// and 1.39.0+400 fails on its version despite the higher build.
TEST_P(VersionCompare, ComparesVersionThenBuild) {
    const auto& c = GetParam();
    EXPECT_EQ(isVersionGreaterOrEq(QString::fromUtf16(c.version), QString::fromUtf16(c.other)), c.expected)
        << QString::fromUtf16(c.version).toStdString() << " vs " << QString::fromUtf16(c.other).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Table, VersionCompare,
                         ::testing::Values(VersionCase{u"1.40.0+390", u"1.39.1+386", true},
                                           VersionCase{u"1.40.0+380", u"1.39.1+386", false},
                                           VersionCase{u"1.39.1+386", u"1.39.1+386", true},
                                           VersionCase{u"1.39.1 + 386", u"1.39.1+386", true},
                                           VersionCase{u"1.39.0+400", u"1.39.1+386", false},
                                           // A later major version is later, whatever its digits.
                                           VersionCase{u"2.0.0+500", u"1.39.1+386", true},
                                           VersionCase{u"1.9.0+500", u"1.39.1+386", false},
                                           VersionCase{u"14", u"13", true},
                                           VersionCase{u"13.1", u"13", true},
                                           VersionCase{u"13", u"13", true},
                                           VersionCase{u"12", u"13", false},
                                           VersionCase{u"", u"13", false},
                                           VersionCase{u"garbage", u"0", true}));

// The dots are dropped and the digits read as one number, so 1.39.1 gives 1391. Such numbers alone
// cannot order versions: by this rule 2.0.0 reads as 200, below 1391, yet the comparison table
// ranks it later.
TEST(StringExtensionsVersion, ParsesVersionAndBuildAsOneNumberEach) {
    using P = std::pair<qint64, qint64>;
    EXPECT_EQ(_parseVersionBuild(u"1.39.1+386"_s), P(1391, 386));
    EXPECT_EQ(_parseVersionBuild(u" 1.39.1 + 386 "_s), P(1391, 386));
    EXPECT_EQ(_parseVersionBuild(u"13"_s), P(13, 0));
    EXPECT_EQ(_parseVersionBuild(u"12.6"_s), P(126, 0));
    // A plus sign with nothing behind it gives build 0, the same as no plus at all.
    EXPECT_EQ(_parseVersionBuild(u"1.2.3+"_s), P(123, 0));
    EXPECT_EQ(_parseVersionBuild(u"x+y"_s), P(0, 0));
}

TEST(StringExtensionsUrl, GetUrlParamMatchesNamesWithoutCase) {
    EXPECT_EQ(getUrlParam(u"x?Code=abc&y=1"_s, u"code"_s), u"abc"_s);
    // A second equals sign makes the pair unreadable, and the parameter counts as absent.
    EXPECT_EQ(getUrlParam(u"x?token=a=b"_s, u"token"_s), std::nullopt);
    // Parameters behind a hash route are found too, and the value comes back still
    // percent-encoded, unlike in getRoutingData.
    EXPECT_EQ(getUrlParam(u"/app#/join?code=7&x=%20"_s, u"x"_s), u"%20"_s);
    EXPECT_EQ(getUrlParam(u"/app#/join?code=7"_s, u"y"_s), std::nullopt);
}

TEST(StringExtensionsUrl, RemoveUrlParameter) {
    EXPECT_EQ(removeUrlParameter(u"/page?code=1&lang=en"_s, u"code"_s), u"/page?lang=en"_s);
    EXPECT_EQ(removeUrlParameter(u"/page?code=1"_s, u"code"_s), u"/page"_s);
    EXPECT_EQ(removeUrlParameter(u"https://k.example/page?code=1"_s, u"code"_s), u"https://k.example/page"_s);
    // A URL without the parameter keeps its query, re-encoded in the form encoding.
    EXPECT_EQ(removeUrlParameter(u"/page?q=a%20b&r=%C3%A9"_s, u"code"_s), u"/page?q=a+b&r=%C3%A9"_s);
    EXPECT_EQ(removeUrlParameter(u"/app#/join?code=7&x=1"_s, u"code"_s), u"/app#/join?x=1"_s);
    // Rewriting the query drops x, which has no equals sign; nothing is left, so the question mark
    // goes as well.
    EXPECT_EQ(removeUrlParameter(u"/app#/join?code=7&x"_s, u"code"_s), u"/app#/join"_s);
    // Removal respects case, while getUrlParam ignores it: Code stays when code is asked for.
    EXPECT_EQ(removeUrlParameter(u"/app#/join?Code=7"_s, u"code"_s), u"/app#/join?Code=7"_s);
    // The query in front of the hash is left alone here, even though it holds the named parameter.
    EXPECT_EQ(removeUrlParameter(u"/app?a=1#/join"_s, u"a"_s), u"/app?a=1#/join"_s);
}

TEST(StringExtensionsUrl, RoutingDataHoldsPathAndDecodedParameters) {
    // Both %20 and + decode to a blank, which turns a%20b+c into "a b c".
    const RoutingData data = getRoutingData(u"/join?code=7&name=a%20b+c"_s);
    EXPECT_EQ(data.path, u"/join"_s);
    EXPECT_EQ(data[u"code"_s], u"7"_s);
    EXPECT_EQ(data[u"name"_s], u"a b c"_s);
    EXPECT_EQ(data[u"missing"_s], std::nullopt);
}

TEST(StringExtensionsText, SmallTextOperations) {
    // The digest is lower-case hex over one byte per ASCII letter; hashing the UTF-16 form would
    // give another value.
    EXPECT_EQ(toSha256(u"abc"_s), u"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"_s);
    // The whole text must be a number, blanks around it aside. Anything else gives 0, so a caller
    // cannot tell "12a" from "0".
    EXPECT_EQ(toInt(u"12a"_s), 0);
    EXPECT_EQ(toInt(u"-7"_s), -7);
    EXPECT_EQ(toInt(u" 42 "_s), 42);
    EXPECT_EQ(toInt(u""_s), 0);
    EXPECT_EQ(toCapitalize(u"a"_s), u"A"_s);
    EXPECT_EQ(toCapitalize(u"ab Cd"_s), u"Ab Cd"_s);
    EXPECT_EQ(toCapitalize(u""_s), u""_s);
    const QString thirtyOne = QString(31, u'x');
    // The default limit is 30 characters before the ellipsis, so 31 characters become 30 plus one
    // and the result is again 31 long.
    EXPECT_EQ(truncateWithEllipsis(thirtyOne), QString(30, u'x') + QChar(0x2026));
    EXPECT_EQ(truncateWithEllipsis(QString(30, u'x')), QString(30, u'x'));
}

// Two or more words give the initials of the first two. A single word gives its first and last
// letter, so "bob" becomes BB, and "x" serves as both.
TEST(StringExtensionsText, ShortNames) {
    EXPECT_EQ(getShortName(u"anna maria lee"_s), u"AM"_s);
    EXPECT_EQ(getShortName(u"bob"_s), u"BB"_s);
    EXPECT_EQ(getShortName(u"x"_s), u"XX"_s);
    EXPECT_EQ(getShortName(u"  lee  "_s), u"LE"_s);
    EXPECT_EQ(getShortName(u""_s), u""_s);
    EXPECT_EQ(getShortName(u"   "_s), u""_s);
    // A double blank between words is one separator, not an empty word.
    EXPECT_EQ(getShortName(u"anna  maria"_s), u"AM"_s);
}

TEST(ListExtensionTest, IndexingSplittingInterleaving) {
    const std::vector<int> list{1, 2, 3, 4, 5};
    EXPECT_EQ(ListExtension::getOrNull(list, 0), 1);
    EXPECT_EQ(ListExtension::getOrNull(list, 5), std::nullopt);
    EXPECT_EQ(ListExtension::getOrNull(list, -1), std::nullopt);

    std::vector<qsizetype> calls;
    // The recorded indexes prove one call per element, in order. The last result is 4 * 10 + 5 =
    // 45.
    const auto mapped = ListExtension::mapIndex(list, [&](qsizetype i, int v) {
        calls.push_back(i);
        return QString::number(i * 10 + v);
    });
    EXPECT_EQ(calls, (std::vector<qsizetype>{0, 1, 2, 3, 4}));
    EXPECT_EQ(mapped.back(), u"45"_s);

    // Five items in rows of two need three rows; the last is filled up with an empty optional so
    // that the rows keep equal length.
    const auto rows = ListExtension::toMatrix(list, 2);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[2][0], 5);
    EXPECT_EQ(rows[2][1], std::nullopt);
    EXPECT_TRUE(ListExtension::toMatrix(std::vector<int>{}, 2).empty());
    EXPECT_THROW(ListExtension::toMatrix(list, 0), std::invalid_argument);

    EXPECT_TRUE(ListExtension::smartJoin(std::vector<int>{}, 0).empty());
    EXPECT_EQ(ListExtension::smartJoin(std::vector<int>{7}, 0), std::vector<int>{7});
    // The separator goes only between neighbours: three items need two separators, five entries in
    // all.
    EXPECT_EQ(ListExtension::smartJoin(std::vector<int>{1, 2, 3}, 0), (std::vector<int>{1, 0, 2, 0, 3}));
}

TEST(MapExtensionTest, GetOrThrowAndTextForms) {
    const platform::ValueMap map{{u"a"_s, 3}, {u"b"_s, true}, {u"c"_s, nullptr}, {u"d"_s, 1.5}};
    // A key that holds null is found and returned as null; an absent key is what throws.
    EXPECT_TRUE(MapExtension::getOrThrow(map, u"c").isNull());
    EXPECT_EQ(MapExtension::getOrThrow(map, u"a"), platform::Value(3));
    // The exception is caught by hand because its message is compared too; FAIL ends the test if
    // nothing is thrown.
    try {
        MapExtension::getOrThrow(map, u"zz");
        FAIL();
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "Element was not found");
    }
    const platform::ValueMap texts = MapStringDynamic::toMapStringString(map);
    EXPECT_EQ(texts.keys(), (QList<QString>{u"a"_s, u"b"_s, u"c"_s, u"d"_s}));
    EXPECT_TRUE(texts[u"a"].identicalTo(u"3"_s));
    EXPECT_TRUE(texts[u"b"].identicalTo(u"true"_s));
    // Null becomes the word "null", so its key is not lost in the text map.
    EXPECT_TRUE(texts[u"c"].identicalTo(u"null"_s));
    EXPECT_TRUE(texts[u"d"].identicalTo(u"1.5"_s));
}
