/*
 * Checks the staff page for automation tests at three levels: the footer text as a plain function,
 * the edit table over recorded fakes, and the full page over an in-process back end. Footer cases
 * pass rows straight to footerText(). Dialog cases go from showEditDialog() through a fake
 * showDialog to the recorded add or update call. Page cases sign in a staff account, seed
 * documents and then wait for the rows to arrive, so data must be seeded before the page is shown.
 */
#include "app/root/testing_routes.h"
#include "app/ui/super_admin/testing/automation_edit_dialog.h"
#include "app/ui/super_admin/testing/automation_edit_table.h"
#include "app/ui/super_admin/testing/testing_view.h"
#include "app/widget/fields/json_text_editor.h"
#include "app/widget/fields/switch_field.h"
#include "app/widget/tabs/material_tabs_new.h"
#include "platform/auth/auth_client.h"
#include "platform/auth/auth_store.h"
#include "platform/auth/auth_types.h"
#include "platform/firestore/firestore.h"
#include "server/server.h"
#include "tests/support/screen_test.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QTableView>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::Value;
using platform::ValueList;
using platform::ValueMap;

namespace {

// Fills just the fields the footer counts; id, name and version keep their defaults.
AutomationTest automationCase(const QString& suite, const QString& status, bool onCi) {
    AutomationTest test;
    test.suiteName = suite;
    test.status = status;
    test.runOnCI = onCi;
    return test;
}

struct FooterCase {
    const char* name;
    std::vector<AutomationTest> tests;
    QString expected;
};

class AutomationFooter : public ::testing::TestWithParam<FooterCase> {};

TEST_P(AutomationFooter, CountsTheRowsShown) {
    // footerText() takes pointers, and these point into the parameter's own vector. The loop must
    // therefore go by reference, as a copy would leave dangling pointers.
    std::vector<const AutomationTest*> shown;
    for (const AutomationTest& test : GetParam().tests) shown.push_back(&test);
    EXPECT_EQ(AutomationEditTable::footerText(shown), GetParam().expected);
}

// In the second case three rows hold two distinct suites, Smoke and Login. One row is exactly OK
// and one exactly UPDATE_REQUITED, while "ok" lands in no status count, so the statuses add up to
// 2 of 3 tests. The CI flags true, false, true give 2. Status names are matched letter for letter.
INSTANTIATE_TEST_SUITE_P(
    Rows, AutomationFooter,
    ::testing::Values(
        FooterCase{"Empty",
                   {},
                   u"Total for 0 suites and 0 tests. Statuses: 0 PENDING, 0 UPDATE_REQUITED, 0 FAILED, 0 OK. Marked to "
                   u"run on CI 0 tests."_s},
        // One suite twice; "ok" selects OK in the drop-down but only the exact name counts.
        FooterCase{"SameSuiteAndLowerCase",
                   {automationCase(u"Smoke"_s, u"OK"_s, true), automationCase(u"Smoke"_s, u"ok"_s, false),
                    automationCase(u"Login"_s, u"UPDATE_REQUITED"_s, true)},
                   u"Total for 2 suites and 3 tests. Statuses: 0 PENDING, 1 UPDATE_REQUITED, 0 FAILED, 1 OK. Marked to "
                   u"run on CI 2 tests."_s}),
    [](const auto& info) { return std::string(info.param.name); });

// The table over fakes: what the dialog writes, and when.
class AutomationTableDialog : public testing_support::ScreenTest {
protected:
    // Builds the table with fakes in place of storage, clock and dialog. None of the fakes awaits
    // anything, so a drain of the event queue is enough before checking the records.
    AutomationEditTable* makeTable() {
        AutomationEditTable::Dependencies dependencies;
        dependencies.collectionName = u"web_automation"_s;
        dependencies.add = [this](ValueMap fields) -> QCoro::Task<platform::Expected<QString>> {
            added.push_back(fields);
            co_return u"new"_s;
        };
        dependencies.update = [this](QString id, ValueMap fields) -> QCoro::Task<void> {
            updated.emplace_back(id, fields);
            co_return;
        };
        // A fixed clock lets the written timestamp be compared exactly.
        dependencies.nowMillis = [] { return qint64(1'700'000'000'123); };
        // Stands in for the user: runs the test's hook on the edit dialog, deletes the dialog,
        // then answers with save. The table can't read the dialog once this returns, so edits must
        // have been taken over by then.
        dependencies.showDialog = [this](QWidget*, QWidget* dialog) -> QCoro::Task<bool> {
            auto* edit = qobject_cast<AutomationEditDialog*>(dialog);
            if (edit && onDialog) onDialog(*edit);
            delete dialog;
            co_return save;
        };
        return show(new AutomationEditTable(std::move(dependencies)));
    }

