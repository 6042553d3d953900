/*
 * Tests the editor of a single mode: its tabs, its delayed saving, the member links and deletion.
 * Edits from a tab change the editor's own copy at once and are gathered into one write, which
 * goes out when the wait ends, when savePending() is called or when the editor closes. The main
 * fixture feeds account, modes and members through streams and records what comes out, so a case
 * typically calls open(), edits, settles and compares. Two further fixtures run the saving against
 * a store and the opening through the program's own slot.
 */
#include "app/ui/mobile_modes/mobile_mode_view.h"

#include "app/extensions/string_extensions.h"
#include "app/main/globals_provider.h"
#include "app/root/mode_editor_routes.h"
#include "app/root/root_openers.h"
#include "app/routing/openers.h"
#include "app/services/global_data_holder.h"
#include "app/services/profile_service.h"
#include "app/ui/mobile_modes/mode_general_tab.h"
#include "app/utils/loc_key.h"
#include "app/utils/value_stream_controller.h"
#include "app/widget/dialogs/mobile_confirm_dialog.h"
#include "app/widget/fields/input_dropdown_field.h"
#include "app/widget/fields/input_field.h"
#include "app/widget/fields/multiplier_field.h"
#include "app/widget/fields/switch_field.h"
#include "app/widget/fields/switch_text_field.h"
#include "app/widget/overlay/blurred_popup.h"
#include "app/widget/tabs/material_tabs_new.h"
#include "platform/firestore/firestore.h"
#include "server/server.h"
#include "tests/support/account_sign_in.h"
#include "tests/support/cheap_auth_options.h"
#include "tests/support/screen_test.h"

#include <QLabel>
#include <QLineEdit>
#include <QTabBar>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

Avatar modeViewMember(const QString& id, const QString& name, UserType type = UserType::CHILD) {
    return Avatar().copyWith({.id = id, .name = name, .userType = type});
}

// A link to a member is "avat_" plus the member's id, so the default mode is linked to Tim, whose
// id is kid.
Profile modeViewMode(QStringList links = {u"avat_kid"_s}) {
    return Profile(ProfileFields{.id = u"school"_s, .name = u"School"_s, .linkedSmartIds = std::move(links)});
}

Account modeViewAccount(QStringList features = {}) {
    Account account;
    account.accountId = u"fam"_s;
    account.name = u"Family"_s;
    account.featuresEnabled = std::move(features);
    return account;
}

// One question put to lastModeCheck. avatarId names the member being unlinked and is empty when
// the whole mode is to be deleted.
struct ModeViewCheck {
    std::optional<QString> avatarId;
    LastModeAction action;
};

// A stand-in for a tab another feature builds: it shows the mode's name and hands a
// renamed copy back when asked.
class StandInModeTab : public ModeEditorTab {
public:
    using ModeEditorTab::ModeEditorTab;
    // Keeps the latest copy, on which rename() builds. A rename after a delivery therefore carries
    // the delivered values along.
    void setMode(const Profile& mode) override {
        shown = mode;
        ++deliveries;
    }
    // Takes the way a real tab takes: the changed copy goes to the editor through updateMode, and
    // nothing is saved from here.
    void rename(const QString& name) { updateMode(shown.copyWith({.name = name})); }
    Profile shown;
    int deliveries = 0;
};

