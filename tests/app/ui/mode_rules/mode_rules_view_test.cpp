/*
 * Checks the table of mode rules: the text and filter value of its cells, the enable switch in
 * each row, and the way to the rule editor and back. The fixture feeds rules, avatars, modes and
 * devices through streams, replaces the editor with a prepared answer, and records added rules and
 * updated fields. The table fills itself in passes, so a test adds data, opens the view and waits
 * until it has settled before it reads cells or clicks rows. Writes are not fed back into the
 * streams; a test that needs a changed list publishes it itself.
 */
#include "app/ui/mode_rules/mode_rules_view.h"

#include "app/utils/value_stream_controller.h"
#include "app/widget/fields/switch_field.h"
#include "platform/value/value_json.h"
#include "tests/support/screen_test.h"

#include <QAbstractItemView>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using testing_support::ScreenTest;

namespace {

// Names which of a rule's three lists a case is about, so one parameterised test can serve three
// columns.
enum class RulesList { modes, avatars, devices };

// The column of each list on the page.
int rulesColumnOf(RulesList list) {
    switch (list) {
    case RulesList::modes: return 2;
    case RulesList::avatars: return 3;
    case RulesList::devices: return 4;
    }
    // Reached only by a value that is none of the enumerators.
    return 2;
}

// The two lists not under test keep "ALL", so just one column differs between cases. The given ids
// replace the word: with no ids the rule names nothing at all.
ModeRule rulesTestRule(const QString& id, const QString& name, RulesList list, const QStringList& ids) {
    ModeRule rule{.id = id, .name = name, .modes = {u"ALL"_s}, .avatars = {u"ALL"_s}, .devices = {u"ALL"_s}};
    switch (list) {
    case RulesList::modes: rule.modes = ids; break;
    case RulesList::avatars: rule.avatars = ids; break;
    case RulesList::devices: rule.devices = ids; break;
    }
    return rule;
}

// One call to updateRule: the rule's id and the fields sent for it.
struct RulesWrite {
    QString id;
    platform::ValueMap fields;
};

class ModeRulesTest : public ScreenTest {
protected:
    // Connects the view to the fixture's streams and recorders. The view and its table take the
    // time from the same clock, one as a Timestamp and the other as a QDateTime. A test can change
    // the returned value before it passes it to open.
    ModeRulesView::Dependencies dependencies() {
        ModeRulesView::Dependencies d;
        d.rules = liveSourceOf(rules);
        d.avatars = liveSourceOf(avatars);
        d.modes = liveSourceOf(modes);
        d.devices = liveSourceOf(devices);
        d.now = [this] { return platform::Timestamp::fromMillisecondsSinceEpoch(now().toMSecsSinceEpoch()); };
        d.table.dateTimeNow = [this] { return now(); };
        d.editRule = [this](QWidget*, const ModeRule& rule) { return fakeEditor(this, rule); };
        d.addRule = [this](const ModeRule& rule) { added.push_back(rule); };
        d.updateRule = [this](const QString& id, const platform::ValueMap& fields) { updates.push_back({id, fields}); };
        return d;
    }
    // Without an argument the usual dependencies are used. The wait for the rows is left to the
    // caller, since the number expected differs from test to test.
    ModeRulesView* open(std::optional<ModeRulesView::Dependencies> given = std::nullopt) {
        screen = show(new ModeRulesView(given ? std::move(*given) : dependencies()));
        screen->resize(1100, 500);
        checkModel(screen->table()->rowsView());
        return screen;
    }
    // The stand-in for the rule editor: it answers what the test set.
    static QCoro::Task<std::optional<ModeRule>> fakeEditor(ModeRulesTest* test, ModeRule rule) {
        // Both the fixture pointer and the rule are parameters, so the coroutine holds its own
        // copy of the rule. The rule is noted before the answer is given, so a cancelled edit is
        // counted too.
        test->edited.push_back(rule);
        // A copy: a member named in co_return is moved out of.
        std::optional<ModeRule> answer = test->editorAnswer;
        co_return answer;
    }
    // Two of each kind, in a fixed order that the cells are expected to follow. The devices are
    // sent last, so a test waiting for the lists can watch the devices column.
    void deliverFamily() {
        Profile school = Profile().copyWith({.id = std::optional<QString>(u"m1"_s), .name = u"School"_s});
        Profile games = Profile().copyWith({.id = std::optional<QString>(u"m2"_s), .name = u"Games"_s});
        modes.add(std::vector<Profile>{school, games});
        avatars.add(std::vector<Avatar>{Avatar().copyWith({.id = u"a1"_s, .name = u"Ann"_s}),
                                        Avatar().copyWith({.id = u"a2"_s, .name = u"Ben"_s})});
        devices.add(std::vector<Device>{Device().copyWith({.id = u"d1"_s, .name = u"Laptop"_s}),
                                        Device().copyWith({.id = u"d2"_s, .name = u"Phone"_s})});
    }
    // The row count alone is not enough. An empty table has 0 rows before it has worked anything
    // out, and a count may be right while a pass is still running or the model is still filling.
    // The shown items must exist as well, because the value helper reads the shown list.
    bool settled(int rows) {
        AdvancedTableWidget* table = screen->table();
        return !screen->table()->engine().isPassRunning() && !screen->table()->model().isFilling() &&
               table->engine().shownItems() && screen->table()->model().rowCount() == rows;
    }
    QString cell(int row, int column) { return screen->table()->model().index(row, column).data().toString(); }
    // The column's value of a row, as the search and the choice filter see it.
    QStringList value(int row, int column) {
        const CellWidget& c = screen->table()->engine().columns().at(std::size_t(column));
        // Dereferenced without a check, so call this only after settled has returned true.
        const TableRows& list = *screen->table()->engine().shownList();
        // A row on the screen is not necessarily the same position in the underlying list, so the
        // model translates it.
        const int index = screen->table()->model().rowIndex(row);
        const TableValue shown = c.getValue(list, index);
        QStringList texts;
        for (const TableValue& v : shown.list()) texts.append(v.text());
        return texts;
    }
    // Makes the row's cell in column 6 current and lets events run before looking for the switch.
    // The switch is found by the rule's name, so the rules in one test need different names.
    // Returns null if there is no such switch.
    SwitchField* switchOf(int row, const QString& name) {
        QAbstractItemView& view = screen->table()->rowsView();
        view.setCurrentIndex(view.model()->index(row, 6));
        testing_support::drainEvents();
        return find<SwitchField>(u"tid_"_s + name + u"_mode_rule_enable_disable_switch"_s);
    }

