/*
 * Tests the table of today's activities inside a member's summary page: the order of its rows, the
 * buttons each status offers, what they call and what the user is told. The fixture takes the
 * page's real route dependencies and replaces the streams and the outward calls, so tests push
 * lists in and read string records out. A test first calls showSummary, which sets the page that
 * the grid helpers read. It then makes a row current to get its buttons, clicks, and drains the
 * event queue before comparing, because lists and answers may arrive through queued events.
 */
#include "app/widget/activity_table/today_activities_table.h"
#include "app/main/globals_provider.h"
#include "app/root/child_page_routes.h"
#include "app/routing/openers.h"
#include "app/services/global_data_holder.h"
#include "app/ui/mobile_main/dashboard_screen/mobile_parent_selected_user_dashboard.h"
#include "app/utils/loc_key.h"
#include "app/utils/value_stream_controller.h"
#include "app/widget/buttons/progress_button.h"
#include "tests/support/screen_test.h"

#include <QLabel>
#include <QTableView>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using testing_support::drainEvents;
using testing_support::ScreenTest;

namespace {

// The user id is derived from the avatar id, so "a1" belongs to user "u-a1". Two members may share
// a name and still differ in both ids.
Avatar todayTableMember(const QString& id, const QString& name) {
    return Avatar().copyWith({.id = id, .groupId = u"g"_s, .name = name, .userId = u"u-"_s + id});
}

// A short form of an activity for the case tables. Each field has a default or may be left out, so
// a case names only what it is about; designated initializers must keep the order declared here.
struct TodayTableActivity {
    QString name;
    ActivityStatusEnum status = ActivityStatusEnum::due;
    // Left empty, the activity gets no time slot at all, which differs from a slot that ends at
    // midnight.
    std::optional<qint64> slotEnd;  // seconds after midnight
    bool modeRule = false;
    bool noRewards = false;
    // The default is the member whose page showSummary opens by default, so an activity appears
    // there unless a test assigns it elsewhere.
    QStringList avatarIds = {u"a1"_s};
    bool evidence = false;
};

// The id is made from the name, so names within one list must differ for the activities to have
// ids of their own.
Activity todayTableActivity(const TodayTableActivity& a) {
    ActivityFields fields;
    fields.id = u"id-"_s + a.name;
    fields.instance.name = a.name;
    fields.instance.requireEvidence = a.evidence;
    fields.status = a.status;
    // Members are referred to with a prefix: "a1" is stored as "avat_a1". Without it the page
    // could not match the activity to its member.
    for (const QString& id : a.avatarIds) fields.belongSmartIds.append(u"avat_"_s + id);
    // The other two arguments are the same for all activities, so only the end of the slot can
    // decide the order.
    if (a.slotEnd) fields.timeSlot = CalendarTimeSlot(std::nullopt, 0, *a.slotEnd);
    if (a.modeRule) fields.consequencesModeRuleId = u"rule"_s;
    if (a.noRewards) fields.consequencesNoRewards = true;
    return Activity(std::move(fields));
}

// The summary tab over the real routes, fed the family through the test's own streams;
// the rejection, the toasts and the bonuses chooser are recorders.
class TodayActivitiesTableTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        window().resize(1280, 800);
        // Tests run as a manager unless they push false later. The evidence test does so, since
        // the evidence rule concerns adults who are not managers.
        container().globalDataHolder().isManager.add(true);
        // Records the activity and whether the choice is to be saved, as in "waiting save". It
        // returns no activity, as if nothing had been chosen, so a click has no further effect on
        // the list.
        Openers::current().chooseBonuses = [this](QWidget*, const Activity& activity,
                                                  bool save) -> QCoro::Task<std::optional<Activity>> {
            chosen << activity.instance.name + (save ? u" save"_s : u" no save"_s);
            co_return std::nullopt;
        };
        Openers::current().previewActivity = [this](QWidget*, const Activity& activity, bool showAssignees) {
            previewed << activity.instance.name + (showAssignees ? u" with assignees"_s : QString());
        };
    }

    MobileParentSelectedUserDashboard* showSummary(const QString& avatarId = u"a1"_s) {
        // Starts from the real routes, so whatever is not replaced below behaves as in the app.
        MobileParentSelectedUserDashboard::Dependencies d = ChildPageRoutes::summary(container());
        d.agendas = liveSourceOf(agendas);
        d.account = liveSourceOf(account);
        // A plain label takes the place of the child card, which these tests do not look at.
        d.makeChildCard = [](const QString&, bool, QWidget* parent) -> QWidget* { return new QLabel(parent); };
        d.activities.activities = liveSourceOf(open);
        d.activities.avatars = liveSourceOf(avatars);
        // The acting adult is not one of the two members in the avatars stream, so the recorded
        // approver cannot be confused with the member whose page is open.
        d.activities.selectedAvatar = [] { return std::optional<Avatar>(todayTableMember(u"mom"_s, u"Mom"_s)); };
        // Notes who rejected what and how many family members were passed, for example "waiting by
        // Mom of 2". An empty result means success; a text is the reason for failure.
        d.activities.rejectActivity = [this](Activity activity, std::optional<Avatar> approver,
                                             std::vector<Avatar> family) -> QCoro::Task<std::optional<QString>> {
            rejected << activity.instance.name + u" by "_s + (approver ? approver->name : QString()) + u" of "_s +
                            QString::number(family.size());
            co_return rejectFailure;
        };
        d.activities.showToast = [this](const QString& text, ToastType type) {
            toasts << (type == ToastType::ERROR ? u"error: "_s : u"ok: "_s) + text;
        };
        // summary must be set before checkModel, because grid() reaches the table through it.
        summary = show(new MobileParentSelectedUserDashboard(std::move(d), avatarId, [](int) {}));
        drainEvents();
        checkModel(grid());
        return summary;
    }

    // Valid only once showSummary has run; before that summary is null.
    QTableView& grid() { return *qobject_cast<QTableView*>(&summary->activitiesTable().table().rowsView()); }

    // The names as the grid shows them, top to bottom.
    QStringList shownNames() {
        // A list just added to the stream may still be on its way to the model, so pending events
        // run first.
        drainEvents();
        QStringList names;
        QAbstractItemModel* model = grid().model();
        for (int row = 0; row < model->rowCount(); ++row) names << model->index(row, 0).data().toString();
        return names;
    }

    // Gives -1 for a name that is not shown, and the first match if a name occurs twice.
    int rowOf(const QString& name) { return int(shownNames().indexOf(name)); }

    // Makes the activity's row current, which gives it its real buttons.
    void focusRow(const QString& name) {
        // The row is looked up by name each time because sorting moves activities around.
        const int row = rowOf(name);
        // A fatal assertion needs a function that returns void, and it ends only this helper, not
        // the test that called it.
        ASSERT_GE(row, 0) << name.toStdString();
        grid().setCurrentIndex(grid().model()->index(row, 0));
        drainEvents();
    }

    template <typename W>
    W* shownOrNull(const QString& tid) {
        // Several rows or pages may hold a widget of the same name, so only a visible one is
        // returned.
        for (W* widget : window().findChildren<W*>(tid))
            if (widget->isVisible()) return widget;
        return nullptr;
    }

    // The keys come in the fixed order reject, approve, complete, wherever the buttons stand, and
    // expectations must be written in that order.
    QStringList buttonsShown() {
        QStringList keys;
        for (const QString& key : {u"global::reject"_s, u"global::approve"_s, u"global::complete"_s})
            if (shownOrNull<ProgressButton>(key)) keys << key;
        return keys;
    }

    // The activity and agenda streams begin with an empty list, so the page opens with a known,
    // empty state. The account stream begins without a value.
    ValueStreamController<std::vector<ActivitiesAgenda>> agendas{std::vector<ActivitiesAgenda>{}};
    ValueStreamController<Account> account;
    ValueStreamController<std::vector<Activity>> open{std::vector<Activity>{}};
    ValueStreamController<std::vector<Avatar>> avatars{
        std::vector<Avatar>{todayTableMember(u"a1"_s, u"Mia"_s), todayTableMember(u"a2"_s, u"Leo"_s)}};
    // Points to the page shown last. A test that opens a second page moves it, and the grid
    // helpers then read the new one.
    MobileParentSelectedUserDashboard* summary = nullptr;
    // What the next rejection returns; empty means that it succeeds.
    std::optional<QString> rejectFailure;
    QStringList rejected;
    QStringList toasts;
    QStringList chosen;
    QStringList previewed;
};

