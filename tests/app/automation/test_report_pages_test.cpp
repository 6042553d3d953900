/*
 * Builds report pages from hand-made results and reads the texts, rings and rows back from the
 * widget tree. reportStep makes the steps, suiteResult bundles them into one test's result, and
 * the fixture inherits the helpers that show a widget and find its labels by test id. The cases
 * cover the page of a single test, the page of a whole suite with the lines it prints to the
 * console, and the row that expands to its steps. Where printed lines are checked, the capture has
 * to begin before the page is shown.
 */
#include "app/automation/test_controller.h"
#include "app/automation/test_report_page_custom.h"
#include "app/automation/test_report_step_widget_custom.h"
#include "app/automation/test_result_ring.h"
#include "app/automation/test_suite_report_page_custom.h"
#include "app/automation/test_suite_result_widget_custom.h"
#include "app/extensions/int_extensions.h"
#include "tests/support/screen_test.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::Value;
using platform::ValueMap;

namespace {

// Microseconds, as reportStep adds millis * 1000 to it. Being fixed, it keeps durations
// independent of the real clock.
constexpr qint64 kReportStart = 1'700'000'000'000'000;

// Every step starts at the same moment, so only its own length counts: 1250 ends 1,250,000
// microseconds after kReportStart. A step made with an error stands for a failed one.
TestStepReport reportStep(const QString& id, qint64 millis, std::optional<QString> error = std::nullopt) {
    return {id, kReportStart, kReportStart + millis * 1000, std::move(error), ValueMap{{u"testableId"_s, u"x"_s}}};
}

// The first steps pass and the rest carry an error, so the counts agree with the list: 1 passed of
// 3 gives one step without an error, then two "broken" ones.
TestSuiteResult suiteResult(const QString& name, int passed, int steps) {
    TestSuiteResult result;
    result.name = name;
    result.numStepsPassed = passed;
    result.numSteps = steps;
    result.suiteName = u"Smoke"_s;
    for (int i = 0; i < steps; ++i)
        result.steps.push_back(reportStep(u"tap"_s, 1000, i < passed ? std::nullopt : std::optional(u"broken"_s)));
    return result;
}

class TestReportPages : public testing_support::ScreenTest {
protected:
    TestController controller{TestController::Settings{}};
};

// A test of ten steps whose third fails ran three: 2 / 3 in the ring, three step rows.
TEST_F(TestReportPages, ATestStoppedAtItsThirdStepShowsTwoOfThree) {
    TestReport report;
    report.name = u"Sign in"_s;
    report.suiteName = u"Smoke"_s;
    report.steps = {reportStep(u"tap"_s, 1250), reportStep(u"tap"_s, 10),
                    reportStep(u"ensure_not_exists"_s, 5, u"testableId: [x] -- widget has been found."_s)};
    auto* page = show(new TestReportPageCustom(controller, report));
    auto* ring = page->findChild<TestResultRing*>();
    ASSERT_TRUE(ring);
    EXPECT_EQ(ring->centreText(), u"2 / 3"_s);
    EXPECT_EQ(page->findChildren<TestReportStepWidgetCustom*>().size(), 3);
    EXPECT_EQ(find<QLabel>(u"tid_test_report_name"_s)->text(), u"Sign in"_s);
    EXPECT_EQ(find<QLabel>(u"tid_test_report_suite"_s)->text(), u"Smoke"_s);
    EXPECT_EQ(find<QLabel>(u"tid_test_report_step_error"_s)->text(), u"testableId: [x] -- widget has been found."_s);
    // No current test with steps: no "RUN TEST AGAIN".
    EXPECT_FALSE(find(u"tid_test_report_run_again"_s));
    grab(*page, u"automation_test_report_failed"_s);
}

TEST_F(TestReportPages, ARuntimeExceptionReplacesTheRingAndTheNameCard) {
    TestReport report;
    report.runtimeException = u"[CANCELLED]: step was cancelled by the test"_s;
    auto* page = show(new TestReportPageCustom(controller, report));
    // This report has no steps either, yet an empty one still gets a ring, so it is the exception
    // text that takes the ring away.
    EXPECT_FALSE(page->findChild<TestResultRing*>());
    EXPECT_FALSE(find(u"tid_test_report_name"_s));
    EXPECT_EQ(find<QLabel>(u"tid_test_report_exception"_s)->text(), report.runtimeException);
}

// Nothing to count: the ring stays empty and reads 0 / 0 (no division by zero).
TEST_F(TestReportPages, EmptyReportsShowAnEmptyRing) {
    TestReport report;
    auto* page = show(new TestReportPageCustom(controller, report));
    auto* ring = page->findChild<TestResultRing*>();
    ASSERT_TRUE(ring);
    // No share at all rather than 0, which tells "nothing counted" from "everything failed".
    EXPECT_EQ(ring->share(), std::nullopt);
    EXPECT_EQ(ring->centreText(), u"0 / 0"_s);
    EXPECT_EQ(find<QLabel>(u"tid_test_report_name"_s)->text(), u"<Unnamed Test>"_s);
    EXPECT_FALSE(find(u"tid_test_report_suite"_s));
    TestResultRing suiteRing(0, 0, true);
    // 0 passed equals 0 in total, so comparing the two alone would give a check mark to a suite
    // that ran nothing.
    EXPECT_FALSE(suiteRing.showsCheckMark());
    EXPECT_EQ(suiteRing.centreText(), u"0 / 0"_s);
}

TEST_F(TestReportPages, StepRowsShowTheDurationInTheLocaleAndTheValuesWithoutNulls) {
    EXPECT_EQ(TestReportStepWidgetCustom::durationText(1250), u"1,250ms"_s);
    EXPECT_EQ(TestReportStepWidgetCustom::valueLines(ValueMap{{u"testableId"_s, u"a"_s}, {u"timeout"_s, Value()}}),
              QStringList{u"testableId: a"_s});
    EXPECT_TRUE(TestReportStepWidgetCustom::valueLines(ValueMap{{u"timeout"_s, Value()}}).isEmpty());
}

// Three passed and one failed: the ring, the failing row's negative count and the console.
TEST_F(TestReportPages, ASuiteOfFourWithOneFailureSummarisesForTheDriver) {
    TestSuiteReport suite;
    for (const QString& name : {u"a"_s, u"b"_s, u"c"_s}) suite.results.push_back(suiteResult(name, 3, 3));
    suite.results.push_back(suiteResult(u"d"_s, 1, 3));
    // Only the second result has a build number, so the title has to look past the first one to
    // find 386.
    suite.results[1].buildNumber = u"386"_s;
    ::testing::internal::CaptureStdout();
    auto* page = show(new TestSuiteReportPageCustom(QDateTime(QDate(2026, 3, 5), QTime(14, 7)), suite));
    // Pending events run before the capture ends, so lines printed from the event loop are caught
    // too.
    testing_support::drainEvents();
    const QString printed = QString::fromStdString(::testing::internal::GetCapturedStdout());
    EXPECT_EQ(TestSuiteReportPageCustom::title(suite), u"Test Suite Results (386)"_s);
    // Counts tests, not steps, which would be 10 of 12.
    EXPECT_EQ(page->findChild<TestResultRing*>()->centreText(), u"3 / 4"_s);
    const auto rows = page->findChildren<TestSuiteResultWidgetCustom*>();
    ASSERT_EQ(rows.size(), 4);
    // Passed minus total: 1 - 3 = -2.
    EXPECT_EQ(rows[3]->findChild<QLabel*>(u"tid_test_suite_result_failed"_s)->text(), u"-2"_s);
    EXPECT_EQ(rows[0]->findChild<QLabel*>(u"tid_test_suite_result_failed"_s)->text(), u"0"_s);
    EXPECT_EQ(find<QLabel>(u"tid_test_suite_created"_s)->text(), u"3/5 @ 2:07PM"_s);
    const QStringList lines = printed.split(u'\n', Qt::SkipEmptyParts);
    // One heading, four tests, one line of totals and one of JSON make 7.
    ASSERT_EQ(lines.size(), 7) << printed.toStdString();
    EXPECT_EQ(lines[0], u"Web suite: Smoke .Tests passed: 3. Tests failed: 1"_s);
    EXPECT_TRUE(lines[1].startsWith(u"OK -> a [~"_s));
    EXPECT_TRUE(lines[4].startsWith(u"FAILED -> d [~"_s));
    EXPECT_EQ(lines[5], u"Tests passed: 3. Tests failed: 1"_s);
    EXPECT_TRUE(lines[6].startsWith(u"{\"text\":\"Web suite: Smoke"_s));
    grab(*page, u"automation_suite_report"_s);
    // Printed once: showing the page again prints nothing more.
    ::testing::internal::CaptureStdout();
    page->hide();
    page->show();
    testing_support::drainEvents();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), std::string());
}

