/*
 * Exercises the completed and scheduled activity tabs over a real activity service, a fake-clock
 * window and a running server, then checks the page that hosts both. The base fixture stores an
 * account with four avatars and waits until the dependency hub has them; derived fixtures add
 * their own activities before a tab is shown. Data goes from the stored documents through the
 * service into the table engine, and settledNames waits for that engine before reading what the
 * model shows. Tests change the clock, the filters or a row's button, then compare the rows, the
 * stored documents and the recorded toasts. All dates are counted from one fixed noon, so the
 * expected ranges are exact.
 */
#include "app/extensions/custom_date_range.h"
#include "app/extensions/date_time_extensions.h"
#include "app/main/globals_provider.h"
#include "app/model/activity_reward.h"
#include "app/root/activities_routes.h"
#include "app/root/activity_tabs_routes.h"
#include "app/routing/openers.h"
#include "app/services/activity_service.h"
#include "app/services/global_data_holder.h"
#include "app/services/selected_dependencies_service.h"
#include "app/utils/loc_key.h"
#include "app/widget/buttons/progress_button.h"
#include "app/widget/table/typed_rows.h"
#include "app/widget/tabs/material_tabs_new.h"
#include "platform/firestore/firestore.h"
#include "server/server.h"
#include "tests/support/account_sign_in.h"
#include "tests/support/cheap_auth_options.h"
#include "tests/support/screen_test.h"

#include <QAbstractItemView>
#include <QTabBar>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;
using platform::Timestamp;
using platform::Value;
using platform::ValueList;
using platform::ValueMap;
using testing_support::drainEvents;
using testing_support::processEventsUntil;
using testing_support::run;

namespace {

// Noon of 1 March 2024, UTC (the fixture's start): the last 30 days start on 31 January.
const QDateTime kTabsNow(QDate(2024, 3, 1), QTime(12, 0), QTimeZone::utc());

Timestamp tabsAt(const QDateTime& at) { return Timestamp::fromDateTime(at); }

// A family of three children and their mother, signed in as her, with the service's
// reactions running (they pay and take back activity rewards); the tabs are built by
// their routes over the real activity service.
class ActivityTabsTest : public testing_support::ScreenTest {
protected:
    // The order matters: the server is set up before the documents are written, the sign-in
    // supplies the user id those documents need, and the account and avatar ids are chosen only
    // once their documents exist. A fatal assertion here ends the setup early.
    void SetUp() override {
        backend().setAuthOptions(testing_support::cheapAuthOptions());
        ScreenTest::SetUp();
        window().resize(1280, 720);
        server_ = std::make_unique<server::Server>(backend());
        const auto uid = testing_support::signInToAccount(backend(), u"ann@family.test"_s, u"fam"_s);
        ASSERT_TRUE(uid);
        store(u"accounts/fam"_s,
              {{u"accountManagers"_s, Value(ValueList{Value(*uid)})},
               {u"activityTemplatesMap"_s, Value(ValueMap{})},
               {u"featuresEnabled"_s, Value(ValueList{})},
               {u"googleIds"_s, Value(ValueList{})},
               {u"groupsMap"_s, Value(ValueMap{})},
               {u"name"_s, u"Smiths"_s},
               {u"rateOptions"_s, Value(ValueMap{{u"gemsIntoOneMoney"_s, 3}, {u"tokensIntoOneGem"_s, 20}})},
               {u"releaseGroup"_s, Value(ValueList{})},
               {u"verified"_s, true}});
        // The parent is the account's manager by her user.
        storeAvatar(u"ann"_s, u"Ann"_s, UserType::ACCOUNT_MANAGER, *uid);
        // The children get no user id, so only Ann is tied to the signed-in user.
        storeAvatar(u"mia"_s, u"Mia"_s, UserType::CHILD);
        storeAvatar(u"leo"_s, u"Leo"_s, UserType::CHILD);
        storeAvatar(u"ava"_s, u"Ava"_s, UserType::CHILD);
        container().globalDataHolder().accountId.add(u"fam"_s);
        container().globalDataHolder().avatarId.add(u"ann"_s);
        SelectedDependenciesService& hub = container().selectedDependenciesService();
        // Waits for all three values because tests dereference liveAvatars and pass on
        // selectedAvatar without checking them again. The count of 4 is Ann, Mia, Leo and Ava. On
        // a timeout the message prints what had arrived, with -1 standing for no avatar list at
        // all.
        ASSERT_TRUE(processEventsUntil([&hub] {
            const auto avatars = hub.liveAvatars.currentValue();
            return avatars && avatars->size() == 4 && hub.currentAccount.currentValue() &&
                   hub.selectedAvatar.currentValue();
        })) << "avatars "
            << (hub.liveAvatars.currentValue() ? int(hub.liveAvatars.currentValue()->size()) : -1) << " account "
            << bool(hub.currentAccount.currentValue()) << " selected " << bool(hub.selectedAvatar.currentValue());
    }
    // The window is closed while the container and backend behind its widgets are still set up;
    // only then does the base class take down its part.
    void TearDown() override {
        closeWindow();
        ScreenTest::TearDown();
    }
    // GoogleTest destroys the fixture after TearDown, so the server outlives the window. It is
    // released here, before the destructor of the base class that supplies the backend it was
    // built on.
    ~ActivityTabsTest() override { server_.reset(); }

