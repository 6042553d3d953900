/*
 * Checks the screen that lists modes in a table: what the users, access-time and details cells
 * say, and what the switch, the add button, the created-mode toast and a tap on a row do. Modes
 * and family members reach the screen through two stream controllers, so a test can deliver them
 * before or after opening. The table fills in passes, so tests wait for settled() before reading
 * cells. Calls that leave the screen end in fakes of the ModesListTest fixture, which record them
 * and take their answers from its fields.
 */
#include "app/ui/mobile_modes/modes_screen_mobile_web.h"

#include "app/constants/app_constants.h"
#include "app/extensions/int_extensions.h"
#include "app/utils/loc_key.h"
#include "app/utils/value_stream_controller.h"
#include "app/widget/fields/switch_field.h"
#include "tests/app/support/scoped_texts.h"
#include "tests/support/hand_gate.h"
#include "tests/support/screen_test.h"

#include <QAbstractItemView>
#include <QLabel>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;
using testing_support::ScreenTest;

namespace {

// The fixture's start, 2024-03-01, is a Friday.
constexpr int kModesTestFriday = 5;

QString modesTestText(const QString& page, const QString& key) { return locText(page, key); }

// The id given here is the one a mode links to as "avat_" plus id. The user id differs on purpose
// from it, as "u-" plus id.
Avatar modesTestAvatar(const QString& id, const QString& name) {
    return Avatar().copyWith({.id = id, .groupId = u"g"_s, .name = name, .userId = u"u-"_s + id});
}

// The id and name parameters replace those in `changes`; all other changes are kept.
Profile modesTestMode(const QString& id, const QString& name, Profile::Changes changes = {}) {
    changes.id = std::optional<QString>(id);
    changes.name = name;
    return Profile().copyWith(changes);
}

struct ModesTestWrite {
    QString id;
    platform::ValueMap fields;
};

class ModesListTest : public ScreenTest {
protected:
    // All clocks come from the fixture's now(), so today's weekday, slots and limits do not depend
    // on the day the tests run.
    ModesScreenMobileWeb::Dependencies dependencies() {
        ModesScreenMobileWeb::Dependencies d;
        d.modes = liveSourceOf(modes);
        d.avatars = liveSourceOf(avatars);
        d.dateTimeNow = [this] { return now(); };
        d.now = [this] { return platform::Timestamp::fromMillisecondsSinceEpoch(now().toMSecsSinceEpoch()); };
        d.table.dateTimeNow = [this] { return now(); };
        // Records the write and sends nothing back through `modes`. Whatever a switch shows after
        // a tap is therefore its own state, not an updated mode.
        d.updateMode = [this](const QString& id, platform::ValueMap fields) { writes.push_back({id, fields}); };
        d.lastModeCheck = [this](QWidget*, const Profile& mode) { return answerCheck(this, mode); };
        d.createMode = [this](QWidget*) { return answerCreate(this); };
        d.openMode = [this](QWidget*, const QString& id) { opened.push_back(id); };
        // The copied options hold a plain pointer to the body, so the fixture takes ownership of
        // that widget. It stays alive for tests that look inside a toast after the call, and is
        // freed with the fixture.
        d.showToast = [this](const ToastOptions& toast) {
            toasts.push_back(toast);
            toastBodies.emplace_back(toast.body);
        };
        return d;
    }
    // Takes changed dependencies from tests that leave a callback out, and the fixture's own
    // otherwise. Modes and avatars added before this call still reach the screen.
    ModesScreenMobileWeb* open(std::optional<ModesScreenMobileWeb::Dependencies> given = std::nullopt) {
        screen = show(new ModesScreenMobileWeb(given ? std::move(*given) : dependencies()));
        screen->resize(1000, 600);
        checkModel(screen->table()->rowsView());
        return screen;
    }

    // The mode is taken by value because the coroutine may wait at the gate long after the
    // caller's reference has gone. The id is recorded before the wait, so a test can see that the
    // check was asked while its answer is still held back.
    static QCoro::Task<bool> answerCheck(ModesListTest* test, Profile mode) {
        test->checked.push_back(mode.id.value_or(QString()));
        if (test->holdCheck) co_await test->checkGate.wait();
        co_return test->checkAnswer;
    }
    static QCoro::Task<std::optional<Openers::CreatedMode>> answerCreate(ModesListTest* test) {
        ++test->creates;
        // A copy: a member named in co_return is moved out of.
        std::optional<Openers::CreatedMode> answer = test->created;
        co_return answer;
    }