// The editor over the test's own lists, with its writes, toasts, checks and deletions
// recorded.
class MobileModeViewTest : public testing_support::ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        window().resize(620, 900);
        addPopupLayer();
        // One manager and two children. The order matters, because the quick picks list their
        // links in it: mom, kid, teen.
        avatars.add(std::vector<Avatar>{modeViewMember(u"mom"_s, u"Ann"_s, UserType::ACCOUNT_MANAGER),
                                        modeViewMember(u"kid"_s, u"Tim"_s), modeViewMember(u"teen"_s, u"Zoe"_s)});
    }

    MobileModeView::Dependencies dependencies() {
        MobileModeView::Dependencies d;
        d.facts.isSuperAdmin = liveSourceOf(staff);
        d.account = liveSourceOf(account);
        d.modes = liveSourceOf(modes);
        d.avatars = liveSourceOf(avatars);
        d.saveMode = [this](QString modeId, platform::ValueMap fields) -> QCoro::Task<bool> {
            // The written map is turned back into a Profile, so cases can compare plain fields. A
            // refused write is recorded as well.
            writes.push_back({modeId, Profile::fromDocumentSnapshot(modeId, fields)});
            co_return writeSucceeds;
        };
        d.deleteMode = [this](const QString& id) { deleted.append(id); };
        d.logDeletion = [this](const Profile& mode) { logged.append(*mode.id); };
        d.lastModeCheck = [this](QWidget*, const Profile&, const std::optional<QString>& avatarId,
                                 LastModeAction action) -> QCoro::Task<bool> {
            checks.push_back({avatarId, action});
            co_return checkAnswer;
        };
        d.showToast = [this](const QString& text, ToastType type) { toasts.push_back({text, type}); };
        // The one tab factory that is set. The other special tabs have none and fall back to a
        // placeholder.
        d.applicationsTab = [this](const QString& modeId, ModeEditorTab::UpdateMode update, QWidget* parent) {
            factoryModeIds.append(modeId);
            standIn = new StandInModeTab(std::move(update), parent);
            standIn->setObjectName(u"tid_stand_in_tab"_s);
            return standIn.data();
        };
        return d;
    }

    MobileModeView* open(const Profile& mode = modeViewMode()) {
        // A second mode is in the list, so the editor has to find its own by id and cannot just
        // take the only one.
        modes.add(std::vector<Profile>{mode, Profile(ProfileFields{.id = u"games"_s, .name = u"Games"_s})});
        view = show(new MobileModeView(dependencies(), {.modeId = *mode.id}));
        // The view is also the context object, so the connection ends with it.
        QObject::connect(view, &MobileModeView::closeRequested, view, [this] { ++closes; });
        // Left alone when a case has already delivered an account of its own.
        if (!account.currentValue()) account.add(modeViewAccount());
        settle();
        return view;
    }
    void settle() { testing_support::drainEvents(); }
    ModeGeneralTab* general() { return find<ModeGeneralTab>(u"tid_mode_general_tab"_s); }
    QLineEdit* nameEdit() { return find<QLineEdit>(u"tid_mode_name_field"_s); }
    QString explainer() { return find<QLabel>(u"tid_multiplier_explainer"_s)->text(); }
    // The object name ends in the member's name, such as Tim, not in the id.
    SwitchField* memberSwitch(const QString& name) {
        return find<SwitchField>(u"tid_mode_dialog_avatar_switch_"_s + name);
    }
    void chooseMultiplier(double value) {
        auto* field = find<MultiplierField>(u"tid_multiplier"_s);
        // Must match the order of the entries in the dropdown, because the position is what gets
        // chosen: 0.5 is found at index 1 and so picks the second entry.
        const std::vector<double> choices{0, 0.5, 1};
        const auto at = std::find(choices.begin(), choices.end(), value);
        // A failed ASSERT returns from this helper alone; the calling case goes on.
        ASSERT_NE(at, choices.end());
        field->dropdown()->choose(int(at - choices.begin()));
        settle();
    }
    // The confirmation still open.
    MobileConfirmDialog* confirmation() {
        // A dismissed dialog can still be found among the children, so closed ones are skipped.
        // Null means that no question is open.
        for (auto* shown : window().findChildren<MobileConfirmDialog*>(u"tid_delete_mode_dialog"_s))
            if (!shown->closed()) return shown;
        return nullptr;
    }

    ValueStreamController<bool> staff{false};
    ValueStreamController<Account> account;
    ValueStreamController<std::vector<Profile>> modes;
    ValueStreamController<std::vector<Avatar>> avatars;
    MobileModeView* view = nullptr;
    std::vector<std::pair<QString, Profile>> writes;
    bool writeSucceeds = true;
    std::vector<std::pair<QString, ToastType>> toasts;
    std::vector<ModeViewCheck> checks;
    // What lastModeCheck answers: true lets the unlinking or the deletion go on, false stops it.
    bool checkAnswer = true;
    QStringList deleted;
    QStringList logged;
    QStringList factoryModeIds;
    // The editor's widgets own the tab, so this turns null when they delete it instead of pointing
    // at freed memory.
    QPointer<StandInModeTab> standIn;
    int closes = 0;
};

