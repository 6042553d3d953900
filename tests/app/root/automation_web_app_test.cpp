/*
 * Runs the web application under the automation harness and checks the harness from outside:
 * stored suites, resets, printed reports, screenshots, and the overlays that mark test elements. A
 * test usually turns the automation switch on in the preferences, builds an AutomationWebApp over
 * the fixture's container, and drives it through its runner and controller. A run's waits depend
 * on the fake clock, so they end only while the test keeps moving it on. A reset signs the user
 * out and replaces the inner WebApp, so tests keep the old pointer only to compare it with the new
 * one. The last part checks which build types start under the harness at all.
 */
#include "app/automation/test_controller_custom.h"
#include "app/automation/test_list_page.h"
#include "app/automation/test_runner.h"
#include "app/automation/test_suite_report_page_custom.h"
#include "app/automation/testable_actions_page.h"
#include "app/automation/testable_overlay.h"
#include "app/automation/testable_overlays.h"
#include "app/main/globals_provider.h"
#include "app/main/navigation_service.h"
#include "app/root/automation_web_app.h"
#include "app/root/desktop_root.h"
#include "app/root/web_app.h"
#include "app/services/cloud_functions_client.h"
#include "app/services/global_data_holder.h"
#include "app/constants/generated_environment.h"
#include "app/widget/testable/automation_registry.h"
#include "app/widget/testable/testable_wrapper.h"
#include "platform/auth/auth_client.h"
#include "platform/auth/auth_store.h"
#include "platform/auth/auth_types.h"
#include "platform/firestore/firestore.h"
#include "platform/storage/storage.h"
#include "server/server.h"
#include "tests/app/services/fake_functions.h"
#include "tests/support/screen_test.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <algorithm>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::Value;
using platform::ValueList;
using platform::ValueMap;

namespace {

using namespace std::chrono_literals;

// What the web application shows once the staff member is signed in again: a new
// family's onboarding.
const QString kSignedInMark = u"page_login::next_button"_s;

// Builds a step in the form the suites are stored in: the kind under "id" and its arguments under
// "values". A tap on "x" becomes {id: "tap", values: {testableId: "x"}}.
ValueMap harnessStep(const QString& kind, ValueMap values) {
    return ValueMap{{u"id"_s, kind}, {u"values"_s, Value(std::move(values))}};
}

class AutomationWebAppTest : public testing_support::ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        server_ = std::make_unique<server::Server>(backend());
    }
    // The window goes first, so no widget is left using the back end while the server and then the
    // base fixture are taken down.
    void TearDown() override {
        closeWindow();
        server_.reset();
        ScreenTest::TearDown();
    }

    void signInStaff() {
        const QString email = u"sam@service.test"_s;
        auto created = testing_support::run(backend().authStore().createUser(email, u"Secret-pass-1"_s));
        ASSERT_TRUE(created);
        // The claim is set before the sign-in, so the token handed out at sign-in already carries
        // it.
        ASSERT_TRUE(backend().authStore().setCustomClaims(
            created->uid, ValueMap{{QString::fromUtf16(platform::kStaffClaim), true}}));
        ASSERT_TRUE(testing_support::run(clients().auth->signInWithEmailAndPassword(email, u"Secret-pass-1"_s)));
    }
    // Writes with the server's access, so seeding does not depend on who is signed in or on what
    // the rules allow that user.
    void seed(const QString& path, const ValueMap& data) {
        ASSERT_TRUE(testing_support::run(backend().serverFirestore()->doc(path).set(data)));
    }
    // Moves the fake clock on in small steps until `done`: every wait of the harness runs
    // on it.
    bool runClockUntil(const std::function<bool()>& done, int maxSteps = 400) {
        // Each round moves the fake clock by 100 ms and then gives real events up to 20 ms to
        // react. The default 400 rounds cover 40 seconds of fake time. Moving the clock in one
        // jump would not let a timer started by an earlier step take its turn.
        for (int i = 0; i < maxSteps; ++i) {
            if (done()) return true;
            advance(100ms);
            testing_support::processEventsUntil(done, 20ms);
        }
        // The last advance may have been the one that finished the work, so the condition is
        // checked once more.
        return done();
    }
    // A staff member with a family of their own, as a sign-up on the back end makes it:
    // the claims the sign-in page needs (the account) and the staff flag.
    std::optional<QString> createStaffWithFamily(const QString& email, const QString& password) {
        auto created = testing_support::run(backend().authStore().createUser(email, password));
        if (!created) return std::nullopt;
        // The account claim is set by the server in reaction to the new user, so it appears some
        // time after createUser() has returned.
        const bool provisioned = testing_support::processEventsUntil([&] {
            const auto record = backend().authStore().userByUid(created->uid);
            return record && record->customClaims.find(u"account_id") != nullptr;
        });
        if (!provisioned) return std::nullopt;
        // The staff flag is added to a copy of the claims already there, so that writing the map
        // back keeps the account id.
        ValueMap claims = backend().authStore().userByUid(created->uid)->customClaims;
        claims.insert(QString::fromUtf16(platform::kStaffClaim), true);
        if (!backend().authStore().setCustomClaims(created->uid, claims)) return std::nullopt;
        return created->uid;
    }
    QStringList storedScreenshots() {
        // The folder is named after the fixture's own date, day first. A listing that fails counts
        // as no screenshots.
        const auto listed = testing_support::run(
            backend().storage().listAll(backend().storage().defaultBucket(), u"automation/"_s +
                                                                                 now().toString(u"dd-MM-yyyy"_s) + u'/'));
        return listed ? listed->items : QStringList();
    }

    std::unique_ptr<server::Server> server_;
};

