/*
 * Drives MobileAvatarSettingsView through fake dependencies and checks what it shows and what it
 * asks of its callbacks. The fixture holds the family, the selected member and the manager flag as
 * live sources that a test can change before or after opening the sheet. Tab building, deletion,
 * summaries and toasts go to callbacks that append to vectors, and closeRequested raises a
 * counter. The cases cover which member is shown, which layout a parent or a child gets, and how a
 * deletion is refused, cancelled, confirmed or not stored.
 */
#include "app/ui/mobile_settings/mobile_avatar_settings_view.h"

#include "app/extensions/string_extensions.h"
#include "app/utils/loc_key.h"
#include "app/utils/value_stream_controller.h"
#include "app/widget/dialogs/mobile_confirm_dialog.h"
#include "app/widget/tabs/material_tabs_new.h"
#include "tests/app/ui/mobile_modes/mode_time_test_support.h"

#include <QAbstractButton>
#include <QLabel>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Starts from a default Avatar, so fields not named here keep their defaults. The user id is
// separate from the avatar id, which lets two members belong to one user.
Avatar memberSheetAvatar(const QString& id, const QString& name, UserType type, const QString& userId) {
    return Avatar().copyWith({.id = id, .groupId = u"g"_s, .name = name, .userId = userId, .userType = type});
}

// Family index 0 is the manager and index 1 the child; tests rely on that order when they select
// or rename a member.
class MemberSheetTest : public mode_time_test::ModeTimeScreenTest {
protected:
    MemberSheetTest() {
        family = {memberSheetAvatar(u"mom"_s, u"Mom"_s, UserType::ACCOUNT_MANAGER, u"u-mom"_s),
                  memberSheetAvatar(u"ann"_s, u"Ann"_s, UserType::CHILD, u"u-ann"_s)};
    }
    // A source filled before this call has its value ready when the view is built; one filled
    // afterwards needs another drainEvents() before anything is checked. Every callback captures
    // the fixture, so the records stay readable after the view has asked to close.
    MobileAvatarSettingsView* open(MobileAvatarSettingsArgs args) {
        MobileAvatarSettingsView::Dependencies d;
        d.avatars = liveSourceOf(avatars);
        d.selectedAvatar = liveSourceOf(selected);
        d.isManager = liveSourceOf(manager);
        d.loggedUserId = [this] { return loggedUser; };
        d.appVersion = u"3.2.1"_s;
        // The label carries the tab number in its object name, so a test can tell which tab is
        // visible without building the real pages.
        d.makeTab = [this](int tab, const QString& avatarId, QWidget* parent) -> QWidget* {
            tabsMade.push_back({tab, avatarId});
            auto* page = new QLabel(u"tab %1"_s.arg(tab), parent);
            page->setObjectName(u"stand_in_tab_%1"_s.arg(tab));
            return page;
        };
        // The id is recorded before the outcome is returned, so a refused deletion still leaves
        // its entry in `deleted`.
        d.deleteMember = [this](Avatar avatar) -> QCoro::Task<bool> {
            deleted.push_back(avatar.id);
            co_return deleteStores;
        };
        d.openSummary = [this](const QString& id) { summaries.push_back(id); };
        d.showToast = [this](const ToastOptions& toast) { toasts.push_back({*toast.text, toast.type}); };
        view = onPage(new MobileAvatarSettingsView(std::move(d), std::move(args)));
        QObject::connect(view, &MobileAvatarSettingsView::closeRequested, [this] { ++closes; });
        testing_support::drainEvents();
        return view;
    }
    // Looks past hidden widgets with the same id and returns the first visible one, or nullptr. A
    // widget that exists but is hidden therefore counts as not shown.
    QWidget* shown(const QString& id) {
        for (QWidget* widget : window().findChildren<QWidget*>(id))
            if (widget->isVisible()) return widget;
        return nullptr;
    }

    ValueStreamController<std::vector<Avatar>> avatars;
    ValueStreamController<Avatar> selected;
    ValueStreamController<bool> manager{true};
    std::vector<Avatar> family;
    // Matches the user id of family[0], so the signed-in user is the parent unless a test changes
    // it.
    std::optional<QString> loggedUser = u"u-mom"_s;
    bool deleteStores = true;
    MobileAvatarSettingsView* view = nullptr;
    std::vector<std::pair<int, QString>> tabsMade;
    std::vector<QString> deleted;
    std::vector<QString> summaries;
    std::vector<std::pair<QString, ToastType>> toasts;
    int closes = 0;
};