TEST_F(MobileModeViewTest, WaitsForTheModeAndTheAccountThenShowsTheGeneralTab) {
    view = show(new MobileModeView(dependencies(), {.modeId = u"school"_s}));
    settle();
    EXPECT_FALSE(view->mode().has_value());
    EXPECT_EQ(general(), nullptr);
    modes.add(std::vector<Profile>{modeViewMode()});
    settle();
    // The mode has arrived but the account has not, and the editor needs both before it draws the
    // tabs.
    EXPECT_EQ(general(), nullptr);
    account.add(modeViewAccount());
    settle();
    ASSERT_NE(general(), nullptr);
    EXPECT_EQ(find<QLabel>(u"tid_mode_view_title"_s)->text(), u"School "_s + locText(u"global"_s, u"settings"_s));
    grab(*view, u"mode_editor_general"_s);

    // Deleted elsewhere: back to waiting, nothing left to edit.
    modes.add(std::vector<Profile>{});
    settle();
    EXPECT_FALSE(view->mode().has_value());
    // The tab object still exists at this point and is merely hidden, hence the question about
    // visibility instead of a null check.
    EXPECT_FALSE(general()->isVisibleTo(view));
}

TEST_F(MobileModeViewTest, ALongNameIsCutInTheTitleAndTheFieldTakesThirtyFive) {
    const QString longName = u"A very long name for a mode of ours"_s;  // 35 characters
    ASSERT_EQ(longName.size(), 35);
    open(Profile(ProfileFields{.id = u"school"_s, .name = longName}));
    // Cut to the first 30 characters plus an ellipsis, although the field accepts all 35.
    EXPECT_EQ(find<QLabel>(u"tid_mode_view_title"_s)->text(),
              longName.left(30) + u"\u2026 "_s + locText(u"global"_s, u"settings"_s));
    EXPECT_EQ(nameEdit()->maxLength(), 35);
}

TEST_F(MobileModeViewTest, ThreeQuickChangesAreWrittenOnceWithAllThree) {
    open();
    type(*nameEdit(), u"!"_s);
    find<SwitchTextField>(u"modes_dialog::allow_concurrency"_s)->switchField()->toggleByUser();
    chooseMultiplier(0.5);
    // Three edits are made and nothing is written yet: they wait together, while the view's copy
    // already shows them.
    EXPECT_TRUE(writes.empty());
    EXPECT_TRUE(view->hasPendingSave());
    // The screen follows at once.
    EXPECT_EQ(view->mode()->name, u"School!"_s);
    EXPECT_EQ(explainer(), ModeGeneralTab::explainerText(0.5));

    // Calls the save directly, so the case does not have to sit out the delay.
    view->savePending();  // the second is up
    settle();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].first, u"school"_s);
    EXPECT_EQ(writes[0].second.name, u"School!"_s);
    // The switch starts on, so one toggle turns it off. Finding it beside the new name and
    // multiplier shows that a later edit did not overwrite an earlier one.
    EXPECT_FALSE(writes[0].second.allowConcurrency);
    EXPECT_EQ(writes[0].second.multiplier, 0.5);
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts[0], std::make_pair(locText(u"global"_s, u"message_save"_s), ToastType::SUCCESS));
    // With nothing waiting, a save does nothing; a second write would show here.
    view->savePending();
    EXPECT_EQ(writes.size(), 1u);
}

