/*
 * Tests the tab that lists activity templates: deleting several at once, making an activity from
 * one, the text of its rows, who may add a template, and its place on the activities page. The
 * fixture writes templates to the store, waits until the live list has them, and then shows the
 * tab and waits until the table lists them too, so storeTemplates has to come before
 * showCatalogue. Editors and toasts are replaced by recorders, and the tests compare what these
 * received with what the store holds. The helpers read the table through the `tab` member, which
 * must therefore be set first.
 */
#include "app/root/activities_routes.h"
#include "app/root/template_catalogue_routes.h"
#include "app/services/time_service.h"
#include "app/ui/activities/activities_screen_mobile_web.h"
#include "app/ui/activities/template_catalogue_tab.h"
#include "app/utils/loc_key.h"
#include "app/widget/buttons/progress_button.h"
#include "app/widget/overlay/blurred_popup.h"
#include "app/widget/table/typed_rows.h"
#include "app/widget/tabs/material_tabs_new.h"
#include "tests/app/dialogs/activity/activity_editor_family.h"

#include <QTabBar>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <set>

using namespace Qt::StringLiterals;
using testing_support::drainEvents;

namespace {

// Without members the template is linked to nobody. The reward has the same four numbers as the
// one the row test reads its "4" tokens from.
ActivityTemplate catalogueItem(const QString& id, const QString& name, const QStringList& forMembers = {}) {
    ActivityTemplate item;
    item.id = id;
    item.templateContent.name = name;
    for (const QString& member : forMembers) item.linkedSmartIds.append(u"avat_"_s + member);
    item.reward = ActivityReward(0, 1, 0, 4);
    return item;
}

// The family of the activity editors (Mom, and Mia, Leo and Ava), signed in as the
// manager, with the catalogue tab built through its route over the real container; the
// editors it opens are recorders.
class TemplateCatalogueTest : public ActivityEditorFamilyTest {
protected:
    void SetUp() override {
        ActivityEditorFamilyTest::SetUp();
        window().resize(1280, 700);
        // Both recorders keep a full copy of what the editor was given and finish at once with
        // false, so no dialog opens and the tests can inspect every field later.
        Openers::current().templateEditor = [this](QWidget*, const ActivityTemplate& item) -> QCoro::Task<bool> {
            editedTemplates.push_back(item);
            co_return false;
        };
        Openers::current().activityEditor = [this](QWidget*, const Activity& activity) -> QCoro::Task<bool> {
            editedActivities.push_back(activity);
            co_return false;
        };
    }

    void storeTemplates(const std::vector<ActivityTemplate>& items) {
        for (const ActivityTemplate& item : items)
            ASSERT_TRUE(testing_support::run(backend()
                                                 .serverFirestore()
                                                 ->doc(u"accounts/fam/activity_templates/"_s + *item.id)
                                                 .set(*item.forRequest())));
        // Waits for the live list to have exactly as many entries as were passed in, so the call
        // expects an empty collection. Storing one new template after two others would leave three
        // live and never match the count of one.
        ASSERT_TRUE(waitUntil([this, count = items.size()] {
            auto live = container().selectedDependenciesService().liveActivityTemplates.currentValue();
            return live && live->size() == count;
        }));
    }

    // Uses the given dependencies if there are any, else the route's. The toast recorder is put in
    // afterwards in both cases, so a test that passes its own dependencies still gets its toasts
    // recorded.
    TemplateCatalogueTab* showCatalogue(const ActivitiesScreenArguments& arguments = {},
                                        std::optional<TemplateCatalogueTab::Dependencies> given = {}) {
        TemplateCatalogueTab::Dependencies d =
            given ? std::move(*given) : TemplateCatalogueRoutes::catalogueTab(container());
        d.showToast = [this](const QString& text, ToastType type) {
            toasts << (type == ToastType::ERROR ? u"error: "_s : QString()) + text;
        };
        addOverlayHost();
        // The member is assigned before the wait because shownNames, called inside it, reads the
        // table through `tab`.
        tab = show(new TemplateCatalogueTab(std::move(d), arguments));
        // Compares the table with the live list, so it needs a live value and rows that no filter
        // hides. A timeout is recorded as a failure, yet the tab is still returned.
        EXPECT_TRUE(waitUntil([this] {
            const auto live = container().selectedDependenciesService().liveActivityTemplates.currentValue();
            return live && shownNames().size() == qsizetype(live->size());
        }));
        return tab;
    }

