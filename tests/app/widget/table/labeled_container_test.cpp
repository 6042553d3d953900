/*
 * Checks that the label helper hands a view back untouched without a label, and otherwise puts it
 * in a container below its caption.
 */
#include "app/widget/table/labeled_container.h"

#include "tests/support/screen_test.h"

#include <QLabel>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class LabeledContainerTest : public testing_support::ScreenTest {};

TEST_F(LabeledContainerTest, WrapLabelCaptionsAViewOnlyWhenALabelIsGiven) {
    auto* bare = new QLabel(u"42 min"_s);
    EXPECT_EQ(wrapLabel(bare, std::nullopt), bare);
    // No container took this label over, so the test frees it itself.
    delete bare;

    auto* value = new QLabel(u"Tablet"_s);
    auto* wrapped = show(wrapLabel(value, u"Device"_s));
    auto* container = qobject_cast<LabeledContainer*>(wrapped);
    ASSERT_TRUE(container);
    EXPECT_EQ(container->label().text(), u"Device"_s);
    EXPECT_EQ(&container->child(), value);
    EXPECT_LT(container->label().geometry().bottom(), value->geometry().top() + 1);
}

}  // namespace
