/*
 * Exercises the picture tile of a user card: the content it settles on, its border and badge
 * geometry, its retries of a failing address, and the rule for which file names are built in.
 * Loading is asynchronous, so tests run the event loop until the tile reports a state and then
 * read that state or its pixels. The retry tests move a replaced device clock by hand and call
 * retryIfDue() themselves. The fetch counter is shared, so it is compared with its value at the
 * start of a test.
 */
#include "app/widget/user_card/activity_image_widget_new.h"
#include "app/constants/image_file_name.h"
#include "app/utils/device_clock.h"
#include "app/utils/network_image_cache.h"
#include "app/widget/user_card/picture_painter.h"
#include "tests/support/test_support.h"

#include <QImage>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

struct ImageTileCase {
    const char* name;
    std::optional<QString> imageUrl;
    bool isSelected;
    bool noBorder;
    ActivityImageWidgetNew::Content settled;  // once any load has ended
    // Without a value the test still checks that the edge is not white.
    std::optional<QColor> topEdge;            // the border's colour in the middle of the top edge
};

class ImageTileTest : public ::testing::TestWithParam<ImageTileCase> {};

TEST_P(ImageTileTest, ShowsThePictureOrAPlaceholderInItsFrame) {
    const ImageTileCase& c = GetParam();
    ActivityImageWidgetNew tile(
        {.imageUrl = c.imageUrl, .radius = 12, .size = 48, .isSelected = c.isSelected, .noBorder = c.noBorder});
    ASSERT_TRUE(testing_support::processEventsUntil(
        [&] { return tile.content() != ActivityImageWidgetNew::Content::loading; }));
    EXPECT_EQ(tile.content(), c.settled);
    EXPECT_EQ(tile.size(), QSize(48, 48));  // always square, the caller's size
    // x = 24 is the middle of 48 pixels, clear of the rounded corners, and y = 1 lies inside the
    // 2-pixel border.
    const QColor edge = tile.grab().toImage().pixelColor(24, 1);
    if (c.topEdge)
        EXPECT_EQ(edge.rgb(), c.topEdge->rgb());
    else
        EXPECT_NE(edge.rgb(), QColor(Qt::white).rgb());
}