    ValueStreamController<std::vector<ModeRule>> rules;
    ValueStreamController<std::vector<Avatar>> avatars;
    ValueStreamController<std::vector<Profile>> modes;
    ValueStreamController<std::vector<Device>> devices;
    ModeRulesView* screen = nullptr;
    std::optional<ModeRule> editorAnswer;
    std::vector<ModeRule> edited;
    std::vector<ModeRule> added;
    std::vector<RulesWrite> updates;
};

// What the modes, avatars and devices cells show and the value their columns filter by:
// "ALL" for the word, the names that still exist, a dash for a rule that names nothing
// that exists (never "ALL", which would read as every one).
struct RulesCellCase {
    const char* label;
    RulesList list;
    QStringList ids;
    // The cell text and the filter value are kept apart because they can differ: a dash in the
    // cell goes with an empty filter list.
    QString shown;
    QStringList value;
};

void PrintTo(const RulesCellCase& c, std::ostream* os) { *os << c.label; }

class ModeRulesCells : public ModeRulesTest, public ::testing::WithParamInterface<RulesCellCase> {};

TEST_P(ModeRulesCells, ACellShowsWhatTheRuleNamesAndStillExists) {
    const RulesCellCase& c = GetParam();
    // The rule and the lists it refers to are both there before the view opens, so a dash here
    // means "no longer exists" and not "not loaded yet".
    rules.add(std::vector<ModeRule>{rulesTestRule(u"r1"_s, u"Evenings"_s, c.list, c.ids)});
    deliverFamily();
    open();
    ASSERT_TRUE(waitUntil([&] { return settled(1); }));
    EXPECT_EQ(cell(0, rulesColumnOf(c.list)), c.shown);
    EXPECT_EQ(value(0, rulesColumnOf(c.list)), c.value);
}

// With ids m2, gone, m1 the cell reads "School, Games": the order comes from the list of modes,
// not from the rule, and the unknown id is dropped. With "ALL" beside m2 the cell shows the name
// "Games", while the filter still treats the rule as "ALL". The labels hold spaces and colons,
// which test names may not, so the cases are numbered and the label appears in failure messages
// only.
INSTANTIATE_TEST_SUITE_P(
    Lists, ModeRulesCells,
    ::testing::Values(
        RulesCellCase{"modes: the word", RulesList::modes, {u"ALL"_s}, u"ALL"_s, {u"ALL"_s}},
        RulesCellCase{"modes: deleted", RulesList::modes, {u"gone"_s}, u"\u2014"_s, {}},
        RulesCellCase{"modes: none", RulesList::modes, {}, u"\u2014"_s, {}},
        RulesCellCase{"modes: in the page's order, the gone left out",
                      RulesList::modes,
                      {u"m2"_s, u"gone"_s, u"m1"_s},
                      u"School, Games"_s,
                      {u"School"_s, u"Games"_s}},
        RulesCellCase{"modes: the word beside a name", RulesList::modes, {u"ALL"_s, u"m2"_s}, u"Games"_s, {u"ALL"_s}},
        RulesCellCase{"avatars: the word", RulesList::avatars, {u"ALL"_s}, u"ALL"_s, {u"ALL"_s}},
        RulesCellCase{"avatars: deleted", RulesList::avatars, {u"gone"_s}, u"\u2014"_s, {}},
        RulesCellCase{"avatars: one", RulesList::avatars, {u"a2"_s}, u"Ben"_s, {u"Ben"_s}},
        RulesCellCase{"devices: the word", RulesList::devices, {u"ALL"_s}, u"ALL"_s, {u"ALL"_s}},
        RulesCellCase{"devices: deleted", RulesList::devices, {u"gone"_s, u"gone2"_s}, u"\u2014"_s, {}},
        RulesCellCase{
            "devices: two", RulesList::devices, {u"d1"_s, u"d2"_s}, u"Laptop, Phone"_s, {u"Laptop"_s, u"Phone"_s}}));

TEST_F(ModeRulesTest, BeforeTheListsArriveOnlyTheWordShowsAll) {
    // Each list names one thing that will exist later, while the second rule uses the word
    // everywhere. Until the lists arrive the first cannot be resolved and shows dashes; the word
    // needs no list.
    ModeRule named{.id = u"r1"_s, .name = u"Named"_s, .modes = {u"m1"_s}, .avatars = {u"a1"_s}, .devices = {u"d1"_s}};
    ModeRule every{
        .id = u"r2"_s, .name = u"Every"_s, .modes = {u"ALL"_s}, .avatars = {u"ALL"_s}, .devices = {u"ALL"_s}};
    rules.add(std::vector<ModeRule>{named, every});
    open();
    ASSERT_TRUE(waitUntil([&] { return settled(2); }));
    for (int column = 2; column <= 4; ++column) {
        EXPECT_EQ(cell(0, column), u"\u2014"_s) << column;
        EXPECT_EQ(cell(1, column), u"ALL"_s) << column;
    }
    deliverFamily();
    // The devices arrive last, so once their cell is filled in the modes and avatars can be
    // checked without another wait.
    ASSERT_TRUE(waitUntil([&] { return cell(0, 4) == u"Laptop"_s; }));
    EXPECT_EQ(cell(0, 2), u"School"_s);
    EXPECT_EQ(cell(0, 3), u"Ann"_s);
}

TEST_F(ModeRulesTest, TheTypeIsTheStoredWordAndTheSchedulesAreJoinedByABareComma) {
    const platform::Timestamp start = platform::Timestamp::fromMillisecondsSinceEpoch(now().toMSecsSinceEpoch());
    ModeRule restricted{.id = u"r1"_s,
                        .name = u"Homework"_s,
                        .ruleType = ModeRuleType::RESTRICTED,
                        .calendars = {Calendar::instanceDaily(start).copyWith({.title = u"Mornings"_s}),
                                      Calendar::instanceDaily(start).copyWith({.title = u"Evenings"_s})}};
    // No type and no schedules are set, so this row shows the defaults: "ALLOWED" and an empty
    // schedules cell.
    ModeRule allowed{.id = u"r2"_s, .name = u"Free"_s};
    rules.add(std::vector<ModeRule>{restricted, allowed});
    deliverFamily();
    open();
    ASSERT_TRUE(waitUntil([&] { return settled(2); }));
    EXPECT_EQ(cell(0, 0), u"Homework"_s);
    EXPECT_EQ(cell(0, 1), u"RESTRICTED"_s);
    // No space after the comma, unlike the names in the modes, avatars and devices cells, which
    // are joined by a comma and a space.
    EXPECT_EQ(cell(0, 5), u"Mornings,Evenings"_s);
    EXPECT_EQ(cell(1, 1), u"ALLOWED"_s);
    EXPECT_EQ(cell(1, 5), QString());
    grab(*screen, u"mode_rules_page"_s);
}

TEST_F(ModeRulesTest, SwitchingARuleOffWritesOnlyItsEnabledField) {
    // The first rule relies on being enabled by default and the second is off, so the two clicks
    // cover both directions.
    rules.add(std::vector<ModeRule>{ModeRule{.id = u"r1"_s, .name = u"Homework"_s},
                                    ModeRule{.id = u"r2"_s, .enabled = false, .name = u"Free"_s}});
    deliverFamily();
    open();
    ASSERT_TRUE(waitUntil([&] { return settled(2); }));
    SwitchField* first = switchOf(0, u"Homework"_s);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->value());
    click(*first);
    // Looked up after the first click, since making another row current may change which switches
    // exist.
    SwitchField* second = switchOf(1, u"Free"_s);
    ASSERT_NE(second, nullptr);
    EXPECT_FALSE(second->value());
    click(*second);
    ASSERT_EQ(updates.size(), 2u);
    EXPECT_EQ(updates[0].id, u"r1"_s);
    // Just the one field is sent, so the rest of the stored rule is not overwritten.
    EXPECT_EQ(updates[0].fields, (platform::ValueMap{{u"enabled"_s, false}}));
    EXPECT_EQ(updates[1].id, u"r2"_s);
    EXPECT_EQ(updates[1].fields, (platform::ValueMap{{u"enabled"_s, true}}));
    EXPECT_TRUE(added.empty());
    // A click on the switch must not also count as a click on the row, which would open the
    // editor.
    EXPECT_TRUE(edited.empty());
}

