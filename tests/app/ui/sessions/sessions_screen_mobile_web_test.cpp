/*
 * Drives the sessions page and its static CSV helpers with hand-fed streams and a test clock. The
 * fixture fills its controllers first; open() wires them into the page, then waits until a table
 * exists and a query has been recorded. deliver() passes rows to the callback the latest query
 * left behind and waits for the table to settle, so it can only follow open(). Tests then read
 * cells, filters and buttons through the page, or compare the recorded queries. What the first
 * query depends on, such as the staff flag, has to be set before open().
 */
#include "app/ui/sessions/sessions_screen_mobile_web.h"

#include "app/extensions/int_extensions.h"
#include "app/routing/openers.h"
#include "app/utils/loc_key.h"
#include "app/utils/value_stream_controller.h"
#include "app/widget/buttons/numbered_outlined_button_new.h"
#include "app/widget/device_status_icon.h"
#include "app/widget/theme/kit_colors.h"
#include "tests/support/screen_test.h"

#include <QAbstractItemView>
#include <QTest>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::Timestamp;

namespace {

// The fixture's start: 2024-03-01 12:00 UTC; the app zone is UTC.
constexpr qint64 kSessionsPageNoonMs = 1'709'294'400'000;

// Negative values lie before noon: -3600 gives 1'709'290'800'000 ms, which is 11:00 UTC on the
// same day.
Timestamp sessionsPageAt(qint64 secondsFromNoon) {
    return Timestamp::fromMillisecondsSinceEpoch(kSessionsPageNoonMs + secondsFromNoon * 1000);
}

// Builds a session whose ids match the member, device and mode that SetUp() adds, so its names
// resolve unless a test changes an id. Both times are seconds from noon. The usage is fixed at
// 1800 s online with 600 s on points, which leaves 1200 s free; kSessionsPageUsed() spells out the
// same split and has to change together with it.
Session sessionsPageSession(const QString& id, qint64 createdFromNoon, qint64 updatedFromNoon, bool finished = true,
                            const QString& avatarId = u"kid"_s) {
    Session s;
    s.id = id;
    s.avatarId = avatarId;
    s.deviceId = u"mac"_s;
    s.profileId = u"school"_s;
    s.createdAt = sessionsPageAt(createdFromNoon);
    s.updatedAt = sessionsPageAt(updatedFromNoon);
    s.finished = finished;
    s.secondsOnline = 1800;
    s.secondsOnPoints = 600;
    s.historicalMultipliers = {};
    return s;
}

// The expected "time used" text of an unchanged sessionsPageSession(): the 600 s on points, then
// the remaining 1800 - 600 = 1200 s.
QString kSessionsPageUsed() {
    return IntExtensions::formatSecondsToHm(600) + u" | "_s + IntExtensions::formatSecondsToHm(1200);
}

Avatar sessionsPageAvatar(const QString& id, const QString& name, UserType type) {
    return Avatar().copyWith({.id = id, .name = name, .userType = type});
}

// The arguments of one table query. An empty avatarId stands for the whole family, and an empty
// start or end for a range that is open on that side.
struct SessionsPageTableCall {
    std::optional<QString> avatarId;
    std::optional<Timestamp> start;
    std::optional<Timestamp> end;
    qint64 limit = 0;
};

class SessionsPageTest : public testing_support::ScreenTest {
protected:
    // Seeds the streams before a page exists; the page still receives these values when open()
    // connects it later. The signed-in view is that of a manager who is not staff, with Mum as the
    // selected member.
    void SetUp() override {
        ScreenTest::SetUp();
        Profile school;
        school.id = u"school"_s;
        school.name = u"School"_s;
        modes.add(std::vector<Profile>{school});
        Device mac;
        mac.id = u"mac"_s;
        mac.name = u"Mac"_s;
        devices.add(std::vector<Device>{mac});
        // The order counts: the selected member is taken as family[2]. Two of the three are
        // expected to count as children, CHILD and TRUSTED_CHILD alike, and the family size of
        // three is what the All button is measured against.
        family = {sessionsPageAvatar(u"kid"_s, u"Kid"_s, UserType::CHILD),
                  sessionsPageAvatar(u"teen"_s, u"Teen"_s, UserType::TRUSTED_CHILD),
                  sessionsPageAvatar(u"mum"_s, u"Mum"_s, UserType::ACCOUNT_MANAGER)};
        avatars.add(family);
        selected.add(family[2]);
        isManager.add(true);
        isStaff.add(false);
    }