// A marked button of the test's own beside the web application; it survives the web
// application's rebuild.
QPushButton* markedButton(QWidget& window, int& taps) {
    // The window is the parent, not the web application, which is why a rebuild does not delete
    // the button.
    auto* button = new QPushButton(u"Probe"_s, &window);
    TestableWrapper::wrapTestable(button, u"tid_probe_button"_s);
    // The counter is captured by reference, so it has to outlive every click on the button.
    QObject::connect(button, &QPushButton::clicked, button, [&taps] { ++taps; });
    button->setGeometry(0, 0, 80, 30);
    button->show();
    // Raised so that the button is not covered by the application's widgets, which fill the same
    // window.
    button->raise();
    return button;
}

// The real run: staff load the list, the reset signs them out and rebuilds the web
// application, and the test signs in again through the web sign-in page, so the
// failing step's screenshot is a signed-in write.
TEST_F(AutomationWebAppTest, StaffRunASuiteInTheWebAppAndReadItsReport) {
    // The switch is turned on before the application is built, which is when the harness is set
    // up.
    ASSERT_TRUE(testing_support::run(container().appSharedPreferences().setAutomation(true)));
    const QString email = u"sam@service.test"_s;
    const QString password = u"Secret-pass-1"_s;
    const auto staff = createStaffWithFamily(email, password);
    ASSERT_TRUE(staff);
    ASSERT_TRUE(testing_support::run(clients().auth->signInWithEmailAndPassword(email, password)));
    // The first five steps are meant to pass: fill in both fields, sign in, find the mark, and
    // confirm that an unknown element is absent. The sixth claims that the mark found in step four
    // does not exist, so it must fail and leave a screenshot.
    const ValueList steps{
        Value(harnessStep(u"set_value"_s, ValueMap{{u"testableId"_s, u"page_login::hint_email_text"_s}, {u"value"_s, email}})),
        Value(harnessStep(u"set_value"_s,
                          ValueMap{{u"testableId"_s, u"page_login::hint_password_text"_s}, {u"value"_s, password}})),
        Value(harnessStep(u"tap"_s, ValueMap{{u"testableId"_s, u"mobile_tutorial::sign_in"_s}})),
        Value(harnessStep(u"ensure_exists"_s, ValueMap{{u"testableId"_s, kSignedInMark}, {u"timeout"_s, 20}})),
        Value(harnessStep(u"ensure_not_exists"_s, ValueMap{{u"testableId"_s, u"tid_never_shown"_s}, {u"timeout"_s, 1}})),
        Value(harnessStep(u"ensure_not_exists"_s, ValueMap{{u"testableId"_s, kSignedInMark}, {u"timeout"_s, 1}}))};
    seed(u"web_automation/t1"_s, ValueMap{{u"name"_s, u"Sign in"_s}, {u"suiteName"_s, u"Smoke"_s}, {u"steps"_s, steps}});
    // Neither of these is a test: no steps, no name.
    seed(u"web_automation/t2"_s, ValueMap{{u"name"_s, u"Empty"_s}, {u"steps"_s, ValueList{}}});
    seed(u"web_automation/t3"_s, ValueMap{{u"steps"_s, steps}});

    auto* app = show(new AutomationWebApp(container()));
    ASSERT_TRUE(app->automationEnabled());
    // Staff load the list (the rules keep it to staff) and run the pre-selected test.
    app->runner()->openTestList();
    auto* list = qobject_cast<TestListPage*>(app->runner()->currentPage());
    ASSERT_TRUE(list);
    // Three documents are stored but only t1 has both a name and steps, so exactly one test is
    // listed, and it is already selected.
    ASSERT_TRUE(waitUntil([&] { return list->tests().size() == 1; }));
    ASSERT_EQ(list->selectedTests().size(), 1u);
    // This pointer is only compared later and not followed, since the reset replaces the object
    // behind it.
    const WebApp* before = app->webApp();
    std::vector<QString> signIns;
    // A sign-out is recorded as an empty string, which lets one list show both the sign-out and
    // the sign-in that follows.
    const platform::Subscription watching = clients().auth->onUserChanged(
        [&signIns](const std::optional<platform::AuthUser>& user) { signIns.push_back(user ? user->uid : QString()); });

    ::testing::internal::CaptureStdout();
    list->runSelected();
    // The run contains a reset, a sign-in and steps with timeouts of their own, so it is given
    // 1200 rounds, or 120 seconds of fake time. The report page becoming current marks its end.
    ASSERT_TRUE(runClockUntil(
        [&] { return qobject_cast<TestSuiteReportPageCustom*>(app->runner()->currentPage()) != nullptr; }, 1200));
    // Events still queued may print too, so they are handled before the captured output is
    // collected.
    testing_support::drainEvents();
    const QString printed = QString::fromStdString(::testing::internal::GetCapturedStdout());

    // The reset signed out and rebuilt the web application; the page signed the staff in again.
    EXPECT_NE(app->webApp(), before);
    ASSERT_GE(signIns.size(), 2u);
    EXPECT_TRUE(std::find(signIns.begin(), signIns.end(), QString()) != signIns.end()) << "the reset signed out";
    ASSERT_TRUE(clients().auth->currentUser().has_value());
    // The same uid as before the run shows that the steps really went through the sign-in page,
    // because the reset had ended the first session.
    EXPECT_EQ(clients().auth->currentUser()->uid, *staff);
    const auto report = app->controller().lastReport();
    ASSERT_TRUE(report);
    // Collects one entry for each step, with "-" where there was no error, so a wrong count below
    // shows at once which step went astray.
    QStringList errors;
    for (const TestStepReport& step : report->steps) errors.append(step.id + u": "_s + step.error.value_or(u"-"_s));
    EXPECT_EQ(report->passedSteps(), 5) << errors.join(u" | "_s).toStdString();
    ASSERT_EQ(report->steps.size(), 6u);
    // The message is that of a widget found where none was expected, so the step failed for the
    // intended reason and not because of a timeout or a lost sign-in.
    EXPECT_EQ(report->steps[5].error, u"testableId: ["_s + kSignedInMark + u"] -- widget has been found."_s);
    EXPECT_EQ(app->controller().suiteName(), u"Smoke"_s);

    const QStringList lines = printed.split(u'\n', Qt::SkipEmptyParts);
    const QString rule(69, u'-');
    EXPECT_TRUE(lines.contains(u">>>>> Smoke:Sign in"_s)) << printed.toStdString();
    EXPECT_TRUE(lines.contains(rule));
    EXPECT_TRUE(lines.contains(u">>>>> Reset. Suite Name: Smoke"_s));
    EXPECT_TRUE(lines.contains(u"ensure_not_exists('tid_never_shown')"_s));
    // The summary counts tests, not steps: five steps passed, but one failing step makes the whole
    // test fail, which gives 0 passed and 1 failed.
    EXPECT_TRUE(lines.contains(u"Web suite: Smoke .Tests passed: 0. Tests failed: 1"_s));
    EXPECT_TRUE(lines.contains(u"Tests passed: 0. Tests failed: 1"_s));
    EXPECT_FALSE(printed.contains(u"Some error in reset"_s)) << printed.toStdString();
    // Signed in through the page, the failing step's screenshot is stored.
    EXPECT_EQ(storedScreenshots(), QStringList{u"automation/"_s + now().toString(u"dd-MM-yyyy"_s) +
                                               u"/Smoke:Sign in Step: #ensure_not_exists.png"_s});
}