// Activities in the order they are delivered, and the names expected from top to bottom.
struct TodayTableOrderCase {
    const char* name;
    std::vector<TodayTableActivity> delivered;
    QStringList expected;
};

class TodayActivitiesOrderTest : public TodayActivitiesTableTest,
                                 public testing::WithParamInterface<TodayTableOrderCase> {};

// Delivers each list forwards and backwards. In the Status case the reversed input already equals
// the expected order, so a table that did not sort would pass that half and fail the other.
TEST_P(TodayActivitiesOrderTest, ShowsTheMostUrgentFirst) {
    showSummary();
    std::vector<Activity> list;
    for (const TodayTableActivity& a : GetParam().delivered) list.push_back(todayTableActivity(a));
    open.add(list);
    EXPECT_EQ(shownNames(), GetParam().expected);
    // The same order whichever way the list arrives.
    std::reverse(list.begin(), list.end());
    open.add(list);
    EXPECT_EQ(shownNames(), GetParam().expected);
}

using TodayTableStatus = ActivityStatusEnum;
// The keys apply in turn: status, consequence, end of slot, name. A mode rule ending at 20:00
// (72,000 s) thus stands above a plain activity ending at 01:00 (3,600 s), yet below one waiting
// for approval. Activities without a slot come after those with one. Names ignore case: a plain
// character comparison would put "C" before "b".
INSTANTIATE_TEST_SUITE_P(
    Cases, TodayActivitiesOrderTest,
    testing::Values(
        TodayTableOrderCase{"Status",
                            {{.name = u"due"_s, .status = TodayTableStatus::due},
                             {.name = u"rejected"_s, .status = TodayTableStatus::rejected},
                             {.name = u"waiting"_s, .status = TodayTableStatus::approval_required}},
                            {u"waiting"_s, u"rejected"_s, u"due"_s}},
        TodayTableOrderCase{"OtherStatusesLast",
                            {{.name = u"busy"_s, .status = TodayTableStatus::in_progress, .modeRule = true},
                             {.name = u"due"_s, .status = TodayTableStatus::due}},
                            {u"due"_s, u"busy"_s}},
        TodayTableOrderCase{"StatusBeforeConsequence",
                            {{.name = u"rule"_s, .status = TodayTableStatus::due, .slotEnd = 3600, .modeRule = true},
                             {.name = u"waiting"_s, .status = TodayTableStatus::approval_required}},
                            {u"waiting"_s, u"rule"_s}},
        TodayTableOrderCase{
            "Consequence",
            {{.name = u"plain"_s}, {.name = u"no rewards"_s, .noRewards = true}, {.name = u"rule"_s, .modeRule = true}},
            {u"rule"_s, u"no rewards"_s, u"plain"_s}},
        TodayTableOrderCase{"SlotEnd",
                            {{.name = u"no slot"_s},
                             {.name = u"evening"_s, .slotEnd = 18 * 3600},
                             {.name = u"morning"_s, .slotEnd = 9 * 3600}},
                            {u"morning"_s, u"evening"_s, u"no slot"_s}},
        TodayTableOrderCase{
            "ConsequenceBeforeSlot",
            {{.name = u"early"_s, .slotEnd = 3600}, {.name = u"late rule"_s, .slotEnd = 20 * 3600, .modeRule = true}},
            {u"late rule"_s, u"early"_s}},
        TodayTableOrderCase{"NameIgnoringCase",
                            {{.name = u"b"_s}, {.name = u"C"_s}, {.name = u"Alpha"_s}},
                            {u"Alpha"_s, u"b"_s, u"C"_s}}),
    [](const testing::TestParamInfo<TodayTableOrderCase>& info) { return std::string(info.param.name); });

