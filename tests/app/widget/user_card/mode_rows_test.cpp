/*
 * Builds the rows of the user card from hand-made figures and checks them from outside, by the
 * object names, texts and accessible names of their child widgets and by their answer to clicks
 * and keys. rowFigures supplies an available mode that single tests then alter, rowNames lists
 * what a row holds, and rowText gives the expected wording. That wording goes through the
 * localisation lookup, so a changed translation breaks nothing here, while a changed "tid_" name
 * does. The time-left line and the badges are covered by tables of cases.
 */
#include "app/enum/user_type.h"
#include "app/extensions/int_extensions.h"
#include "app/extensions/string_extensions.h"
#include "app/utils/loc_key.h"
#include "app/widget/user_card/avatar_selector_row_widget.h"
#include "app/widget/user_card/mode_details_row_widget.h"
#include "app/routing/openers.h"
#include "app/widget/user_card/mode_selector_row_widget.h"
#include "tests/support/test_support.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using RowSlot = ModeDetailsFigures::Slot;

// Given seconds, they are formatted as hours and minutes and injected into the text; without them
// the text comes back as looked up.
QString rowText(const QString& key, std::optional<qint64> seconds = std::nullopt) {
    const QString text = locText(u"switch_mode"_s, key);
    return seconds ? StringExtensions::inject(text, IntExtensions::formatSecondsToHm(*seconds)) : text;
}
using RowKind = ModeDetailsFigures::SlotKind;

// The last two numbers of a slot are its start and end in seconds from now, so a past window has
// both below zero. By default the mode has 3600 seconds left and the wider allowance 7200, which
// lets the mode's own time run out first unless a test changes it.
ModeDetailsFigures rowFigures(std::vector<RowSlot> slots, bool current = false) {
    ModeDetailsFigures f;
    f.displayName = u"Games"_s;
    f.modeColor = QColor::fromRgba(0xFFE91C63);
    f.availabilityName = u"ModeAvailabilityType.ALL_GOOD"_s;
    f.slots = std::move(slots);
    f.isCurrentModeRow = current;
    f.limit = 3600;
    f.modeLeft = 3600;
    f.left = 7200;
    return f;
}

// Searches all descendants, hidden ones too, so a name in the list proves that the widget exists
// and not that it can be seen. The result is sorted, so expected lists must be written in sorted
// order.
QStringList rowNames(const QWidget& row) {
    QStringList names;
    for (const QWidget* child : row.findChildren<QWidget*>())
        if (child->objectName().startsWith(u"tid_")) names.append(child->objectName());
    names.sort();
    return names;
}

TEST(ModeDetailsRowWidget, CollapsedShowsTheNextWindowAndTheLinkOpensThemAll) {
    ModeDetailsRowWidget row(rowFigures({{RowKind::prev, u"06:00 — 07:00"_s, -14400, -10800},
                                         {RowKind::future, u"14:00 — 15:00"_s, 3600, 7200},
                                         {RowKind::future, u"18:00 — 19:00"_s, 18000, 21600}}),
                             false);
    // The whole list is compared, which also proves that the other two windows have no widgets
    // while the row is collapsed. The wait of 3600 seconds is the start of the nearer future
    // window; the later one would give 18000.
    EXPECT_EQ(rowNames(row), (QStringList{u"tid_mode_time_slot_Games_0"_s, u"tid_mode_time_slot_Games_available_in"_s,
                                          u"tid_mode_time_slot_Games_show_all"_s}));
    EXPECT_EQ(row.findChild<QLabel*>(u"tid_mode_time_slot_Games_available_in"_s)->text(),
              rowText(u"available_in"_s, 3600));
    row.findChild<QPushButton*>(u"tid_mode_time_slot_Games_show_all"_s)->click();
    // The row is given time in the event loop to open, instead of being read straight after the
    // click.
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return !row.isCollapsed(); }));
    EXPECT_EQ(row.shownSlots().size(), 3u);
    EXPECT_TRUE(row.findChild<QPushButton*>(u"tid_mode_time_slot_Games_hide_all"_s));
    // Once everything is shown, slot 0 is the past window, first in the list given. The number in
    // the name is therefore a place among the shown slots and no lasting identity of a window.
    EXPECT_EQ(row.findChild<QLabel*>(u"tid_mode_time_slot_Games_0"_s)->text(), u"06:00 — 07:00"_s);
}