    // Writes through the server's Firestore and replaces the whole document. The assertion returns
    // only from this helper, so a failed write is reported while the caller goes on.
    void store(const QString& path, const ValueMap& fields) {
        ASSERT_TRUE(run(backend().serverFirestore()->doc(path).set(fields)));
    }
    // A failed read and an absent document both come back as an empty map, which lets callers poll
    // a path before anything has been written there.
    ValueMap stored(const QString& path) {
        auto read = run(backend().serverFirestore()->doc(path).get());
        return read && read->exists() ? read->data() : ValueMap{};
    }
    void storeAvatar(const QString& id, const QString& name, UserType type, const QString& userId = QString()) {
        Avatar avatar;
        avatar.id = id;
        avatar.name = name;
        avatar.userType = type;
        if (!userId.isEmpty()) avatar.userId = userId;
        store(u"accounts/fam/avatars/"_s + id, *avatar.forRequest());
    }
    // The activity must already carry an id, since the id becomes the last part of the document
    // path.
    void storeActivity(const Activity& activity) {
        const auto data = activity.forRequest();
        ASSERT_TRUE(data);
        store(u"accounts/fam/activities/"_s + *activity.id, *data);
    }
    // An activity of `avatarIds` (none: the whole family) of 4 tokens and 1 gem.
    static Activity activityOf(const QString& name, ActivityStatusEnum status, const QStringList& avatarIds) {
        // The id is the name in lower case with spaces turned into hyphens, so "Dishes" is stored
        // as "dishes". Two activities of the same name would therefore overwrite each other.
        ActivityFields fields;
        fields.id = name.toLower().replace(u' ', u'-');
        fields.instance.name = name;
        fields.status = status;
        fields.reward = ActivityReward(0, 1, 0, 4);
        // Forty days back is 21 January, earlier than every approval used here; the oldest of
        // those, Day31, falls on 30 January.
        fields.createdAt = tabsAt(kTabsNow.addDays(-40));
        fields.createdBy = u"ann"_s;
        for (const QString& id : avatarIds) {
            // Membership is recorded twice: as a prefixed smart id such as "avat_mia" and as a key
            // of the avatar map. With no members the map stays empty and the account's own smart
            // id, "acc_fam", is the only entry.
            fields.belongSmartIds.append(u"avat_"_s + id);
            fields.avatarMap.insert(id, Value(id));
        }
        if (avatarIds.isEmpty()) fields.belongSmartIds.append(u"acc_fam"_s);
        // Copied after the loop, so both maps hold the same members.
        fields.initialAvatarMap = fields.avatarMap;
        return Activity(std::move(fields));
    }
    // Approved at `at`, completed then too.
    static Activity approvedAt(Activity activity, const QDateTime& at) {
        // Works on its own copy and overwrites the status, so the `due` that callers hand to
        // activityOf does not survive. Setting completion and approval to one instant also makes
        // the date cell show a single line.
        activity.status = ActivityStatusEnum::approved;
        activity.completedAt = activity.approvedAt = activity.lastModifyAt = tabsAt(at);
        return activity;
    }
    // Reads the stored avatar, not the hub's copy, so it shows what the server has really paid. An
    // avatar without a points object is read as an empty reward.
    double tokensOf(const QString& avatarId) {
        const ValueMap avatar = stored(u"accounts/fam/avatars/"_s + avatarId);
        const Value* points = avatar.find(u"pointsObj");
        return ActivityReward::fromJson(points && points->asMap() ? *points->asMap() : ValueMap{}).tokens;
    }