TEST_F(TestReportPages, TimeOfATestIsItsStepsPlusTwoSecondsEach) {
    // Three steps of 10 s together: 16 s before formatting; one without an end counts 0.
    std::vector<TestStepReport> steps{reportStep(u"a"_s, 4000), reportStep(u"b"_s, 6000), reportStep(u"c"_s, 999)};
    // Step c loses its 999 ms but keeps its two seconds: 4 + 6 + 0 + 3 * 2 = 16.
    steps[2].endMicros.reset();
    EXPECT_EQ(TestSuiteReportPageCustom::spentTimeOnTest(steps),
              u"[~"_s + IntExtensions::formatSecondsToHrsMin(16) + u']');
}

TEST_F(TestReportPages, AResultWithStepsExpandsByClickEnterOrSpace) {
    auto* row = show(new TestSuiteResultWidgetCustom(suiteResult(u"a"_s, 1, 2)));
    auto* steps = find(u"tid_test_suite_result_steps"_s);
    ASSERT_TRUE(steps);
    // isVisible also needs every ancestor to be shown, so the row goes through show() first;
    // without that the later checks for an open list would fail.
    EXPECT_FALSE(steps->isVisible());
    row->setFocus();
    QTest::keyClick(row, Qt::Key_Return);
    EXPECT_TRUE(row->isExpanded());
    EXPECT_TRUE(steps->isVisible());
    QTest::keyClick(row, Qt::Key_Space);
    EXPECT_FALSE(row->isExpanded());
    click(*row);
    EXPECT_TRUE(row->isExpanded());
    TestSuiteResultWidgetCustom empty(suiteResult(u"b"_s, 0, 0));
    // Without steps there is nothing to open, so toggle leaves the row closed.
    empty.toggle();
    EXPECT_FALSE(empty.isExpanded());
}

}  // namespace