TEST_F(ModeRulesTest, WithoutTheRuleEditorThereIsNoAddButtonAndRowsOpenNothing) {
    ModeRulesView::Dependencies d = dependencies();
    // An empty function is how the view is told that there is no editor.
    d.editRule = nullptr;
    rules.add(std::vector<ModeRule>{});
    open(std::move(d));
    ASSERT_TRUE(waitUntil([&] { return settled(0); }));
    EXPECT_EQ(find(u"tid_add_mode_rule"_s), nullptr);
    // The row is added after the view is open, so the table has to grow from 0 to 1 before there
    // is something to click.
    rules.add(std::vector<ModeRule>{ModeRule{.id = u"r1"_s, .name = u"Homework"_s}});
    ASSERT_TRUE(waitUntil([&] { return settled(1); }));
    QAbstractItemView& view = screen->table()->rowsView();
    // The click goes to the viewport because visualRect answers in its coordinates.
    click(*view.viewport(), view.visualRect(view.model()->index(0, 0)).center());
    EXPECT_TRUE(edited.empty());
    EXPECT_TRUE(updates.empty());
}

TEST_F(ModeRulesTest, TheEditorsAnswerIsStoredAsANewRuleOrAsTheWholeRule) {
    // An account without rules: the empty table with the add button in its header.
    rules.add(std::vector<ModeRule>{});
    deliverFamily();
    open();
    ASSERT_TRUE(waitUntil([&] { return settled(0); }));
    EXPECT_TRUE(get(u"tid_no_records_message"_s).isVisible());
    QWidget& add = get(u"tid_add_mode_rule"_s);

    // Cancelled: the editor had the new rule, nothing is written.
    click(add);
    ASSERT_EQ(edited.size(), 1u);
    // The add button hands the editor a fresh default rule, not an empty answer or an existing
    // rule.
    EXPECT_EQ(edited[0], ModeRule::instance());
    EXPECT_TRUE(added.empty());
    EXPECT_TRUE(updates.empty());

    // Saved without an id: one new rule.
    editorAnswer = ModeRule::instance().copyWith({.name = u"Weekend"_s});
    // The answer has a name but no id of its own, so it goes to addRule and not to updateRule.
    click(add);
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0].name, u"Weekend"_s);
    EXPECT_TRUE(updates.empty());

    // A row: the editor has that rule; its answer replaces the whole stored form.
    const ModeRule stored{.id = u"r1"_s, .name = u"Homework"_s, .modes = {u"m1"_s}};
    rules.add(std::vector<ModeRule>{stored});
    ASSERT_TRUE(waitUntil([&] { return settled(1); }));
    // The copy keeps the id "r1", which sends the answer to updateRule instead of adding a second
    // rule.
    editorAnswer = stored.copyWith({.name = u"Homework time"_s});
    QAbstractItemView& view = screen->table()->rowsView();
    click(*view.viewport(), view.visualRect(view.model()->index(0, 0)).center());
    // The third visit to the editor: cancelled, saved as new, and now opened from the row, so the
    // stored rule is at index 2.
    ASSERT_EQ(edited.size(), 3u);
    EXPECT_EQ(edited[2], stored);
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0].id, u"r1"_s);
    // The fields are compared as JSON text with the rule's full request form, so a write of just
    // the changed name would fail here.
    EXPECT_EQ(platform::toJsonText(platform::Value(updates[0].fields)),
              platform::toJsonText(platform::Value(editorAnswer->forRequest())));
    // Still the one rule added earlier: editing a row adds nothing.
    EXPECT_EQ(added.size(), 1u);
}

}  // namespace