    template <typename Tab>
    Tab* showTab(Tab* tab) {
        show(tab);
        checkModel(tab->table().rowsView());
        return tab;
    }
    // Takes the route's dependencies but swaps the toast for a recorder, so tests can compare
    // texts. Errors get the prefix "error: ", which keeps a failure from passing as a success with
    // the same wording.
    CompletedActivitiesTab* showCompleted(const ActivitiesScreenArguments& arguments = {}) {
        CompletedActivitiesTab::Dependencies d = ActivityTabsRoutes::completedTab(container());
        d.showToast = [this](const QString& text, ToastType type) {
            toasts << (type == ToastType::ERROR ? u"error: "_s : QString()) + text;
        };
        return showTab(new CompletedActivitiesTab(std::move(d), arguments));
    }
    ScheduledActivitiesTab* showScheduled(const ActivitiesScreenArguments& arguments = {}) {
        // The route hands back a plain widget, so the cast yields null if it built some other
        // type. Callers assert the result before using it.
        auto* tab = qobject_cast<ScheduledActivitiesTab*>(
            show(ActivityTabsRoutes::makeScheduledTab(container(), arguments, nullptr)));
        if (tab) checkModel(tab->table().rowsView());
        return tab;
    }
    // The names shown once the table settled on `count` rows; what it shows when it never does.
    static QStringList settledNames(AdvancedTableWidget& table, int count) {
        // Reads the names out of the model's row test ids by dropping their first 18 characters.
        // Before the engine has a shown list the answer is empty.
        const auto names = [&table] {
            QStringList shown;
            const TableEngine& engine = table.engine();
            if (!engine.shownItems() || !engine.shownList()) return shown;
            for (int row = 0; row < table.model().rowCount(); ++row)
                shown << table.model().index(row, 0).data(AdvancedTableModel::RowTestIdRole).toString().mid(18);
            return shown;
        };
        // A row count alone could match halfway through an update, so the engine must also have
        // finished its pass and the model its filling. The result of the wait is ignored on
        // purpose: after a timeout the names are still returned, and the caller's comparison then
        // fails with the rows that were really there.
        processEventsUntil([&] {
            return !table.engine().isPassRunning() && !table.model().isFilling() && table.engine().shownItems() &&
                   table.model().rowCount() == count;
        });
        // Delivers events that are still queued, so a change arriving just after the count matched
        // is seen too.
        drainEvents();
        return names();
    }
    static ActivitiesScreenArguments filteredTo(const QString& avatarId, DataFilterTypeEnum type) {
        ActivitiesScreenArguments arguments;
        arguments.avatarFilter = ActivitiesScreenArguments::AvatarFilter{.avatarId = avatarId, .type = type};
        return arguments;
    }

    // Keeps the reactions running for the whole test; without it an approval would be stored but
    // no tokens would be paid.
    std::unique_ptr<server::Server> server_;
    // Filled by showCompleted in the order the toasts appear; the scheduled tab does not write
    // here.
    QStringList toasts;
};

// ---- The completed tab ---------------------------------------------------------------

// The family's history: approved activities at several ages, one the family shares,
// and two that never count as completed (one waits for approval, one is a schedule).
class CompletedRangeTest : public ActivityTabsTest {
protected:
    // With now at noon on 1 March, Today is approved at 11:00 and Family at 10:00 that day, Day29
    // at noon on 1 February and Day31 at noon on 30 January. February has 29 days in 2024, which
    // is why 29 days back lands on the first.
    void SetUp() override {
        ActivityTabsTest::SetUp();
        storeActivity(approvedAt(activityOf(u"Today"_s, ActivityStatusEnum::due, {u"mia"_s}), kTabsNow.addSecs(-3600)));
        storeActivity(approvedAt(activityOf(u"Family"_s, ActivityStatusEnum::due, {}), kTabsNow.addSecs(-7200)));
        storeActivity(approvedAt(activityOf(u"Day29"_s, ActivityStatusEnum::due, {u"leo"_s}), kTabsNow.addDays(-29)));
        // An hour into the range's first day: it leaves the range at midnight.
        storeActivity(approvedAt(activityOf(u"Edge30"_s, ActivityStatusEnum::due, {u"leo"_s}),
                                 QDateTime(QDate(2024, 1, 31), QTime(1, 0), QTimeZone::utc())));
        storeActivity(approvedAt(activityOf(u"Day31"_s, ActivityStatusEnum::due, {u"ava"_s}), kTabsNow.addDays(-31)));
        // Completed at 11:50 but without an approval, so it would come before Today if completion
        // alone were enough to be listed.
        Activity waiting = activityOf(u"Waiting"_s, ActivityStatusEnum::approval_required, {u"mia"_s});
        waiting.completedAt = waiting.lastModifyAt = tabsAt(kTabsNow.addSecs(-600));
        storeActivity(waiting);
        // Approved at noon exactly, later than anything else, and given a calendar. It would head
        // the list if the calendar did not keep it out.
        Activity schedule = approvedAt(activityOf(u"Schedule"_s, ActivityStatusEnum::due, {u"mia"_s}), kTabsNow);
        schedule.calendars = {Calendar::instanceDaily(tabsAt(kTabsNow.addDays(-3)))};
        storeActivity(schedule);
    }
};

// One row of the table: the filter the screen is opened with, the date range picked afterwards,
// and the names expected in order.
struct CompletedRangeCase {
    const char* name;
    std::optional<std::pair<QString, DataFilterTypeEnum>> avatarFilter;
    std::optional<DateSelectionType> range;  // none: the tab's own default
    QStringList shown;                       // newest first
};

// GoogleTest finds this overload by the argument's type and prints the case's name in failure
// messages instead of the raw bytes of the struct.
void PrintTo(const CompletedRangeCase& c, std::ostream* os) { *os << c.name; }

class CompletedRangeTable : public CompletedRangeTest, public testing::WithParamInterface<CompletedRangeCase> {};

TEST_P(CompletedRangeTable, ListsTheApprovedActivitiesOfTheRangeNewestFirst) {
    const CompletedRangeCase& c = GetParam();
    ActivitiesScreenArguments arguments;
    if (c.avatarFilter) arguments = filteredTo(c.avatarFilter->first, c.avatarFilter->second);
    CompletedActivitiesTab* tab = showCompleted(arguments);
    TableEngine& engine = tab->table().engine();
    // Filter entries are recognised by their translated label, so the date entry is found by the
    // same text the tab uses for it.
    const QString date = locText(u"global"_s, u"date"_s);
    if (c.range) {
        const auto chosen = CustomDateRange::fromSelectionType(*c.range, tabsAt(kTabsNow));
        std::vector<TableFilterEntry> filters;
        // setActiveFilters replaces the whole set. The other entries are copied over first,
        // otherwise an avatar filter from the arguments would be lost along with the old date
        // range.
        for (const TableFilterEntry& entry : engine.activeFilters())
            if (entry.label != date) filters.push_back(entry);
        // The entry carries both the bounds in milliseconds and the kind of selection they came
        // from, computed for the same noon the fixture's clock starts at.
        filters.push_back({date, TableDateRange{chosen->startDate()->millisecondsSinceEpoch(),
                                                chosen->endDate()->millisecondsSinceEpoch(), *c.range}});
        engine.setActiveFilters(std::move(filters));
    }
    EXPECT_EQ(settledNames(tab->table(), int(c.shown.size())), c.shown);
    // The range is the table's database filter: it can be changed, never removed.
    const auto ranged = std::find_if(engine.activeFilters().begin(), engine.activeFilters().end(),
                                     [&](const TableFilterEntry& e) { return e.label == date; });
    // The entry must exist before it is dereferenced in the next check, and its presence also
    // shows that the default range is an active filter when the case picks none.
    ASSERT_NE(ranged, engine.activeFilters().end());
    EXPECT_FALSE(tab->table().isTagRemovable(*ranged));
}

using TabsFilterKind = std::pair<QString, DataFilterTypeEnum>;
// Day31 tells the two long ranges apart: it lies a day before the 30-day range starts and well
// inside three months. Mia's case also covers the exclusions, since Waiting and Schedule are hers
// and still only Today is listed. The avatar "gone" does not exist, so its grid filter matches no
// row. The case names become part of the test names, so they hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, CompletedRangeTable,
    testing::Values(
        CompletedRangeCase{
            "family_last_30_days", std::nullopt, std::nullopt, {u"Today"_s, u"Family"_s, u"Day29"_s, u"Edge30"_s}},
        CompletedRangeCase{"family_last_3_months_reaches_day_31",
                           std::nullopt,
                           DateSelectionType::last_3_months,
                           {u"Today"_s, u"Family"_s, u"Day29"_s, u"Edge30"_s, u"Day31"_s}},
        CompletedRangeCase{"family_today", std::nullopt, DateSelectionType::today, {u"Today"_s, u"Family"_s}},
        // Asked of the database for Mia: only her own smart id, not the family's.
        CompletedRangeCase{
            "mia_in_the_database", TabsFilterKind{u"mia"_s, DataFilterTypeEnum::DB}, std::nullopt, {u"Today"_s}},
        CompletedRangeCase{"ava_in_the_database_over_3_months",
                           TabsFilterKind{u"ava"_s, DataFilterTypeEnum::DB},
                           DateSelectionType::last_3_months,
                           {u"Day31"_s}},
        CompletedRangeCase{"leo_on_the_grid",
                           TabsFilterKind{u"leo"_s, DataFilterTypeEnum::DATA_GRID},
                           std::nullopt,
                           {u"Day29"_s, u"Edge30"_s}},
        CompletedRangeCase{
            "nobody_on_the_grid", TabsFilterKind{u"gone"_s, DataFilterTypeEnum::DATA_GRID}, std::nullopt, {}}),
    [](const testing::TestParamInfo<CompletedRangeCase>& info) { return std::string(info.param.name); });