TEST_F(AutomationWebAppTest, AFailingStepLeavesOneScreenshotUnderTodaysFolder) {
    ASSERT_TRUE(testing_support::run(container().appSharedPreferences().setAutomation(true)));
    signInStaff();
    auto* app = show(new AutomationWebApp(container()));
    int taps = 0;
    markedButton(window(), taps);
    // Both steps look for the same button. The first passes and the second must fail, because the
    // button stays in the window.
    const std::vector<TestStep> steps{
        TestStep{u"ensure_exists"_s, ValueMap{{u"testableId"_s, u"tid_probe_button"_s}}, std::nullopt},
        TestStep{u"ensure_not_exists"_s, ValueMap{{u"testableId"_s, u"tid_probe_button"_s}}, std::nullopt}};
    bool done = false;
    // The coroutine lambda captures nothing and gets its own copy of the steps. It sets the flag
    // through a pointer, so the flag has to live until the wait below has ended.
    auto running = [](TestControllerCustom& controller, std::vector<TestStep> run, bool* finished) -> QCoro::Task<void> {
        co_await controller.execute(TestController::Execution{run, u"Sign/in"_s, u"../Smoke"_s, nullptr, false, true, 2});
        *finished = true;
    }(app->controller(), steps, &done);
    ASSERT_TRUE(runClockUntil([&] { return done; }));
    // Each slash in a name becomes an underscore: "../Smoke" turns into ".._Smoke" and "Sign/in"
    // into "Sign_in". Left as they were, the slashes would add folders to the path, and the file
    // would not be found directly under today's folder.
    EXPECT_EQ(storedScreenshots(),
              QStringList{u"automation/"_s + now().toString(u"dd-MM-yyyy"_s) + u"/.._Smoke:Sign_in Step: #ensure_not_exists.png"_s});
    // The test page follows a single test.
    EXPECT_TRUE(app->runner()->currentPage());
}

