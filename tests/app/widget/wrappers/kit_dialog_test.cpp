/*
 * Checks the dialog wrapper's layout, size limits and rounded shape, the last by reading alpha
 * values from a grabbed picture.
 */
#include "app/widget/wrappers/kit_dialog.h"
#include "app/widget/ui_extension.h"

#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QScreen>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(KitDialog, HoldsTheContentPaddedAndBounded) {
    QWidget screen;
    screen.resize(800, 600);
    auto* content = new QLabel(u"Remove this device?"_s);
    // Declared after its parent, the dialog is destroyed first, so the parent never deletes it a
    // second time.
    std::unique_ptr<QDialog> dialog(UIExtension::wrapDialog(content, &screen));
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->parentWidget(), &screen);
    EXPECT_EQ(content->parentWidget(), dialog.get());
    EXPECT_EQ(dialog->layout()->contentsMargins(), QMargins(0, 16, 0, 0));
    EXPECT_EQ(dialog->maximumWidth(), 620);
    // The limit is 80 percent of the usable screen height, cut to a whole number: 1001 pixels
    // would give 800.
    EXPECT_EQ(dialog->maximumHeight(), int(screen.screen()->availableGeometry().height() * 0.8));

    std::unique_ptr<QDialog> padded(UIExtension::wrapDialog(new QLabel, &screen, QMargins(24, 24, 24, 24)));
    EXPECT_EQ(padded->layout()->contentsMargins(), QMargins(24, 24, 24, 24));
}

TEST(KitDialog, CornersAreRoundedAndTransparent) {
    KitDialog dialog(new QLabel(u"Saved"_s), nullptr, QMargins(0, 16, 0, 0));
    dialog.resize(200, 100);
    const QImage picture = dialog.grab().toImage();
    EXPECT_EQ(qAlpha(picture.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(picture.pixel(199, 99)), 0);
    // The middle of the top edge is opaque, which shows that the corners alone are cut away.
    EXPECT_EQ(qAlpha(picture.pixel(100, 2)), 255);
}

}  // namespace