TEST_F(CompletedRangeTest, TheLast30DaysMoveOnAtMidnight) {
    CompletedActivitiesTab* tab = showCompleted();
    ASSERT_EQ(settledNames(tab->table(), 4), (QStringList{u"Today"_s, u"Family"_s, u"Day29"_s, u"Edge30"_s}));
    grab(*tab, u"completed_tab"_s);
    // The day check before midnight changes nothing.
    advanceClock(std::chrono::hours(11));
    // The clock now reads 23:00 on 1 March, still the same day, so the range keeps its start of 31
    // January.
    tab->table().engine().refreshOnDateChange();
    EXPECT_EQ(settledNames(tab->table(), 4).size(), 4);
    advanceClock(std::chrono::hours(1) + std::chrono::minutes(1));
    // It is now 00:01 on 2 March and the range starts on 1 February. Edge30, approved on 31
    // January at 01:00, falls out, while Day29, approved on 1 February at noon, stays.
    tab->table().engine().refreshOnDateChange();
    EXPECT_EQ(settledNames(tab->table(), 3), (QStringList{u"Today"_s, u"Family"_s, u"Day29"_s}));
}

TEST_F(CompletedRangeTest, EnterPreviewsARowAndItsButtonIsNamedAfterItsActivity) {
    QStringList previewed;
    // Replaces the real preview with a recorder that also notes the assignees flag, so the
    // comparison below checks both the activity and how it was opened.
    Openers::current().previewActivity = [&previewed](QWidget*, const Activity& activity, bool assignees) {
        previewed << activity.instance.name + (assignees ? u" with assignees"_s : QString());
    };
    CompletedActivitiesTab* tab = showCompleted();
    ASSERT_EQ(settledNames(tab->table(), 4).size(), 4);
    QAbstractItemView& view = tab->table().rowsView();
    view.setFocus();
    // Rows count from zero and are newest first, so row 2 is Day29, after Today and Family.
    view.setCurrentIndex(tab->table().model().index(2, 0));
    drainEvents();
    QTest::keyClick(&view, Qt::Key_Return);
    EXPECT_EQ(previewed, QStringList{u"Day29 with assignees"_s});
    auto* button = tab->findChild<ProgressButton*>(u"global::reject"_s);
    ASSERT_TRUE(button) << "the current row has its real button";
    // The accessible name is the translated pattern with the activity's name in place of "{}", so
    // a screen reader can tell one row's button from another's.
    EXPECT_EQ(button->accessibleName(),
              locText(u"page_activity"_s, u"reject_activity_named"_s).replace(u"{}"_s, u"Day29"_s));
}

