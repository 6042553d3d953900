/*
 * Checks small value types and the helpers for window size, edition and platform names. The value
 * types are compared, printed in a fixed text form and, for Tuple, sent through a map and back
 * with type checks. The window helpers choose among the given numbers from the window's
 * dimensions, and the edition decides which platform questions are answered with yes.
 */
#include "app/utils/mixins.h"
#include "app/utils/option.h"
#include "app/utils/pair.h"
#include "app/utils/platforms.h"
#include "app/utils/result.h"
#include "app/utils/secure_platform.h"
#include "app/utils/tuple.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::Value;
using platform::ValueMap;

namespace {

TEST(Result, EqualityAndTextFormCoverEveryField) {
    const Result<qint64> ok(true, u""_s, 30);
    EXPECT_EQ(ok, (Result<qint64>(true, u""_s, 30)));
    EXPECT_NE(ok, (Result<qint64>(true, u""_s, 31)));
    EXPECT_NE(ok, (Result<qint64>(true, u""_s, 30, u"out_mode_time"_s)));
    // Equal values must hash equally, or lookups in a QHash would miss them.
    EXPECT_EQ(qHash(ok), qHash(Result<qint64>(true, u""_s, 30)));
    EXPECT_EQ(ok.toString(), u"Result{isSucceed: true, message: , body: 30, errorBody: null}"_s);
    EXPECT_EQ((Result<double>(false, u"no"_s, 1.0, u"out_avatar_time"_s)).toString(),
              u"Result{isSucceed: false, message: no, body: 1.0, errorBody: out_avatar_time}"_s);
}

TEST(Tuple, MapFormRoundTripsAndChecksTypes) {
    const Tuple<QString, qint64> t(u"a"_s, 3);
    EXPECT_EQ(t.toString(), u"Tuple{first: a, second: 3}"_s);
    const ValueMap map = t.forRequest();
    EXPECT_EQ(map, (ValueMap{{u"first"_s, u"a"}, {u"second"_s, 3}}));
    auto back = Tuple<QString, qint64>::fromJson(map);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, t);

    // 3.0 is not accepted for an integer: fromJson checks the stored type and does not convert,
    // and the mismatch comes back as an error value.
    auto wrong = Tuple<QString, qint64>::fromJson(ValueMap{{u"first"_s, u"a"}, {u"second"_s, 3.0}});
    ASSERT_FALSE(wrong);
    EXPECT_EQ(wrong.error().code, u"TypeError"_s);
    EXPECT_FALSE((Tuple<QString, bool>::fromJson(ValueMap{{u"first"_s, 1}, {u"second"_s, true}})));
    // "Any value" takes null and a missing key alike.
    auto any = Tuple<QString, Value>::fromJson(ValueMap{{u"first"_s, u"k"}});
    ASSERT_TRUE(any);
    EXPECT_TRUE(any->second.isNull());
}

TEST(Tuple, CopyWithKeepsWhatIsNotGiven) {
    const Tuple3<QString, qint64, bool> t(u"a"_s, 1, false);
    // A field left out of the braces stays unset and keeps the old value; t itself is const and
    // does not change.
    EXPECT_EQ(t.copyWith({.second = 2}), (Tuple3<QString, qint64, bool>(u"a"_s, 2, false)));
    EXPECT_EQ(t.copyWith({}), t);
    EXPECT_EQ(t.toString(), u"Tuple3{first: a, second: 1, third: false}"_s);
    const Pair<QString, QString> p(u"x"_s, u"y"_s);
    EXPECT_EQ(p.copyWith({.last = u"z"_s}).last, u"z"_s);
    EXPECT_EQ(p.toString(), u"Pair{first: x, last: y}"_s);
}

TEST(Option, SomeAndNone) {
    EXPECT_TRUE(Option<int>::of(std::nullopt).isNone());
    EXPECT_EQ(Option<int>::of(1), Option<int>::Some(1));
    EXPECT_EQ(Option<int>::None(), Option<int>::None());
    EXPECT_NE(Option<int>::Some(1), Option<int>::None());
    EXPECT_EQ(qHash(Option<int>::None()), 0u);
    EXPECT_EQ(qHash(Option<int>::Some(1)), qHash(1));
    // FAIL is reached only when nothing was thrown; an exception of an unrelated type would pass
    // this handler and be reported by GoogleTest as a failure.
    try {
        (void)Option<int>::None().value();
        FAIL() << "reading a None must fail";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "No value present in None");
    }
}

struct AdaptCase {
    int width, height;
    std::optional<double> expected;
};
class MixinsAdaptSize : public testing::TestWithParam<AdaptCase> {};
TEST_P(MixinsAdaptSize, PicksTheWindowClass) {
    const auto& c = GetParam();
    // Each window class has its own number and 1.0 is the default, so the result tells which
    // choice was made.
    EXPECT_EQ(Mixins::adaptSize(QSize(c.width, c.height), 1.0, {.iPadLand = 2.0, .iPadPort = 3.0, .mobile = 4.0}), c.expected);
}
// The mobile rows have a shorter side of 540, in either orientation; at 541 by 541 the window is
// no longer mobile and gets the default, as does 1920 by 1080.
INSTANTIATE_TEST_SUITE_P(Windows, MixinsAdaptSize,
                         testing::Values(AdaptCase{540, 900, 4.0}, AdaptCase{900, 540, 4.0}, AdaptCase{1024, 768, 2.0},
                                         AdaptCase{768, 1024, 3.0}, AdaptCase{1000, 800, 2.0}, AdaptCase{1920, 1080, 1.0},
                                         AdaptCase{541, 541, 1.0}));

TEST(Mixins, MobileEdgeAndAbsentClassesAndPercentages) {
    EXPECT_TRUE(Mixins::isMobileScreen(QSize(540, 900)));
    EXPECT_FALSE(Mixins::isMobileScreen(QSize(541, 541)));
    // A class that was not given yields absent, not the default.
    EXPECT_EQ(Mixins::adaptSize(QSize(1024, 768), 1.0), std::nullopt);
    // The share is taken of the width: 1920 times 0.5 is 960. The mobile window below has no share
    // given and yields nothing.
    EXPECT_EQ(Mixins::adaptSizePct(QSize(1920, 1080), 0.5), 960.0);
    EXPECT_EQ(Mixins::adaptSizePct(QSize(400, 800), 0.5), std::nullopt);
}

TEST(SecurePlatform, DesktopPlaysMacOSAndWebAnswersFalse) {
    SecurePlatform::setEdition(u"desktop"_s);
    EXPECT_TRUE(SecurePlatform::isMacOS());
    EXPECT_FALSE(SecurePlatform::isLinux() || SecurePlatform::isWindows() || SecurePlatform::isAnyMobile());
    SecurePlatform::setEdition(u"web"_s);
    EXPECT_FALSE(SecurePlatform::isMacOS());
    EXPECT_TRUE(SecurePlatform::isWeb());
    // The edition is not tied to a scope, so the test ends on desktop; staying on web would make a
    // later isMacOS answer false.
    SecurePlatform::setEdition(u"desktop"_s);
}

TEST(Platforms, NamesById) {
    EXPECT_EQ(Platforms::getNameForId(5), u"Kestrova Box"_s);
    // 0 names all platforms together, while an unlisted number such as 6 yields a text and no
    // failure.
    EXPECT_EQ(Platforms::getNameForId(0), u"All platforms"_s);
    EXPECT_EQ(Platforms::getNameForId(6), u"Unknown"_s);
}

}  // namespace