    // Where the confirmation opens, over the window.
    void addOverlayHost() {
        // The popup code finds its host by this object name, so the test window needs a direct
        // child that carries it. The early return keeps a second showCatalogue call from adding
        // another. The window, as parent, owns the host.
        const QString name = QString::fromUtf16(PopupStack::kOverlayHostName);
        if (window().findChild<QWidget*>(name, Qt::FindDirectChildrenOnly)) return;
        auto* host = new QWidget(&window());
        host->setObjectName(name);
        host->setGeometry(window().rect());
        host->hide();
    }

    QStringList shownNames() {
        QStringList names;
        const TableEngine& engine = tab->table()->engine();
        if (!engine.shownItems() || !engine.shownList()) return names;
        // The shown items are row numbers into the shown list, in display order, which is why a
        // name's position in the result can serve as its row in the grid.
        for (int row : *engine.shownItems())
            names << typed_table::rowAt<TemplateCatalogueRow>(*engine.shownList(), row).name;
        return names;
    }

    // Reads the store and not the table, so a deletion counts only once the document is gone. The
    // names are sorted to compare with the cases, whatever order the documents come in.
    QStringList storedNames() {
        QStringList names;
        for (const auto& document : stored(u"activity_templates"_s))
            names << ActivityTemplate::fromDocumentSnapshot(document.id(), document.data(), log_)
                         .templateContent.displayName();
        names.sort();
        return names;
    }

    // Ticks the shown row of that name with Space, as a keyboard user does.
    void tick(const QString& name) {
        auto* grid = qobject_cast<QTableView*>(&tab->table()->rowsView());
        ASSERT_NE(grid, nullptr);
        // indexOf gives -1 for a name that is not shown, and the assertion then stops before a key
        // is sent to the wrong row.
        const int row = int(shownNames().indexOf(name));
        ASSERT_GE(row, 0) << name.toStdString();
        grid->setFocus();
        grid->setCurrentIndex(grid->model()->index(row, 1));
        QTest::keyClick(grid, Qt::Key_Space);
        drainEvents();
    }

    // Several widgets may share an object name, some of them hidden, so the first visible one is
    // taken. Null means that none is on screen, which the waits below use to see whether a dialog
    // has opened.
    QWidget* shown(const QString& tid) {
        for (QWidget* widget : window().findChildren<QWidget*>(tid))
            if (widget->isVisible()) return widget;
        return nullptr;
    }