TEST(ModeDetailsRowWidget, AllWindowsEndedOffersShowAllTimeslots) {
    ModeDetailsFigures f = rowFigures({{RowKind::prev, u"06:00 — 07:00"_s, -14400, -10800}});
    f.available = false;
    f.availabilityName = u"ModeAvailabilityType.NOT_ALLOWED_NOW"_s;
    f.label = u"Not allowed now"_s;
    ModeDetailsRowWidget row(f, false);
    // With no window still to come, no numbered slot appears in the collapsed row. The
    // availability name is part of the label's object name, so a renamed enum text changes this id
    // as well.
    EXPECT_EQ(rowNames(row), (QStringList{u"tid_availability_Games_ModeAvailabilityType.NOT_ALLOWED_NOW"_s,
                                          u"tid_mode_time_slot_Games_show_all"_s}));
    // The button keeps its "show_all" id here; what differs is its accessible name, which must use
    // the timeslots wording.
    EXPECT_EQ(row.findChild<QPushButton*>(u"tid_mode_time_slot_Games_show_all"_s)->accessibleName(),
              rowText(u"show_all_timeslots"_s));
}

// The line shows the smaller of the time to the window's end and the time left to the mode. With
// 1200 to the end and 600 left, 600 is shown and the tooltip appears, because the time runs out
// before the window does.
struct TimeLeftCase {
    const char* name;
    qint64 tillEnd, left, modeLeft;
    bool endsSoon;
    QString shown;  // the time-left line
    bool tooltip;
};

class TimeLeftTest : public ::testing::TestWithParam<TimeLeftCase> {};

TEST_P(TimeLeftTest, TheModeInUseShowsWhatIsLeftOfItsWindow) {
    const TimeLeftCase& c = GetParam();
    ModeDetailsFigures f = rowFigures({{RowKind::current, u"08:00 — 12:00"_s, -3600, c.tillEnd}}, true);
    f.left = c.left;
    f.modeLeft = c.modeLeft;
    ModeDetailsRowWidget row(f, c.endsSoon);
    // The flag changes the label's object name as well as its wording, so finding the label
    // already proves that the right variant was built.
    const QString suffix = c.endsSoon ? u"up_in"_s : u"time_left"_s;
    auto* line = row.findChild<QLabel*>(u"tid_mode_time_slot_Games_"_s + suffix);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->text(), c.shown);
    EXPECT_EQ(bool(row.findChild<QLabel*>(u"tid_mode_time_slot_Games_tooltip"_s)), c.tooltip);
}

