/*
 * Checks the tab that lists the modes of one member, "ann", with a switch, a week view and an edit
 * icon for each. Modes and members come in through streams; link changes, opened modes and toasts
 * are recorded by the fixture. A switch asks for links to be added or removed and shows the stored
 * state, so it moves only after a test publishes the changed modes. Writes can be held at a gate,
 * which lets a test look at the tab between the request and the store's answer.
 */
#include "app/ui/mobile_settings/mobile_avatar_modes_settings_tab.h"

#include "app/utils/loc_key.h"
#include "app/utils/value_stream_controller.h"
#include "app/widget/fields/switch_field.h"
#include "tests/support/hand_gate.h"
#include "tests/support/screen_test.h"

#include <QLabel>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using testing_support::ScreenTest;

namespace {

// Links are prefixed ids: "avat_" plus a member's id, or "acc_" plus an account's.
Profile memberModesMode(const QString& id, const QString& name, QStringList linked, bool blocked = false,
                        std::optional<std::vector<TimeSlot>> slots = std::nullopt) {
    Profile::Changes changes{
        .id = std::optional<QString>(id), .name = name, .blocked = blocked, .linkedSmartIds = linked};
    // Set only when given, so that a mode without slots keeps the default of Profile and is not
    // overwritten with an empty list.
    if (slots) changes.timeSlots = *slots;
    return Profile().copyWith(changes);
}

struct MemberModesWrite {
    QString modeId;
    QStringList add;
    QStringList remove;
};

class MemberModesTabTest : public ScreenTest {
protected:
    MobileAvatarModesSettingsTab* open() {
        MobileAvatarModesSettingsTab::Dependencies d;
        d.modes = liveSourceOf(modes);
        d.avatars = liveSourceOf(avatars);
        // Both clocks come from the fixture's now(), so the day shown as today and the timestamp
        // used for comparisons cannot disagree.
        d.dateTimeNow = [this] { return now(); };
        d.now = [this] { return platform::Timestamp::fromMillisecondsSinceEpoch(now().toMSecsSinceEpoch()); };
        // A plain lambda that forwards to a static coroutine. The arguments are moved into
        // by-value parameters, so they survive in the coroutine's frame while the gate holds it.
        d.changeLinks = [this](QString id, QStringList add, QStringList remove) {
            return write(this, std::move(id), std::move(add), std::move(remove));
        };
        d.openMode = [this](QWidget*, const QString& id) { opened.push_back(id); };
        d.showToast = [this](const ToastOptions& toast) { toasts.push_back(toast); };
        tab = show(new MobileAvatarModesSettingsTab(std::move(d), u"ann"_s));
        window().resize(560, 1200);
        testing_support::drainEvents();
        return tab;
    }
    static QCoro::Task<bool> write(MemberModesTabTest* test, QString id, QStringList add, QStringList remove) {
        // Recorded before the wait, so a held write is already visible to the test.
        test->writes.push_back({id, add, remove});
        if (test->holdWrite) co_await test->writeGate.wait();
        // Read after the gate opens, so the value at that moment decides the answer, not the one
        // at the click.
        co_return test->writeStored;
    }
    // The second member is there so that replacing an account link has someone besides Ann to
    // name.
    void family() {
        avatars.add(std::vector<Avatar>{Avatar().copyWith({.id = u"ann"_s, .name = u"Ann"_s}),
                                        Avatar().copyWith({.id = u"ben"_s, .name = u"Ben"_s})});
    }
    QStringList order() { return tab->shownOrder(); }