    TemplateCatalogueTab* tab = nullptr;
    QStringList toasts;
    std::vector<ActivityTemplate> editedTemplates;
    std::vector<Activity> editedActivities;
};

// ---- Bulk deletion ---------------------------------------------------------------------

enum class CatalogueAnswer { confirm, cancel, close };

struct CatalogueDeletionCase {
    const char* name;
    CatalogueAnswer answer;
    std::optional<QString> refused;  // the template whose deletion the store refuses
    QStringList remaining;           // the stored names after it, sorted
    QStringList toasts;
    QStringList stillTicked;  // rows ticked afterwards
};

// Lets GoogleTest print the case's name in failure messages rather than the bytes of the struct.
void PrintTo(const CatalogueDeletionCase& c, std::ostream* os) { *os << c.name; }

class TemplateCatalogueDeletionTest : public TemplateCatalogueTest,
                                      public testing::WithParamInterface<CatalogueDeletionCase> {};

// Three of four ticked: the button counts them, the confirmation names the number, and
// the deletions are waited for, so the toast counts the templates that went and an
// error toast names any that did not (still ticked, for another go).
TEST_P(TemplateCatalogueDeletionTest, DeletesTheTickedTemplatesAfterTheConfirmation) {
    const CatalogueDeletionCase& c = GetParam();
    signInFamily();
    actAs(true, u"mom"_s);
    storeTemplates({catalogueItem(u"t1"_s, u"Dishes"_s), catalogueItem(u"t2"_s, u"Laundry"_s),
                    catalogueItem(u"t3"_s, u"Piano"_s), catalogueItem(u"t4"_s, u"Walk"_s)});
    TemplateCatalogueTab::Dependencies d = TemplateCatalogueRoutes::catalogueTab(container());
    // The real deletion is saved before the member is overwritten, so the wrapper can pass on each
    // id it does not refuse.
    const auto real = d.deleteTemplate;
    // Shared between the test and the wrapper, which is moved into the tab, so both see the same
    // list.
    auto asked = std::make_shared<QStringList>();
    d.deleteTemplate = [real, asked, refused = c.refused](QString id) -> QCoro::Task<std::optional<QString>> {
        // Noted before the refusal is decided, so a refused template counts as asked for as well.
        // An empty `refused` equals no id, and every deletion then reaches the store.
        asked->append(id);
        if (refused == id) co_return u"permission-denied"_s;
        auto deleting = real(std::move(id));
        std::optional<QString> failure = co_await std::move(deleting);
        co_return failure;
    };
    showCatalogue({}, std::move(d));
    // Walk is left unticked, so it must survive in every case and shows that only ticked rows are
    // deleted.
    for (const QString& name : {u"Dishes"_s, u"Laundry"_s, u"Piano"_s}) tick(name);
    EXPECT_EQ(tab->table()->engine().selectedCount(), 3);
    QWidget* bulk = shown(u"app_constants::delete_confirmation_title"_s);
    ASSERT_NE(bulk, nullptr);
    EXPECT_EQ(static_cast<ProgressButton*>(bulk)->shownText(),
              locText(u"app_constants"_s, u"delete_confirmation_title"_s).replace(u"{}"_s, u"3"_s));
    click(*bulk);
    // The dialog opens after the click has been handled, so its submit button is awaited before
    // any of its buttons is looked up and dereferenced.
    ASSERT_TRUE(waitUntil([this] { return shown(u"tid_dialog_submit"_s) != nullptr; }));
    const QString title = locText(u"app_constants"_s, u"activity_template_multi_title"_s).replace(u"{}"_s, u"3"_s);
    EXPECT_NE(shown(u"dialog_title_"_s + title), nullptr) << "the confirmation says how many";
    switch (c.answer) {
    case CatalogueAnswer::confirm: click(*shown(u"tid_dialog_submit"_s)); break;
    case CatalogueAnswer::cancel: click(*shown(u"tid_dialog_cancel"_s)); break;
    case CatalogueAnswer::close: click(*shown(u"global::close"_s)); break;
    }
    // The number of toasts alone is not enough while deletions are still running. For a cancelled
    // or closed dialog zero toasts are expected and the wait may end at once, so the queue is
    // drained before comparing, to let an unwanted toast show up.
    ASSERT_TRUE(waitUntil([&] { return toasts.size() == c.toasts.size() && !tab->isDeleting(); }));
    drainEvents();
    EXPECT_EQ(toasts, c.toasts);
    EXPECT_EQ(storedNames(), c.remaining);
    // With t2 refused the list still has to reach three ids, which shows that the tab goes on
    // after a failure.
    if (c.answer == CatalogueAnswer::confirm) EXPECT_EQ(asked->size(), 3) << "one refusal stops no other";
    // The table follows the store through the live list, so it may lag behind the documents
    // checked above.
    ASSERT_TRUE(waitUntil([&] { return shownNames().size() == c.remaining.size(); }));
    QStringList ticked;
    const TableEngine& engine = tab->table()->engine();
    // Selected rows are numbers into the selected list, a different list from the shown one, so
    // the names must be looked up there.
    for (int row : engine.selectedEntities())
        ticked << typed_table::rowAt<TemplateCatalogueRow>(*engine.selectedList(), row).name;
    EXPECT_EQ(ticked, c.stillTicked);
}

// Builds the expected success toast from the same translation the tab uses, with the count in
// place of "{}".
QString catalogueDeleted(int count) {
    return locText(u"page_activity"_s, u"templates_deleted_msg"_s).replace(u"{}"_s, QString::number(count));
}

// In the refused case t2 is Laundry: two of three go, the first toast says 2, the error names
// Laundry, and only that row stays ticked. Cancelling and closing have the same outcome: nothing
// deleted, no toast, and all three ticks kept.
INSTANTIATE_TEST_SUITE_P(
    Cases, TemplateCatalogueDeletionTest,
    testing::Values(
        CatalogueDeletionCase{
            "all_deleted", CatalogueAnswer::confirm, std::nullopt, {u"Walk"_s}, {catalogueDeleted(3)}, {}},
        CatalogueDeletionCase{
            "one_refused",
            CatalogueAnswer::confirm,
            u"t2"_s,
            {u"Laundry"_s, u"Walk"_s},
            {catalogueDeleted(2),
             u"error: "_s + locText(u"page_activity"_s, u"templates_not_deleted_msg"_s).replace(u"{}"_s, u"Laundry"_s)},
            {u"Laundry"_s}},
        CatalogueDeletionCase{"cancelled",
                              CatalogueAnswer::cancel,
                              std::nullopt,
                              {u"Dishes"_s, u"Laundry"_s, u"Piano"_s, u"Walk"_s},
                              {},
                              {u"Dishes"_s, u"Laundry"_s, u"Piano"_s}},
        CatalogueDeletionCase{"closed",
                              CatalogueAnswer::close,
                              std::nullopt,
                              {u"Dishes"_s, u"Laundry"_s, u"Piano"_s, u"Walk"_s},
                              {},
                              {u"Dishes"_s, u"Laundry"_s, u"Piano"_s}}),
    [](const testing::TestParamInfo<CatalogueDeletionCase>& info) { return std::string(info.param.name); });

// ---- Using a template ------------------------------------------------------------------

struct CatalogueUseCase {
    const char* name;
    // Without a value the tab is opened with no child in view, and the template's own members
    // decide whom the activity is for.
    std::optional<ActivitiesScreenArguments::AvatarFilter> filter;
    QStringList todaysNames;  // Ava's activities of today
    QString expectedName;
    QStringList expectedAssignees;  // ids
};

void PrintTo(const CatalogueUseCase& c, std::ostream* os) { *os << c.name; }

class TemplateCatalogueUseTest : public TemplateCatalogueTest, public testing::WithParamInterface<CatalogueUseCase> {};

// "Use template" hands the editor an unsaved activity: for the filtered child alone (named
// unlike that child's activities of today), else for the template's members under the
// template's own name; the template's content, reward, tags and schedule come along.
TEST_P(TemplateCatalogueUseTest, MakesTheActivityForTheChildOrTheTemplatesMembers) {
    const CatalogueUseCase& c = GetParam();
    signInFamily();
    actAs(true, u"mom"_s);
    // Each name is stored as an activity of Ava's, created at the current time so that it belongs
    // to today. The index keeps the document paths apart: today0, today1 and so on.
    for (qsizetype i = 0; i < c.todaysNames.size(); ++i) {
        Activity today;
        today.instance.name = c.todaysNames[i];
        today.belongSmartIds = {u"avat_ava"_s};
        today.createdAt = TimeService::now();
        today.lastModifyAt = today.createdAt;
        today.reward = ActivityReward(0, 0, 0, 1);
        ASSERT_TRUE(testing_support::run(
            backend().serverFirestore()->doc(u"accounts/fam/activities/today%1"_s.arg(i)).set(*today.forRequest())));
    }
    // The new name depends on the activities already known for Ava, so they must have arrived
    // before the button is clicked; otherwise "Walk" could look free.
    ASSERT_TRUE(waitUntil([&] {
        return container().selectedDependenciesService().currentActivities(u"ava"_s).size() ==
               std::size_t(c.todaysNames.size());
    }));
    // The members are given as Leo, then Mia, the reverse of the family's order, so the check
    // below can tell which of the two orders the activity follows.
    ActivityTemplate walk = catalogueItem(u"t1"_s, u"Walk"_s, {u"leo"_s, u"mia"_s});
    walk.tags = {u"outdoor"_s};
    walk.rewardId = u"r1"_s;
    walk.rewardName = u"Four"_s;
    walk.templateContent.description = u"Around the *park*"_s;
    walk.calendars = {Calendar::instance(RecurrenceType::DAILY, platform::Timestamp{0, 0})};
    // Set only so that the test can show they are not copied into the activity.
    walk.bonuses = ActivityBonuses(2.0, 1.0);
    walk.duration = 600;
    storeTemplates({walk});
    ActivitiesScreenArguments arguments;
    arguments.avatarFilter = c.filter;
    showCatalogue(arguments);
    tab->table()->rowsView().setFocus();
    auto* grid = qobject_cast<QTableView*>(&tab->table()->rowsView());
    // Makes the single row current before its button is looked up. The button's object name ends
    // in the template's name.
    grid->setCurrentIndex(grid->model()->index(0, 1));
    drainEvents();
    QWidget* use = shown(u"tid_create_from_template_Walk"_s);
    ASSERT_NE(use, nullptr);
    click(*use);
    ASSERT_TRUE(waitUntil([this] { return !editedActivities.empty(); }));
    const Activity& made = editedActivities.front();
    // The absence of an id marks the activity as not yet stored.
    EXPECT_FALSE(made.id);
    EXPECT_EQ(made.instance.name, c.expectedName);
    EXPECT_EQ(made.instance.description, walk.templateContent.description);
    QStringList smartIds;
    platform::ValueMap avatarMap;
    // In the order the family's members are listed.
    for (const Avatar& member : *container().selectedDependenciesService().liveAvatars.currentValue())
        if (c.expectedAssignees.contains(member.id)) {
            smartIds << u"avat_"_s + member.id;
            avatarMap.insert(member.id, platform::Value(member.name));
        }
    // Guards the expectation itself: an id that matches no family member would drop out of the
    // loop above and silently shorten the list being compared.
    EXPECT_EQ(smartIds.size(), c.expectedAssignees.size());
    EXPECT_EQ(made.belongSmartIds, smartIds);
    EXPECT_EQ(made.avatarMap, avatarMap);
    EXPECT_EQ(made.initialAvatarMap, avatarMap);
    EXPECT_TRUE(made.copyFromActivityTemplate);
    EXPECT_EQ(made.parentActivityTemplate, u"t1"_s);
    EXPECT_EQ(made.reward, walk.reward);
    EXPECT_EQ(made.rewardId, u"r1"_s);
    EXPECT_EQ(made.rewardName, u"Four"_s);
    EXPECT_EQ(made.tags, walk.tags);
    EXPECT_EQ(made.calendars.size(), 1u);
    // An exact match is possible only because the clock gives the same instant here as it did when
    // the button was clicked.
    EXPECT_EQ(made.createdAt, TimeService::now());
    EXPECT_EQ(made.lastModifyAt, made.createdAt);
    EXPECT_FALSE(made.bonuses) << "the template's bonuses stay behind";
    EXPECT_EQ(made.status, ActivityStatusEnum::due);
    EXPECT_TRUE(storedActivities().size() == std::size_t(c.todaysNames.size())) << "nothing is stored before Save";
}

using CatalogueFilter = ActivitiesScreenArguments::AvatarFilter;
// The first and last cases have an activity called Walk on Ava's day and still keep the plain
// name, because no valid child is filtered and her day does not matter. With Ava filtered, the
// number goes up until it is free: Walk gives "Walk 2", and Walk with "Walk 2" gives "Walk 3".
// Both filter types appear, and the result does not depend on which one is used.
INSTANTIATE_TEST_SUITE_P(
    Cases, TemplateCatalogueUseTest,
    testing::Values(
        CatalogueUseCase{"no_filter_keeps_the_name", std::nullopt, {u"Walk"_s}, u"Walk"_s, {u"mia"_s, u"leo"_s}},
        CatalogueUseCase{
            "child_alone", CatalogueFilter{u"ava"_s, DataFilterTypeEnum::DATA_GRID}, {}, u"Walk"_s, {u"ava"_s}},
        CatalogueUseCase{"taken_name_gets_2",
                         CatalogueFilter{u"ava"_s, DataFilterTypeEnum::DB},
                         {u"Walk"_s},
                         u"Walk 2"_s,
                         {u"ava"_s}},
        CatalogueUseCase{"taken_2_gets_3",
                         CatalogueFilter{u"ava"_s, DataFilterTypeEnum::DATA_GRID},
                         {u"Walk"_s, u"Walk 2"_s},
                         u"Walk 3"_s,
                         {u"ava"_s}},
        CatalogueUseCase{"unknown_child_is_no_filter",
                         CatalogueFilter{u"gone"_s, DataFilterTypeEnum::DATA_GRID},
                         {u"Walk"_s},
                         u"Walk"_s,
                         {u"mia"_s, u"leo"_s}}),
    [](const testing::TestParamInfo<CatalogueUseCase>& info) { return std::string(info.param.name); });

// ---- The rows and the page ---------------------------------------------------------------

// Whom an item is for (the family's name in the filter when nobody), its checklist cut
// after three items and its description after 100 characters.
TEST_F(TemplateCatalogueTest, RowsShowTheMembersTheChecklistAndTheCutDescription) {
    // rowsOf builds the rows from plain values, so this test needs no sign-in, no stored documents
    // and no visible tab.
    std::vector<Avatar> avatars = family;
    ActivityTemplate three = catalogueItem(u"t1"_s, u"Three"_s, {u"ava"_s, u"mia"_s});
    ActivityTemplate five = catalogueItem(u"t2"_s, u"Five"_s);
    // Three steps sit exactly on the limit and are shown whole. With five, the third line carries
    // the dots that stand for the rest.
    for (int i = 1; i <= 3; ++i) three.templateContent.checklist.push_back({u"step %1"_s.arg(i), std::nullopt});
    for (int i = 1; i <= 5; ++i) five.templateContent.checklist.push_back({u"step %1"_s.arg(i), std::nullopt});
    // At 120 characters it is over the limit, so the row keeps the first 100 and adds three dots.
    five.templateContent.description = QString(120, u'a');
    five.tags = {u"home"_s, u"daily"_s};
    const auto rows = TemplateCatalogueTab::rowsOf({three, five}, avatars, u"The Smiths"_s);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].assignedNames, (QStringList{u"Mia"_s, u"Ava"_s})) << "in the family's order";
    EXPECT_EQ(rows[0].assignedText, u"Mia, Ava"_s);
    EXPECT_EQ(rows[0].checklistLines, (QStringList{u"\u2022 step 1"_s, u"\u2022 step 2"_s, u"\u2022 step 3"_s}));
    EXPECT_EQ(rows[1].assignedNames, QStringList{u"The Smiths"_s});
    // The two fields differ when a template is for nobody: the list used for filtering holds the
    // family's name, while the visible text is a dash.
    EXPECT_EQ(rows[1].assignedText, u"\u2014"_s);
    EXPECT_EQ(rows[1].checklistLines, (QStringList{u"\u2022 step 1"_s, u"\u2022 step 2"_s, u"\u2022 step 3..."_s}));
    EXPECT_EQ(rows[1].description, QString(100, u'a') + u"..."_s);
    EXPECT_EQ(rows[1].tags, u"#home, #daily"_s);
    EXPECT_EQ(rows[0].tokens, u"4"_s);
}