TEST_F(AutomationWebAppTest, AResetBeforeAnySuiteNamesNoSuiteAndRebuildsTheApplication) {
    // The fixture's server is taken down first, so the prepared answers installed on the same host
    // are the ones the application gets.
    server_.reset();
    FakeFunctions functions;
    functions.install(backend().httpHost());
    functions.answer(CloudFunction::resetAutomation, 200, R"({"reset":false})");
    ASSERT_TRUE(testing_support::run(container().appSharedPreferences().setAutomation(true)));
    auto* app = show(new AutomationWebApp(container()));
    const WebApp* before = app->webApp();
    ::testing::internal::CaptureStdout();
    testing_support::run(app->onReset());
    const QString printed = QString::fromStdString(::testing::internal::GetCapturedStdout());
    // Building the application may send other requests as well, so only the calls to the reset
    // function are kept and counted.
    std::vector<FakeFunctions::Seen> resets;
    for (const auto& seen : functions.seen)
        if (seen.path == u"/functions/resetAutomation") resets.push_back(seen);
    ASSERT_EQ(resets.size(), 1u);
    // No suite has run yet, so the name is sent as an explicit JSON null and is also printed as
    // "null".
    EXPECT_EQ(resets.front().body, QByteArray(R"({"suite":null})"));
    // Nobody signs in during this test, so the request goes out without an authorization header.
    EXPECT_TRUE(resets.front().authorization.isEmpty());
    EXPECT_TRUE(printed.contains(u">>>>> Reset. Suite Name: null"_s));
    EXPECT_NE(app->webApp(), before);
    // The reset must leave the automation switch on, since the harness has to go on working in the
    // rebuilt application.
    EXPECT_TRUE(container().appSharedPreferences().isAutomationEnabled());

    // A failing request is printed, and the application is rebuilt all the same.
    functions.answer(CloudFunction::resetAutomation, 500, R"({"error":{"status":"internal","message":"x"}})");
    // The pointer is taken again, because the first reset has already replaced the application
    // seen in `before`.
    const WebApp* second = app->webApp();
    ::testing::internal::CaptureStdout();
    testing_support::run(app->onReset());
    EXPECT_TRUE(QString::fromStdString(::testing::internal::GetCapturedStdout()).contains(u"Some error in reset: "_s));
    EXPECT_NE(app->webApp(), second);
    EXPECT_TRUE(container().appSharedPreferences().isAutomationEnabled());
}

