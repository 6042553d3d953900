/*
 * Drives the modes list and the rules page from a click to the stored document and back to the
 * table. Pages are made by the route factories, shown in the window, and used once their table has
 * settled; the wizard and the switches are then operated as a user would. Results are read from
 * the store and not from the page, so a switch that merely looks changed does not pass. The
 * modeEditor slot is replaced by a recorder, which lets a test see which mode was opened without
 * an editor appearing.
 */
#include "app/root/modes_list_routes.h"

#include "app/main/globals_provider.h"
#include "app/root/root_openers.h"
#include "app/routing/openers.h"
#include "app/services/global_data_holder.h"
#include "app/widget/fields/switch_field.h"
#include "app/widget/overlay/top_styled_toast.h"
#include "platform/firestore/firestore.h"
#include "server/server.h"
#include "tests/app/root/family_routes_fixture.h"
#include "tests/app/widget/dialogs/dialog_test_window.h"
#include "tests/support/account_sign_in.h"
#include "tests/support/cheap_auth_options.h"

#include <QAbstractItemView>
#include <QLineEdit>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::Value;
using platform::ValueList;
using platform::ValueMap;

namespace {

// The modes list and the rules page as the page table builds them, over the store of a
// signed-in family, in the program's window with its popups and toasts.
class ModesListRoutesTest : public FamilyRoutesFixture {
protected:
    void SetUp() override {
        FamilyRoutesFixture::SetUp();
        if (HasFatalFailure()) return;
        container().globalDataHolder().isManager.add(true);
        fillOpeners(container());
        // Assigned after fillOpeners, so the recorder is what remains in the slot.
        Openers::current().modeEditor = [this](QWidget*, const QString& modeId) { opened.push_back(modeId); };
    }

    QWidget* showPage(QWidget* page) {
        page_ = page;
        window().layout()->addWidget(page);
        page->show();
        testing_support::drainEvents();
        return page;
    }
    template <typename W = QWidget>
    W* inWindow(const QString& tid) {
        return window().findChild<W*>(tid);
    }
    // A matching row count is not enough: with rows at 0, a table that has loaded nothing would
    // match at once. The engine must also have finished its pass and have items to show, and the
    // model must be done filling. The answer is false if that does not happen in time.
    static bool waitSettled(AdvancedTableWidget* table, int rows) {
        return testing_support::processEventsUntil([table, rows] {
            return !table->engine().isPassRunning() && !table->model().isFilling() && table->engine().shownItems() &&
                   table->model().rowCount() == rows;
        });
    }
    // The row's switch as a real control, the row made the current one.
    template <typename Page>
    SwitchField* switchOf(Page* page, int column, const QString& name) {
        QAbstractItemView& view = page->table()->rowsView();
        // Row 0 is fixed, so the row wanted has to be the first; the callers store a single one.
        // The switch is looked up after the events are drained, since it appears in answer to the
        // row becoming current.
        view.setCurrentIndex(view.model()->index(0, column));
        testing_support::drainEvents();
        return inWindow<SwitchField>(name);
    }

    // Mode ids handed to the modeEditor slot, in the order of the calls.
    std::vector<QString> opened;
};

TEST_F(ModesListRoutesTest, TheAddButtonRunsTheWizardWhoseSavedModeGetsAToastThatOpensIt) {
    auto* page =
        static_cast<ModesScreenMobileWeb*>(showPage(ModesListRoutes::makeModesPage(container(), Value(), nullptr)));
    ASSERT_TRUE(waitSettled(page->table(), 0));
    QWidget* add = inWindow(u"modes_dialog::add_a_mode"_s);
    ASSERT_NE(add, nullptr);
    click(*add);
    ASSERT_EQ(openLayers(), 1);

    auto* search = find<QLineEdit>(u"global::search"_s);
    ASSERT_NE(search, nullptr);
    // The spaces around the name are there on purpose: the stored mode must be called Piano
    // without them.
    QTest::keyClicks(search, u"  Piano  "_s);
    testing_support::drainEvents();
    press(Qt::Key_Return);
    ASSERT_EQ(openLayers(), 2);  // the wizard over the create dialog
    // Details, members, access times, then Save.
    for (int step = 0; step < 3; ++step) click(get(u"tid_dialog_submit"_s));
    // Saving runs asynchronously and closes both layers, the wizard and the create dialog beneath
    // it.
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return openLayers() == 0; }));

    // Stored through the modes' service; the row comes with the hub's next delivery.
    ASSERT_TRUE(waitSettled(page->table(), 1));
    // The id is made during the save, so the test learns it from the new row and uses it to find
    // the document.
    const QString id = page->table()->model().index(0, 0).data(AdvancedTableModel::RowIdRole).toString();
    const std::optional<ValueMap> mode = stored(u"accounts/fam/profiles/"_s + id);
    ASSERT_TRUE(mode);
    const Profile read = Profile::fromDocumentSnapshot(id, *mode);
    EXPECT_EQ(read.name, u"Piano"_s);
    // Nothing was changed in the wizard's steps, so the mode keeps the default time slots, is not
    // blocked and has no links.
    EXPECT_EQ(read.timeSlots, ProfileFields().timeSlots);
    EXPECT_FALSE(read.blocked);
    EXPECT_TRUE(read.linkedSmartIds.isEmpty());

    testing_support::processEventsUntil(
        [&] { return !window().toastOverlay()->findChildren<DismissibleToast*>().isEmpty(); });
    const auto toasts = window().toastOverlay()->findChildren<DismissibleToast*>();
    // The wait above does not assert its result; a toast that never came fails here, as would a
    // second one.
    ASSERT_EQ(toasts.size(), 1);
    EXPECT_EQ(toasts[0]->duration(), std::chrono::milliseconds(ModesScreenMobileWeb::kCreatedToastMs));
    // A tap on the toast goes through the modeEditor slot, where the recorder notes the id.
    toasts[0]->tap();
    EXPECT_EQ(opened, std::vector<QString>{id});
}