// Follows one payment there and back: the approval goes through the service, the server's reaction
// adds 4 tokens, the tab's button rejects, and the reaction takes the 4 tokens away again.
TEST_F(ActivityTabsTest, ARejectAfterApprovalTakesThePaymentBack) {
    Activity chore = activityOf(u"Dishes"_s, ActivityStatusEnum::due, {u"mia"_s});
    chore.lastModifyAt = tabsAt(kTabsNow.addDays(-1));
    storeActivity(chore);
    // A starting balance of 0 is required, because the later waits compare with the absolute
    // values 4 and 0 rather than with a difference.
    ASSERT_DOUBLE_EQ(tokensOf(u"mia"_s), 0);
    // Approved on the agenda, as a parent does.
    SelectedDependenciesService& hub = container().selectedDependenciesService();
    // The service reports a failure as a value, so nullopt means the approval was accepted. The
    // payment is not part of that answer; it follows from the server and needs the wait below.
    ASSERT_EQ(run(container().activityService().approveActivity(chore, hub.selectedAvatar.currentValue(), {}, u"fam"_s,
                                                                true, *hub.liveAvatars.currentValue())),
              std::nullopt);
    ASSERT_TRUE(processEventsUntil([&] { return tokensOf(u"mia"_s) == 4; })) << "the approval is paid";

    CompletedActivitiesTab* tab = showCompleted();
    ASSERT_EQ(settledNames(tab->table(), 1), QStringList{u"Dishes"_s});
    // Taking the front element is valid because the assertion above has established that exactly
    // one row is listed.
    const Activity shown = tab->shownActivities().front();
    EXPECT_EQ(CompletedActivitiesTab::dateLinesOf(shown).size(), 1u) << "approved as it was completed";
    QAbstractItemView& view = tab->table().rowsView();
    // The row has to be current and its events delivered before the search, since the reject
    // button is looked up as a real widget inside the tab.
    view.setCurrentIndex(tab->table().model().index(0, 0));
    drainEvents();
    auto* button = tab->findChild<ProgressButton*>(u"global::reject"_s);
    ASSERT_TRUE(button);
    click(*button);

    ASSERT_TRUE(processEventsUntil([&] { return tokensOf(u"mia"_s) == 0; })) << "the payment is taken back";
    EXPECT_EQ(settledNames(tab->table(), 0), QStringList{}) << "a rejected activity is no longer completed";
    // The explicit `this->` is needed: the new local is already in scope in its own initialiser
    // and would hide the method of the same name. The path ends in the id activityOf made from
    // "Dishes".
    const ValueMap stored = this->stored(u"accounts/fam/activities/dishes"_s);
    const Value* status = stored.find(u"status");
    ASSERT_TRUE(status && status->asText());
    EXPECT_EQ(*status->asText(), ActivityStatusEnumExt::storedForm(ActivityStatusEnum::rejected));
    // Compares the whole list, so a second toast or one with the error prefix would fail here as
    // well.
    EXPECT_EQ(
        toasts,
        QStringList{locText(u"activity_mobile_widget"_s, u"activity_rejected_new"_s).replace(u"{}"_s, u"Dishes"_s)});
    // Taken back once, however often the reactions look again.
    advanceClock(std::chrono::minutes(5));
    drainEvents();
    EXPECT_DOUBLE_EQ(tokensOf(u"mia"_s), 0);
}

// ---- The date cell -------------------------------------------------------------------

struct DateLinesCase {
    // The minutes are offsets from kTabsNow, which keeps each case readable; the expected lines
    // use the same offsets and are converted by the same lambda as the input.
    const char* name;
    std::optional<int> completedMinute;  // minutes past noon
    std::optional<int> approvedMinute;
    std::vector<std::pair<CompletedActivitiesTab::DateLine::Kind, std::optional<int>>> lines;
};

void PrintTo(const DateLinesCase& c, std::ostream* os) { *os << c.name; }

class CompletedDateLines : public testing::TestWithParam<DateLinesCase> {};