    ValueStreamController<std::vector<Profile>> modes;
    ValueStreamController<std::vector<Avatar>> avatars;
    MobileAvatarModesSettingsTab* tab = nullptr;
    std::vector<MemberModesWrite> writes;
    std::vector<QString> opened;
    std::vector<ToastOptions> toasts;
    bool writeStored = true;
    // Must be set before the click; a write that has passed the check is no longer held.
    bool holdWrite = false;
    testing_support::HandGate writeGate;
};

// The first order puts linked modes before unlinked ones, each group by name: Bedtime, Study, then
// Games. It must hold while switches change, so that a row does not jump away under the user's
// finger.
TEST_F(MemberModesTabTest, TheFirstOrderHoldsWhileSwitchingAndANewModeComesFirst) {
    family();
    modes.add(std::vector<Profile>{memberModesMode(u"s"_s, u"Study"_s, {u"avat_ann"_s}),
                                   memberModesMode(u"g"_s, u"Games"_s, {}),
                                   memberModesMode(u"b"_s, u"Bedtime"_s, {u"avat_ann"_s})});
    open();
    EXPECT_EQ(order(), (QStringList{u"b"_s, u"s"_s, u"g"_s}));
    grab(*tab, u"member_modes_tab"_s);

    click(get(u"tid_switch_mode_Games_for_Ann"_s));
    testing_support::drainEvents();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].modeId, u"g"_s);
    EXPECT_EQ(writes[0].add, QStringList{u"avat_ann"_s});
    EXPECT_TRUE(writes[0].remove.isEmpty());
    // The stored mode comes back linked: nothing moves.
    modes.add(std::vector<Profile>{memberModesMode(u"s"_s, u"Study"_s, {u"avat_ann"_s}),
                                   memberModesMode(u"g"_s, u"Games"_s, {u"avat_ann"_s}),
                                   memberModesMode(u"b"_s, u"Bedtime"_s, {u"avat_ann"_s})});
    testing_support::drainEvents();
    EXPECT_EQ(order(), (QStringList{u"b"_s, u"s"_s, u"g"_s}));
    EXPECT_TRUE(find<SwitchField>(u"tid_switch_mode_Games_for_Ann"_s)->value());

    // Art is new and unlinked, second in the published list and still shown first, ahead of the
    // linked modes. The rows already known keep their order behind it.
    modes.add(std::vector<Profile>{
        memberModesMode(u"s"_s, u"Study"_s, {u"avat_ann"_s}), memberModesMode(u"a"_s, u"Art"_s, {}),
        memberModesMode(u"g"_s, u"Games"_s, {u"avat_ann"_s}), memberModesMode(u"b"_s, u"Bedtime"_s, {u"avat_ann"_s})});
    testing_support::drainEvents();
    EXPECT_EQ(order(), (QStringList{u"a"_s, u"b"_s, u"s"_s, u"g"_s}));
}

TEST_F(MemberModesTabTest, TheSavedToastWaitsForTheStoreAndAFailureSaysSo) {
    family();
    modes.add(std::vector<Profile>{memberModesMode(u"s"_s, u"Study"_s, {u"avat_ann"_s})});
    open();
    holdWrite = true;
    // The last mode may be switched off like any other.
    click(get(u"tid_switch_mode_Study_for_Ann"_s));
    // The request is out but unanswered here, so a toast at this point would claim a save that has
    // not happened.
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].remove, QStringList{u"avat_ann"_s});
    EXPECT_TRUE(toasts.empty());
    writeGate.open();
    testing_support::drainEvents();
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts[0].type, ToastType::SUCCESS);
    EXPECT_EQ(toasts[0].text, locText(u"global"_s, u"message_save"_s));
    // The switch shows what is stored, not what was asked.
    EXPECT_TRUE(find<SwitchField>(u"tid_switch_mode_Study_for_Ann"_s)->value());

    // No changed mode was published, so the switch is still on and the second click asks for the
    // same removal. This time the store answers false and an error toast must follow.
    holdWrite = false;
    writeStored = false;
    click(get(u"tid_switch_mode_Study_for_Ann"_s));
    testing_support::drainEvents();
    ASSERT_EQ(toasts.size(), 2u);
    EXPECT_EQ(toasts[1].type, ToastType::ERROR);
}

// The account link is swapped for one link per member. Adding only Ann while removing "acc_fam"
// would take the mode away from Ben.
TEST_F(MemberModesTabTest, SwitchingOnAModeOfTheWholeAccountLinksEveryMemberInItsPlace) {
    family();
    modes.add(std::vector<Profile>{memberModesMode(u"f"_s, u"Family"_s, {u"acc_fam"_s})});
    open();
    auto* toggle = find<SwitchField>(u"tid_switch_mode_Family_for_Ann"_s);
    ASSERT_NE(toggle, nullptr);
    EXPECT_FALSE(toggle->value());  // the account's link is not the member's
    click(*toggle);
    testing_support::drainEvents();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].add, (QStringList{u"avat_ann"_s, u"avat_ben"_s}));
    EXPECT_EQ(writes[0].remove, QStringList{u"acc_fam"_s});
}

