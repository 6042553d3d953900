/*
 * Tests the activities page: how a status or member filter is read from an address or a page
 * request, and what the shown page then does with it. The argument tests only convert values. The
 * page tests share a fixture that takes the real route's dependencies, swaps in its own streams
 * and recording callbacks, and shows the page. A test then clicks, presses keys or calls the page,
 * drains pending events, and compares rows, tabs or recorded lists. Those lists belong to the
 * fixture, so entries stay when a test closes one window and shows another page.
 */
#include "app/root/activities_routes.h"
#include "app/root/main_page_table.h"
#include "app/routing/openers.h"
#include "app/services/global_data_holder.h"
#include "app/ui/activities/activities_screen_mobile_web.h"
#include "app/utils/loc_key.h"
#include "app/utils/value_stream_controller.h"
#include "app/widget/buttons/numbered_outlined_button_new.h"
#include "app/widget/buttons/progress_button.h"
#include "app/widget/labels/activities_waiting_approval_badge.h"
#include "app/widget/tabs/material_tabs_new.h"
#include "tests/support/hand_gate.h"
#include "tests/support/screen_test.h"

#include <QTabBar>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;
using testing_support::drainEvents;
using testing_support::ScreenTest;

namespace {

// ---- The arguments read from a page address --------------------------------------

struct ActivitiesAddressCase {
    // Becomes the suffix of the generated test name, so it must be unique among the cases and use
    // only letters, digits and underscores.
    const char* name;
    // Comma-separated status titles; nullopt stands for an address without the parameter.
    std::optional<QString> parameter;
    // An empty list and nullopt are different results: the first means titles were given but none
    // matched, the second that nothing was asked for.
    std::optional<std::vector<ActivityStatusEnum>> expected;
};

// GoogleTest finds this overload by argument lookup and prints the case's name when a test fails,
// instead of the raw bytes of the struct.
void PrintTo(const ActivitiesAddressCase& c, std::ostream* os) { *os << c.name; }

class ActivitiesAddressTest : public testing::TestWithParam<ActivitiesAddressCase> {};

TEST_P(ActivitiesAddressTest, KeepsTheTitlesThatMatchExactly) {
    const ActivitiesAddressCase& c = GetParam();
    const ActivitiesScreenArguments arguments = ActivitiesScreenArguments::fromRoutingData(c.parameter);
    EXPECT_EQ(arguments.defaultStatusFilter, c.expected);
    EXPECT_FALSE(arguments.avatarFilter) << "an address never names an avatar";
    // A text parameter in a page request reads the same way.
    if (c.parameter) {
        // The same text goes in under the request's key, and the whole arguments objects are
        // compared, so both readers must agree on every field that equality covers.
        const platform::Value request(platform::ValueMap{{u"defaultStatusFilter"_s, platform::Value(*c.parameter)}});
        EXPECT_EQ(ActivitiesScreenArguments::fromValue(request), arguments);
    }
}

using Statuses = std::vector<ActivityStatusEnum>;
// Titles are matched without trimming or case folding. "Approval Required, Rejected" leaves "
// Rejected" with its leading blank after the comma, which matches no title, so only
// approval_required remains. "Finished" matches nothing and gives an empty list, while the absent
// parameter gives no list at all.
INSTANTIATE_TEST_SUITE_P(
    Cases, ActivitiesAddressTest,
    testing::Values(ActivitiesAddressCase{"two_titles", u"Approval Required,Rejected"_s,
                                          Statuses{ActivityStatusEnum::approval_required,
                                                   ActivityStatusEnum::rejected}},
                    ActivitiesAddressCase{"blank_after_comma", u"Approval Required, Rejected"_s,
                                          Statuses{ActivityStatusEnum::approval_required}},
                    ActivitiesAddressCase{"order_kept", u"Due,Nearly Done,Approved"_s,
                                          Statuses{ActivityStatusEnum::due, ActivityStatusEnum::nearly_done,
                                                   ActivityStatusEnum::approved}},
                    ActivitiesAddressCase{"unknown_title", u"Finished"_s, Statuses{}},
                    ActivitiesAddressCase{"case_matters", u"approval required"_s, Statuses{}},
                    ActivitiesAddressCase{"absent", std::nullopt, std::nullopt}),
    [](const testing::TestParamInfo<ActivitiesAddressCase>& info) { return std::string(info.param.name); });

// Sets both filters before the round trip through toValue and fromValue, so losing either one on
// the way breaks the equality.
TEST(ActivitiesArgumentsTest, ARequestKeepsItsFilters) {
    ActivitiesScreenArguments arguments;
    arguments.defaultStatusFilter = Statuses{ActivityStatusEnum::approval_required};
    arguments.avatarFilter =
        ActivitiesScreenArguments::AvatarFilter{.avatarId = u"kid"_s, .type = DataFilterTypeEnum::DB};
    EXPECT_EQ(ActivitiesScreenArguments::fromValue(arguments.toValue()), arguments);
    // The dashboard's card asks by the statuses' names.
    const platform::Value card(platform::ValueMap{
        {u"defaultStatusFilter"_s, platform::Value(platform::ValueList{platform::Value(u"approval_required"_s)})}});
    // Here the value is a list holding the name approval_required, where an address holds the
    // title "Approval Required" as text; fromValue has to accept both forms.
    EXPECT_EQ(ActivitiesScreenArguments::fromValue(card).defaultStatusFilter,
              Statuses{ActivityStatusEnum::approval_required});
}

// ---- The page -----------------------------------------------------------------------

Avatar activitiesMember(const QString& id, const QString& name, UserType type) {
    return Avatar().copyWith({.id = id, .groupId = u"g"_s, .name = name, .userId = u"u-"_s + id, .userType = type});
}

// The row is tied to its member through a smart id made of "avat_" and the avatar's id, for
// example "avat_k1" for Mia. The quick filters and the reminder's filter find a member's rows only
// if this id fits an avatar in the family.
Activity activitiesRow(const QString& name, ActivityStatusEnum status, const QString& avatarId) {
    ActivityFields fields;
    fields.id = u"id-"_s + name;
    fields.instance.name = name;
    fields.status = status;
    fields.belongSmartIds.append(u"avat_"_s + avatarId);
    return Activity(std::move(fields));
}

// The page over its real route, fed a family of three children and their parent through
// the test's own streams; the bonuses chooser and the approvals are recorders.
class ActivitiesScreenTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        window().resize(1280, 800);
        // Records the activity's name, with " save" added when the chooser is asked to save, and
        // returns no activity, as if nothing had been chosen.
        Openers::current().chooseBonuses = [this](QWidget*, const Activity& activity,
                                                  bool save) -> QCoro::Task<std::optional<Activity>> {
            chosen << activity.instance.name + (save ? u" save"_s : QString());
            co_return std::nullopt;
        };
    }

    // Builds the page from the real route's dependencies, then replaces those the tests steer or
    // observe. May be called again in one test after closeWindow; page then points to the newest
    // page.
    ActivitiesScreenMobileWeb* showPage(bool manager, const platform::Value& arguments = {}) {
        // Set before the page is built, because the isManager callback reads this field at the
        // time it is called.
        managerFlag = manager;
        ActivitiesScreenMobileWeb::Dependencies d = ActivitiesRoutes::activitiesPage(container());
        d.account = liveSourceOf(account);
        d.avatars = liveSourceOf(avatars);
        d.isManager = [this] { return managerFlag; };
        // The first avatar in the stream acts as the selected one, so the list must not be empty.
        // With Mom in front, "my activities" means hers and a rejection is recorded as "by Mom".
        d.selectedAvatar = [this] { return std::optional<Avatar>(avatars.currentValue()->front()); };
        d.agenda.activities = liveSourceOf(open);
        d.agenda.avatars = liveSourceOf(avatars);
        d.agenda.selectedAvatar = d.selectedAvatar;
        d.agenda.approveActivity = [this](Activity activity) -> QCoro::Task<std::optional<QString>> {
            approvals << u"start "_s + activity.instance.name;
            // The counter goes up before the wait and down after it, so two overlapping approvals
            // would bring it to 2, and maxInFlight would keep that peak for a later check.
            ++inFlight;
            maxInFlight = std::max(maxInFlight, inFlight);
            // at() throws when the activity has no gate, so a test must create the gate before it
            // lets an approval of that name start.
            co_await gates.at(activity.instance.name)->wait();
            --inFlight;
            approvals << u"end "_s + activity.instance.name;
            co_return std::nullopt;
        };
        d.showToast = [this](const QString& text, ToastType) { toasts << text; };
        // Only errors get a prefix, which lets a test tell a refusal from a success message by
        // text alone.
        d.agenda.showToast = [this](const QString& text, ToastType type) {
            toasts << (type == ToastType::ERROR ? u"error: "_s : QString()) + text;
        };
        d.agenda.rejectActivity = [this](Activity activity, std::optional<Avatar> approver,
                                         std::vector<Avatar>) -> QCoro::Task<std::optional<QString>> {
            rejected << activity.instance.name + u" by "_s + (approver ? approver->name : QString());
            co_return std::nullopt;
        };
        // Copies the agenda's dependencies as they stand here, so every replacement above has to
        // come first or the member's agenda would keep the route's own callback. Only the activity
        // stream differs from the family's agenda.
        d.memberAgenda = [this, agenda = d.agenda](const QString& avatarId) {
            memberAsked << avatarId;
            TodayActivitiesTable::Dependencies member = agenda;
            member.activities = liveSourceOf(memberOpen);
            return member;
        };
        page = show(new ActivitiesScreenMobileWeb(std::move(d), ActivitiesScreenArguments::fromValue(arguments)));
        // Lets the streams deliver their first values, so a caller can inspect the page at once.
        drainEvents();
        return page;
    }

    // Names of the agenda's rows in displayed order. The result is also empty when the shown tab
    // has no agenda, so an empty list alone does not prove that a filter removed the rows.
    QStringList shownNames() {
        drainEvents();
        QStringList names;
        if (!page->agenda()) return names;
        for (const Activity& a : page->agenda()->shownActivities()) names << a.instance.name;
        return names;
    }

    // Reads each label widget's object name, which the tests compare with the localized text.
    QStringList tabLabels() {
        QStringList labels;
        QTabBar* bar = page->tabs()->tabBar();
        for (int i = 0; i < bar->count(); ++i) labels << page->tabs()->tabLabel(i)->objectName();
        return labels;
    }

    ValueStreamController<Account> account{Account()};
    // Mom has to stay first, since selectedAvatar takes the front. Ava is a TRUSTED_CHILD, so the
    // kids filter is tried with both child types.
    ValueStreamController<std::vector<Avatar>> avatars{std::vector<Avatar>{
        activitiesMember(u"mom"_s, u"Mom"_s, UserType::ACCOUNT_MANAGER),
        activitiesMember(u"k1"_s, u"Mia"_s, UserType::CHILD), activitiesMember(u"k2"_s, u"Leo"_s, UserType::CHILD),
        activitiesMember(u"k3"_s, u"Ava"_s, UserType::TRUSTED_CHILD)}};
    // Tests pick rows by position: 0 is Dishes, 1 is Homework and 2 is Laundry. Reordering the
    // list changes which activity they act on.
    ValueStreamController<std::vector<Activity>> open{
        std::vector<Activity>{activitiesRow(u"Dishes"_s, ActivityStatusEnum::approval_required, u"k1"_s),
                              activitiesRow(u"Homework"_s, ActivityStatusEnum::due, u"k2"_s),
                              activitiesRow(u"Laundry"_s, ActivityStatusEnum::approval_required, u"k3"_s),
                              activitiesRow(u"Bills"_s, ActivityStatusEnum::due, u"mom"_s),
                              activitiesRow(u"Piano"_s, ActivityStatusEnum::rejected, u"k2"_s)}};
    // Holds only Homework for Leo, while the family's stream also has his Piano, so the rows shown
    // reveal which stream was used.
    ValueStreamController<std::vector<Activity>> memberOpen{
        std::vector<Activity>{activitiesRow(u"Homework"_s, ActivityStatusEnum::due, u"k2"_s)}};
    QStringList memberAsked;
    QStringList rejected;
    bool managerFlag = true;
    ActivitiesScreenMobileWeb* page = nullptr;
    // Gates by activity name; an approval stays suspended until the test opens its gate.
    std::map<QString, std::unique_ptr<testing_support::HandGate>> gates;
    // Start and end entries in the order they happen, which makes any interleaving of two
    // approvals visible.
    QStringList approvals;
    QStringList toasts;
    QStringList chosen;
    int inFlight = 0;
    int maxInFlight = 0;
};