// A row opens the template editor; the add button opens it on an empty template and is
// a manager's only.
TEST_F(TemplateCatalogueTest, ARowOpensTheEditorAndOnlyAManagerAdds) {
    signInFamily();
    actAs(true, u"mom"_s);
    storeTemplates({catalogueItem(u"t1"_s, u"Dishes"_s)});
    showCatalogue();
    tab->table()->rowsView().setFocus();
    auto* grid = qobject_cast<QTableView*>(&tab->table()->rowsView());
    grid->setCurrentIndex(grid->model()->index(0, 1));
    // Return on the current row opens the editor on that row's template, which the recorder
    // receives with its id.
    QTest::keyClick(grid, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([this] { return editedTemplates.size() == 1; }));
    EXPECT_EQ(editedTemplates[0].id, u"t1"_s);
    QWidget* add = shown(u"page_activity::add_activity_template"_s);
    ASSERT_NE(add, nullptr);
    EXPECT_TRUE(add->isEnabled());
    click(*add);
    ASSERT_TRUE(waitUntil([this] { return editedTemplates.size() == 2; }));
    EXPECT_FALSE(editedTemplates[1].id);
    // Comparing with a default template shows that nothing from the row edited before leaks into
    // the new one.
    EXPECT_EQ(editedTemplates[1], ActivityTemplate{});
    grab(*tab, u"template_catalogue"_s);

    // The first tab is gone before the role changes, and showCatalogue then builds a new one for a
    // user who is not a manager and points `tab` at it.
    closeWindow();
    actAs(false, u"mom"_s);
    showCatalogue();
    add = shown(u"page_activity::add_activity_template"_s);
    // The button is still on screen for this user, only disabled.
    ASSERT_NE(add, nullptr);
    EXPECT_FALSE(add->isEnabled());
    // Called directly because a disabled button would not pass a click on. The count staying at 2
    // shows that the method checks the role itself.
    tab->addTemplate();
    drainEvents();
    EXPECT_EQ(editedTemplates.size(), 2u);
}