    // The row count alone is not enough: a table that has not loaded yet also has 0 rows, and
    // would pass for settled(0). So no pass may be running, the model must have finished filling,
    // and the engine must have items to show.
    bool settled(int rows) {
        AdvancedTableWidget* table = screen->table();
        return !screen->table()->engine().isPassRunning() && !screen->table()->model().isFilling() &&
               table->engine().shownItems() && screen->table()->model().rowCount() == rows;
    }
    // Finds the row by its test id in column 0. With two modes of one name it gives the first, and
    // -1 when there is none.
    int rowOf(const QString& name) {
        const QAbstractItemModel& model = screen->table()->model();
        for (int row = 0; row < model.rowCount(); ++row)
            if (model.index(row, 0).data(AdvancedTableModel::RowTestIdRole).toString() == u"tid_mode_"_s + name)
                return row;
        return -1;
    }
    // Column 1 holds the users, 2 the access times and 3 the details. A missing row gives an empty
    // string, which differs from the dash of an empty users cell.
    QString cell(const QString& name, int column) {
        const int row = rowOf(name);
        return row < 0 ? QString() : screen->table()->model().index(row, column).data().toString();
    }
    // Makes the mode's row the current one, so its switch is a real control.
    SwitchField* switchOf(const QString& name) {
        QAbstractItemView& view = screen->table()->rowsView();
        // Column 4 holds the switch. The control appears once the row is current and the events
        // have run, so the lookup by name comes after the drain.
        view.setCurrentIndex(view.model()->index(rowOf(name), 4));
        testing_support::drainEvents();
        return find<SwitchField>(u"tid_mode_"_s + name + u"_switcher"_s);
    }