TEST_F(TodayActivitiesTableTest, EachStatusOffersItsActions) {
    showSummary();
    // One activity for each status that has buttons; the rows are visited by name, since waiting
    // is sorted to the top.
    open.add(
        std::vector<Activity>{todayTableActivity({.name = u"waiting"_s, .status = TodayTableStatus::approval_required}),
                              todayTableActivity({.name = u"rejected"_s, .status = TodayTableStatus::rejected}),
                              todayTableActivity({.name = u"due"_s, .status = TodayTableStatus::due})});
    focusRow(u"waiting"_s);
    EXPECT_EQ(buttonsShown(), (QStringList{u"global::reject"_s, u"global::approve"_s}));
    // A rejected activity is completed again, never rejected or approved.
    focusRow(u"rejected"_s);
    EXPECT_EQ(buttonsShown(), (QStringList{u"global::complete"_s}));
    // Completing goes through the bonuses chooser just as approving does, which is why both clicks
    // end up in the same record.
    click(*shownOrNull<ProgressButton>(u"global::complete"_s));
    drainEvents();
    focusRow(u"waiting"_s);
    click(*shownOrNull<ProgressButton>(u"global::approve"_s));
    drainEvents();
    // Both entries say "save": the table leaves storing the result to the chooser.
    EXPECT_EQ(chosen, (QStringList{u"rejected save"_s, u"waiting save"_s}));
    grab(*summary, u"child_summary_table"_s);
}