    // Left empty, the dialog is answered untouched; a test sets it to make edits before the
    // answer.
    std::function<void(AutomationEditDialog&)> onDialog;
    bool save = true;
    std::vector<ValueMap> added;
    std::vector<std::pair<QString, ValueMap>> updated;
};

TEST_F(AutomationTableDialog, ANewTestSavedUntouchedHasTheDefaults) {
    auto* table = makeTable();
    // No test passed in means a new one, which must go to add and not to update.
    table->showEditDialog(std::nullopt);
    testing_support::drainEvents();
    ASSERT_EQ(added.size(), 1u);
    const ValueMap& fields = added.front();
    EXPECT_EQ(fields.value(u"steps"), Value(ValueList{}));
    // A new test starts at version 1, and an edit raises the stored number by one, as the next
    // test shows with 3 becoming 4.
    EXPECT_EQ(fields.value(u"version"), Value(1));
    EXPECT_EQ(fields.value(u"status"), Value(u"PENDING"_s));
    EXPECT_EQ(fields.value(u"active"), Value(false));
    EXPECT_EQ(fields.value(u"runOnCI"), Value(false));
    EXPECT_EQ(fields.value(u"timestamp"), Value(qint64(1'700'000'000'123)));
    EXPECT_EQ(fields.value(u"name"), Value(QString()));
}

TEST_F(AutomationTableDialog, AnEditRaisesTheVersionAndTakesTheLastValidSteps) {
    auto* table = makeTable();
    AutomationTest test;
    test.id = u"t1"_s;
    test.name = u"Login"_s;
    test.version = 3;
    onDialog = [](AutomationEditDialog& dialog) {
        // This text parses, so it becomes the steps that the save is expected to write.
        dialog.editor()->setText(u"[{\"id\": \"tap\"}]"_s);
        // Broken JSON is not reported: the last valid steps stay.
        dialog.editor()->setText(u"[{\"id\": \"tap\"},"_s);
        // The error is visible in the editor only. It does not block the save, which falls back to
        // the earlier valid text.
        EXPECT_TRUE(dialog.editor()->errorText().startsWith(u"Line 1, column"_s)) << dialog.editor()->errorText().toStdString();
    };
    table->showEditDialog(test);
    testing_support::drainEvents();
    ASSERT_EQ(updated.size(), 1u);
    EXPECT_EQ(updated.front().first, u"t1"_s);
    EXPECT_EQ(updated.front().second.value(u"version"), Value(4));
    // One step with the id "tap" proves that the broken second text neither replaced nor emptied
    // the steps.
    EXPECT_EQ(updated.front().second.value(u"steps"), Value(ValueList{Value(ValueMap{{u"id"_s, u"tap"_s}})}));
    EXPECT_EQ(updated.front().second.value(u"name"), Value(u"Login"_s));
    // Cancelled: nothing is written.
    save = false;
    table->showEditDialog(test);
    testing_support::drainEvents();
    // Still the one write from the saved edit above, so the cancelled dialog added none.
    EXPECT_EQ(updated.size(), 1u);
    EXPECT_TRUE(added.empty());
}

// With two tabs the highest index is 1, so "7" becomes 1. A missing or non-numeric address falls
// back to 0.
TEST(AutomationTestingTabs, FollowTheAddressClampedToTheTabs) {
    EXPECT_EQ(TestingView::tabOf(std::nullopt, 2), 0);
    EXPECT_EQ(TestingView::tabOf(u"1"_s, 2), 1);
    EXPECT_EQ(TestingView::tabOf(u"7"_s, 2), 1);
    EXPECT_EQ(TestingView::tabOf(u"x"_s, 2), 0);
}

// The page as the staff page table builds it, over the back end and its rules.
class TestingPageTest : public testing_support::ScreenTest {
protected:
    // Order matters: the server comes first, then the account, then its staff claim, and the
    // sign-in last, so the session begins with the claim already in place.
    void SetUp() override {
        ScreenTest::SetUp();
        server_ = std::make_unique<server::Server>(backend());
        auto created = testing_support::run(backend().authStore().createUser(u"sam@service.test"_s, u"Secret-pass-1"_s));
        ASSERT_TRUE(created);
        ASSERT_TRUE(backend().authStore().setCustomClaims(
            created->uid, ValueMap{{QString::fromUtf16(platform::kStaffClaim), true}}));
        ASSERT_TRUE(
            testing_support::run(clients().auth->signInWithEmailAndPassword(u"sam@service.test"_s, u"Secret-pass-1"_s)));
    }
    // Takes things down in reverse: the window goes while the server is still there, and the base
    // class cleans up after both.
    void TearDown() override {
        closeWindow();
        server_.reset();
        ScreenTest::TearDown();
    }
    // Writes through the server's own Firestore, not through the signed-in client. A failed
    // assertion here ends only this helper, and the calling test runs on.
    void seed(const QString& path, const ValueMap& data) {
        ASSERT_TRUE(testing_support::run(backend().serverFirestore()->doc(path).set(data)));
    }
    std::unique_ptr<server::Server> server_;
};

TEST_F(TestingPageTest, TheSwitchAndTheMobileTabFromTheAddress) {
    seed(u"mobile_automation/m1"_s, ValueMap{{u"name"_s, u"Tap"_s}, {u"suiteName"_s, u"Smoke"_s}, {u"status"_s, u"ok"_s},
                                             {u"runOnCI"_s, true}, {u"version"_s, 2}, {u"timestamp"_s, 1700000000000}});
    // This row has no runOnCI field and so is not counted for CI. Together the two rows give one
    // suite, two tests, one exact OK and one CI mark.
    seed(u"mobile_automation/m2"_s, ValueMap{{u"name"_s, u"Swipe"_s}, {u"suiteName"_s, u"Smoke"_s}, {u"status"_s, u"OK"_s}});
    auto* page = show(qobject_cast<TestingView*>(TestingRoutes::makeTestingPage(container(), nullptr, u"1"_s)));
    ASSERT_TRUE(page);
    EXPECT_EQ(page->tabs()->currentIndex(), 1);
    auto* footer = find<QLabel>(u"tid_table_widget::summary"_s);
    ASSERT_TRUE(footer);
    // The footer exists before the rows do, so the test waits for the counts to appear in it.
    ASSERT_TRUE(waitUntil([&] { return footer->text().startsWith(u"Total for 1 suites and 2 tests."_s); }))
        << footer->text().toStdString();
    EXPECT_TRUE(footer->text().contains(u"0 FAILED, 1 OK. Marked to run on CI 1 tests."_s));
    grab(*page, u"automation_testing_page"_s);

    EXPECT_FALSE(page->automationSwitch()->value());
    page->automationSwitch()->toggleByUser();
    // The switch is judged by the stored preference, which may change a little after the toggle.
    ASSERT_TRUE(waitUntil([&] { return container().appSharedPreferences().isAutomationEnabled(); }));
    EXPECT_EQ(page->automationSwitch()->objectName(), u"tid_page_settings::enable_automation"_s);
}

TEST_F(TestingPageTest, EachTabKeepsItsTableWithItsScrollAcrossTabChanges) {
    for (int i = 0; i < 40; ++i)
        seed(u"web_automation/w%1"_s.arg(i, 2, 10, QChar(u'0')),
             ValueMap{{u"name"_s, u"Test %1"_s.arg(i)}, {u"suiteName"_s, u"Smoke"_s}, {u"version"_s, 1}});
    // A low window makes 40 rows overflow, as the scroll check needs a range to move in.
    window().resize(1000, 600);
    auto* page = show(qobject_cast<TestingView*>(TestingRoutes::makeTestingPage(container(), nullptr, std::nullopt)));
    ASSERT_TRUE(page);
    // QPointer turns null when the widget is deleted. The later checks on it thus prove that the
    // tab change hid this table and did not rebuild it.
    QPointer<QWidget> web = find(u"tid_automation_table_web_automation"_s);
    ASSERT_TRUE(web);
    auto* rows = web->findChild<QTableView*>();
    ASSERT_TRUE(rows);
    ASSERT_TRUE(waitUntil([&] { return rows->model() && rows->model()->rowCount() == 40; }));
    // The row count can be right before the layout has given the scroll bar its range, hence a
    // second wait.
    ASSERT_TRUE(waitUntil([&] { return rows->verticalScrollBar()->maximum() > 0; }));
    rows->verticalScrollBar()->setValue(rows->verticalScrollBar()->maximum());
    const int scrolled = rows->verticalScrollBar()->value();
    // At zero the final comparison would also pass for a table that had lost its position.
    ASSERT_GT(scrolled, 0);

    page->tabs()->tabBar()->setCurrentIndex(1);
    ASSERT_TRUE(find(u"tid_automation_table_mobile_automation"_s));
    ASSERT_TRUE(web);
    EXPECT_FALSE(web->isVisible());
    page->tabs()->tabBar()->setCurrentIndex(0);
    ASSERT_TRUE(web);
    EXPECT_EQ(page->tabs()->currentPage(), web.data());
    EXPECT_TRUE(web->isVisible());
    EXPECT_EQ(rows->verticalScrollBar()->value(), scrolled);
}

}  // namespace
