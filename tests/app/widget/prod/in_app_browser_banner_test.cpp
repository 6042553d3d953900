/*
 * Checks that the banner takes the page as its child and fills its whole area with it, and that a
 * banner without a page has no child widgets at all.
 */
#include "app/widget/prod/in_app_browser_banner.h"

#include <QLabel>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(InAppBrowserBannerTest, ShowsThePageUnchanged) {
    auto* page = new QLabel(u"Page"_s);
    InAppBrowserBanner banner(page);
    banner.resize(300, 200);
    banner.show();
    EXPECT_EQ(banner.page(), page);
    EXPECT_EQ(page->parentWidget(), &banner);
    EXPECT_EQ(page->geometry(), banner.rect());
    // Without a page: an empty area.
    InAppBrowserBanner empty;
    EXPECT_EQ(empty.page(), nullptr);
    EXPECT_TRUE(empty.findChildren<QWidget*>().isEmpty());
}

}  // namespace
