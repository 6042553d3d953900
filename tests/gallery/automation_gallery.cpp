/*
 * Builds five gallery pages for the test automation screens from made-up steps, reports and tests.
 * Small helpers produce one step, one suite result or one stored test, and the page builders pass
 * these values to the real widgets. The single-test report pages share one controller, while the
 * testing page receives its rows through a stream callback and then needs the event loop to run
 * for a while. The overlay page works differently: it lays out a plain form first and then puts
 * overlays on parts of it.
 */
#include "app/automation/test_controller.h"
#include "app/automation/test_report_page_custom.h"
#include "app/automation/test_step_registry.h"
#include "app/automation/test_suite_report_page_custom.h"
#include "app/automation/testable_actions_page.h"
#include "app/automation/testable_overlay.h"
#include "app/root/automation_web_app.h"
#include "app/ui/super_admin/testing/automation_edit_dialog.h"
#include "app/ui/super_admin/testing/automation_edit_table.h"
#include "app/ui/super_admin/testing/testing_view.h"
#include "app/widget/fields/json_text_editor.h"
#include "tests/gallery/gallery_registry.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QTimeZone>

using namespace Qt::StringLiterals;
using platform::Value;
using platform::ValueList;
using platform::ValueMap;

namespace {

// Start time shared by the made-up steps, in microseconds: the step helper adds millis * 1000 to
// it.
constexpr qint64 kAutomationGalleryStart = 1'773'100'000'000'000;

// Makes one finished step. A duration of 1250 ms puts the end 1'250'000 microseconds after the
// start. Leaving the error out gives a passed step, a text gives a failed one. The values hold one
// filled entry and one null entry, so both kinds appear in the report.
TestStepReport automationGalleryStep(const QString& id, qint64 millis, std::optional<QString> error = std::nullopt) {
    return {id, kAutomationGalleryStart, kAutomationGalleryStart + millis * 1000, std::move(error),
            ValueMap{{u"testableId"_s, u"tid_btn_login"_s}, {u"timeout"_s, Value()}}};
}

TestController& automationGalleryController() {
    // Created on first use and kept until the program ends, so the report pages, which are given a
    // reference to it, do not outlive it while the program runs.
    static TestController controller{TestController::Settings{}};
    return controller;
}

// Takes the report by value and moves it into the page, so callers can go on using their own copy,
// as the failed case does with the passed one.
QWidget* automationGalleryReport(TestReport report) {
    auto* page = new TestReportPageCustom(automationGalleryController(), std::move(report));
    page->setFixedSize(380, 520);
    return page;
}

QWidget* buildAutomationReportsGalleryPage() {
    TestReport passed;
    passed.name = u"Sign in"_s;
    passed.suiteName = u"Smoke"_s;
    passed.version = 3;
    passed.steps = {automationGalleryStep(u"tap"_s, 1250), automationGalleryStep(u"ensure_not_exists"_s, 1003)};
    // Starts as a copy of the passed report, so the failed one shows the same two good steps
    // followed by a third with an error.
    TestReport failed = passed;
    failed.steps.push_back(
        automationGalleryStep(u"ensure_not_exists"_s, 412, u"testableId: [tid_btn_login] -- widget has been found."_s));
    TestReport exception;
    // A report that broke off outside a step: it has a runtime exception and no steps. The report
    // after it is left wholly at its defaults.
    exception.name = u"Sign in"_s;
    exception.runtimeException = u"[CANCELLED]: step was cancelled by the test"_s;
    TestReport empty;
    return gallery::page({gallery::section(u"Test report"_s, {{u"passed"_s, automationGalleryReport(passed)},
                                                               {u"failed"_s, automationGalleryReport(failed)}}),
                          gallery::section(u"Test report"_s, {{u"runtime exception"_s, automationGalleryReport(exception)},
                                                               {u"no steps"_s, automationGalleryReport(empty)}})});
}

// Makes a suite result whose counters agree with its step list. The first steps up to the passed
// count carry no error and the rest time out: with 1 of 3, step 0 is good and steps 1 and 2 fail.
// The passed count must not exceed the number of steps, or the counter and the list would
// disagree.
TestSuiteResult automationGalleryResult(const QString& name, int passed, int steps) {
    TestSuiteResult result;
    result.name = name;
    result.numStepsPassed = passed;
    result.numSteps = steps;
    result.suiteName = u"Smoke"_s;
    result.version = 2;
    result.buildNumber = u"386"_s;
    for (int i = 0; i < steps; ++i)
        result.steps.push_back(
            automationGalleryStep(u"tap"_s, 800, i < passed ? std::nullopt : std::optional(u"Timeout exceeded."_s)));
    return result;
}

QWidget* buildAutomationSuiteGalleryPage() {
    TestSuiteReport suite;
    for (const QString& name : {u"Sign in"_s, u"Add a child"_s, u"Rename"_s})
        suite.results.push_back(automationGalleryResult(name, 3, 3));
    // Three complete results and this one with 1 of 3 steps give the 3 of 4 in the caption.
    suite.results.push_back(automationGalleryResult(u"Remove a device"_s, 1, 3));
    // The run time is a fixed UTC instant, so the page does not change with the day it is drawn
    // on.
    auto* page = new TestSuiteReportPageCustom(QDateTime(QDate(2026, 3, 10), QTime(14, 7), QTimeZone::utc()), suite);
    page->setFixedSize(420, 640);
    TestSuiteReport none;
    auto* empty = new TestSuiteReportPageCustom(QDateTime(QDate(2026, 3, 10), QTime(9, 5), QTimeZone::utc()), none);
    empty->setFixedSize(420, 640);
    return gallery::page({gallery::section(u"Suite report"_s, {{u"3 of 4"_s, page}, {u"no results"_s, empty}})});
}

AutomationTest automationGalleryTest(const QString& id, const QString& suite, const QString& name,
                                     const QString& status, bool onCi, qint64 version) {
    AutomationTest test;
    test.id = id;
    test.suiteName = suite;
    test.name = name;
    test.status = status;
    test.runOnCI = onCi;
    test.version = version;
    // The same instant as kAutomationGalleryStart but a thousand times smaller, because this field
    // is filled in milliseconds and the step reports in microseconds.
    test.timestamp = 1'773'100'000'000;
    return test;
}

QWidget* buildAutomationTestingGalleryPage() {
    const std::vector<AutomationTest> tests{
        automationGalleryTest(u"a"_s, u"Smoke"_s, u"Sign in"_s, u"OK"_s, true, 3),
        automationGalleryTest(u"b"_s, u"Smoke"_s, u"Add a child"_s, u"FAILED"_s, true, 1),
        automationGalleryTest(u"c"_s, u"Devices"_s, u"Remove a device"_s, u"PENDING"_s, false, 2)};
    // The callbacks capture the tests by value because they are stored in the widgets and can run
    // after this function has returned. Both the outer and the inner lambda need their own copy.
    TestingView::Dependencies dependencies{
        .automationEnabled = [] { return true; },
        .setAutomation = {},
        .makeTable = [tests](const QString& collection, QWidget* parent) -> QWidget* {
            AutomationEditTable::Dependencies table;
            table.collectionName = collection;
            table.automationStream = [tests](AutomationEditTable::TestsCallback onTests)
                -> std::optional<platform::Subscription> {
                // The rows are handed over before the subscription is returned, so the table gets
                // its data while it is still subscribing. Nothing follows later, which is why an
                // empty subscription is enough.
                onTests(tests);
                return platform::Subscription();
            };
            // Pins the table's clock to noon UTC on a fixed day, so that whatever it derives from
            // the current time stays the same between runs.
            table.table.dateTimeNow = [] { return QDateTime(QDate(2026, 3, 10), QTime(12, 0), QTimeZone::utc()); };
            return new AutomationEditTable(std::move(table), parent);
        },
        .initialTab = 0};
    auto* page = new TestingView(std::move(dependencies));
    page->setFixedSize(1100, 460);
    // Runs the event loop for 300 ms so that work the table has queued can finish before the page
    // is captured. The loop does not sleep: processEvents returns when nothing is pending and is
    // called again.
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 300) QCoreApplication::processEvents();
    return gallery::page({gallery::section(u"Testing page"_s, {{u"web tab"_s, page}})});
}