TEST_F(MobileModeViewTest, AFailedWriteSaysSoInsteadOfSaved) {
    open();
    writeSucceeds = false;
    find<SwitchTextField>(u"modes_dialog::allow_concurrency"_s)->switchField()->toggleByUser();
    view->savePending();
    settle();
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts[0].second, ToastType::ERROR);
    // The failure toast stands alone; the success message must not come as well.
    EXPECT_EQ(toasts[0].first, locText(u"page_modes_view"_s, u"message_save_failed"_s));
}

TEST_F(MobileModeViewTest, AnEditMadeJustBeforeClosingIsStillWritten) {
    open();
    find<SwitchTextField>(u"modes_dialog::allow_concurrency"_s)->switchField()->toggleByUser();
    // Closes the window before the delay has run out. The waiting edit must leave during the
    // closing, and its toast must still appear although the editor is going away.
    closeWindow();
    settle();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_FALSE(writes[0].second.allowConcurrency);
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts[0].second, ToastType::SUCCESS);
}

TEST_F(MobileModeViewTest, TheCloseButtonWritesTheWaitingEditAndAsksToClose) {
    open();
    find<SwitchTextField>(u"modes_dialog::allow_concurrency"_s)->switchField()->toggleByUser();
    click(get(u"manage_mode_close"_s));
    EXPECT_EQ(closes, 1);
    // Checked without settling: the save is started within the click itself.
    EXPECT_EQ(writes.size(), 1u);
}

TEST_F(MobileModeViewTest, ADeliveryDuringTheWaitKeepsTheParentsEdit) {
    open();
    find<SwitchTextField>(u"modes_dialog::allow_concurrency"_s)->switchField()->toggleByUser();
    // Another device renames the mode meanwhile; the store still has concurrency on.
    Profile elsewhere = modeViewMode().copyWith({.name = u"Study"_s});
    // This delivery still has concurrency on. Taken over blindly, it would undo the edit that
    // waits to be saved.
    modes.add(std::vector<Profile>{elsewhere});
    settle();
    EXPECT_FALSE(view->mode()->allowConcurrency);
    EXPECT_FALSE(find<SwitchTextField>(u"modes_dialog::allow_concurrency"_s)->value());
    // A second edit builds on the first, not on the delivery.
    chooseMultiplier(0.5);
    view->savePending();
    settle();
    ASSERT_EQ(writes.size(), 1u);
    // The write holds both edits, so the second was laid over the first and not over the delivered
    // copy.
    EXPECT_FALSE(writes[0].second.allowConcurrency);
    EXPECT_EQ(writes[0].second.multiplier, 0.5);
    // Once written, the store's copy is shown again.
    modes.add(std::vector<Profile>{elsewhere.copyWith({.multiplier = 0.5})});
    settle();
    // The delivered name was held back while edits were waiting. After the write nothing is left
    // to protect, so the next delivery is taken over whole.
    EXPECT_EQ(view->mode()->name, u"Study"_s);
}

struct ExplainerCase {
    double multiplier;
    qint64 minutes;
};

class ModeExplainer : public ::testing::TestWithParam<ExplainerCase> {};

TEST_P(ModeExplainer, ThirtyMinutesCountAsTheWholePartOfTheProduct) {
    // Half an hour times the multiplier, cut down to whole minutes.
    EXPECT_EQ(ModeGeneralTab::explainerMinutes(GetParam().multiplier), GetParam().minutes);
    EXPECT_EQ(ModeGeneralTab::explainerText(GetParam().multiplier),
              StringExtensions::inject(
                  StringExtensions::inject(locText(u"page_modes_view"_s, u"multiplier_explainer"_s), qint64(30)),
                  GetParam().minutes));
}