TEST_F(MemberSheetTest, WithoutAMemberToShowTheWaitingScreenStays) {
    // No id and nobody selected here; then an id the family does not have.
    avatars.add(family);
    open({});
    EXPECT_TRUE(get(u"tid_avatar_settings_waiting"_s).isVisible());
    // Now somebody is selected, but the id "ghost" matches nobody in the family, so the sheet
    // still has no member to show.
    selected.add(memberSheetAvatar(u"ghost"_s, u"Ghost"_s, UserType::CHILD, u"u-g"_s));
    testing_support::drainEvents();
    EXPECT_TRUE(get(u"tid_avatar_settings_waiting"_s).isVisible());
    // No tab may be built before there is a member to build it for.
    EXPECT_TRUE(tabsMade.empty());
}

TEST_F(MemberSheetTest, AParentSeesFourTabsOnTheAskedOneAndTheDeleteAndSummaryButtons) {
    avatars.add(family);
    selected.add(family[0]);
    // The asked member (ann) differs from the selected one (mom), which is what makes the summary
    // and delete buttons appear.
    open({.initialTab = 3, .avatarId = u"ann"_s});
    EXPECT_TRUE(shown(u"tid_avatar_settings_parents"_s));
    auto* tabs = find<MaterialTabsNew>(u"tid_avatar_settings_tabs"_s);
    ASSERT_TRUE(tabs);
    EXPECT_EQ(tabs->currentIndex(), 3);
    EXPECT_TRUE(shown(u"stand_in_tab_3"_s));
    ASSERT_FALSE(tabsMade.empty());
    // Only the last request is compared, so the test does not depend on whether other tabs were
    // made before it.
    EXPECT_EQ(tabsMade.back(), (std::pair<int, QString>{3, u"ann"_s}));
    EXPECT_TRUE(shown(u"tid_user_summary"_s));
    EXPECT_TRUE(shown(u"tid_avatar_settings_delete"_s));
    EXPECT_TRUE(shown(u"settings_close"_s));
    EXPECT_EQ(find<QLabel>(u"tid_avatar_settings_title"_s)->text(), u"Ann’s "_s + locText(u"global"_s, u"settings"_s));
    grab(*view, u"avatar_settings_parents"_s);

    // One click must do both things: ask to close the sheet and pass on the shown member's id, not
    // the selected one's.
    click(*shown(u"tid_user_summary"_s));
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(summaries, std::vector<QString>{u"ann"_s});
}

TEST_F(MemberSheetTest, TheMemberSelectedHereHasNoSummaryOrDeleteButton) {
    avatars.add(family);
    selected.add(family[0]);
    open({});  // no id: the member selected here
    EXPECT_TRUE(shown(u"tid_avatar_settings_parents"_s));
    EXPECT_FALSE(shown(u"tid_user_summary"_s));
    EXPECT_FALSE(shown(u"tid_avatar_settings_delete"_s));
    click(*shown(u"settings_close"_s));
    EXPECT_EQ(closes, 1);
}

TEST_F(MemberSheetTest, AChildSeesOnlyTheDetailsAndTheVersionWhateverTabWasAsked) {
    // The flag is changed before open(), so the sheet is built for a child from the start.
    manager.add(false);
    avatars.add(family);
    selected.add(family[1]);
    open({.initialTab = 3});
    EXPECT_TRUE(shown(u"tid_avatar_settings_kids"_s));
    EXPECT_FALSE(find<MaterialTabsNew>(u"tid_avatar_settings_tabs"_s));
    EXPECT_TRUE(shown(u"stand_in_tab_0"_s));
    // Comparing the whole vector proves that tab 3 was never requested, not merely hidden.
    EXPECT_EQ(tabsMade, (std::vector<std::pair<int, QString>>{{0, u"ann"_s}}));
    EXPECT_EQ(find<QLabel>(u"tid_avatar_settings_version"_s)->text(),
              locText(u"update_available"_s, u"version"_s) + u" 3.2.1"_s);
    grab(*view, u"avatar_settings_kids"_s);
}

TEST_F(MemberSheetTest, TheTitleIsCutAfterThirtyCharactersAndFollowsARename) {
    // The limit itself: 30 characters stay whole, while 31 become the first 30 plus an ellipsis,
    // placed before the possessive ending.
    EXPECT_EQ(MobileAvatarSettingsView::titleFor(QString(30, u'a')),
              QString(30, u'a') + u"’s "_s + locText(u"global"_s, u"settings"_s));
    EXPECT_EQ(MobileAvatarSettingsView::titleFor(QString(31, u'a')),
              QString(30, u'a') + u"…’s "_s + locText(u"global"_s, u"settings"_s));
    avatars.add(family);
    open({.avatarId = u"ann"_s});
    // Only the name changes; the id stays "ann", so the sheet must treat this as the same member.
    family[1] = family[1].copyWith({.name = u"Annie"_s});
    const std::size_t before = tabsMade.size();
    avatars.add(family);
    testing_support::drainEvents();
    EXPECT_EQ(find<QLabel>(u"tid_avatar_settings_title"_s)->text(),
              u"Annie’s "_s + locText(u"global"_s, u"settings"_s));
    EXPECT_EQ(tabsMade.size(), before);  // the open tab keeps what is typed in it
}

