/*
 * Checks that wrapGuide marks an existing widget with a step id and that GuideTarget::find leads
 * from the id back to the widget. A widget holds one mark at a time.
 */
#include "app/widget/guide/guide_wrapper.h"
#include "app/main/guide_data_holder.h"

#include <QLabel>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(GuideWrapper, MarkedTargetsAreFoundByTheirStepId) {
    GuideDataHolder holder;
    QWidget screen;
    auto* layout = new QVBoxLayout(&screen);
    auto* devices = new QLabel(u"Devices"_s);
    auto* modes = new QLabel(u"Modes"_s);
    layout->addWidget(devices);
    layout->addWidget(modes);
    // The same pointer comes back whether the flag is on or off, so the widget's place in the
    // layout is not affected.
    EXPECT_EQ(GuideWrapper::wrapGuide(devices, u"guide_devices"_s, holder, true), devices);
    EXPECT_EQ(GuideWrapper::wrapGuide(modes, u"guide_modes"_s, holder, false), modes);

    EXPECT_EQ(GuideTarget::find(&screen, u"guide_devices"_s), devices);
    EXPECT_EQ(&GuideTarget::of(devices)->holder(), &holder);
    EXPECT_FALSE(GuideTarget::find(&screen, u"guide_modes"_s)) << "flag off leaves the view unmarked";
    // The search includes the widget it starts from, not just its children.
    EXPECT_EQ(GuideTarget::find(devices, u"guide_devices"_s), devices);

    GuideWrapper::wrapGuide(devices, u"guide_rules"_s, holder, true);
    EXPECT_FALSE(GuideTarget::find(&screen, u"guide_devices"_s)) << "a new mark replaces the old one";
    EXPECT_EQ(GuideTarget::find(&screen, u"guide_rules"_s), devices);
}

}  // namespace