// 0.01 gives 0.3 and so 0 minutes; 1.25 gives 37.5 and so 37. The value 4.1 guards the cutting: in
// floating point 4.1 * 30 comes out a hair below 123, and plain truncation would show 122.
INSTANTIATE_TEST_SUITE_P(Multipliers, ModeExplainer,
                         ::testing::Values(ExplainerCase{0.5, 15}, ExplainerCase{0.01, 0}, ExplainerCase{2, 60},
                                           ExplainerCase{4.1, 123}, ExplainerCase{0, 0}, ExplainerCase{1.25, 37}));

TEST_F(MobileModeViewTest, ACustomMultiplierShowsInItsNumberFieldAndTypingChangesIt) {
    // 2 is not among the ready choices 0, 0.5 and 1, so the field switches to its number entry.
    open(modeViewMode().copyWith({.multiplier = 2}));
    auto* field = find<MultiplierField>(u"tid_multiplier"_s);
    ASSERT_TRUE(field->isCustom());
    ASSERT_NE(field->numberField(), nullptr);
    EXPECT_EQ(field->numberField()->text(), u"2.0"_s);
    EXPECT_EQ(explainer(), ModeGeneralTab::explainerText(2));
    // Setting the text stands for typing; the editor's copy and the explanation must follow
    // without a save.
    field->numberField()->setText(u"0.25"_s);
    settle();
    EXPECT_EQ(view->mode()->multiplier, 0.25);
    EXPECT_EQ(explainer(), ModeGeneralTab::explainerText(0.25));
}

TEST_F(MobileModeViewTest, AZeroMultiplierTakesTheDailyLimitsTabAway) {
    open();
    using Kind = MobileModeView::TabKind;
    EXPECT_EQ(view->tabKinds(),
              (std::vector<Kind>{Kind::general, Kind::accessTime, Kind::dailyLimits, Kind::applications}));
    chooseMultiplier(0);
    settle();
    // With a multiplier of 0 the daily limits tab has no place, and applications moves up from
    // index 3 to index 2. Code that finds a tab must go by kind, not by a fixed number.
    EXPECT_EQ(view->tabKinds(), (std::vector<Kind>{Kind::general, Kind::accessTime, Kind::applications}));
    // Rebuilding the tabs must not throw the user off the general tab, where the multiplier was
    // just changed.
    EXPECT_EQ(view->tabs()->currentIndex(), 0);
    chooseMultiplier(1);
    settle();
    EXPECT_EQ(view->tabKinds().size(), 4u);

    // Web blocking adds the web tab.
    account.add(modeViewAccount({AccountFeaturesExt::value(AccountFeatures::WEB_BLOCKING)}));
    settle();
    EXPECT_EQ(view->tabKinds().back(), Kind::web);
    EXPECT_EQ(view->tabTitles().size(), 5);
}

TEST_F(MobileModeViewTest, OtherTabsComeFromTheirFactoriesOrNameThemselves) {
    open();
    // Index 1 is the access time tab, for which the fixture sets no factory.
    view->tabs()->tabBar()->setCurrentIndex(1);
    settle();
    QLabel* placeholder = find<QLabel>(u"tid_mode_tab_placeholder"_s);
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(placeholder->text(),
              StringExtensions::inject(locText(u"page_modes_view"_s, u"tab_placeholder"_s),
                                       MobileModeView::tabTitle(MobileModeView::TabKind::accessTime)));

    // Index 3 is applications while the daily limits tab is there, as it is with the default
    // multiplier.
    view->tabs()->tabBar()->setCurrentIndex(3);
    settle();
    ASSERT_TRUE(standIn);
    // A single entry: the factory ran once and was told the id of the mode being edited.
    EXPECT_EQ(factoryModeIds, QStringList{u"school"_s});
    EXPECT_EQ(standIn->shown.name, u"School"_s);
    standIn->rename(u"Homework"_s);
    settle();
    EXPECT_EQ(find<QLabel>(u"tid_mode_view_title"_s)->text(), u"Homework "_s + locText(u"global"_s, u"settings"_s));
    view->savePending();
    settle();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].second.name, u"Homework"_s);
}