INSTANTIATE_TEST_SUITE_P(
    ActivityImageWidgetNew, ImageTileTest,
    ::testing::Values(ImageTileCase{"NoPicture", std::nullopt, false, false,
                                    ActivityImageWidgetNew::Content::placeholder, QColor(Qt::white)},
                      ImageTileCase{"BlanksAreNoPicture", u"  "_s, false, false,
                                    ActivityImageWidgetNew::Content::placeholder, QColor(Qt::white)},
                      ImageTileCase{"BuiltInSelected", u"avatars/_CAU_003.png"_s, true, false,
                                    ActivityImageWidgetNew::Content::builtIn, ActivityImageWidgetNew::kSelectedBorder},
                      ImageTileCase{"NoBorder", std::nullopt, true, true, ActivityImageWidgetNew::Content::placeholder,
                                    std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// The device clock the tile's retries are timed on, moved by hand.
struct ImageTileClock {
    // Counted in microseconds, so advanceMs() multiplies by 1000: 4000 ms adds 4,000,000.
    qint64 micros = 1'700'000'000'000'000;
    // The lambda captures this, so the clock must not be copied or moved. Declared after micros,
    // the override is set up once the value exists and is destroyed before it.
    DeviceClock::Override use{[this] { return micros; }};
    void advanceMs(qint64 ms) { micros += ms * 1000; }
};

// The tests need a connection that fails without leaving this computer; normally nothing listens
// on this loopback port.
constexpr auto kImageTileDeadAddress = u"http://127.0.0.1:1/never.png";

TEST(ActivityImageWidgetNew, ADeadAddressIsRetriedTenTimesFourSecondsApartThenShowsThePlaceholder) {
    ImageTileClock clock;
    const qint64 fetchesBefore = NetworkImageCache::fetchCount();
    ActivityImageWidgetNew tile({.imageUrl = QString::fromUtf16(kImageTileDeadAddress), .radius = 12, .size = 48});
    // The due time counts from the first failure, so that failure must have arrived before the
    // clock is moved.
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return tile.retryScheduled(); }));
    EXPECT_EQ(tile.content(), ActivityImageWidgetNew::Content::loading) << "the spinner while retries remain";
    for (int retry = 1; retry <= ActivityImageWidgetNew::kMaxRetries; ++retry) {
        // Stops at 3999 ms, where nothing may be due; the next step reaches exactly 4000 ms, where
        // the retry must run.
        clock.advanceMs(ActivityImageWidgetNew::kRetryDelayMs - 1);
        EXPECT_FALSE(tile.retryIfDue()) << "not before 4 s";
        clock.advanceMs(1);
        ASSERT_TRUE(tile.retryIfDue()) << "retry " << retry;
        EXPECT_EQ(tile.retryCount(), retry);
        // After the tenth retry nothing more is scheduled, so waiting for a schedule here would
        // fail.
        if (retry < ActivityImageWidgetNew::kMaxRetries)
            ASSERT_TRUE(testing_support::processEventsUntil([&] { return tile.retryScheduled(); }));
    }
    // The eleventh failure schedules nothing.
    ASSERT_TRUE(testing_support::processEventsUntil(
        [&] { return tile.content() == ActivityImageWidgetNew::Content::placeholder; }));
    EXPECT_FALSE(tile.retryScheduled());
    clock.advanceMs(60'000);
    EXPECT_FALSE(tile.retryIfDue());
    // One first fetch and ten retries make 11. A retry answered from the remembered failure would
    // leave the count lower.
    EXPECT_EQ(NetworkImageCache::fetchCount() - fetchesBefore, 11) << "the cache's failure memory is evicted each time";
}

TEST(ActivityImageWidgetNew, TwoFailuresWhileARetryWaitsScheduleOneRetry) {
    ImageTileClock clock;
    ActivityImageWidgetNew tile({.imageUrl = QString::fromUtf16(kImageTileDeadAddress), .radius = 12, .size = 48});
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return tile.retryScheduled(); }));
    // The retry is due at 4000 ms and the further failures come at 2000 ms. Had they restarted the
    // delay, it would be due at 6000 ms and the call at 4000 ms would find nothing.
    clock.advanceMs(2000);
    tile.scheduleRetry();  // a second failure reported meanwhile keeps the first due time
    tile.scheduleRetry();
    clock.advanceMs(2000);
    EXPECT_TRUE(tile.retryIfDue());
    // Nothing is left to run, so the extra failures queued no retries of their own.
    EXPECT_FALSE(tile.retryIfDue());
    EXPECT_EQ(tile.retryCount(), 1);
}

TEST(ActivityImageWidgetNew, NoPictureMakesNoRequestAndShowsTheIconOnTheTint) {
    const qint64 fetchesBefore = NetworkImageCache::fetchCount();
    ActivityImageWidgetNew tile({.imageUrl = u""_s, .radius = 16, .size = 64});
    // Lets a request that starts late show up before the counter is read.
    testing_support::drainEvents();
    EXPECT_EQ(tile.content(), ActivityImageWidgetNew::Content::placeholder);
    EXPECT_EQ(NetworkImageCache::fetchCount(), fetchesBefore);
    EXPECT_FALSE(tile.retryScheduled());
    const QImage picture = tile.grab().toImage();
    EXPECT_EQ(picture.pixelColor(32, 32).rgb(), QColor(Qt::white).rgb()) << "the icon in the middle";
    EXPECT_EQ(tile.outerRadius(), 18) << "radius 16 and the 2-pixel border";
}

TEST(ActivityImageWidgetNew, GreyShowsAGreyGroundWhateverColourIsGiven) {
    ActivityImageWidgetNew tile({.radius = 16, .size = 64, .backgroundColor = QColor(200, 30, 30), .isGrey = true});
    const QColor ground = tile.grab().toImage().pixelColor(10, 32);
    EXPECT_EQ(ground.red(), ground.green());
    EXPECT_EQ(ground.green(), ground.blue());
    // The same colour without isGrey must come out red, which shows that the grey above is due to
    // the flag.
    ActivityImageWidgetNew coloured({.radius = 16, .size = 64, .backgroundColor = QColor(200, 30, 30)});
    const QColor red = coloured.grab().toImage().pixelColor(10, 32);
    EXPECT_GT(red.red(), red.green() + 100);
}