    // Shows a new page and returns it once it can be used. Without a filter it is the route page;
    // with one it is the per-child tab.
    SessionsScreenMobileWeb* open(std::optional<SessionsAvatarFilter> filter = std::nullopt) {
        SessionsScreenMobileWeb::Dependencies d;
        d.facts = {.isSuperAdmin = liveSourceOf(isStaff),
                   .isManager = liveSourceOf(isManager),
                   .accountId = {},
                   .logError = {}};
        d.avatars = liveSourceOf(avatars);
        d.modes = liveSourceOf(modes);
        d.devices = liveSourceOf(devices);
        d.selectedAvatar = liveSourceOf(selected);
        // The test clock counts microseconds, so it is divided by 1000 for a timestamp in
        // milliseconds. It is read again on each call, which lets advanceClock() change a
        // session's status.
        d.now = [this] { return Timestamp::fromMillisecondsSinceEpoch(clock().micros() / 1000); };
        d.sessionsTable = [this](
                              const std::optional<QString>& avatarId, const std::optional<Timestamp>& start,
                              const std::optional<Timestamp>& end, qint64 limit,
                              SessionsScreenMobileWeb::OnSessions onSessions) -> std::optional<platform::Subscription> {
            // Each query is recorded, but only the newest callback is kept, so deliver() answers
            // the latest query. The returned subscription does nothing when it ends, so these
            // tests do not observe the end of a query.
            calls.push_back({avatarId, start, end, limit});
            deliverTo = std::move(onSessions);
            return platform::Subscription([] {});
        };
        d.table.dateTimeNow = [this] { return now(); };
        screen = show(new SessionsScreenMobileWeb(std::move(d), filter));
        // Both conditions are needed: tests read the table straight away, and calls and deliverTo
        // are filled only by the query. A test that opens a second page must clear calls first, or
        // the second condition is already met by the old query.
        EXPECT_TRUE(waitUntil([&] { return screen->table() != nullptr && !calls.empty(); }));
        return screen;
    }
    // Hands the sessions to the page as the answer to its latest query. It waits for the table to
    // settle and not for a certain number of rows, so tests wait for the count they expect
    // afterwards. An ASSERT in here leaves only this helper; the calling test goes on.
    void deliver(const std::vector<Session>& sessions) {
        ASSERT_TRUE(deliverTo);
        deliverTo(sessions);
        ASSERT_TRUE(waitUntil([&] { return settled() && screen->table()->model().rowCount() >= 0; }));
    }
    // True when the rows can be read: the table exists, no filter or sort pass is running, the
    // model is not being filled, and a first result is there. Before that first result
    // shownItems() is empty, so an idle table alone would not be enough.
    bool settled() {
        AdvancedTableWidget* table = screen->table();
        return table && !table->engine().isPassRunning() && !table->model().isFilling() &&
               table->engine().shownItems().has_value();
    }
    // Turns a column key into its index. The list has to keep the order of the page's columns; a
    // key that is not in it gives -1, which is no column.
    int column(const QString& key) {
        const QStringList keys{u"device"_s, u"user"_s, u"mode"_s, u"created"_s, u"time_used"_s};
        return int(keys.indexOf(key));
    }
    // Reads from the model and not from the painted view, so a colour can be checked through
    // Qt::ForegroundRole in the same way as the text.
    QVariant cell(int row, const QString& key, int role = Qt::DisplayRole) {
        const QAbstractItemModel& model = screen->table()->model();
        return model.index(row, column(key)).data(role);
    }
    // Gives the session ids in the order shown. Each row's test id is read from column 0 and its
    // first 12 characters are dropped, which leaves the session id; a prefix of another length
    // would break every comparison made with this list.
    QStringList shownIds() {
        QStringList ids;
        const QAbstractItemModel& model = screen->table()->model();
        for (int row = 0; row < model.rowCount(); ++row)
            ids.append(model.index(row, 0).data(AdvancedTableModel::RowTestIdRole).toString().mid(12));
        return ids;
    }