TEST_F(MobileModeViewTest, StaffSeeTheTranslationKeyAndTheUnallowedMultiplier) {
    open();
    // Both staff fields exist from the start and are merely hidden, so visibility is what has to
    // be checked.
    EXPECT_FALSE(find(u"super_admin::localisation_name"_s)->isVisibleTo(view));
    EXPECT_FALSE(find(u"tid_illegal_multiplier"_s)->isVisibleTo(view));
    // This account feature reveals the multiplier field alone; the translation key stays reserved
    // for staff.
    account.add(modeViewAccount({AccountFeaturesExt::value(AccountFeatures::MODE_DISALLOWED_MULTIPLIER)}));
    settle();
    EXPECT_TRUE(find(u"tid_illegal_multiplier"_s)->isVisibleTo(view));
    EXPECT_FALSE(find(u"super_admin::localisation_name"_s)->isVisibleTo(view));

    // The feature is taken away again first, so that what appears next is owed to the staff flag.
    account.add(modeViewAccount());
    staff.add(true);
    settle();
    EXPECT_TRUE(find(u"super_admin::localisation_name"_s)->isVisibleTo(view));
    EXPECT_TRUE(find(u"tid_illegal_multiplier"_s)->isVisibleTo(view));
    grab(*view, u"mode_editor_general_staff"_s);

    // The key's text becomes the name while no name of its own is set.
    type(*find(u"super_admin::localisation_name"_s), u"global::delete"_s);
    EXPECT_EQ(view->mode()->localizedName, u"global::delete"_s);
    EXPECT_EQ(find<QLabel>(u"tid_localized_name_value"_s)->text(), u"Value: "_s + locText(u"global"_s, u"delete"_s));
}

TEST_F(MobileModeViewTest, QuickPicksReplaceTheLinks) {
    // Starts with a link to the whole account instead of to single members. A quick pick has to
    // remove it, or Ann would stay linked under CHILDREN.
    open(modeViewMode({u"acc_fam"_s}));
    auto* picker = general()->findChild<InputDropdownField<RegisteredAvatarsGroup>*>();
    ASSERT_NE(picker, nullptr);
    picker->choose(1);  // CHILDREN: the whole-account link goes
    settle();
    EXPECT_EQ(view->mode()->linkedSmartIds, (QStringList{u"avat_kid"_s, u"avat_teen"_s}));
    EXPECT_TRUE(memberSwitch(u"Tim"_s)->value());
    EXPECT_FALSE(memberSwitch(u"Ann"_s)->value());
    picker->choose(2);  // PARENTS
    settle();
    EXPECT_EQ(view->mode()->linkedSmartIds, QStringList{u"avat_mom"_s});
    picker->choose(0);  // ALL
    settle();
    // ALL writes out one link per member, in the order of the members' list, and does not bring
    // back the whole-account link.
    EXPECT_EQ(view->mode()->linkedSmartIds, (QStringList{u"avat_mom"_s, u"avat_kid"_s, u"avat_teen"_s}));
    picker->choose(3);  // NONE
    settle();
    EXPECT_TRUE(view->mode()->linkedSmartIds.isEmpty());
    EXPECT_EQ(general()->quickPick(), RegisteredAvatarsGroup::NONE);
    // No check for a quick pick, and one write for the lot.
    EXPECT_TRUE(checks.empty());
    view->savePending();
    settle();
    EXPECT_EQ(writes.size(), 1u);
}

