/*
 * Checks how a row of three steps derives its display from one current index, and where the
 * circles are placed. Steps before the index are finished, the one at the index is current and
 * those after it come later.
 */
#include "app/widget/steps/step_wise_navigator.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using State = StepWiseNavigator::StepState;

struct StepCase {
    const char* name;
    int current;
    std::vector<State> states;
    // One entry fewer than the states, since a line joins two neighbouring steps; it is finished
    // when the step on its left is.
    std::vector<bool> linesFinished;
};

class StepWiseNavigatorStates : public testing::TestWithParam<StepCase> {};

TEST_P(StepWiseNavigatorStates, TicksFinishedStepsAndMarksTheCurrentOne) {
    const auto& c = GetParam();
    // An index of 3 lies past the last step, 2, and is valid: it marks the whole row as finished.
    StepWiseNavigator steps({u"Name"_s, u"Rules"_s, u"Done"_s}, c.current);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(steps.stateOf(i), c.states[std::size_t(i)]) << "step " << i;
    for (int i = 0; i < 2; ++i) EXPECT_EQ(steps.lineFinished(i), c.linesFinished[std::size_t(i)]) << "line " << i;
}

INSTANTIATE_TEST_SUITE_P(
    StepWiseNavigator, StepWiseNavigatorStates,
    testing::Values(StepCase{"First", 0, {State::Current, State::Later, State::Later}, {false, false}},
                    StepCase{"Middle", 1, {State::Finished, State::Current, State::Later}, {true, false}},
                    StepCase{"PastTheEnd", 3, {State::Finished, State::Finished, State::Finished}, {true, true}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StepWiseNavigatorLayout, LinesRunFromCentreToCentre) {
    StepWiseNavigator steps({u"a"_s, u"b"_s, u"c"_s}, 0);
    // A part is 400 / 8 = 50 wide, so columns of 100 start at 0, 150 and 300 and their centres lie
    // at 50, 200 and 350.
    steps.resize(400, 60);
    // Eight parts: each circle's column is two wide, each gap one.
    EXPECT_DOUBLE_EQ(steps.circleCentre(0).x(), 50);
    EXPECT_DOUBLE_EQ(steps.circleCentre(1).x(), 200);
    EXPECT_DOUBLE_EQ(steps.circleCentre(2).x(), 350);
}

}  // namespace