// Builds an activity with nothing but its three instants and compares the lines as a whole, so
// their kind, instant and order all count.
TEST_P(CompletedDateLines, ShowOneLineWhenApprovedAsCompletedElseBoth) {
    const DateLinesCase& c = GetParam();
    // Keeps a missing minute missing instead of turning it into noon. Otherwise 5 becomes 12:05,
    // and 60 * 24 becomes noon of the next day.
    const auto minute = [](std::optional<int> m) -> std::optional<Timestamp> {
        if (!m) return std::nullopt;
        return tabsAt(kTabsNow.addSecs(60 * *m));
    };
    ActivityFields fields;
    fields.completedAt = minute(c.completedMinute);
    fields.approvedAt = minute(c.approvedMinute);
    // Minute 99 is 13:39, a value no case uses for completion or approval, so a line showing it
    // can only have come from the last change.
    fields.lastModifyAt = minute(99);
    std::vector<CompletedActivitiesTab::DateLine> expected;
    for (const auto& [kind, at] : c.lines) expected.push_back({kind, minute(at)});
    const std::vector<CompletedActivitiesTab::DateLine> lines =
        CompletedActivitiesTab::dateLinesOf(Activity(std::move(fields)));
    EXPECT_EQ(lines, expected);
}

using TabsDateKind = CompletedActivitiesTab::DateLine::Kind;
// Equal instants merge into one line. The last change steps in only when both instants are absent:
// with an approval alone, the cell shows just the approval and no substitute for the completion.
INSTANTIATE_TEST_SUITE_P(
    Cases, CompletedDateLines,
    testing::Values(
        DateLinesCase{"approved_as_completed", 5, 5, {{TabsDateKind::completedApproved, 5}}},
        DateLinesCase{
            "both_absent_shows_the_last_change", std::nullopt, std::nullopt, {{TabsDateKind::completedApproved, 99}}},
        DateLinesCase{
            "waited_for_approval", 5, 60 * 24, {{TabsDateKind::completed, 5}, {TabsDateKind::approved, 60 * 24}}},
        DateLinesCase{"approval_without_completion", std::nullopt, 7, {{TabsDateKind::approved, 7}}},
        DateLinesCase{"completion_without_approval", 3, std::nullopt, {{TabsDateKind::completed, 3}}}),
    [](const testing::TestParamInfo<DateLinesCase>& info) { return std::string(info.param.name); });

TEST(CompletedDateToolTip, AMissingInstantShowsQuestionMarks) {
    // A line whose instant is missing still gets its usual tooltip sentence, with five question
    // marks where the date would stand.
    const QString tip =
        CompletedActivitiesTab::toolTipOf({CompletedActivitiesTab::DateLine::Kind::approved, std::nullopt});
    EXPECT_EQ(tip, locText(u"page_activity"_s, u"approved_date_tooltip"_s).replace(u"{}"_s, u"?????"_s));
}

// ---- The scheduled tab ---------------------------------------------------------------

struct ScheduleStatusCase {
    const char* name;
    // A function rather than a value, so the calendar is built in the test body and not while the
    // parameters are being collected.
    std::function<Calendar()> calendar;
    CalendarStatus status;
    // False in the cases whose status is EXPIRED and true in the others.
    bool shownAtFirst;
};

void PrintTo(const ScheduleStatusCase& c, std::ostream* os) { *os << c.name; }

class ScheduleStatusTable : public ActivityTabsTest, public testing::WithParamInterface<ScheduleStatusCase> {};

TEST_P(ScheduleStatusTable, JudgesTheFirstCalendarAndHidesExpiredAtFirst) {
    const ScheduleStatusCase& c = GetParam();
    Activity schedule = activityOf(u"Chore"_s, ActivityStatusEnum::due, {u"mia"_s});
    schedule.calendars = {c.calendar()};
    storeActivity(schedule);
    ScheduledActivitiesTab* tab = showScheduled();
    ASSERT_TRUE(tab);
    // Waits on the count of all loaded rows, not the shown ones, because an expired schedule is
    // loaded but hidden and would never raise the shown count.
    ASSERT_TRUE(processEventsUntil([tab] { return tab->table().engine().allCount() == 1; }));
    // Read from the engine's full list for the same reason: the status can be checked even where
    // the default filter hides the row.
    const auto& row = typed_table::rowAt<ScheduledActivityRow>(*tab->table().engine().allItems(), 0);
    EXPECT_EQ(row.status, c.status);
    EXPECT_EQ(settledNames(tab->table(), c.shownAtFirst ? 1 : 0).size(), c.shownAtFirst ? 1 : 0);
    // Every status is listed once the filter allows it.
    tab->table().engine().setActiveFilters({});
    EXPECT_EQ(settledNames(tab->table(), 1), QStringList{u"Chore"_s});
}

QDate tabsDay(int offset) { return kTabsNow.date().addDays(offset); }
// Turns day offsets into the text form the calendar stores. The offsets -2 and 3 become
// "28-02-2024" and "04-03-2024", as 2024 is a leap year.
Calendar tabsDateList(std::initializer_list<int> offsets) {
    QStringList dates;
    for (int offset : offsets) dates << tabsDay(offset).toString(u"dd-MM-yyyy"_s);
    return Calendar(std::nullopt, std::nullopt, tabsAt(kTabsNow.addDays(-10)), std::nullopt,
                    {CalendarTimeSlot::instance()}, RecurrenceType::ONE_OFF, dates);
}