    ValueStreamController<std::vector<Avatar>> avatars;
    ValueStreamController<std::vector<Profile>> modes;
    ValueStreamController<std::vector<Device>> devices;
    ValueStreamController<Avatar> selected;
    ValueStreamController<bool> isManager;
    ValueStreamController<bool> isStaff;
    std::vector<Avatar> family;
    // In the order asked, so calls[0] is the opening query and calls.back() the one deliverTo
    // belongs to.
    std::vector<SessionsPageTableCall> calls;
    SessionsScreenMobileWeb::OnSessions deliverTo;
    // The page of the latest open(), null before it. deliver(), settled() and the cell helpers use
    // it without a check.
    SessionsScreenMobileWeb* screen = nullptr;
};

// The route page asks for today's sessions of the whole family, newest first, within the
// row limit; the user column starts on the children and Kids is selected.
TEST_F(SessionsPageTest, TheRoutePageAsksForTodayAndStartsOnTheChildren) {
    open();
    checkModel(screen->table()->rowsView());
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_FALSE(calls[0].avatarId);
    ASSERT_TRUE(calls[0].start && calls[0].end);
    // Today starts at midnight UTC, twelve hours before the fixture's noon: 1'709'294'400'000 -
    // 43'200'000 = 1'709'251'200'000. The end is only required to be 23:00 or later, so the test
    // does not fix the exact last moment of the day.
    EXPECT_EQ(calls[0].start->millisecondsSinceEpoch(), kSessionsPageNoonMs - 12 * 3'600'000);
    EXPECT_GE(calls[0].end->millisecondsSinceEpoch(), kSessionsPageNoonMs + 11 * 3'600'000);
    EXPECT_EQ(calls[0].limit, SessionsScreenMobileWeb::kRowLimit);
    EXPECT_EQ(screen->userFilterValues(), (QStringList{u"Kid"_s, u"Teen"_s}));
    EXPECT_TRUE(screen->kidsButton()->isSelected());
    EXPECT_FALSE(screen->allButton()->isSelected());
    EXPECT_FALSE(screen->mineButton()->isSelected());
}

// Running sessions first, then the newest; the status follows the clock both ways
// around the minute, in its colour.
TEST_F(SessionsPageTest, RunningFirstThenNewestWithStatusByTheClock) {
    open();
    checkModel(screen->table()->rowsView());
    // The offsets straddle the minute. Last updated 59 s ago still counts as live and 61 s ago as
    // offline, while an update 59 s ahead of the clock counts as live too. The illegal session has
    // the same age as the live one, so only the colour tells them apart.
    Session illegal = sessionsPageSession(u"illegal"_s, -3000, -59, false);
    illegal.illegally = true;
    deliver({sessionsPageSession(u"old"_s, -7200, -5400), sessionsPageSession(u"new"_s, -3600, -1800),
             sessionsPageSession(u"live"_s, -4000, -59, false), sessionsPageSession(u"quiet"_s, -5000, -61, false),
             sessionsPageSession(u"ahead"_s, -6000, 59, false), illegal});
    ASSERT_TRUE(waitUntil([&] { return settled() && screen->table()->model().rowCount() == 6; }));
    // Within each group the creation time decides, not the last update: the running ones were
    // created 3000, 4000, 5000 and 6000 s ago, though "ahead" has the latest update. "new" was
    // created 3600 s ago, later than "live", and still comes after all running ones because it is
    // finished.
    EXPECT_EQ(shownIds(), (QStringList{u"illegal"_s, u"live"_s, u"quiet"_s, u"ahead"_s, u"new"_s, u"old"_s}));
    const struct {
        int row;
        QString text;  // none for a finished session's end time
        QColor colour;
    } expected[] = {{0, SessionStatus::LIVE(), KitColors::kSessionIllegal},
                    {1, SessionStatus::LIVE(), KitColors::kSessionLive},
                    {2, SessionStatus::OFFLINE(), KitColors::kSessionOffline},
                    {3, SessionStatus::LIVE(), KitColors::kSessionLive},
                    {4, QString(), KitColors::kText}};
    for (const auto& e : expected) {
        const QString text = cell(e.row, u"created"_s).toString();
        if (!e.text.isEmpty())
            EXPECT_TRUE(text.endsWith(u" - "_s + e.text)) << text.toStdString();
        else
            EXPECT_FALSE(text.endsWith(SessionStatus::LIVE()) || text.endsWith(SessionStatus::OFFLINE()));
        EXPECT_EQ(cell(e.row, u"created"_s, Qt::ForegroundRole).value<QColor>(), e.colour) << e.row;
    }
    // Two seconds on, the live one has gone quiet.
    advanceClock(std::chrono::seconds(2));
    // The last update is now 59 + 2 = 61 s old. No sessions are delivered in between, so the
    // change has to come from the clock alone.
    EXPECT_TRUE(cell(1, u"created"_s).toString().endsWith(SessionStatus::OFFLINE()));
    EXPECT_EQ(cell(1, u"created"_s, Qt::ForegroundRole).value<QColor>(), KitColors::kSessionOffline);
    grab(*screen, u"sessions_page_statuses"_s);
}

// One session and the texts expected for it. change edits an otherwise ordinary session, so each
// case names only what differs from it.
struct SessionsTextCase {
    const char* name;
    std::function<void(Session&)> change;
    QString device;
    QString user;
    QString used;
};

// gtest finds this by the argument's type and prints the case name in its output; without it the
// struct would be printed as raw bytes.
void PrintTo(const SessionsTextCase& c, std::ostream* os) { *os << c.name; }

// WithParamInterface adds only the parameter. TestWithParam would bring in a second testing::Test
// base beside the one the fixture already has.
class SessionsPageTexts : public SessionsPageTest, public ::testing::WithParamInterface<SessionsTextCase> {};

// Manual and deleted devices, unknown members, notes and free sessions.
TEST_P(SessionsPageTexts, ASessionsCellsNameWhatIsKnown) {
    const SessionsTextCase& c = GetParam();
    open();
    // The page starts filtered to the children's names. The member in "unknown member" has no such
    // name, so that row would stay hidden without this call.
    screen->showAll();
    Session session = sessionsPageSession(u"s"_s, -3600, -1800);
    c.change(session);
    deliver({session});
    ASSERT_TRUE(waitUntil([&] { return settled() && screen->table()->model().rowCount() == 1; }));
    EXPECT_EQ(cell(0, u"device"_s).toString(), c.device);
    EXPECT_EQ(cell(0, u"user"_s).toString(), c.user);
    EXPECT_EQ(cell(0, u"time_used"_s).toString(), c.used);
}

// The expected texts are built when gtest registers the cases, before any SetUp() has run, so they
// cannot use the fixture's members. The case names may contain blanks because they are only
// printed and never become part of a test name.
INSTANTIATE_TEST_SUITE_P(
    Cases, SessionsPageTexts,
    ::testing::Values(SessionsTextCase{"tracked", [](Session&) {}, u"Mac"_s, u"Kid"_s, kSessionsPageUsed()},
                      SessionsTextCase{"manual", [](Session& s) { s.deviceId = QString(); },
                                       locText(u"sessions_page"_s, u"session_manual"_s), u"Kid"_s, kSessionsPageUsed()},
                      SessionsTextCase{"deleted device", [](Session& s) { s.deviceId = u"gone"_s; }, u"\u2014"_s,
                                       u"Kid"_s, kSessionsPageUsed()},
                      SessionsTextCase{"unknown member", [](Session& s) { s.avatarId = u"gone"_s; }, u"Mac"_s, u"-"_s,
                                       kSessionsPageUsed()},
                      SessionsTextCase{"note", [](Session& s) { s.info.note = u"Homework"_s; }, u"Mac"_s,
                                       u"Kid\n"_s + locText(u"global"_s, u"note"_s) + u": Homework"_s,
                                       kSessionsPageUsed()},
                      SessionsTextCase{"free",
                                       [](Session& s) {
                                           // No seconds at all together with a multiplier of 0
                                           // gives the free-session label in place of two
                                           // durations.
                                           s.secondsOnline = 0;
                                           s.secondsOnPoints = 0;
                                           s.historicalMultipliers = {HistoricalMultiplier{.multiplier = 0}};
                                       },
                                       u"Mac"_s, u"Kid"_s, locText(u"child_style_sessions"_s, u"free_session_label"_s)},
                      SessionsTextCase{"free and illegal",
                                       [](Session& s) {
                                           s.secondsOnline = 0;
                                           s.secondsOnPoints = 0;
                                           // The same zero seconds and multiplier as in the "free"
                                           // case; being illegal takes the label away and leaves a
                                           // dash.
                                           s.illegally = true;
                                           s.historicalMultipliers = {HistoricalMultiplier{.multiplier = 0}};
                                       },
                                       u"Mac"_s, u"Kid"_s, u"\u2014"_s}));

// The names put into the user filter and the buttons expected to be selected for them. The three
// flags are independent, since more than one button can be selected.
struct SessionsQuickFilterCase {
    const char* name;
    QStringList values;
    bool kids;
    bool all;
    bool mine;
};

void PrintTo(const SessionsQuickFilterCase& c, std::ostream* os) { *os << c.name; }

class SessionsPageQuickFilters : public SessionsPageTest,
                                 public ::testing::WithParamInterface<SessionsQuickFilterCase> {};

// Kids when every name is a child's, All when none or as many as the family has, Mine
// for the selected member alone; Kids and All may both be selected.
TEST_P(SessionsPageQuickFilters, SelectedFollowsTheUserFilter) {
    const SessionsQuickFilterCase& c = GetParam();
    open();
    // setActiveFilters() is given the complete list, so the entries of other columns, such as the
    // created range, are copied over and only the user entries are replaced.
    std::vector<TableFilterEntry> filters;
    for (const TableFilterEntry& e : screen->table()->engine().activeFilters())
        if (e.label != locText(u"global"_s, u"user"_s)) filters.push_back(e);
    // One entry for each name, repeats included. The case with "Kid" twice depends on this, as it
    // needs three entries.
    for (const QString& v : c.values) filters.push_back({locText(u"global"_s, u"user"_s), TableValue(v)});
    screen->table()->engine().setActiveFilters(filters);
    // Read without a wait: the buttons have to follow the filter before setActiveFilters()
    // returns.
    EXPECT_EQ(screen->kidsButton()->isSelected(), c.kids);
    EXPECT_EQ(screen->allButton()->isSelected(), c.all);
    EXPECT_EQ(screen->mineButton()->isSelected(), c.mine);
}

// All compares the number of entries with the family size and not the names themselves: Kid, Teen,
// Kid makes three entries for three members, so All is selected, and Kids too since each name is a
// child's. With Mum among the three, only All remains. An empty filter selects All but not Kids,
// although no name in it breaks the rule for Kids.
INSTANTIATE_TEST_SUITE_P(
    Cases, SessionsPageQuickFilters,
    ::testing::Values(SessionsQuickFilterCase{"children", {u"Kid"_s, u"Teen"_s}, true, false, false},
                      SessionsQuickFilterCase{"one child", {u"Kid"_s}, true, false, false},
                      SessionsQuickFilterCase{"none", {}, false, true, false},
                      SessionsQuickFilterCase{"mine", {u"Mum"_s}, false, false, true},
                      SessionsQuickFilterCase{"everyone", {u"Kid"_s, u"Teen"_s, u"Mum"_s}, false, true, false},
                      SessionsQuickFilterCase{
                          "three children's names", {u"Kid"_s, u"Teen"_s, u"Kid"_s}, true, true, false}));

// Kids is selected at the start, so it is clicked last: after All and Mine have changed the
// filter, its click has something to restore. Each click replaces the user names left by the one
// before.
TEST_F(SessionsPageTest, TheQuickFiltersSetTheUserFilter) {
    open();
    QTest::mouseClick(screen->allButton(), Qt::LeftButton);
    EXPECT_TRUE(screen->userFilterValues().isEmpty());
    EXPECT_TRUE(screen->allButton()->isSelected());
    QTest::mouseClick(screen->mineButton(), Qt::LeftButton);
    EXPECT_EQ(screen->userFilterValues(), QStringList{u"Mum"_s});
    EXPECT_TRUE(screen->mineButton()->isSelected());
    EXPECT_FALSE(screen->kidsButton()->isSelected());
    QTest::mouseClick(screen->kidsButton(), Qt::LeftButton);
    EXPECT_EQ(screen->userFilterValues(), (QStringList{u"Kid"_s, u"Teen"_s}));
}

// The per-child tab: the child's name as the user filter, a tag, no quick filters, and
// the whole family's query (its limit counts every member's rows, as the notice tells).
TEST_F(SessionsPageTest, TheChildsTabFiltersTheTableToTheChild) {
    // With DATA_GRID the child is filtered in the table, not in the query. That is why avatarId
    // stays empty here while the user filter already holds the child's name.
    open(SessionsAvatarFilter{.avatarId = u"teen"_s, .type = DataFilterTypeEnum::DATA_GRID});
    EXPECT_EQ(screen->kidsButton(), nullptr);
    EXPECT_EQ(screen->userFilterValues(), QStringList{u"Teen"_s});
    EXPECT_FALSE(calls.back().avatarId);
    // "k" belongs to the default member Kid and "t" to Teen. Both reach the page, and the table's
    // own filter has to remove "k".
    deliver({sessionsPageSession(u"k"_s, -60, -30), sessionsPageSession(u"t"_s, -90, -30, true, u"teen"_s)});
    ASSERT_TRUE(waitUntil([&] { return settled() && screen->table()->model().rowCount() == 1; }));
    EXPECT_EQ(shownIds(), QStringList{u"t"_s});
}

// The counterpart of DATA_GRID: with DB the child's id goes into the query itself, so the other
// members' sessions are not asked for.
TEST_F(SessionsPageTest, ADatabaseFilterAsksForTheChildsSessionsOnly) {
    open(SessionsAvatarFilter{.avatarId = u"kid"_s, .type = DataFilterTypeEnum::DB});
    EXPECT_EQ(calls.back().avatarId, std::optional<QString>(u"kid"_s));
}

// A filter travels as a list of two values, the member id and the name of the type. It has to
// survive the way there and back, and a null id is valid and means no member.
TEST(SessionsAvatarFilter, ReadsThePairThePerChildPageGives) {
    const SessionsAvatarFilter filter{.avatarId = u"kid"_s, .type = DataFilterTypeEnum::DATA_GRID};
    EXPECT_EQ(SessionsAvatarFilter::fromValue(filter.toValue()), filter);
    EXPECT_EQ(SessionsAvatarFilter::fromValue(
                  platform::Value(platform::ValueList{platform::Value(), platform::Value(u"DB"_s)})),
              (SessionsAvatarFilter{.avatarId = std::nullopt, .type = DataFilterTypeEnum::DB}));
    // Each of these has to give no filter: a null, a bare string, a map, a list with an unknown
    // type name, and a list whose id is a number. The last one has a valid type, so the id's own
    // type must be checked as well.
    for (const platform::Value& bad :
         {platform::Value(), platform::Value(u"kid"_s),
          platform::Value(platform::ValueMap{{u"a"_s, platform::Value(1)}}),
          platform::Value(platform::ValueList{platform::Value(u"kid"_s), platform::Value(u"SOMETHING"_s)}),
          platform::Value(platform::ValueList{platform::Value(3), platform::Value(u"DB"_s)})})
        EXPECT_FALSE(SessionsAvatarFilter::fromValue(bad));
}

// Another range subscribes again with it.
TEST_F(SessionsPageTest, AnotherRangeAsksAgain) {
    open();
    // Everything except the created range is kept, so the second query can only come from the new
    // range.
    std::vector<TableFilterEntry> filters;
    for (const TableFilterEntry& e : screen->table()->engine().activeFilters())
        if (e.label != locText(u"global"_s, u"created"_s)) filters.push_back(e);
    // Starts one second after the epoch and has no end. The start must reach the query as 1000 ms
    // and the missing end as an empty value, not as the current time or the end of today.
    filters.push_back({locText(u"global"_s, u"created"_s), TableDateRange{.startMs = 1000, .endMs = std::nullopt}});
    screen->table()->engine().setActiveFilters(filters);
    // Checked right after the filter changes, so the new query has to be made at once, and exactly
    // one of them.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].start, Timestamp::fromMillisecondsSinceEpoch(1000));
    EXPECT_FALSE(calls[1].end);
}

// As many rows as the limit bring up the notice; staff ask for more.
TEST_F(SessionsPageTest, TheLimitShowsItsNotice) {
    open();
    screen->showAll();
    std::vector<Session> many;
    // Session i was created i + 100 s and last updated i + 50 s before noon. The last one, i =
    // 499, lies at -599 and -549, so all of them fall on today and no two share a creation time.
    for (int i = 0; i < SessionsScreenMobileWeb::kRowLimit; ++i)
        many.push_back(sessionsPageSession(u"s%1"_s.arg(i), -i - 100, -i - 50));
    deliver(many);
    // The number is written out, so this wait also holds kRowLimit to 500; a changed limit has to
    // be changed here too.
    ASSERT_TRUE(waitUntil([&] { return settled() && screen->table()->model().rowCount() == 500; }));
    EXPECT_FALSE(screen->table()->noticeText().isEmpty());
    grab(*screen, u"sessions_page_limit"_s);
    closeWindow();
    // Forgets the first page's query. Otherwise the wait in the next open() would be met at once
    // by the old entry, and calls.back() could still be that one.
    calls.clear();
    // Set before the page opens, so that its opening query already uses the staff limit.
    isStaff.add(true);
    open();
    EXPECT_EQ(calls.back().limit, SessionsScreenMobileWeb::kStaffRowLimit);
}

// The names follow the family's live lists.
TEST_F(SessionsPageTest, NamesFollowTheLiveLists) {
    open();
    deliver({sessionsPageSession(u"s"_s, -60, -30)});
    ASSERT_TRUE(waitUntil([&] { return settled() && screen->table()->model().rowCount() == 1; }));
    Device renamed;
    renamed.id = u"mac"_s;
    renamed.name = u"Study Mac"_s;
    // Only the device list is sent again, with the same id and a new name. The sessions are not
    // delivered a second time, so the row has to look its device up anew.
    devices.add(std::vector<Device>{renamed});
    ASSERT_TRUE(waitUntil([&] { return settled() && cell(0, u"device"_s).toString() == u"Study Mac"_s; }));
}

TEST_F(SessionsPageTest, ARowOpensItsSessionAndTheAddButtonTheManualDialog) {
    std::vector<QString> openedSessions;
    std::vector<std::optional<QString>> added;
    // Both openers are replaced with functions that only record the id they are given, so the test
    // sees what would be opened without opening it.
    Openers::current().sessionDetail = [&](QWidget*, const QString& id) { openedSessions.push_back(id); };
    Openers::current().addManualSession = [&](QWidget*, const std::optional<QString>& id) { added.push_back(id); };
    open(SessionsAvatarFilter{.avatarId = u"kid"_s, .type = DataFilterTypeEnum::DATA_GRID});
    deliver({sessionsPageSession(u"s"_s, -60, -30)});
    ASSERT_TRUE(waitUntil([&] { return settled() && screen->table()->model().rowCount() == 1; }));
    QAbstractItemView& view = screen->table()->rowsView();
    view.setFocus();
    // The key press acts on the current row, so a row has to be made current first.
    view.setCurrentIndex(view.model()->index(0, 0));
    QTest::keyClick(&view, Qt::Key_Return);
    EXPECT_EQ(openedSessions, std::vector<QString>{u"s"_s});
    click(get(u"sessions_page::add_session_manually"_s));
    ASSERT_EQ(added.size(), 1u);
    // The tab's child is passed on to the dialog, although a DATA_GRID filter leaves the same id
    // out of the query.
    EXPECT_EQ(added[0], std::optional<QString>(u"kid"_s));
}

// timeInTokens 0 is written "0.0" while zero seconds are written "—".
TEST(SessionsPageCsv, ARowOfTheExport) {
    // csvRow() needs no page: it works from a row with its names already resolved and the time to
    // measure against. This session was created and last updated at the same moment and has no
    // seconds of use.
    Session s = sessionsPageSession(u"s"_s, -3600, -3600);
    s.secondsOnline = 0;
    s.secondsOnPoints = 0;
    s.timeInTokens = 0;
    const SessionsPageRow row{.session = s, .device = u"Mac"_s, .user = u"Kid"_s, .mode = u"School"_s};
    const QStringList cells = SessionsScreenMobileWeb::csvRow(row, sessionsPageAt(0));
    ASSERT_EQ(cells.size(), SessionsScreenMobileWeb::csvHeader().size());
    // The export starts with user, device, mode, while the table has the device before the user.
    EXPECT_EQ(cells.mid(0, 3), (QStringList{u"Kid"_s, u"Mac"_s, u"School"_s}));
    EXPECT_EQ(cells[6], u"\u2014"_s);
    EXPECT_EQ(cells[7], u"\u2014"_s);
    // Cells 7 and 8 hold the counted and the token seconds. At zero both are a dash, unlike the
    // tokens in cell 9, where 0 is a value to be shown.
    EXPECT_EQ(cells[8], u"\u2014"_s);
    EXPECT_EQ(cells[9], u"0.0"_s);
    s.timeInTokens = 2.26;
    // Tokens are rounded to one decimal place and not cut, so 2.26 becomes "2.3". The names are
    // left empty here, as only this cell is read.
    EXPECT_EQ(SessionsScreenMobileWeb::csvRow({.session = s}, sessionsPageAt(0))[9], u"2.3"_s);
}

}  // namespace