// gtest expands these values before it runs the first test body, so the lookup inside rowText must
// already work then and can't depend on the setup of a single test.
INSTANTIATE_TEST_SUITE_P(
    ModeDetailsRowWidget, TimeLeftTest,
    ::testing::Values(TimeLeftCase{"WindowEndsFirst", 1200, 3600, 3600, false, rowText(u"time_left"_s, 1200), false},
                      TimeLeftCase{"ModeTimeEndsFirst", 1200, 600, 600, false, rowText(u"time_left"_s, 600), true},
                      TimeLeftCase{"EndsSoonIsAWarning", 300, 3600, 3600, true, rowText(u"up_in"_s, 300), false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ModeSelectorRowWidget, IsOneButtonNamedByModeAndAvailabilityThatKeysTap) {
    int taps = 0;
    // The profile's name is in lower case and the display name is not, which tells the two apart:
    // the ids and the accessible name keep "games", while the label reads "Games".
    ModeSelectorRowWidget row({.mode = Profile(ProfileFields{.id = u"m1"_s, .name = u"games"_s}),
                               .figures = rowFigures({}),
                               .onTap = [&] { ++taps; }});
    EXPECT_EQ(row.objectName(), u"tid_select_mode_games"_s);
    EXPECT_EQ(row.accessibleName(), u"games, "_s + rowText(u"available"_s));
    EXPECT_EQ(row.findChild<QLabel*>(u"tid_mode_name_games"_s)->text(), u"Games"_s);
    row.show();
    row.setFocus();
    QTest::keyClick(&row, Qt::Key_Return);
    QTest::keyClick(&row, Qt::Key_Space);
    // Return and Space must each count as one tap, without a mouse press.
    EXPECT_EQ(taps, 2);
}

// The row under test has the id "m1" throughout, so "m1" in current or selected means this row and
// "m2" means some other mode.
struct BadgeCase {
    const char* name;
    std::optional<QString> current, selected;
    bool manager, opener;
    QStringList marks;  // the badge and edit test ids
    bool coloured;      // border in the mode's colour
};

class BadgeTest : public ::testing::TestWithParam<BadgeCase> {};

TEST_P(BadgeTest, MarksAndEditLink) {
    const BadgeCase& c = GetParam();
    // The opener is set here but not cleared, and ParentWithoutAnEditor needs it to be empty when
    // its turn comes after cases that set it.
    if (c.opener) Openers::current().modeEditor = [](QWidget*, const QString&) {};
    const Profile mode(ProfileFields{.id = u"m1"_s, .name = u"Games"_s, .bgColor = QColor::fromRgba(0xFFE91C63)});
    ModeSelectorRowWidget row({.mode = mode,
                               .figures = rowFigures({}),
                               .currentModeId = c.current,
                               .selectedModeId = c.selected,
                               .viewerIsManager = c.manager});
    // Keeps the badge and edit names and drops the rest, such as the mode's name label.
    QStringList marks = rowNames(row).filter(QRegularExpression(u"in_use|selected|edit"_s));
    EXPECT_EQ(marks, c.marks);
    EXPECT_EQ(row.borderColor() == mode.bgColor, c.coloured);
}

// In use wins over selected, so a row that is both carries one mark. The edit link needs a
// manager, an editor to open and a known current mode: the first case has the first two and still
// shows nothing. The border is coloured in the cases where the row is the selected one.
INSTANTIATE_TEST_SUITE_P(
    ModeSelectorRowWidget, BadgeTest,
    ::testing::Values(
        BadgeCase{"NothingKnownNoMarks", std::nullopt, std::nullopt, true, true, {}, false},
        BadgeCase{"InUseAndSelectedSaysInUse", u"m1"_s, u"m1"_s, false, true, {u"tid_mode_in_use_Games"_s}, true},
        BadgeCase{"SelectedOnly", u"m2"_s, u"m1"_s, false, true, {u"tid_mode_selected_Games"_s}, true},
        BadgeCase{"ParentWhileAModeIsInUse", u"m2"_s, std::nullopt, true, true, {u"tid_mode_edit_Games"_s}, false},
        BadgeCase{"ParentWithoutAnEditor", u"m2"_s, std::nullopt, true, false, {}, false},
        BadgeCase{"ChildNeverEdits", u"m2"_s, std::nullopt, false, true, {}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AvatarSelectorRowWidget, ShowsNameAndRoleExceptForSomeoneElse) {
    AvatarFields fields;
    fields.id = u"a1"_s;
    fields.name = u"Tom"_s;
    fields.userType = UserType::TRUSTED_CHILD;
    int taps = 0;
    AvatarSelectorRowWidget row(u"tid_user_a1"_s, Avatar(fields), [&] { ++taps; });
    ASSERT_TRUE(row.roleLine());
    // The id of the role line is put together from the person's name and the user type, so it
    // changes with either.
    EXPECT_EQ(row.roleLine()->objectName(), u"user_selector_type_Tom_UserType.TRUSTED_CHILD"_s);
    EXPECT_EQ(row.roleLine()->text(), UserTypeExt::title(UserType::TRUSTED_CHILD));
    EXPECT_EQ(row.accessibleName(), u"Tom"_s);
    row.show();
    row.setFocus();
    // Key_Enter is the key on the number pad, which Qt reports apart from Key_Return.
    QTest::keyClick(&row, Qt::Key_Enter);
    EXPECT_EQ(taps, 1);

    // The id and user type stay as they were; only the name, now the localised "other" text, and
    // the row's test id change, and the role line must go.
    fields.name = locText(u"page_splash"_s, u"other"_s);
    AvatarSelectorRowWidget other(u"tid_user_other"_s, Avatar(fields), {});
    EXPECT_FALSE(other.roleLine());
    EXPECT_TRUE(other.findChild<QLabel*>(u"user_selector_name_"_s + fields.name));
}

}  // namespace