QWidget* buildAutomationEditDialogGalleryPage() {
    AutomationTest test = automationGalleryTest(u"a"_s, u"Smoke"_s, u"Sign in"_s, u"OK"_s, true, 3);
    // Steps are stored as a list of maps, with the step's id beside a nested map of its values.
    // The broken text below has the same shape.
    test.steps = ValueList{Value(ValueMap{{u"id"_s, u"tap"_s}, {u"values"_s, ValueMap{{u"testableId"_s, u"tid_btn_login"_s}}}})};
    auto* valid = new AutomationEditDialog(test, 1000);
    auto* broken = new AutomationEditDialog(test, 1000);
    // The colon after testableId is left out on purpose, which makes the text invalid JSON. It
    // goes in through the editor after construction, because the dialog itself is built from a
    // valid test.
    broken->editor()->setText(u"[\n  {\"id\": \"tap\",\n   \"values\": {\"testableId\" \"tid_btn_login\"}}\n]"_s);
    // Without a test the dialog starts from its own defaults, as for a new entry.
    auto* created = new AutomationEditDialog(std::nullopt, 1000);
    return gallery::page({gallery::section(u"Edit dialog"_s, {{u"valid JSON"_s, valid}, {u"broken JSON"_s, broken}}),
                          gallery::section(u"New test"_s, {{u"defaults"_s, created}})});
}

