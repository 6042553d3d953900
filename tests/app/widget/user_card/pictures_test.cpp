/*
 * Checks which picture the avatar, mode and activity widgets settle on and which colours they
 * paint at chosen pixels. A picture from an address starts out loading, so those tests run the
 * event loop until the state changes, and they use a local address that refuses in order to reach
 * the fallback without an outside network. Painting is read from a grabbed image at fixed points,
 * which ties the coordinates to the sizes given to the widgets. The fetch counter is shared
 * between tests, so it is compared only as a difference.
 */
#include "app/utils/network_image_cache.h"
#include "app/widget/user_card/activity_image_widget.h"
#include "app/widget/user_card/avatar_image_widget_new.h"
#include "app/widget/user_card/mode_image_widget.h"
#include "tests/support/test_support.h"

#include <QImage>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// An address that refuses at once: nothing listens on port 1 of this computer.
const QString kPicturesRefusedUrl = u"http://127.0.0.1:1/face.png"_s;
// Fully opaque, so that a grabbed pixel can be compared with it exactly, with nothing blended in.
const QColor kPicturesFill = QColor::fromRgba(0xFF19B24A);

// An absent picture and an empty one are different inputs: absent lets the widget's own image step
// in, while empty asks for initials.
Avatar picturesMember(std::optional<QString> img, QString name = u"Ann Lee"_s, QString initial = {}) {
    AvatarFields fields;
    fields.id = u"a1"_s;
    fields.name = std::move(name);
    fields.avatarInitial = std::move(initial);
    fields.img = std::move(img);
    fields.bgColor = kPicturesFill;
    return Avatar(fields);
}

// Grabbing renders the widget without showing it. The image is in device pixels, so the
// coordinates used below hold at a pixel ratio of 1.
QImage picturesGrab(QWidget& widget) { return widget.grab().toImage(); }

struct AvatarPictureCase {
    const char* name;
    std::optional<Avatar> avatar;
    std::optional<QString> image;
    AvatarImageWidgetNew::Content settled;  // once any load has ended
    bool filled;                            // the disc takes the member's colour
};

class AvatarPictureTest : public ::testing::TestWithParam<AvatarPictureCase> {};

TEST_P(AvatarPictureTest, ShowsTheRightPictureAndFallsBackQuietly) {
    const AvatarPictureCase& c = GetParam();
    AvatarImageWidgetNew picture({.avatar = c.avatar, .size = 60, .image = c.image});
    // Without this wait a cloud picture could still be loading, and the checks below would see a
    // passing state.
    ASSERT_TRUE(testing_support::processEventsUntil(
        [&] { return picture.content() != AvatarImageWidgetNew::Content::loading; }));
    EXPECT_EQ(picture.content(), c.settled);
    // The fill is about the kind of picture and not about the outcome: a cloud picture has none
    // even after it has failed and initials are shown.
    EXPECT_EQ(picture.fillColor().has_value(), c.filled);
    EXPECT_EQ(picture.accessibleName(), c.avatar ? c.avatar->name : QString());
    // Low in the disc, below any initials: the fill (white for a cloud picture).
    const QColor low = picturesGrab(picture).pixelColor(30, 52);
    // Only with initials is this point sure to be bare disc; a picture may cover it.
    if (c.settled == AvatarImageWidgetNew::Content::initials)
        EXPECT_EQ(low, c.filled ? kPicturesFill : QColor(Qt::white));
}

// "_CAU_001.png" is ignored because the member's picture is empty, while "_CAU_002.png" is used
// because the member has none at all. The address with blanks and capitals must still be taken for
// a cloud picture, which shows in its missing fill. The last case has no letters to draw, yet it
// counts as initials and keeps the colour.
INSTANTIATE_TEST_SUITE_P(
    AvatarImageWidgetNew, AvatarPictureTest,
    ::testing::Values(AvatarPictureCase{"BuiltInPictureOnTheMembersColour", picturesMember(u"_CAU_007.png"_s),
                                        std::nullopt, AvatarImageWidgetNew::Content::builtIn, true},
                      AvatarPictureCase{"CloudPictureWithBlanksAndCapitalsHasNoFillAndFallsBackToInitials",
                                        picturesMember(u"  HTTP://127.0.0.1:1/face.png"_s), std::nullopt,
                                        AvatarImageWidgetNew::Content::initials, false},
                      AvatarPictureCase{"EmptyPictureShowsInitialsEvenWithAnImageGiven", picturesMember(u""_s),
                                        u"_CAU_001.png"_s, AvatarImageWidgetNew::Content::initials, true},
                      AvatarPictureCase{"AbsentPictureUsesTheImageGiven", picturesMember(std::nullopt),
                                        u"_CAU_002.png"_s, AvatarImageWidgetNew::Content::builtIn, true},
                      AvatarPictureCase{"NobodyAndNoImageIsThePlaceholder", std::nullopt, std::nullopt,
                                        AvatarImageWidgetNew::Content::placeholder, false},
                      AvatarPictureCase{"NoNameNoInitialIsAnEmptyDiscInTheFill", picturesMember(u""_s, u""_s),
                                        std::nullopt, AvatarImageWidgetNew::Content::initials, true}),
    [](const auto& info) { return std::string(info.param.name); });