    ValueStreamController<std::vector<Profile>> modes;
    ValueStreamController<std::vector<Avatar>> avatars;
    ModesScreenMobileWeb* screen = nullptr;
    std::vector<ModesTestWrite> writes;
    std::vector<QString> checked;
    // The answer given to a mode about to be switched off: true lets the write through.
    bool checkAnswer = true;
    // When true, the check waits until checkGate is opened. Set it before the tap, as it is read
    // when the check starts.
    bool holdCheck = false;
    testing_support::HandGate checkGate;
    int creates = 0;
    // Empty stands for a create dialog that was cancelled.
    std::optional<Openers::CreatedMode> created;
    std::vector<QString> opened;
    std::vector<ToastOptions> toasts;
    std::vector<std::unique_ptr<QWidget>> toastBodies;
};

// The users cell names the members linked by their own id, in the family's order; a link
// to the whole account, or to nobody who still exists, names nobody.
struct ModesUsersCase {
    const char* label;
    // Links as stored on the mode: "avat_" plus a member's id, or "acc_" plus an account's id.
    QStringList linked;
    QString shown;
};

// Found by GoogleTest when it prints a parameter, so a failure shows the label. The labels hold
// spaces and commas and could not serve as test names.
void PrintTo(const ModesUsersCase& c, std::ostream* os) { *os << c.label; }

class ModesListUsers : public ModesListTest, public ::testing::WithParamInterface<ModesUsersCase> {};

TEST_P(ModesListUsers, TheUsersCellNamesTheMembersLinkedToTheMode) {
    const ModesUsersCase& c = GetParam();
    avatars.add(std::vector<Avatar>{modesTestAvatar(u"a"_s, u"Ann"_s), modesTestAvatar(u"b"_s, u"Ben"_s),
                                    modesTestAvatar(u"c"_s, u"Cy"_s)});
    modes.add(std::vector<Profile>{modesTestMode(u"m"_s, u"School"_s, {.linkedSmartIds = c.linked})});
    open();
    ASSERT_TRUE(waitUntil([&] { return settled(1); }));
    EXPECT_EQ(cell(u"School"_s, 1), c.shown);
}

// The link order b, a still gives "Ann, Ben", because names follow the order in which the family
// was delivered. Links that match no member add nothing, and a cell left without names shows a
// dash.
INSTANTIATE_TEST_SUITE_P(
    Links, ModesListUsers,
    ::testing::Values(ModesUsersCase{"one", {u"avat_b"_s}, u"Ben"_s},
                      ModesUsersCase{"two, in the family's order", {u"avat_b"_s, u"avat_a"_s}, u"Ann, Ben"_s},
                      ModesUsersCase{"three", {u"avat_c"_s, u"avat_a"_s, u"avat_b"_s}, u"Ann, Ben, Cy"_s},
                      ModesUsersCase{"the whole account", {u"acc_fam"_s}, u"\u2014"_s},
                      ModesUsersCase{"a member who left", {u"avat_gone"_s}, u"\u2014"_s},
                      ModesUsersCase{"nobody", {}, u"\u2014"_s}));

// The details cell: the first application handling that applies, today's limit only for
// a mode whose time counts and that has a limit, and the multiplier's name.
struct ModesDetailsCase {
    const char* label;
    Profile::Changes changes;
    const char* apps;                  // key of page "mode_apps"
    std::optional<qint64> todayLimit;  // the limit line's seconds, when shown
    const char* multiplier;            // key of page "multiplier_field"
};

void PrintTo(const ModesDetailsCase& c, std::ostream* os) { *os << c.label; }

// Changes Monday and Friday alone; the other days keep a new mode's defaults. A value of 86400
// seconds is a whole day and so no real limit.
Allowances modesTestLimits(qint64 monday, qint64 friday) {
    Allowances a = ProfileFields().allowances;
    a.mon.limitSeconds = monday;
    a.fri.limitSeconds = friday;
    return a;
}

class ModesListDetails : public ModesListTest, public ::testing::WithParamInterface<ModesDetailsCase> {};

// The expected text is put together in the cell's order, one line each: application handling, then
// the limit if there is one, then the multiplier. Texts are looked up by key, so the test does not
// depend on the wording.
TEST_P(ModesListDetails, TheDetailsCellSummarisesTheMode) {
    const ModesDetailsCase& c = GetParam();
    modes.add(std::vector<Profile>{modesTestMode(u"m"_s, u"School"_s, c.changes)});
    avatars.add(std::vector<Avatar>{});
    open();
    ASSERT_TRUE(waitUntil([&] { return settled(1); }));
    QStringList lines{modesTestText(u"mode_apps"_s, QString::fromUtf8(c.apps))};
    if (c.todayLimit)
        lines.append(modesTestText(u"page_mode_detail_view"_s, u"daily_limits_tab_title"_s) + u": "_s +
                     IntExtensions::formatSecondsToHm(*c.todayLimit));
    lines.append(modesTestText(u"app_constants"_s, u"multiplier"_s) + u": "_s +
                 modesTestText(u"multiplier_field"_s, QString::fromUtf8(c.multiplier)));
    EXPECT_EQ(cell(u"School"_s, 3), lines.join(u'\n'));
}

// The application cases set several flags at once to show which one wins: simpleRestrictApps beats
// restrictApps and allowApps, simpleAllowApps beats restrictApps, and restrictApps beats
// allowApps. With a multiplier of 0 the 7200-second limit is hidden, and with 2 it shows as 7200,
// not doubled. The multipliers 0, 0.5 and 1 have names of their own, while 2 and 0.01 share
// mult_x.
INSTANTIATE_TEST_SUITE_P(
    Modes, ModesListDetails,
    ::testing::Values(
        ModesDetailsCase{"a new mode", {}, "all_allowed_title", std::nullopt, "mult_1"},
        ModesDetailsCase{"block-some wins over the rest",
                         {.restrictApps = true, .allowApps = true, .simpleRestrictApps = true},
                         "block_some_apps_title",
                         std::nullopt,
                         "mult_1"},
        ModesDetailsCase{"allow-some before the categories",
                         {.restrictApps = true, .simpleAllowApps = true},
                         "allow_some_apps_title",
                         std::nullopt,
                         "mult_1"},
        ModesDetailsCase{"blocked categories",
                         {.restrictApps = true, .allowApps = true},
                         "restrict_apps_title",
                         std::nullopt,
                         "mult_1"},
        ModesDetailsCase{"allowed categories", {.allowApps = true}, "allow_apps_title", std::nullopt, "mult_1"},
        ModesDetailsCase{"free time hides its limits",
                         {.allowances = modesTestLimits(7200, 7200), .multiplier = 0.0},
                         "all_allowed_title",
                         std::nullopt,
                         "mult_0"},
        ModesDetailsCase{"a limit on Friday, counted twice",
                         {.allowances = modesTestLimits(86400, 7200), .multiplier = 2.0},
                         "all_allowed_title",
                         qint64(7200),
                         "mult_x"},
        // A limit on Monday alone still gives the mode a limit: Friday's whole day shows.
        ModesDetailsCase{"a limit on another day",
                         {.allowances = modesTestLimits(3600, 86400)},
                         "all_allowed_title",
                         qint64(86400),
                         "mult_1"},
        ModesDetailsCase{"half", {.multiplier = 0.5}, "all_allowed_title", std::nullopt, "mult_05"},
        ModesDetailsCase{"a hundredth", {.multiplier = 0.01}, "all_allowed_title", std::nullopt, "mult_x"}));

// The slots are given as afternoon, Monday, morning. Friday's cell drops the Monday one and lists
// 06:00 before 14:00, so the order comes from the start times and not from the mode. The dots
// close the cell in both rows.
TEST_F(ModesListTest, TheAccessTimeCellListsTodaysSlotsEarliestFirst) {
    const TimeSlot morning(QStringList{u"fri"_s}, u"06:00:00"_s, u"12:00:00"_s, u"a"_s);
    const TimeSlot afternoon(QStringList{u"thu"_s, u"fri"_s}, u"14:00:00"_s, u"18:00:00"_s, u"b"_s);
    const TimeSlot monday(QStringList{u"mon"_s}, u"08:00:00"_s, u"10:00:00"_s, u"c"_s);
    modes.add(std::vector<Profile>{
        modesTestMode(u"m1"_s, u"School"_s, {.timeSlots = std::vector<TimeSlot>{afternoon, monday, morning}}),
        modesTestMode(u"m2"_s, u"Weekend"_s, {.timeSlots = std::vector<TimeSlot>{monday}})});
    avatars.add(std::vector<Avatar>{});
    open();
    ASSERT_TRUE(waitUntil([&] { return settled(2); }));
    // The expected texts below hold for a Friday, so a changed start date stops the test here with
    // a clear reason.
    ASSERT_EQ(now().date().dayOfWeek(), kModesTestFriday);
    // Qt counts weekdays from 1 for Monday, while the list of names starts at 0: Friday, 5, is
    // entry 4.
    const QString title = AppConstants::DAYS_FULL_MODES().at(kModesTestFriday - 1) + u" ("_s +
                          modesTestText(u"date_selection_type"_s, u"today"_s).toLower() + u"):"_s;
    const platform::Timestamp today = platform::Timestamp::fromMillisecondsSinceEpoch(now().toMSecsSinceEpoch());
    EXPECT_EQ(
        cell(u"School"_s, 2),
        QStringList({title, morning.toFriendlyString(today), afternoon.toFriendlyString(today), u"..."_s}).join(u'\n'));
    // No slot today: the weekday and the dots alone.
    EXPECT_EQ(cell(u"Weekend"_s, 2), title + u"\n..."_s);
    grab(*screen, u"modes_list_access_times"_s);
}

TEST_F(ModesListTest, BeforeTheFamilyArrivesNobodyIsNamedOrFound) {
    modes.add(std::vector<Profile>{modesTestMode(u"m1"_s, u"School"_s, {.linkedSmartIds = QStringList{u"avat_a"_s}}),
                                   modesTestMode(u"m2"_s, u"Games"_s)});
    open();
    ASSERT_TRUE(waitUntil([&] { return settled(2); }));
    EXPECT_EQ(cell(u"School"_s, 1), u"\u2014"_s);
    TableEngine& engine = screen->table()->engine();
    engine.onTextSearch(u"ann"_s);
    // A search runs once typing has paused for the debounce time. The test clock is moved 1 ms
    // past it and the timer's handler is called by hand, so the test need not really wait.
    advanceClock(std::chrono::milliseconds(TableEngine::kSearchDebounceMs + 1));
    engine.onSearchTimer();
    ASSERT_TRUE(waitUntil([&] { return settled(0); }));

    // No new search is typed. The arriving member has to update the cells and run the search for
    // "ann" again, which now finds School by its user and still leaves out Games.
    avatars.add(std::vector<Avatar>{modesTestAvatar(u"a"_s, u"Ann"_s)});
    ASSERT_TRUE(waitUntil([&] { return settled(1); }));
    EXPECT_EQ(cell(u"School"_s, 1), u"Ann"_s);
}

// A tap on the switch: switching off asks the last-mode check, switching on does not;
// only a passed guard writes, the whole stored form with `blocked` flipped.
struct ModesSwitchCase {
    const char* label;
    // The state the mode starts in. The switch shows the opposite: a mode that is not blocked is
    // on.
    bool blocked;
    bool checkAnswer;
    // Whether the tap must reach lastModeCheck, which happens when the mode goes from on to off.
    bool asksCheck;
    bool writes;
};

void PrintTo(const ModesSwitchCase& c, std::ostream* os) { *os << c.label; }

class ModesListSwitch : public ModesListTest, public ::testing::WithParamInterface<ModesSwitchCase> {};

TEST_P(ModesListSwitch, TheSwitchWritesOnlyWhatItsGuardLets) {
    const ModesSwitchCase& c = GetParam();
    checkAnswer = c.checkAnswer;
    const Profile mode =
        modesTestMode(u"m1"_s, u"School"_s, {.blocked = c.blocked, .linkedSmartIds = QStringList{u"avat_a"_s}});
    modes.add(std::vector<Profile>{mode, modesTestMode(u"m2"_s, u"Games"_s)});
    avatars.add(std::vector<Avatar>{modesTestAvatar(u"a"_s, u"Ann"_s)});
    open();
    ASSERT_TRUE(waitUntil([&] { return settled(2); }));
    SwitchField* toggle = switchOf(u"School"_s);
    ASSERT_NE(toggle, nullptr);
    EXPECT_EQ(toggle->value(), !c.blocked);
    click(*toggle);
    // The guard is a coroutine and may answer after the click has returned, so neither the writes
    // nor the switch are read before it has ended.
    ASSERT_TRUE(waitUntil([&] { return !toggle->guardRunning(); }));

    EXPECT_EQ(checked, c.asksCheck ? std::vector<QString>{u"m1"_s} : std::vector<QString>{});
    if (!c.writes) {
        EXPECT_TRUE(writes.empty());
        // A refused check puts the switch back where it was, so it does not show a state that was
        // not stored.
        EXPECT_EQ(toggle->value(), !c.blocked);
        return;
    }
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].id, u"m1"_s);
    // Compared with the full request form, the linked member included, so a write that held just
    // the changed key would fail here.
    EXPECT_EQ(writes[0].fields, *mode.copyWith({.blocked = !c.blocked}).forRequest());
    EXPECT_EQ(toggle->value(), c.blocked);
}