TEST_F(MobileModeViewTest, UnlinkingAMemberAsksTheCheckAndKeepsTheLinkWhenRefused) {
    open();
    // The check now refuses, as if this were the member's last mode.
    checkAnswer = false;
    memberSwitch(u"Tim"_s)->toggleByUser();
    settle();
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_EQ(checks[0].avatarId, std::optional(u"kid"_s));
    EXPECT_EQ(checks[0].action, LastModeAction::UNLINK);
    // The switch was moved by hand, so the refusal has to set it back to match the link that was
    // kept.
    EXPECT_TRUE(memberSwitch(u"Tim"_s)->value());
    EXPECT_FALSE(view->hasPendingSave());
    // Tapping the card asks the same.
    click(get(u"tid_mode_dialog_avatar_card_Tim"_s), QPoint(4, 4));
    EXPECT_EQ(checks.size(), 2u);
    EXPECT_EQ(view->mode()->linkedSmartIds, QStringList{u"avat_kid"_s});

    checkAnswer = true;
    // Now the check agrees, and the same gesture removes the link.
    memberSwitch(u"Tim"_s)->toggleByUser();
    settle();
    EXPECT_TRUE(view->mode()->linkedSmartIds.isEmpty());
    // Linking needs no question, and goes at the end.
    click(get(u"tid_mode_dialog_avatar_card_Zoe"_s), QPoint(4, 4));
    memberSwitch(u"Ann"_s)->toggleByUser();
    settle();
    // Two refused questions and one granted make three; linking Zoe and Ann added none.
    EXPECT_EQ(checks.size(), 3u);
    // Links stand in the order they were made, Zoe before Ann, although Ann comes first in the
    // members' list.
    EXPECT_EQ(view->mode()->linkedSmartIds, (QStringList{u"avat_teen"_s, u"avat_mom"_s}));
}

TEST_F(MobileModeViewTest, DeletingAsksTwiceAndWritesNothingUnlessBothAgree) {
    open();
    click(get(u"manage_mode_delete"_s));
    ASSERT_NE(confirmation(), nullptr);
    // Escape declines the first question, so the second one, lastModeCheck, is never reached.
    QTest::keyClick(confirmation(), Qt::Key_Escape);
    settle();
    EXPECT_TRUE(checks.empty());
    EXPECT_TRUE(deleted.isEmpty());
    EXPECT_EQ(closes, 0);

    checkAnswer = false;
    click(get(u"manage_mode_delete"_s));
    ASSERT_NE(confirmation(), nullptr);
    QTest::keyClick(confirmation(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !checks.empty(); }));
    EXPECT_EQ(checks[0].action, LastModeAction::DELETE);
    // Deleting concerns the mode as a whole, so no member is named.
    EXPECT_FALSE(checks[0].avatarId.has_value());
    EXPECT_TRUE(deleted.isEmpty());
    EXPECT_EQ(closes, 0);

    checkAnswer = true;
    // A waiting edit dies with the mode.
    find<SwitchTextField>(u"modes_dialog::allow_concurrency"_s)->switchField()->toggleByUser();
    // With both questions agreed to, the editor deletes, logs and asks to be closed.
    click(get(u"manage_mode_delete"_s));
    QTest::keyClick(confirmation(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return closes == 1; }));
    EXPECT_EQ(deleted, QStringList{u"school"_s});
    EXPECT_EQ(logged, QStringList{u"school"_s});
    closeWindow();
    settle();
    // Closing normally writes a waiting edit. After a deletion that would bring the mode back, so
    // the edit must have been dropped.
    EXPECT_TRUE(writes.empty());
}