// The daily cases put now inside, before and after the calendar's span: from 29 February with no
// end, from 2 March, and from 21 to 29 February.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScheduleStatusTable,
    testing::Values(
        ScheduleStatusCase{"daily_since_yesterday",
                           [] { return Calendar::instanceDaily(tabsAt(kTabsNow.addDays(-1))); }, CalendarStatus::ACTIVE,
                           true},
        ScheduleStatusCase{"daily_from_tomorrow", [] { return Calendar::instanceDaily(tabsAt(kTabsNow.addDays(1))); },
                           CalendarStatus::PLANNED, true},
        ScheduleStatusCase{
            "daily_ended_yesterday",
            [] { return Calendar::instanceDaily(tabsAt(kTabsNow.addDays(-9)), tabsAt(kTabsNow.addDays(-1))); },
            CalendarStatus::EXPIRED, false},
        ScheduleStatusCase{"one_off_today", [] { return tabsDateList({0}); }, CalendarStatus::ACTIVE, true},
        ScheduleStatusCase{"one_off_past", [] { return tabsDateList({-2}); }, CalendarStatus::EXPIRED, false},
        ScheduleStatusCase{"one_off_past_and_future",
                           [] {
                               // Neither date is today, so the schedule is not active, and the one
                               // still to come keeps it from counting as expired.
                               return tabsDateList({-2, 3});
                           },
                           CalendarStatus::PLANNED, true}),
    [](const testing::TestParamInfo<ScheduleStatusCase>& info) { return std::string(info.param.name); });

// The schedules of the family: Mia's, one for everyone, Leo's; and two that are no
// schedules to list (no calendar; finished).
class ScheduledListTest : public ActivityTabsTest {
protected:
    // The shared calendar runs daily from 29 February, so its schedules are active and the default
    // hiding of expired ones does not affect the counts.
    void SetUp() override {
        ActivityTabsTest::SetUp();
        const Calendar daily = Calendar::instanceDaily(tabsAt(kTabsNow.addDays(-1)));
        Activity piano = activityOf(u"Piano"_s, ActivityStatusEnum::due, {u"mia"_s});
        piano.calendars = {daily};
        // The size is read before each push, so the four reminders get the values 10, 20, 30 and
        // 40. Four is one more than the cell shows.
        for (const QString& title : {u"one"_s, u"two"_s, u"three"_s, u"four"_s})
            piano.reminders.push_back({title, qint64(piano.reminders.size() + 1) * 10});
        storeActivity(piano);
        Activity walk = activityOf(u"Walk"_s, ActivityStatusEnum::due, {});
        walk.calendars = {daily};
        // Exactly three reminders, the largest number the cell lists without adding dots.
        walk.reminders = {{u"one"_s, 10}, {u"two"_s, 20}, {u"three"_s, 30}};
        storeActivity(walk);
        Activity chess = activityOf(u"Chess"_s, ActivityStatusEnum::due, {u"leo"_s});
        chess.calendars = {daily};
        storeActivity(chess);
        // The two activities that must stay out each miss one condition: Dishes is due but has no
        // calendar, and Done has a calendar but is no longer due.
        storeActivity(activityOf(u"Dishes"_s, ActivityStatusEnum::due, {u"mia"_s}));
        Activity done = activityOf(u"Done"_s, ActivityStatusEnum::done, {u"mia"_s});
        done.calendars = {daily};
        storeActivity(done);
    }
};

struct ScheduledListCase {
    const char* name;
    std::optional<std::pair<QString, DataFilterTypeEnum>> avatarFilter;
    QStringList shown;  // by name
};

void PrintTo(const ScheduledListCase& c, std::ostream* os) { *os << c.name; }

class ScheduledListTable : public ScheduledListTest, public testing::WithParamInterface<ScheduledListCase> {};

TEST_P(ScheduledListTable, ListsTheDueActivitiesWithACalendar) {
    const ScheduledListCase& c = GetParam();
    ActivitiesScreenArguments arguments;
    if (c.avatarFilter) arguments = filteredTo(c.avatarFilter->first, c.avatarFilter->second);
    ScheduledActivitiesTab* tab = showScheduled(arguments);
    ASSERT_TRUE(tab);
    QStringList shown = settledNames(tab->table(), int(c.shown.size()));
    // Sorted here because the case fixes which schedules are listed, not their order in the table.
    shown.sort();
    EXPECT_EQ(shown, c.shown);
}