TEST_F(AutomationWebAppTest, OverlaysMarkTheTestElementsAndATapOpensTheirActions) {
    ASSERT_TRUE(testing_support::run(container().appSharedPreferences().setAutomation(true)));
    auto* app = show(new AutomationWebApp(container()));
    TestableOverlays* overlays = app->runner()->overlays();
    ASSERT_TRUE(overlays);
    int taps = 0;
    QPushButton* button = markedButton(window(), taps);
    // Clear of the pages' top bars, which the button lies over.
    button->move(300, 300);
    const QString id = u"tid_probe_button"_s;
    EXPECT_FALSE(overlays->overlayOf(id)) << "overlays are made only when shown";

    // A double tap on the element switches its own overlay on.
    QTest::mouseDClick(button, Qt::LeftButton);
    // A double click on a plain button would also raise clicked(). The count staying at 0 shows
    // that the harness took the events before the button did.
    EXPECT_EQ(taps, 0) << "the double click is the harness's";
    const int tapsBefore = taps;
    EXPECT_TRUE(overlays->elementOverlayShown(id));
    TestableOverlay* overlay = overlays->overlayOf(id);
    ASSERT_TRUE(overlay);
    EXPECT_TRUE(overlay->isVisible());
    // The overlay uses the button's own coordinates: the button lies at (300, 300), while its
    // overlay starts at (0, 0) and has the same 80 by 30 size.
    EXPECT_EQ(overlay->geometry(), button->rect());
    EXPECT_DOUBLE_EQ(overlay->drawOpacity(), 1.0);
    button->resize(120, 40);
    EXPECT_EQ(overlay->geometry(), button->rect()) << "the overlay follows the element's size";

    // A long press on an overlay switches the global overlay: every element shows, fainter,
    // and so does one marked afterwards.
    QTest::mousePress(overlay, Qt::LeftButton);
    // The button is held down until the global overlay appears, and it is this wait that makes the
    // press a long one. Releasing it earlier would make it a tap.
    ASSERT_TRUE(waitUntil([&] { return overlays->globalOverlayShown(); }));
    QTest::mouseRelease(overlay, Qt::LeftButton);
    EXPECT_FALSE(overlay->tapPending()) << "a long press is no tap";
    auto* later = new QLabel(u"Later"_s, &window());
    TestableWrapper::wrapTestable(later, u"tid_later"_s);
    later->setGeometry(300, 340, 80, 30);
    later->show();
    // This label was marked after the global overlay had been switched on, so its overlay has to
    // be made at marking time and not only at the switch.
    ASSERT_TRUE(overlays->overlayOf(u"tid_later"_s));
    EXPECT_DOUBLE_EQ(overlays->overlayOf(u"tid_later"_s)->drawOpacity(), 0.4);

    // A double tap on the overlay switches the element's own overlay off: the global one
    // still shows it, fainter; without the global one it goes.
    QTest::mouseDClick(overlay, Qt::LeftButton);
    EXPECT_FALSE(overlays->elementOverlayShown(id));
    EXPECT_DOUBLE_EQ(overlay->drawOpacity(), 0.4);
    // The element's own overlay is already off, so switching the global one off removes the last
    // reason to show it, and the lookup returns null for both elements.
    overlays->toggleGlobalOverlay();
    EXPECT_FALSE(overlays->overlayOf(id));
    EXPECT_FALSE(overlays->overlayOf(u"tid_later"_s));
    EXPECT_EQ(taps, tapsBefore) << "no gesture on an overlay reached the element";

    // A tap on an overlay opens the element's test actions.
    QTest::mouseDClick(button, Qt::LeftButton);
    // The earlier overlay is gone, so the pointer has to be looked up again after the double tap
    // has made a new one.
    overlay = overlays->overlayOf(id);
    ASSERT_TRUE(overlay);
    QTest::mouseClick(overlay, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<TestableActionsPage*>(app->runner()->currentPage()) != nullptr; }));
    auto* actions = qobject_cast<TestableActionsPage*>(app->runner()->currentPage());
    EXPECT_EQ(actions->testableId(), id);
    // The value shown is read from the element, here the button's text "Probe", and it also fills
    // the field for set_value below.
    EXPECT_EQ(find<QLabel>(u"tid_testable_actions_value"_s)->text(), u"Value: Probe"_s);
    EXPECT_TRUE(find(u"tid_testable_action_ensure_not_exists"_s)) << "the harness's own kind is offered";
    EXPECT_FALSE(find(u"tid_testable_action_sleep"_s)) << "a kind without an element is not";
    click(get(u"tid_testable_action_copy_tap"_s));
    // The copied text has the same form as a stored step, with the kind under "id" and the
    // arguments under "values", so it can go straight into a suite.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), uR"({"id":"tap","values":{"testableId":"tid_probe_button"}})"_s);
    auto* value = find<QLineEdit>(u"tid_testable_action_set_value_value"_s);
    ASSERT_TRUE(value);
    EXPECT_EQ(value->text(), u"Probe"_s);
    // The copy must take the text as it is in the field now, so "Go" appears in it and not the
    // "Probe" it was filled with.
    value->setText(u"Go"_s);
    click(get(u"tid_testable_action_copy_set_value"_s));
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              uR"({"id":"set_value","values":{"testableId":"tid_probe_button","value":"Go"}})"_s);
    // Back closes the page (deleted later, as the program's event loop would).
    QPointer<QWidget> shown = actions;
    click(get(u"tid_automation_back"_s));
    // Objects passed to deleteLater() are freed by the event loop, and the test does not return to
    // one here, so the pending deletions are sent by hand. The guarded pointer turning null then
    // proves that the page was really deleted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(shown.isNull());
    ASSERT_TRUE(waitUntil([&] { return app->runner()->currentPage() == nullptr; }));
}