TEST_F(TodayActivitiesTableTest, WithoutTheBonusesChooserOnlyRejectIsOffered) {
    // Overrides the recorder from SetUp and must come before the page is built. Approve and
    // complete both lead to the chooser, so without it they are not offered; rejecting does not
    // need it.
    Openers::current().chooseBonuses = nullptr;
    showSummary();
    open.add(
        std::vector<Activity>{todayTableActivity({.name = u"waiting"_s, .status = TodayTableStatus::approval_required}),
                              todayTableActivity({.name = u"rejected"_s, .status = TodayTableStatus::rejected})});
    focusRow(u"waiting"_s);
    EXPECT_EQ(buttonsShown(), (QStringList{u"global::reject"_s}));
    focusRow(u"rejected"_s);
    // A rejected activity can only be completed, so nothing is left for it here.
    EXPECT_EQ(buttonsShown(), QStringList());
}

TEST_F(TodayActivitiesTableTest, EvidenceStopsAnAdultWhoIsNotAManager) {
    // Replaces the manager value that SetUp pushed.
    container().globalDataHolder().isManager.add(false);
    showSummary();
    open.add(std::vector<Activity>{todayTableActivity({.name = u"photo"_s, .evidence = true}),
                                   todayTableActivity({.name = u"plain"_s})});
    focusRow(u"photo"_s);
    // The button is still offered to this adult; the refusal comes on the click, as an error
    // toast, and the chooser stays closed.
    click(*shownOrNull<ProgressButton>(u"global::complete"_s));
    drainEvents();
    EXPECT_EQ(chosen, QStringList());
    EXPECT_EQ(toasts,
              (QStringList{u"error: "_s +
                           locText(u"global"_s, u"error_message_evidence_required_can_be_uploaded_only_on_mobile"_s)}));
    // Without evidence, or for a manager, the chooser opens.
    focusRow(u"plain"_s);
    click(*shownOrNull<ProgressButton>(u"global::complete"_s));
    // The role changes while the page is open, and the same photo row must now open the chooser
    // without being built anew by the test.
    container().globalDataHolder().isManager.add(true);
    drainEvents();
    focusRow(u"photo"_s);
    click(*shownOrNull<ProgressButton>(u"global::complete"_s));
    drainEvents();
    EXPECT_EQ(chosen, (QStringList{u"plain save"_s, u"photo save"_s}));
    // Still the one toast from the first click: neither of the later clicks may add another.
    EXPECT_EQ(toasts.size(), 1);
}