// Walk is what separates the two kinds of filter: it belongs to the account and not to Mia, so the
// database filter lets it through and the grid filter does not.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScheduledListTable,
    testing::Values(
        ScheduledListCase{"family", std::nullopt, {u"Chess"_s, u"Piano"_s, u"Walk"_s}},
        // The database keeps Mia's own and the whole family's.
        ScheduledListCase{
            "mia_in_the_database", TabsFilterKind{u"mia"_s, DataFilterTypeEnum::DB}, {u"Piano"_s, u"Walk"_s}},
        // On the grid, the family's schedule carries the family's name, not Mia's.
        ScheduledListCase{"mia_on_the_grid", TabsFilterKind{u"mia"_s, DataFilterTypeEnum::DATA_GRID}, {u"Piano"_s}}),
    [](const testing::TestParamInfo<ScheduledListCase>& info) { return std::string(info.param.name); });

TEST_F(ScheduledListTest, CellsShowTheScheduleAndRemindersAndARowOpensTheEditor) {
    QStringList edited;
    // The editor is awaited, so the recorder has to be a coroutine. It notes the name and finishes
    // at once with false instead of opening a dialog.
    Openers::current().activityEditor = [&edited](QWidget*, const Activity& activity) -> QCoro::Task<bool> {
        edited << activity.instance.name;
        co_return false;
    };
    QStringList created;
    Openers::current().createActivity = [&created](QWidget*, const std::optional<QString>& avatarId) {
        created << avatarId.value_or(u"nobody"_s);
    };
    ScheduledActivitiesTab* tab = showScheduled();
    ASSERT_TRUE(tab);
    ASSERT_EQ(settledNames(tab->table(), 3).size(), 3);
    grab(*tab, u"scheduled_tab"_s);
    // Keyed by activity name so that the checks do not depend on the order of the rows.
    std::map<QString, ScheduledActivityRow> rows;
    for (const ScheduledActivityRow& row : tab->shownRows()) rows[row.activity.instance.name] = row;
    EXPECT_EQ(rows[u"Piano"_s].reminders, u"one, two, three..."_s) << "three, then the dots";
    EXPECT_EQ(rows[u"Walk"_s].reminders, u"one, two, three"_s);
    EXPECT_EQ(rows[u"Walk"_s].assignedNames, QStringList{u"Smiths"_s}) << "the family's own name";
    // The size is asserted before front() is called. For a daily schedule the first line is the
    // translated start date, here 29 February.
    ASSERT_EQ(rows[u"Piano"_s].scheduleLines.size(), 3);
    EXPECT_EQ(rows[u"Piano"_s].scheduleLines.front(),
              locText(u"manage_schedule_view"_s, u"from_date"_s)
                  .replace(u"{}"_s, TZDateTimeExtensions::toFriendlyDate(kTabsNow.addDays(-1))));

    QAbstractItemView& view = tab->table().rowsView();
    view.setFocus();
    // The row is looked up by the end of its test id, as the order is not known here. The value -1
    // survives if no row matches, and the assertion stops the test before an invalid index is
    // made.
    int chess = -1;
    for (int row = 0; row < tab->table().model().rowCount(); ++row)
        if (tab->table().model().index(row, 0).data(AdvancedTableModel::RowTestIdRole).toString().endsWith(u"Chess"))
            chess = row;
    ASSERT_GE(chess, 0);
    view.setCurrentIndex(tab->table().model().index(chess, 0));
    QTest::keyClick(&view, Qt::Key_Return);
    drainEvents();
    EXPECT_EQ(edited, QStringList{u"Chess"_s});

    // The add button asks for nobody in particular without a filter.
    click(get(u"btn-add-activity"_s));
    EXPECT_EQ(created, QStringList{u"nobody"_s});
}

// ---- On the page ---------------------------------------------------------------------

TEST_F(ScheduledListTest, ThePageBuildsBothTabsAndCtrlTabWalksFromOneToTheNext) {
    auto* page = show(ActivitiesRoutes::makeActivitiesPage(container(), Value(), nullptr));
    auto* tabs = page->findChild<MaterialTabsNew*>(u"tid_activities_tabs"_s);
    // The tabs may appear only after the page has its data, so the lookup is repeated inside the
    // wait and the found pointer is stored for the steps below. The earlier lookup may have given
    // null.
    ASSERT_TRUE(
        processEventsUntil([&] { return (tabs = page->findChild<MaterialTabsNew*>(u"tid_activities_tabs"_s)); }));
    tabs->tabBar()->setCurrentIndex(1);
    drainEvents();
    auto* completed = qobject_cast<CompletedActivitiesTab*>(tabs->currentPage());
    ASSERT_TRUE(completed) << "the completed tab comes from its route";
    completed->table().rowsView().setFocus();
    // The key goes to the table's view and not to the tab bar, because an item view handles Tab
    // itself; the shortcut has to work from inside the grid.
    QTest::keyClick(&completed->table().rowsView(), Qt::Key_Tab, Qt::ControlModifier);
    drainEvents();
    auto* scheduled = qobject_cast<ScheduledActivitiesTab*>(tabs->currentPage());
    ASSERT_TRUE(scheduled) << "Ctrl+Tab leaves the grid for the next tab";
    // Three is the number of listable schedules from the fixture: Piano, Walk and Chess.
    EXPECT_EQ(settledNames(scheduled->table(), 3).size(), 3);
    grab(*page, u"activities_scheduled_tab"_s);
}

}  // namespace