TEST_F(ModesListRoutesTest, ClosingTheCreateDialogCreatesNothing) {
    auto* page =
        static_cast<ModesScreenMobileWeb*>(showPage(ModesListRoutes::makeModesPage(container(), Value(), nullptr)));
    ASSERT_TRUE(waitSettled(page->table(), 0));
    click(*inWindow(u"modes_dialog::add_a_mode"_s));
    ASSERT_EQ(openLayers(), 1);
    QTest::keyClicks(find<QLineEdit>(u"global::search"_s), u"Piano"_s);
    press(Qt::Key_Escape);
    EXPECT_EQ(openLayers(), 0);
    // Gives work started by the closing a chance to run before the store is checked for being
    // empty.
    testing_support::drainEvents();
    EXPECT_TRUE(window().toastOverlay()->findChildren<DismissibleToast*>().isEmpty());
    // The collection is read directly from the server side, because a table without rows would not
    // prove that nothing was written.
    const auto modes = testing_support::run(backend().serverFirestore()->collection(u"accounts/fam/profiles"_s).get());
    ASSERT_TRUE(modes);
    EXPECT_TRUE(modes->isEmpty());
}

TEST_F(ModesListRoutesTest, SwitchingADisabledModeOnWritesItToTheStore) {
    Profile games = Profile().copyWith({.name = u"Games"_s, .blocked = true});
    store(u"accounts/fam/profiles/m1"_s, *games.forRequest());
    auto* page =
        static_cast<ModesScreenMobileWeb*>(showPage(ModesListRoutes::makeModesPage(container(), Value(), nullptr)));
    ASSERT_TRUE(waitSettled(page->table(), 1));
    SwitchField* toggle = switchOf(page, 4, u"tid_mode_Games_switcher"_s);
    ASSERT_NE(toggle, nullptr);
    // The switch shows the opposite of the stored field: blocked is true, so it is off, and
    // switching it on must write false.
    EXPECT_FALSE(toggle->value());
    click(*toggle);
    ASSERT_TRUE(testing_support::processEventsUntil([&] {
        const auto mode = stored(u"accounts/fam/profiles/m1"_s);
        return mode && mode->find(u"blocked"_s) && mode->find(u"blocked"_s)->asBool() == false;
    }));
    const ValueMap written = *stored(u"accounts/fam/profiles/m1"_s);
    // The change also stamps updatedAt, and the name has to survive it.
    EXPECT_TRUE(written.find(u"updatedAt"_s));
    ASSERT_TRUE(written.find(u"name"_s) && written.find(u"name"_s)->asText());
    EXPECT_EQ(*written.find(u"name"_s)->asText(), u"Games"_s);
}

TEST_F(ModesListRoutesTest, TheRulesPageWritesOnlyTheEnabledFieldAndOffersTheEditor) {
    const ModeRule rule{.id = std::nullopt,
                        .name = u"Homework"_s,
                        .ruleType = ModeRuleType::RESTRICTED,
                        .modes = {u"ALL"_s},
                        .avatars = {u"ALL"_s},
                        .devices = {u"ALL"_s},
                        .multiplier = 0.5};
    store(u"accounts/fam/mode_rule/r1"_s, rule.forRequest());
    // Taken after the store has the rule and before the page exists, to compare the whole document
    // later.
    const ValueMap before = *stored(u"accounts/fam/mode_rule/r1"_s);
    auto* page =
        static_cast<ModeRulesView*>(showPage(ModesListRoutes::makeModeRulesPage(container(), Value(), nullptr)));
    ASSERT_TRUE(waitSettled(page->table(), 1));
    // The rule editor is registered, so a rule can be added.
    EXPECT_NE(inWindow(u"tid_add_mode_rule"_s), nullptr);

    SwitchField* toggle = switchOf(page, 6, u"tid_Homework_mode_rule_enable_disable_switch"_s);
    ASSERT_NE(toggle, nullptr);
    click(*toggle);
    ASSERT_TRUE(testing_support::processEventsUntil([&] {
        const auto now = stored(u"accounts/fam/mode_rule/r1"_s);
        return now && now->find(u"enabled"_s)->asBool() == false;
    }));
    // Puts enabled back to true in the copy and compares whole maps. A further field written by
    // the switch, even a time stamp, would make them differ.
    ValueMap after = *stored(u"accounts/fam/mode_rule/r1"_s);
    after.insert(u"enabled"_s, Value(true));
    EXPECT_EQ(after, before);
}

}  // namespace