// The toast tells what the service answered: a failed rejection is not reported done.
TEST_F(TodayActivitiesTableTest, TheRejectToastShowsTheOutcome) {
    showSummary();
    open.add(std::vector<Activity>{
        todayTableActivity({.name = u"waiting"_s, .status = TodayTableStatus::approval_required})});
    focusRow(u"waiting"_s);
    // Set before the click, because the recorder reads it when the rejection runs.
    rejectFailure = u"permission-denied"_s;
    click(*shownOrNull<ProgressButton>(u"global::reject"_s));
    // The first answer must have been handled before the failure is cleared, or both clicks could
    // be answered as successes.
    drainEvents();
    rejectFailure.reset();
    // The test never changes the list, so the row stays current and its button can be used again
    // after the failure.
    click(*shownOrNull<ProgressButton>(u"global::reject"_s));
    drainEvents();
    EXPECT_EQ(rejected, (QStringList{u"waiting by Mom of 2"_s, u"waiting by Mom of 2"_s}));
    // The error text is used as it is, without the service's reason, while the success text has
    // its {} filled with the activity's name.
    EXPECT_EQ(toasts, (QStringList{u"error: "_s + locText(u"activity_mobile_widget"_s, u"activity_not_rejected"_s),
                                   u"ok: "_s + locText(u"activity_mobile_widget"_s, u"activity_rejected_new"_s)
                                                   .replace(u"{}"_s, u"waiting"_s)}));
}

// Two members of the same name: each sees only the activities given to them, while the
// column still names everyone an activity is for.
TEST_F(TodayActivitiesTableTest, ListsTheMembersActivitiesByIdNotByName) {
    // With equal names, a filter by name would list all three activities on both pages.
    avatars.add(std::vector<Avatar>{todayTableMember(u"a1"_s, u"Sam"_s), todayTableMember(u"a2"_s, u"Sam"_s)});
    open.add(std::vector<Activity>{todayTableActivity({.name = u"first"_s, .avatarIds = {u"a1"_s}}),
                                   todayTableActivity({.name = u"second"_s, .avatarIds = {u"a2"_s}}),
                                   todayTableActivity({.name = u"both"_s, .avatarIds = {u"a1"_s, u"a2"_s}})});
    // The lists are in the streams before the page exists, so it has to pick up their latest
    // values when it opens.
    showSummary(u"a1"_s);
    EXPECT_EQ(shownNames(), (QStringList{u"both"_s, u"first"_s}));
    // Column 1 names the assignees, one entry for each member, so equal names are repeated and not
    // merged.
    EXPECT_EQ(grid().model()->index(rowOf(u"both"_s), 1).data().toString(), u"Sam, Sam"_s);
    EXPECT_EQ(grid().model()->index(rowOf(u"first"_s), 1).data().toString(), u"Sam"_s);
    closeWindow();
    // The streams still hold the same lists, so only the avatar id makes the second page differ
    // from the first.
    showSummary(u"a2"_s);
    EXPECT_EQ(shownNames(), (QStringList{u"both"_s, u"second"_s}));
}

TEST_F(TodayActivitiesTableTest, ARowOpensThePreviewAndNoneShowsTheEmptyText) {
    showSummary();
    EXPECT_NE(shownOrNull<QLabel>(u"tid_no_records_message"_s), nullptr);
    grab(*summary, u"child_summary_empty"_s);
    open.add(std::vector<Activity>{todayTableActivity({.name = u"due"_s})});
    // The row must be in the model before its index is taken, and the empty text has to be gone by
    // then.
    drainEvents();
    EXPECT_EQ(shownOrNull<QLabel>(u"tid_no_records_message"_s), nullptr);
    const QModelIndex cell = grid().model()->index(0, 0);
    // visualRect is given in the viewport's coordinates, so the click goes to the viewport and not
    // to the table view around it.
    click(*grid().viewport(), grid().visualRect(cell).center());
    // The preview is asked to show the assignees, and a single click opens it just once.
    EXPECT_EQ(previewed, (QStringList{u"due with assignees"_s}));
}

}  // namespace