// The page's route fills its fourth tab with the catalogue.
TEST_F(TemplateCatalogueTest, TheManagersFourthTabIsTheCatalogue) {
    signInFamily();
    // The page opens once the family's account reads.
    auto account = testing_support::run(backend().serverFirestore()->doc(u"accounts/fam"_s).get());
    ASSERT_TRUE(account && account->exists());
    // Starts from the document as it was stored, because set() replaces all of it and would
    // otherwise drop the fields written at sign-in.
    platform::ValueMap fields = account->data();
    fields.insert(u"name"_s, platform::Value(u"The Smiths"_s));
    for (const QString& list : {u"featuresEnabled"_s, u"googleIds"_s, u"releaseGroup"_s})
        fields.insert(list, platform::Value(platform::ValueList{}));
    for (const QString& map : {u"activityTemplatesMap"_s, u"groupsMap"_s})
        fields.insert(map, platform::Value(platform::ValueMap{}));
    fields.insert(u"rateOptions"_s, platform::Value(platform::ValueMap{{u"gemsIntoOneMoney"_s, platform::Value(3)},
                                                                       {u"tokensIntoOneGem"_s, platform::Value(10)}}));
    fields.insert(u"verified"_s, platform::Value(true));
    ASSERT_TRUE(testing_support::run(backend().serverFirestore()->doc(u"accounts/fam"_s).set(fields)));
    // The name serves as the sign that this version of the account has been read, since an account
    // value may already be present from before the write.
    ASSERT_TRUE(waitUntil([this] {
        const auto read = container().selectedDependenciesService().currentAccount.currentValue();
        return read && read->name == u"The Smiths"_s;
    }));
    actAs(true, u"mom"_s);
    storeTemplates({catalogueItem(u"t1"_s, u"Dishes"_s)});
    auto* page = show(new ActivitiesScreenMobileWeb(ActivitiesRoutes::activitiesPage(container()), {}));
    // The tabs are null until the page has built them, so they are awaited before their bar is
    // used.
    ASSERT_TRUE(waitUntil([page] { return page->tabs() != nullptr; }));
    ASSERT_EQ(page->tabs()->tabBar()->count(), 4);
    // Tabs count from zero, so index 3 is the fourth. The catalogue is looked for only after it
    // has been selected, and the lookup is repeated until its widget exists.
    page->tabs()->tabBar()->setCurrentIndex(3);
    ASSERT_TRUE(waitUntil([this] { return find<TemplateCatalogueTab>(u"tid_activities_catalogue"_s) != nullptr; }));
    // Stored in the member because shownNames reads the table from there; this test does not go
    // through showCatalogue, which would normally set it.
    tab = find<TemplateCatalogueTab>(u"tid_activities_catalogue"_s);
    EXPECT_TRUE(waitUntil([this] { return shownNames() == QStringList{u"Dishes"_s}; }));
}

}  // namespace