// The preference is left alone here, unlike in the tests above. Everything the harness adds must
// then be missing, while the web application itself still exists.
TEST_F(AutomationWebAppTest, WithTheSwitchOffNoElementReacts) {
    auto* app = show(new AutomationWebApp(container()));
    EXPECT_FALSE(app->automationEnabled());
    int taps = 0;
    markedButton(window(), taps);
    // Marking an element does not register it while the switch is off, so the harness has nothing
    // to find by id.
    EXPECT_EQ(AutomationRegistry::find(u"tid_probe_button"_s), nullptr);
    app->runner()->openTestList();
    // Asking for the list is allowed but has no effect: no page becomes current.
    EXPECT_FALSE(app->runner()->currentPage());
    EXPECT_TRUE(app->webApp());
    // No overlays either: a double tap is the element's own.
    EXPECT_FALSE(app->runner()->overlays());
    QTest::mouseDClick(find(u"tid_probe_button"_s), Qt::LeftButton);
    EXPECT_FALSE(find(u"tid_testable_overlay"_s));
}

// One row of the table below: the suffix of the test's name, the build type to set, and whether
// the harness is expected as the root.
struct WebRootCase {
    const char* name;
    const char16_t* buildType;
    bool harness;
};

// The fixture already derives from a gtest Test class, so only the parameter interface is added
// here; TestWithParam would bring in a second Test base.
class WebRootChoice : public AutomationWebAppTest, public ::testing::WithParamInterface<WebRootCase> {};

TEST_P(WebRootChoice, DevelopmentBuildsStartUnderTheHarness) {
    // The build type is set before makeWebRoot() runs, because the kind of root is decided there.
    GeneratedEnvironment::set({{u"buildType"_s, QString::fromUtf16(GetParam().buildType)}});
    QWidget* root = show(makeWebRoot(container()));
    // The two checks are opposites: the root is either the harness or the plain web application.
    // With "dev" the first cast succeeds and the second gives null; with "prod" it is the other
    // way round.
    EXPECT_EQ(qobject_cast<AutomationWebApp*>(root) != nullptr, GetParam().harness);
    EXPECT_EQ(qobject_cast<WebApp*>(root) != nullptr, !GetParam().harness);
    // The environment is shared by the whole process, so it is emptied again to keep this build
    // type from reaching later tests.
    GeneratedEnvironment::set({});
}

// The last argument names each case after its row, as in ".../Prod" instead of ".../0". gtest
// needs these names to be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(BuildTypes, WebRootChoice,
                         ::testing::Values(WebRootCase{"Prod", u"prod", false}, WebRootCase{"Stage", u"stage", false},
                                           WebRootCase{"Local", u"local", true}, WebRootCase{"Dev", u"dev", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