// "Ann Lee" gives the first letters of both words, AL. A given initial goes before the name and is
// put in capitals, so "z" beats "Ann" and reads Z. With neither, the result is empty.
TEST(AvatarImageWidgetNew, InitialsComeFromTheInitialOrTheName) {
    EXPECT_EQ(AvatarImageWidgetNew({.avatar = picturesMember(u""_s)}).initials(), u"AL"_s);
    EXPECT_EQ(AvatarImageWidgetNew({.avatar = picturesMember(u""_s, u"Ann"_s, u"z"_s)}).initials(), u"Z"_s);
    EXPECT_EQ(AvatarImageWidgetNew({.avatar = picturesMember(u""_s, u""_s)}).initials(), QString());
}

TEST(AvatarImageWidgetNew, TheSelectionRingIsBlueAndTwoWideWhateverTheBorder) {
    AvatarImageWidgetNew plain({.avatar = picturesMember(u""_s), .size = 60, .borderWidth = 3});
    AvatarImageWidgetNew selected({.avatar = picturesMember(u""_s), .size = 60, .isSelected = true, .borderWidth = 3});
    // At x = 30, the middle of a disc 60 wide, the edge touches the top, so y counts inwards
    // through the border. The unselected disc is still white at y = 2, inside its border of 3.
    const QImage ring = picturesGrab(selected);
    EXPECT_EQ(ring.pixelColor(30, 1), AvatarImageWidgetNew::kSelectedRing);
    EXPECT_EQ(ring.pixelColor(30, 3), kPicturesFill);  // only 2 wide
    EXPECT_EQ(picturesGrab(plain).pixelColor(30, 2), QColor(Qt::white));
}

// Blanks in front and capitals don't matter, and an absent text is no cloud image.
TEST(AvatarImageWidgetNew, CustomCloudImageIsAnyTextStartingWithHttp) {
    EXPECT_TRUE(AvatarImageWidgetNew::isCustomCloudImage(u"  Https://x/y.png"_s));
    EXPECT_FALSE(AvatarImageWidgetNew::isCustomCloudImage(u"_CAU_001.png"_s));
    EXPECT_FALSE(AvatarImageWidgetNew::isCustomCloudImage(std::nullopt));
}

TEST(NetworkImageCache, RowsShowingOneBrokenPictureCostOneFetch) {
    // Other tests may fetch too, hence the difference. The address should stay unique to this
    // test: a failure is remembered, so an earlier use could leave nothing to fetch here.
    const qint64 before = NetworkImageCache::fetchCount();
    AvatarImageWidgetNew first({.avatar = picturesMember(kPicturesRefusedUrl)});
    AvatarImageWidgetNew second({.avatar = picturesMember(kPicturesRefusedUrl)});
    ASSERT_TRUE(testing_support::processEventsUntil([&] {
        return first.content() == AvatarImageWidgetNew::Content::initials &&
               second.content() == AvatarImageWidgetNew::Content::initials;
    }));
    // Built after the failure is known, this one must show initials at once, with no event loop
    // run and no new fetch.
    AvatarImageWidgetNew later({.avatar = picturesMember(kPicturesRefusedUrl)});
    EXPECT_EQ(later.content(), AvatarImageWidgetNew::Content::initials);
    EXPECT_EQ(NetworkImageCache::fetchCount() - before, 1);
}

TEST(ModeImageWidget, IsACircleOfItsSizeWithAHalfSizeIcon) {
    Profile mode(ProfileFields{.id = u"m1"_s, .name = u"Games"_s, .bgColor = QColor::fromRgba(0xFFE91C63)});
    ModeImageWidget picture({.size = 40, .mode = mode});
    EXPECT_EQ(picture.size(), QSize(40, 40));
    EXPECT_EQ(picture.iconPixelSize(), 20);
    EXPECT_EQ(picture.accessibleName(), u"Games"_s);
    const QImage image = picturesGrab(picture);
    // The point (20, 3) lies in the middle near the top, inside the circle and clear of a centred
    // icon of 20, which would start at y = 10.
    EXPECT_EQ(image.pixelColor(20, 3), mode.bgColor);
    EXPECT_NE(image.pixelColor(0, 0), mode.bgColor);  // round: the corner is not filled
    // A colour given to the widget goes before the mode's own.
    ModeImageWidget recoloured({.size = 40, .mode = mode, .color = kPicturesFill});
    EXPECT_EQ(picturesGrab(recoloured).pixelColor(20, 3), kPicturesFill);
}

// The "avatars/" prefix decides: the same file name without it is treated as an address, has to
// load and ends up broken. Prefixed and empty texts are settled on construction, so they are read
// without waiting.
TEST(ActivityImageWidget, PrefixedNamesAreBuiltInAndOtherTextsAreAddresses) {
    ActivityImageWidget builtIn(u"avatars/_CAU_003.png"_s, 80);
    EXPECT_EQ(builtIn.content(), ActivityImageWidget::Content::builtIn);
    ActivityImageWidget bare(u"_CAU_003.png"_s, 80);
    ASSERT_TRUE(
        testing_support::processEventsUntil([&] { return bare.content() != ActivityImageWidget::Content::loading; }));
    EXPECT_EQ(bare.content(), ActivityImageWidget::Content::broken);
    ActivityImageWidget empty(u""_s, 80);
    EXPECT_EQ(empty.content(), ActivityImageWidget::Content::placeholder);
}

}  // namespace