TEST_F(ActivitiesScreenTest, AManagerHasFourTabsAnotherAdultThreeAndCtrlTabWalksThem) {
    showPage(true);
    const QString current = locText(u"page_activity"_s, u"current"_s);
    EXPECT_EQ(tabLabels(),
              (QStringList{current, locText(u"page_activity"_s, u"completed"_s),
                           locText(u"page_activity"_s, u"scheduled"_s), locText(u"page_activity"_s, u"catalogue"_s)}));
    EXPECT_EQ(page->tabs()->currentIndex(), 0);
    EXPECT_TRUE(page->tabs()->tabLabel(0)->findChild<ActivitiesWaitingApprovalBadge*>())
        << "the family's waiting count follows the first tab's label";
    ASSERT_TRUE(page->agenda());
    page->agenda()->table().rowsView().setFocus();
    // The key goes to the rows view inside the table, so the tab change has to work even while the
    // table has the focus.
    QTest::keyClick(&page->agenda()->table().rowsView(), Qt::Key_Tab, Qt::ControlModifier);
    drainEvents();
    EXPECT_EQ(page->tabs()->currentIndex(), 1);
    QTest::keyClick(page->tabs()->currentPage(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    drainEvents();
    EXPECT_EQ(page->tabs()->currentIndex(), 0);
    // Leaves the first tab again, because the next check needs the agenda's tab to be hidden.
    QTest::keyClick(page->tabs()->currentPage(), Qt::Key_Tab, Qt::ControlModifier);
    drainEvents();
    EXPECT_FALSE(page->agenda()) << "only the shown tab's page exists";
    grab(*page, u"activities_manager_tabs"_s);

    closeWindow();
    showPage(false);
    EXPECT_EQ(tabLabels().size(), 3);
    EXPECT_FALSE(tabLabels().contains(locText(u"page_activity"_s, u"catalogue"_s)));
}

TEST_F(ActivitiesScreenTest, TheAgendaListsTheFamilyMostUrgentFirstAndTakesTheStatusPreset) {
    showPage(true);
    // Approval required comes first, then rejected, then due. Bills stands before Homework
    // although the stream sends Homework earlier, so rows of equal status do not keep the stream's
    // order.
    EXPECT_EQ(shownNames(), (QStringList{u"Dishes"_s, u"Laundry"_s, u"Piano"_s, u"Bills"_s, u"Homework"_s}));
    grab(*page, u"activities_agenda"_s);
    closeWindow();
    showPage(true, platform::Value(platform::ValueMap{{u"defaultStatusFilter"_s, platform::Value(u"Rejected"_s)}}));
    EXPECT_EQ(shownNames(), QStringList{u"Piano"_s});
    closeWindow();
    // A title that names nothing presets nothing.
    showPage(true, platform::Value(platform::ValueMap{{u"defaultStatusFilter"_s, platform::Value(u"Nope"_s)}}));
    // "Nope" reads as an empty list of statuses, and all five rows still show: an empty preset
    // must not be taken as "match no status".
    EXPECT_EQ(shownNames().size(), 5);
}

TEST_F(ActivitiesScreenTest, TheQuickFiltersChooseKidsEveryoneOrMe) {
    using Q = ActivitiesScreenMobileWeb::QuickFilter;
    showPage(true);
    EXPECT_TRUE(page->isQuickFilterSelected(Q::all)) << "no name chosen";
    EXPECT_FALSE(page->isQuickFilterSelected(Q::kids));
    click(get(u"page_activity::kids_activities"_s));
    drainEvents();
    // Only Bills drops out, being Mom's; Laundry stays because Ava counts as a kid.
    EXPECT_EQ(shownNames(), (QStringList{u"Dishes"_s, u"Laundry"_s, u"Piano"_s, u"Homework"_s}));
    EXPECT_TRUE(qobject_cast<NumberedOutlinedButtonNew*>(&get(u"page_activity::kids_activities"_s))->isSelected());
    EXPECT_FALSE(page->isQuickFilterSelected(Q::all));
    click(get(u"page_activity::my_activities"_s));
    EXPECT_EQ(shownNames(), QStringList{u"Bills"_s});
    EXPECT_TRUE(page->isQuickFilterSelected(Q::my));
    EXPECT_FALSE(page->isQuickFilterSelected(Q::kids));
    click(get(u"page_activity::all_activities"_s));
    EXPECT_EQ(shownNames().size(), 5);
    // Every member's name chosen reads as "all" too.
    TableEngine& engine = page->agenda()->table().engine();
    std::vector<TableFilterEntry> everyone;
    for (const Avatar& a : *avatars.currentValue())
        everyone.push_back({locText(u"page_activity"_s, u"column_assigned"_s), TableValue(a.name)});
    // Sets one entry per member on the assigned column directly in the engine, without a button
    // click, so the buttons' state has to follow from the active filters.
    engine.setActiveFilters(everyone);
    drainEvents();
    EXPECT_TRUE(page->isQuickFilterSelected(Q::all));
    EXPECT_FALSE(page->isQuickFilterSelected(Q::kids)) << "Mom is no child";
}

TEST_F(ActivitiesScreenTest, AReminderOpensThePageWithItsChildChosen) {
    // What the desktop root asks for when a reminder of Leo is clicked.
    const platform::Value request = ActivitiesRoutes::reminderArguments(u"k2"_s);
    // Goes through the main page table first, to check that the request reaches the page's
    // arguments unchanged by that route.
    std::unique_ptr<QWidget> built(MainPageTable::makePage(
        container(), GlobalDataHolder::PageRequest(u"/activities"_s, request), std::nullopt, nullptr));
    auto* fromTable = qobject_cast<ActivitiesScreenMobileWeb*>(built.get());
    ASSERT_TRUE(fromTable);
    ASSERT_TRUE(fromTable->arguments().avatarFilter);
    EXPECT_EQ(fromTable->arguments().avatarFilter->avatarId, u"k2"_s);
    EXPECT_EQ(fromTable->arguments().avatarFilter->type, DataFilterTypeEnum::DATA_GRID);
    built.reset();

    showPage(true, request);
    // Both rows are Leo's, picked out of the family's own stream; a DATA_GRID filter works on the
    // table, unlike the DB type.
    EXPECT_EQ(shownNames(), (QStringList{u"Piano"_s, u"Homework"_s}));
    EXPECT_EQ(find<QWidget>(u"tid_activities_quick_filters"_s), nullptr) << "the filter is the reminder's";
    closeWindow();
    // An id nobody in the family has presets a name nobody has.
    showPage(true, ActivitiesRoutes::reminderArguments(u"gone"_s));
    EXPECT_TRUE(shownNames().isEmpty());
}

TEST_F(ActivitiesScreenTest, ADatabaseFilterAsksForTheMembersAgendaOnly) {
    ActivitiesScreenArguments arguments;
    arguments.avatarFilter =
        ActivitiesScreenArguments::AvatarFilter{.avatarId = u"k2"_s, .type = DataFilterTypeEnum::DB};
    showPage(true, arguments.toValue());
    EXPECT_EQ(memberAsked, QStringList{u"k2"_s});
    // Piano is missing although it is Leo's and in the family's stream, which shows that the rows
    // came from the member's agenda.
    EXPECT_EQ(shownNames(), QStringList{u"Homework"_s});
    EXPECT_EQ(find<QWidget>(u"tid_activities_quick_filters"_s), nullptr);
}

TEST_F(ActivitiesScreenTest, RejectSaysSoAndCompleteAsksForBonusesOrEvidence) {
    showPage(true);
    // A copy in the stream's order, not the displayed one, so at(1) below is Homework even though
    // the table shows it last.
    const std::vector<Activity> rows = *open.currentValue();
    page->agenda()->reject(rows.front());
    drainEvents();
    EXPECT_EQ(rejected, QStringList{u"Dishes by Mom"_s});
    EXPECT_EQ(
        toasts,
        QStringList{locText(u"activity_mobile_widget"_s, u"activity_rejected_new"_s).replace(u"{}"_s, u"Dishes"_s)});
    page->agenda()->complete(rows.at(1));
    drainEvents();
    EXPECT_EQ(chosen, QStringList{u"Homework save"_s});
    closeWindow();

    // Evidence comes from a phone: another adult cannot complete without it.
    toasts.clear();
    // The recorders still hold the manager's entries, and the checks below expect only what the
    // second page adds.
    chosen.clear();
    showPage(false);
    // Changes a copy, so the activity in the stream keeps its original evidence setting.
    Activity evidence = rows.at(1);
    evidence.instance.requireEvidence = true;
    page->agenda()->complete(evidence);
    drainEvents();
    EXPECT_TRUE(chosen.isEmpty());
    EXPECT_EQ(toasts,
              QStringList{u"error: "_s +
                          locText(u"global"_s, u"error_message_evidence_required_can_be_uploaded_only_on_mobile"_s)});
}

TEST_F(ActivitiesScreenTest, ApproveIsAManagersAndEveryApprovalWaitsForTheOneBefore) {
    showPage(false);
    EXPECT_EQ(TodayActivitiesTable::actionsOf(open.currentValue()->front(), true, false),
              std::vector<TodayActivitiesTable::RowAction>{TodayActivitiesTable::RowAction::reject});
    page->agenda()->approve(open.currentValue()->front());
    drainEvents();
    EXPECT_TRUE(chosen.isEmpty()) << "another adult's approve is refused";
    closeWindow();

    showPage(true);
    // Just these two activities await approval, so approveAll needs no other gate.
    for (const QString& name : {u"Dishes"_s, u"Laundry"_s}) gates[name] = std::make_unique<testing_support::HandGate>();
    page->approveAll();
    // A row's approve started meanwhile waits in the same line.
    page->agenda()->approve(open.currentValue()->at(2));
    drainEvents();
    // Approve all is held at its first gate. The row's approve has not even opened the bonuses
    // chooser, so it queues before asking rather than after.
    EXPECT_EQ(approvals, QStringList{u"start Dishes"_s});
    EXPECT_TRUE(chosen.isEmpty());
    gates[u"Dishes"_s]->open();
    drainEvents();
    EXPECT_EQ(approvals, (QStringList{u"start Dishes"_s, u"end Dishes"_s, u"start Laundry"_s}));
    // No message yet: the count is reported once, after the last approval of the batch, not after
    // each.
    EXPECT_TRUE(toasts.isEmpty());
    gates[u"Laundry"_s]->open();
    drainEvents();
    // A peak of 1 shows that the approvals never overlapped.
    EXPECT_EQ(maxInFlight, 1);
    EXPECT_EQ(toasts,
              QStringList{locText(u"activity_mobile_widget"_s, u"n_activity_approved"_s).replace(u"{}"_s, u"2"_s)});
    // The single entry also shows that approve all itself opens no chooser; only the row's approve
    // does, once the batch has finished.
    EXPECT_EQ(chosen, QStringList{u"Laundry save"_s}) << "the row's approve ran after approve all";
}

}  // namespace
