#include "app/widget/user_card/activity_image_widget_new.h"
#include "tests/support/test_support.h"

#include <QImage>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

struct ImageTileCase {
    const char* name;
    std::optional<QString> imageUrl;
    bool isSelected;
    bool noBorder;
    ActivityImageWidgetNew::Content settled;  // once any load has ended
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
                      ImageTileCase{"UnreachableAddressIsBroken", u"http://127.0.0.1:1/tidy.png"_s, false, false,
                                    ActivityImageWidgetNew::Content::broken, QColor(Qt::white)},
                      ImageTileCase{"NoBorder", std::nullopt, true, true, ActivityImageWidgetNew::Content::placeholder,
                                    std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