// In the last case the check would refuse, yet the write goes through: that shows switching on
// does not ask it.
INSTANTIATE_TEST_SUITE_P(Taps, ModesListSwitch,
                         ::testing::Values(ModesSwitchCase{"off, the check refuses", false, false, true, false},
                                           ModesSwitchCase{"off, the check agrees", false, true, true, true},
                                           ModesSwitchCase{"on, at once", true, false, false, true}));

TEST_F(ModesListTest, WithoutTheCheckSwitchingOffWritesAtOnce) {
    ModesScreenMobileWeb::Dependencies d = dependencies();
    // Without a check there is nothing to wait for, so the write is there as soon as the click
    // returns.
    d.lastModeCheck = nullptr;
    modes.add(std::vector<Profile>{modesTestMode(u"m1"_s, u"School"_s)});
    avatars.add(std::vector<Avatar>{});
    open(std::move(d));
    ASSERT_TRUE(waitUntil([&] { return settled(1); }));
    click(*switchOf(u"School"_s));
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].fields.find(u"blocked"_s)->asBool(), std::optional<bool>(true));
}

// The check's dialog takes the pointer off the row, and the row's switch goes with it:
// the parent's answer still counts.
TEST_F(ModesListTest, ACheckThatOutlivesTheRowsSwitchStillWrites) {
    holdCheck = true;
    modes.add(std::vector<Profile>{modesTestMode(u"m1"_s, u"School"_s), modesTestMode(u"m2"_s, u"Games"_s)});
    avatars.add(std::vector<Avatar>{});
    open();
    ASSERT_TRUE(waitUntil([&] { return settled(2); }));
    click(*switchOf(u"School"_s));
    // The check has been asked and now waits at the gate; nothing is written yet.
    ASSERT_EQ(checked.size(), 1u);
    // Another row in use: the first row's switch is gone.
    EXPECT_NE(switchOf(u"Games"_s), nullptr);
    // Widgets released with deleteLater() go when their DeferredDelete event is handled. Sending
    // those events here makes sure the switch is really destroyed, not just hidden, before the
    // check gets its answer.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(find<SwitchField>(u"tid_mode_School_switcher"_s), nullptr);

    checkGate.open();
    testing_support::drainEvents();
    // The answer must find its way without the switch, so the write has to rest on the mode that
    // was tapped and not on the control or the current row, which is Games by now.
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].id, u"m1"_s);
    EXPECT_EQ(writes[0].fields.find(u"blocked"_s)->asBool(), std::optional<bool>(true));
}