// A small sign-in form with the harness's marks: the button with its own overlay, the
// others under the global one.
QWidget* automationGalleryMarkedForm(bool global) {
    auto* form = new QWidget();
    form->setFixedSize(320, 190);
    auto* column = new QVBoxLayout(form);
    auto* title = new QLabel(u"Sign in"_s, form);
    auto* email = new QLineEdit(u"ann@family.test"_s, form);
    auto* password = new QLineEdit(u"secret"_s, form);
    password->setEchoMode(QLineEdit::Password);
    auto* button = new QPushButton(u"SIGN IN"_s, form);
    for (QWidget* each : {static_cast<QWidget*>(title), static_cast<QWidget*>(email), static_cast<QWidget*>(password),
                          static_cast<QWidget*>(button)})
        column->addWidget(each);
    // Activating the layout gives the fields their geometry now instead of when the form is first
    // shown. The overlays below are put on these fields, so this has to come first.
    form->adjustSize();
    form->layout()->activate();
    const std::vector<std::pair<QWidget*, QString>> marked{{title, u"page_login::title"_s},
                                                           {email, u"page_login::hint_email_text"_s},
                                                           {password, u"page_login::hint_password_text"_s},
                                                           {button, u"mobile_tutorial::sign_in"_s}};
    for (const auto& [widget, id] : marked) {
        // The button is marked in both variants and at full opacity. The other three are marked
        // only in the global variant, at 0.4, so the form carries one overlay without it and four
        // with it.
        const bool own = widget == button;
        if (!own && !global) continue;
        auto* overlay = new TestableOverlay(id, widget);
        overlay->setDrawOpacity(own ? 1.0 : 0.4);
        overlay->show();
    }
    return form;
}

QWidget* buildAutomationOverlaysGalleryPage() {
    // The steps are registered in the shared registry while the page is being built, and the
    // result of that call is what the actions page receives.
    auto* actions = new TestableActionsPage(u"mobile_tutorial::sign_in"_s,
                                            AutomationWebApp::registerSteps(TestStepRegistry::shared()));
    actions->setFixedSize(420, 640);
    return gallery::page({gallery::section(u"Element overlays"_s, {{u"own overlay"_s, automationGalleryMarkedForm(false)},
                                                                   {u"global overlay"_s, automationGalleryMarkedForm(true)}}),
                          gallery::section(u"Test actions"_s, {{u"sign-in button"_s, actions}})});
}

}  // namespace

KESTROVA_GALLERY_PAGE(automation_overlays, buildAutomationOverlaysGalleryPage)
KESTROVA_GALLERY_PAGE(automation_reports, buildAutomationReportsGalleryPage)
KESTROVA_GALLERY_PAGE(automation_suite, buildAutomationSuiteGalleryPage)
KESTROVA_GALLERY_PAGE(automation_testing, buildAutomationTestingGalleryPage)
KESTROVA_GALLERY_PAGE(automation_edit_dialog, buildAutomationEditDialogGalleryPage)