TEST_F(MemberSheetTest, AMemberDeletedElsewhereFallsBackToTheWaitingScreen) {
    avatars.add(family);
    open({.avatarId = u"ann"_s});
    EXPECT_TRUE(shown(u"tid_avatar_settings_parents"_s));
    // The new list lacks ann while the sheet is open on her.
    avatars.add(std::vector<Avatar>{family[0]});
    testing_support::drainEvents();
    EXPECT_TRUE(get(u"tid_avatar_settings_waiting"_s).isVisible());
}

TEST_F(MemberSheetTest, DeletingTheSignedInUsersOwnMemberIsRefusedWithoutADialog) {
    // A second member of the same user: its avatar id differs from the selected "mom", so the
    // delete button is shown, but its user id equals loggedUser, so the click is refused with an
    // error toast.
    family.push_back(memberSheetAvatar(u"mom2"_s, u"Mom at work"_s, UserType::ACCOUNT_MANAGER, u"u-mom"_s));
    avatars.add(family);
    selected.add(family[0]);
    open({.avatarId = u"mom2"_s});
    click(*shown(u"tid_avatar_settings_delete"_s));
    testing_support::drainEvents();
    EXPECT_FALSE(shown(u"tid_dialog_submit"_s));
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts[0].second, ToastType::ERROR);
    EXPECT_TRUE(deleted.empty());
}

// The toast and the closing follow what the deletion stored.
class MemberSheetDelete : public MemberSheetTest, public testing::WithParamInterface<bool> {};

TEST_P(MemberSheetDelete, ConfirmedAfterTheCountdownTheSheetClosesOnlyOnceStored) {
    deleteStores = GetParam();
    avatars.add(family);
    selected.add(family[0]);
    open({.avatarId = u"ann"_s});
    click(*shown(u"tid_avatar_settings_delete"_s));
    auto* dialog = window().findChild<MobileConfirmDialog*>();
    ASSERT_TRUE(dialog);
    auto* submit = static_cast<QAbstractButton*>(shown(u"tid_dialog_submit"_s));
    ASSERT_TRUE(submit);
    EXPECT_FALSE(submit->isEnabled());  // the countdown runs
    // Moving the test clock and calling tick() by hand takes the dialog past its countdown without
    // a real wait.
    advanceClock(std::chrono::seconds(3));
    dialog->tick();
    testing_support::drainEvents();
    // Looked up again, so the check holds even if the tick replaced the button.
    submit = static_cast<QAbstractButton*>(shown(u"tid_dialog_submit"_s));
    ASSERT_TRUE(submit);
    EXPECT_TRUE(submit->isEnabled());
    click(*submit);
    // The deletion is a coroutine, so its result may come after the click returns; the toast marks
    // its end.
    ASSERT_TRUE(waitUntil([&] { return !toasts.empty(); }));
    EXPECT_EQ(deleted, std::vector<QString>{u"ann"_s});
    EXPECT_EQ(toasts[0].second, deleteStores ? ToastType::SUCCESS : ToastType::ERROR);
    // A deletion that was not stored leaves the sheet open.
    EXPECT_EQ(closes, deleteStores ? 1 : 0);
    if (deleteStores)
        EXPECT_EQ(toasts[0].first,
                  StringExtensions::inject(locText(u"global"_s, u"delete_user_confirm_success"_s), u"Ann"_s));
}

INSTANTIATE_TEST_SUITE_P(Outcomes, MemberSheetDelete, testing::Bool(), [](const testing::TestParamInfo<bool>& info) {
    return std::string(info.param ? "Stored" : "Refused");
});

// Cancelling must leave no trace: no deletion, no toast, and the sheet still open.
TEST_F(MemberSheetTest, CancellingTheDeletionDeletesNothing) {
    avatars.add(family);
    open({.avatarId = u"ann"_s});
    click(*shown(u"tid_avatar_settings_delete"_s));
    auto* cancel = shown(u"tid_dialog_cancel"_s);
    ASSERT_TRUE(cancel);
    click(*cancel);
    testing_support::drainEvents();
    EXPECT_TRUE(deleted.empty());
    EXPECT_TRUE(toasts.empty());
    EXPECT_EQ(closes, 0);
}

}  // namespace