TEST_F(ModesListTest, ACreatedModeGetsAFiveSecondToastThatOpensIt) {
    modes.add(std::vector<Profile>{});
    avatars.add(std::vector<Avatar>{});
    open();
    // An account without modes: the empty table under the add button.
    ASSERT_TRUE(waitUntil([&] { return settled(0); }));
    EXPECT_TRUE(get(u"tid_no_records_message"_s).isVisible());
    QWidget& add = get(u"modes_dialog::add_a_mode"_s);
    EXPECT_TRUE(add.isVisible());

    // Cancelled: no toast.
    click(add);
    ASSERT_TRUE(waitUntil([&] { return creates == 1; }));
    testing_support::drainEvents();
    EXPECT_TRUE(toasts.empty());

    // Replaces the text for this scope with one that has a {} for the name, so the title is known
    // to contain it.
    testing_support::ScopedTexts texts(u"page_modes_view"_s, {{u"mode_created"_s, u"Mode {} created"_s}});
    created = Openers::CreatedMode{u"m9"_s, u"Piano <b>lessons</b>"_s};
    click(add);
    ASSERT_TRUE(waitUntil([&] { return toasts.size() == 1; }));
    EXPECT_EQ(toasts[0].duration, std::chrono::milliseconds(5000));
    const auto* title = toasts[0].body->findChild<QLabel*>(u"tid_mode_created_toast_title"_s);
    ASSERT_NE(title, nullptr);
    // The name shows as typed, never as markup.
    EXPECT_TRUE(title->text().contains(u"Piano &lt;b&gt;lessons&lt;/b&gt;"_s));
    EXPECT_EQ(toasts[0].body->findChild<QLabel*>(u"tid_mode_created_toast_hint"_s)->text(),
              modesTestText(u"page_modes_view"_s, u"tap_to_view_advanced_options"_s));
    // The toast is a recorded copy and not on the screen, so the tap is made by calling its
    // handler. `opened` is empty until then: creating a mode does not open it by itself.
    ASSERT_TRUE(toasts[0].onTap);
    EXPECT_TRUE(opened.empty());
    toasts[0].onTap();
    EXPECT_EQ(opened, std::vector<QString>{u"m9"_s});
    // The page writes nothing itself.
    EXPECT_TRUE(writes.empty());
}

TEST_F(ModesListTest, WithoutTheCreateDialogThereIsNoAddButtonAndARowOpensItsMode) {
    ModesScreenMobileWeb::Dependencies d = dependencies();
    // An empty callback takes away the add button, not just its effect.
    d.createMode = nullptr;
    // Two modes of one name are two rows.
    modes.add(std::vector<Profile>{modesTestMode(u"m1"_s, u"School"_s),
                                   modesTestMode(u"m2"_s, u"School"_s, {.blocked = true})});
    avatars.add(std::vector<Avatar>{});
    open(std::move(d));
    ASSERT_TRUE(waitUntil([&] { return settled(2); }));
    EXPECT_EQ(find(u"modes_dialog::add_a_mode"_s), nullptr);
    QAbstractItemView& view = screen->table()->rowsView();
    // An item view takes its mouse events on the viewport, and visualRect() gives positions in
    // that widget. The row is chosen by position because both share a name and rowOf() would give
    // the first; index 1 is m2, the second mode delivered.
    click(*view.viewport(), view.visualRect(view.model()->index(1, 0)).center());
    EXPECT_EQ(opened, std::vector<QString>{u"m2"_s});
}

}  // namespace