// The editor's writes go to the real store as a parent signed into the family.
class MobileModeViewStoreTest : public testing_support::ScreenTest {
protected:
    // Closes the window while server_ still exists, since the members are destroyed after this
    // body has run.
    ~MobileModeViewStoreTest() override { closeWindow(); }
    void SetUp() override {
        backend().setAuthOptions(testing_support::cheapAuthOptions());
        ScreenTest::SetUp();
        server_ = std::make_unique<server::Server>(backend());
        const auto uid = testing_support::signInToAccount(backend(), u"ann@family.test"_s, u"fam"_s);
        ASSERT_TRUE(uid);
        auto store = backend().serverFirestore();
        ASSERT_TRUE(testing_support::run(
            store->doc(u"accounts/fam"_s)
                .set({{u"accountManagers"_s, platform::Value(platform::ValueList{platform::Value(*uid)})}})));
        // A built-in mode: it has a translation key and no name of its own.
        Profile builtIn(ProfileFields{.id = u"school"_s, .localizedName = u"modes::school"_s});
        ASSERT_TRUE(testing_support::run(store->doc(u"accounts/fam/profiles/school"_s).set(*builtIn.forRequest())));
        container().globalDataHolder().accountId.add(u"fam"_s);
    }
    std::unique_ptr<server::Server> server_;
};

TEST_F(MobileModeViewStoreTest, AParentMayRenameAModeButNotChangeItsTranslationKey) {
    // Takes the program's own wiring, so saveMode writes to the store as the signed-in parent and
    // the store's rules decide.
    const MobileModeView::Dependencies editor = ModeEditorRoutes::modeEditor(container());
    Profile mode(ProfileFields{.id = u"school"_s, .localizedName = u"modes::school"_s});
    // The whole mode as the editor writes it, renamed: taken.
    auto renaming = editor.saveMode(u"school"_s, *mode.copyWith({.name = u"Study"_s}).forRequest());
    EXPECT_TRUE(testing_support::run(std::move(renaming)));
    // Another key: refused, and the editor would say so.
    Profile rekeyed = mode;
    rekeyed.localizedName = u"modes::games"_s;
    // Nothing but the key differs from the stored start, so the refusal can be put down to it.
    auto rekeying = editor.saveMode(u"school"_s, *rekeyed.forRequest());
    EXPECT_FALSE(testing_support::run(std::move(rekeying)));
    auto stored = testing_support::run(backend().serverFirestore()->doc(u"accounts/fam/profiles/school"_s).get());
    ASSERT_TRUE(stored);
    const Profile read = Profile::fromDocumentSnapshot(u"school"_s, stored->data());
    // The first write has lasted and the refused one left no trace, not even the missing name that
    // it carried.
    EXPECT_EQ(read.name, u"Study"_s);
    EXPECT_EQ(read.localizedName, u"modes::school"_s);
}

// The editor as the program opens it: the mode-editor slot shows it as a sheet.
class ModeEditorRouteTest : public testing_support::ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        window().resize(1000, 800);
        addPopupLayer();
        // A bare widget serves as the page over which the sheet opens.
        show(new QWidget);
    }
};

TEST_F(ModeEditorRouteTest, TheSlotShowsTheEditorAsASheetThatEscapeCloses) {
    // Fills the shared openers with the program's functions; the slot called below comes from
    // here.
    fillOpeners(container());
    ASSERT_TRUE(Openers::current().modeEditor);
    Openers::current().modeEditor(&window(), u"school"_s);
    testing_support::drainEvents();
    // A QPointer, because the case ends by waiting for the editor to be deleted.
    QPointer<MobileModeView> editor = find<MobileModeView>(u"tid_mobile_mode_view"_s);
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->arguments().modeId, u"school"_s);
    EXPECT_LE(editor->width(), 620);
    // At most eight tenths of the window's height: 800 * 8 / 10 = 640.
    EXPECT_LE(editor->height(), 800 * 8 / 10);
    BlurredPopup* layer = BlurredPopup::containing(editor);
    ASSERT_NE(layer, nullptr);
    QTest::keyClick(layer, Qt::Key_Escape);
    EXPECT_TRUE(layer->finished());
    // The layer is finished at once, but the editor is deleted later from the event loop, hence
    // the wait.
    EXPECT_TRUE(waitUntil([&] { return editor.isNull(); }));
}

}  // namespace