TEST_F(MemberModesTabTest, ABlockedModesSwitchDoesNotMoveAndTheRowSaysWhy) {
    family();
    modes.add(std::vector<Profile>{memberModesMode(u"x"_s, u"Exams"_s, {}, true)});
    open();
    auto* toggle = find<SwitchField>(u"tid_switch_mode_Exams_for_Ann"_s);
    ASSERT_NE(toggle, nullptr);
    EXPECT_FALSE(toggle->isEnabled());
    // Shows that the disabled switch itself sends no write; the row around it is tried separately
    // below.
    click(*toggle);
    EXPECT_TRUE(writes.empty());
    // Drops whatever the click on the switch may have raised, so the count below belongs to the
    // tap on the row alone.
    toasts.clear();
    // A tap on the row's text.
    QWidget& row = get(u"tid_mode_permission_Exams"_s);
    click(row, QPoint(10, row.height() / 2));
    EXPECT_TRUE(writes.empty());
    EXPECT_FALSE(toggle->value());
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts[0].text, locText(u"global"_s, u"message_mode_disabled"_s));
    grab(*tab, u"member_modes_tab_blocked"_s);
}

TEST_F(MemberModesTabTest, OneCardShowsTheWholeWeekAtATime) {
    family();
    const QStringList saturday{u"sat"_s};
    // A slot that starts and ends at 00:00:00 covers the whole day, so Saturday must read as
    // available for 24 hours. Monday has no slot and must read as not available.
    modes.add(std::vector<Profile>{
        memberModesMode(u"s"_s, u"Study"_s, {u"avat_ann"_s}, false,
                        std::vector<TimeSlot>{TimeSlot(saturday, u"00:00:00"_s, u"00:00:00"_s, QString())}),
        memberModesMode(u"g"_s, u"Games"_s, {})});
    open();
    // Collapsed: today's row alone (the fixture's clock is a Friday).
    EXPECT_NE(find(u"tid_mode_Study_day_fri"_s), nullptr);
    EXPECT_EQ(find(u"tid_mode_Study_day_sat"_s), nullptr);
    click(get(u"tid_show_all_Study"_s));
    EXPECT_EQ(tab->expandedModeId(), std::optional<QString>(u"s"_s));
    // The other days' rows exist only while the card is expanded, so this lookup has to come after
    // the click.
    QWidget* saturdayRow = find(u"tid_mode_Study_day_sat"_s);
    ASSERT_NE(saturdayRow, nullptr);
    QStringList texts;
    // The labels inside a row are gathered by type, since the test knows the id of the row but not
    // theirs.
    for (QLabel* label : saturdayRow->findChildren<QLabel*>()) texts.append(label->text());
    EXPECT_TRUE(texts.contains(locText(u"time_slot_dialog"_s, u"available_24_hours"_s)));
    QStringList mondayTexts;
    for (QLabel* label : get(u"tid_mode_Study_day_mon"_s).findChildren<QLabel*>()) mondayTexts.append(label->text());
    EXPECT_TRUE(mondayTexts.contains(locText(u"page_user"_s, u"not_available"_s)));
    grab(*tab, u"member_modes_tab_expanded"_s);

    // Expanding Games must collapse Study: a single expanded id is kept, and Study's Saturday row
    // can no longer be found.
    click(get(u"tid_show_all_Games"_s));
    EXPECT_EQ(tab->expandedModeId(), std::optional<QString>(u"g"_s));
    EXPECT_EQ(find(u"tid_mode_Study_day_sat"_s), nullptr);
    click(get(u"tid_mode_edit_Games"_s));
    // The callback receives the mode's id "g", although the widgets are looked up by the mode's
    // name.
    EXPECT_EQ(opened, std::vector<QString>{u"g"_s});
}

// The member's name in the accessible name tells a screen reader user whose mode the switch
// controls.
TEST_F(MemberModesTabTest, SwitchesAreNamedForTheMember) {
    family();
    modes.add(std::vector<Profile>{memberModesMode(u"s"_s, u"Study"_s, {u"avat_ann"_s})});
    open();
    auto* toggle = find<SwitchField>(u"tid_switch_mode_Study_for_Ann"_s);
    ASSERT_NE(toggle, nullptr);
    EXPECT_TRUE(toggle->accessibleName().contains(u"Ann"_s));
    // Focus policies are bit flags, and StrongFocus contains TabFocus, so the bit is masked out
    // and compared rather than the whole value.
    EXPECT_EQ(toggle->focusPolicy() & Qt::TabFocus, Qt::TabFocus);
}

}  // namespace