namespace {

// Seconds are cut to whole ones before they are shown: 59.9 offline and 0.5 online count
// 60 s, 30.7 on tokens 30 s, so the free part is 30 s.
TEST_F(SessionsPageTest, SecondsAreCutToWholeOnesBeforeTheyAreShown) {
    open();
    Session s = sessionsPageSession(u"s"_s, -600, -300);
    s.secondsOffline = 59.9;
    s.secondsOnline = 0.5;
    s.secondsOnPoints = 30.7;
    // The sum is cut, not its parts: 59.9 + 0.5 = 60.4 gives 60, while cutting each part first
    // would give 59. The free part is then taken from the two whole numbers, 60 - 30 = 30;
    // subtracting first would give 60.4 - 30.7 = 29.7 and so 29.
    EXPECT_EQ(SessionsScreenMobileWeb::countedSeconds(s), 60);
    EXPECT_EQ(SessionsScreenMobileWeb::tokenSeconds(s), 30);
    EXPECT_EQ(SessionsScreenMobileWeb::freeSeconds(s), 30);
    deliver({s});
    ASSERT_TRUE(waitUntil([&] { return settled() && screen->table()->model().rowCount() == 1; }));
    // The table cell shows tokens and free time, and the export below shows the counted total and
    // tokens. Both have to start from the same whole seconds, or the two would disagree.
    EXPECT_EQ(cell(0, u"time_used"_s).toString(),
              IntExtensions::formatSecondsToHm(30) + u" | "_s + IntExtensions::formatSecondsToHm(30));
    const QStringList csv = SessionsScreenMobileWeb::csvRow({.session = s}, sessionsPageAt(0));
    EXPECT_EQ(csv[7], IntExtensions::formatSecondsToHm(60));
    EXPECT_EQ(csv[8], IntExtensions::formatSecondsToHm(30));
}

}  // namespace
