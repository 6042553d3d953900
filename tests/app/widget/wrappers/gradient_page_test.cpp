/*
 * Checks the gradient wrapper through its painted pixels and its widget tree. One test grabs the
 * page as an image and samples its top and bottom rows; the other lays out a page with a header,
 * finds the back button by object name and clicks it.
 */
#include "app/widget/wrappers/gradient_page.h"
#include "app/widget/ui_extension.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Compares the three colour channels with a tolerance of 3 and ignores alpha, so small rounding in
// the blend does not matter: for an expected red of 14, values from 11 to 17 pass.
bool gradientNear(QRgb pixel, QRgb expected) {
    return qAbs(qRed(pixel) - qRed(expected)) <= 3 && qAbs(qGreen(pixel) - qGreen(expected)) <= 3 &&
           qAbs(qBlue(pixel) - qBlue(expected)) <= 3;
}

TEST(GradientPage, PaintsTheGradientBehindTheContentWithoutHeader) {
    auto* content = new QWidget;
    std::unique_ptr<QWidget> page(UIExtension::wrapGradientNew(content));
    auto* gradient = qobject_cast<GradientPage*>(page.get());
    ASSERT_TRUE(gradient);
    EXPECT_FALSE(gradient->header());
    page->resize(300, 400);
    const QImage picture = page->grab().toImage();
    EXPECT_TRUE(gradientNear(picture.pixel(5, 0), 0xFF0E4ED2));
    EXPECT_TRUE(gradientNear(picture.pixel(5, 399), 0xFF105CB8));
    EXPECT_EQ(content->parentWidget(), page.get());

    QWidget plain;
    // With wrap off the same pointer comes back even though showHeader is set.
    EXPECT_EQ(UIExtension::wrapGradientNew(&plain, {.showHeader = true, .wrap = false}), &plain);
}

TEST(GradientPage, HeaderHasTheBackButtonAndTheRightWidgetInFixedBoxes) {
    int backs = 0;
    auto* right = new QLabel(u"Help"_s);
    GradientPage page(new QWidget, {.onBackPressed = [&] { ++backs; }, .rightWidget = right, .showHeader = true});
    page.resize(400, 600);
    page.show();
    ASSERT_TRUE(page.header());
    auto* back = page.findChild<QAbstractButton*>(u"tid_btn_back_click"_s);
    ASSERT_TRUE(back);
    // The parent is measured because the fixed width belongs to the box around the button, not to
    // the button.
    EXPECT_EQ(back->parentWidget()->width(), 58);
    EXPECT_EQ(right->parentWidget()->width(), 58);
    QTest::mouseClick(back, Qt::LeftButton);
    EXPECT_EQ(backs, 1);

    GradientPage bare(new QWidget, {.showHeader = true});
    EXPECT_FALSE(bare.findChild<QAbstractButton*>(u"tid_btn_back_click"_s)) << "no callback, an empty box";
}

}  // namespace