TEST(ActivityImageWidgetNew, TheBadgeLiesAboveTheCornerActionAndOutsideTheTile) {
    int actions = 0;
    int taps = 0;
    auto* badge = new QLabel(u"!"_s);
    badge->setFixedSize(16, 16);
    ActivityImageWidgetNew tile(
        {.radius = 12,
         .size = 60,
         .onTap = [&taps] { ++taps; },
         .cornerAction = ActivityImageWidgetNew::CornerAction{0xe3c9, [&actions] { ++actions; }},
         .badge = badge});
    tile.show();
    // A parent clips its children, so the tile itself grows from 60 to 64 to let the badge stick
    // out.
    EXPECT_EQ(tile.size(), QSize(64, 64)) << "4 pixels outside on both axes";
    // QRect::bottomRight() is the last pixel inside, hence 63 for a width of 64.
    EXPECT_EQ(badge->geometry().bottomRight(), QPoint(63, 63));
    EXPECT_EQ(tile.childAt(QPoint(58, 58)), badge) << "drawn above the action button";
    auto* action = tile.findChild<QWidget*>(u"tid_activity_image_corner_action"_s);
    ASSERT_NE(action, nullptr);
    QTest::mouseClick(action, Qt::LeftButton, Qt::NoModifier, QPoint(6, 6));
    EXPECT_EQ(actions, 1);
    QTest::mouseClick(&tile, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    EXPECT_EQ(taps, 1);
}

struct ImageCatalogueCase {
    const char* name;
    QString reference;
    bool inAppImage;
    bool avatarPicture;
};

class ImageCatalogueTest : public ::testing::TestWithParam<ImageCatalogueCase> {};

// The catalogue's lists and the painter's checks must agree on every row. In-app names carry the
// avatars/ prefix and avatar names do not, case counts, and 25 is one past the last picture.
TEST_P(ImageCatalogueTest, OneMembershipRuleForTheCatalogueAndThePainter) {
    const ImageCatalogueCase& c = GetParam();
    EXPECT_EQ(ImageFileName::IN_APP_IMAGES().contains(c.reference), c.inAppImage);
    EXPECT_EQ(ImageFileName::AVATAR_PICTURES().contains(c.reference), c.avatarPicture);
    EXPECT_EQ(PicturePainter::isInAppImage(c.reference), c.inAppImage);
    EXPECT_EQ(PicturePainter::isBuiltInAvatarPicture(c.reference), c.avatarPicture);
}

INSTANTIATE_TEST_SUITE_P(ImageFileName, ImageCatalogueTest,
                         ::testing::Values(ImageCatalogueCase{"InAppLast", u"avatars/_CAU_024.png"_s, true, false},
                                           ImageCatalogueCase{"AvatarLast", u"_CAU_024.png"_s, false, true},
                                           ImageCatalogueCase{"InAppFirst", u"avatars/_CAU_001.png"_s, true, false},
                                           ImageCatalogueCase{"Number25", u"avatars/_CAU_025.png"_s, false, false},
                                           ImageCatalogueCase{"Avatar25", u"_CAU_025.png"_s, false, false},
                                           ImageCatalogueCase{"LowerCase", u"avatars/_cau_007.png"_s, false, false},
                                           ImageCatalogueCase{"LowerCaseAvatar", u"_cau_007.png"_s, false, false},
                                           ImageCatalogueCase{"Address", u"https://example.org/_CAU_007.png"_s, false,
                                                              false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ImageFileName, PathsAndListsAreAsPackaged) {
    EXPECT_EQ(ImageFileName::AVATAR_PICTURE(u"_CAU_007.png"_s),
              ImageFileName::getInAppImage(u"avatars/_CAU_007.png"_s));
    EXPECT_EQ(ImageFileName::getSVG(u"child_style/token.svg"_s), u"assets/svgs/child_style/token.svg"_s);
    ASSERT_EQ(ImageFileName::AVATAR_PICTURES().size(), 24);
    EXPECT_EQ(ImageFileName::AVATAR_PICTURES().front(), u"_CAU_001.png"_s);
    // The files are numbered from 1, so index 9 holds number 010.
    EXPECT_EQ(ImageFileName::IN_APP_IMAGES().at(9), u"avatars/_CAU_010.png"_s);
    EXPECT_EQ(&ImageFileName::IN_APP_IMAGES(), &ImageFileName::IN_APP_IMAGES()) << "built once";
}

}  // namespace
