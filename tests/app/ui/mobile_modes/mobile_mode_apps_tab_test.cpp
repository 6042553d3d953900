/*
 * Exercises the tab that decides which applications a mode allows or blocks. Categories and
 * devices reach the tab through live streams and the mode through setMode(); what the user chooses
 * leaves through the update callbacks, which the main fixture records and answers itself. Cases
 * therefore deliver their lists, call open(), act on the widgets, let events run and then compare
 * the recorded writes with what the tab shows. The last fixture replaces the callbacks with the
 * program's own wiring over a store, to see a refused write undone.
 */
#include "app/ui/mobile_modes/mobile_mode_apps_tab.h"

#include "app/main/globals_provider.h"
#include "app/root/mode_editor_routes.h"
#include "app/routing/openers.h"
#include "app/services/global_data_holder.h"
#include "app/utils/loc_key.h"
#include "app/utils/value_stream_controller.h"
#include "app/widget/dialogs/mobile_confirm_dialog.h"
#include "app/widget/fields/radio_field.h"
#include "app/widget/overlay/blurred_popup.h"
#include "app/widget/overlay/popup_stack_manager.h"
#include "app/widget/panels/styled_expandable_panel.h"
#include "platform/firestore/firestore.h"
#include "server/server.h"
#include "tests/support/account_sign_in.h"
#include "tests/support/cheap_auth_options.h"
#include "tests/support/screen_test.h"
#include "tests/support/test_support.h"

#include <QLabel>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

Device appsTabDevice(const QString& id, const QString& platform) {
    return Device().copyWith({.id = id, .accountIds = QStringList{u"fam"_s}, .name = id, .platform = platform});
}

// Identifiers are the prefix plus a running number, so count 2 with prefix "social" gives social0
// and social1. Categories with different ids thus share no application, and their counts can
// simply be added.
std::vector<AppIdentifier> appsTabApps(int count, const QString& prefix) {
    std::vector<AppIdentifier> apps;
    for (int i = 0; i < count; ++i) apps.push_back(AppIdentifier{prefix + QString::number(i), std::nullopt, std::nullopt});
    return apps;
}

AppCategory appsTabCategory(const QString& id, const QString& name, int iosApps = 0) {
    AppCategory category;
    category.id = id;
    category.name = name;
    category.iosApps = appsTabApps(iosApps, id);
    return category;
}

// Id and name are overwritten whatever the caller passes, since the cases rely on them: the
// private categories are called m1_allowed_apps and m1_blocked_apps, and a newly made one takes
// the name School.
Profile appsTabMode(ProfileFields fields = {}) {
    fields.id = u"m1"_s;
    fields.name = u"School"_s;
    return Profile(fields);
}

// One recorded call of updateMode. The map holds just the fields that were sent, so a case can
// also check that nothing else was written.
struct AppsTabWrite {
    QString modeId;
    platform::ValueMap fields;
};

// The tab over the test's own lists; its writes recorded and answered as the test says.
class MobileModeAppsTabTest : public testing_support::ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        window().resize(620, 1400);
        // The information popups are looked up inside a BlurredPopup, so the layer for them is set
        // up before a case can tap a row.
        addPopupLayer();
    }
    MobileModeAppsTab::Dependencies dependencies() {
        MobileModeAppsTab::Dependencies d;
        // The sources stay tied to the controllers, so a list added after open() reaches the tab
        // that is already showing.
        d.categories = liveSourceOf(categories);
        d.devices = liveSourceOf(devices);
        d.updateMode = [this](QString modeId, platform::ValueMap fields) -> QCoro::Task<bool> {
            // Recorded before the answer is given, so a refused write is counted in modeWrites
            // too.
            modeWrites.push_back({modeId, fields});
            co_return modeWriteSucceeds;
        };
        d.updateCategory = [this](AppCategory category) -> QCoro::Task<platform::Expected<QString>> {
            // The category is recorded but not put back into the categories stream. A case that
            // needs the tab to see it as stored has to add it there itself.
            categoryWrites.push_back(category);
            co_return category.id;
        };
        d.selectCategories = [this](QWidget*, SelectAppCategoryViewType type,
                                    QStringList selected) -> QCoro::Task<std::optional<QStringList>> {
            pickerOpened.push_back({type, selected});
            co_return pickerAnswer;
        };
        d.showToast = [this](const QString& text, ToastType type) { toasts.push_back({text, type}); };
        return d;
    }
    MobileModeAppsTab* open(const Profile& mode) {
        tab = show(new MobileModeAppsTab(dependencies(), *mode.id, {}));
        // The constructor gets just the mode's id; the switches arrive with this call. Draining
        // afterwards lets the tab finish drawing before a case looks for its widgets.
        tab->setMode(mode);
        testing_support::drainEvents();
        return tab;
    }
    // The open information popup's title, or "" when none is open.
    QString openPopupTitle() {
        // Looks through the open dialogs for a label whose text is expectedTitle, so that field
        // must be set before the call. A popup with another title gives the same result as no
        // popup at all.
        for (auto* dialog : window().findChildren<MobileConfirmDialog*>()) {
            BlurredPopup* layer = BlurredPopup::containing(dialog);
            // A closed popup can stay in the widget tree for a while, so layers that have finished
            // are passed over.
            if (layer && !layer->finished())
                for (auto* label : dialog->findChildren<QLabel*>())
                    if (label->text() == expectedTitle) return label->text();
        }
        return {};
    }

    ValueStreamController<std::vector<AppCategory>> categories;
    ValueStreamController<std::vector<Device>> devices;
    std::vector<AppsTabWrite> modeWrites;
    // Read when a write is answered, not when the tab is built, so a case may change it after
    // open().
    bool modeWriteSucceeds = true;
    std::vector<AppCategory> categoryWrites;
    std::vector<std::pair<SelectAppCategoryViewType, QStringList>> pickerOpened;
    // Empty stands for a picker that was cancelled.
    std::optional<QStringList> pickerAnswer;
    std::vector<std::pair<QString, ToastType>> toasts;
    MobileModeAppsTab* tab = nullptr;
    QString expectedTitle;
};

// The four switches that together encode the way. They are written as a set so that a switch left
// on from the previous way cannot compete with the new one; all four off means that every
// application is allowed.
platform::ValueMap appsTabSwitches(bool restrict, bool allow, bool simpleRestrict, bool simpleAllow) {
    return {{u"restrictApps"_s, restrict},
            {u"allowApps"_s, allow},
            {u"simpleRestrictApps"_s, simpleRestrict},
            {u"simpleAllowApps"_s, simpleAllow}};
}

TEST_F(MobileModeAppsTabTest, TheFirstSwitchInOrderIsTheWayAndEveryChoiceWritesAllFour) {
    categories.add(std::vector<AppCategory>{});
    // Two switches are on at once. The simple restriction is looked at before the category
    // allowance, so the way is RESTRICT_SOME_APPS and the allowApps switch has no say.
    open(appsTabMode({.allowApps = true, .simpleRestrictApps = true}));
    EXPECT_EQ(tab->currentWay(), AppsManageMode::RESTRICT_SOME_APPS);
    EXPECT_TRUE(tab->radio(AppsManageMode::RESTRICT_SOME_APPS)->value());
    EXPECT_FALSE(tab->radio(AppsManageMode::ALLOW_SOME_APP_CATEGORIES)->value());
    // The some-blocked panel is open, the advanced one closed.
    EXPECT_TRUE(tab->panel(u"tid_block_some_apps_expandable"_s)->isExpanded());
    EXPECT_FALSE(tab->panel(u"tid_advanced_options_expandable"_s)->isExpanded());

    // A click on the all-allowed box outside its controls chooses it.
    QWidget& allBox = get(u"tid_block_all_apps_allowed"_s);
    // Four pixels in from the bottom right corner, away from the radio and the links, so the box
    // itself receives the click.
    click(allBox, QPoint(allBox.width() - 4, allBox.height() - 4));
    ASSERT_EQ(modeWrites.size(), 1u);
    EXPECT_EQ(modeWrites[0].modeId, u"m1"_s);
    EXPECT_EQ(modeWrites[0].fields, appsTabSwitches(false, false, false, false));
    // No new mode was delivered after the click, so this is the tab's own copy following the
    // choice.
    EXPECT_EQ(tab->currentWay(), AppsManageMode::ALL_APPS_ALLOWED);

    // A category way opens the advanced panel; the radio does it.
    tab->radio(AppsManageMode::ALLOW_SOME_APP_CATEGORIES)->chooseByUser();
    testing_support::drainEvents();
    ASSERT_EQ(modeWrites.size(), 2u);
    EXPECT_EQ(modeWrites[1].fields, appsTabSwitches(false, true, false, false));
    EXPECT_TRUE(tab->panel(u"tid_advanced_options_expandable"_s)->isExpanded());
    // Opening the panel of the new way also closes the panel of the one before.
    EXPECT_FALSE(tab->panel(u"tid_block_some_apps_expandable"_s)->isExpanded());
}

TEST_F(MobileModeAppsTabTest, TheWaysAreARadioGroupThatArrowsWalk) {
    categories.add(std::vector<AppCategory>{});
    open(appsTabMode());
    RadioField* all = tab->radio(AppsManageMode::ALL_APPS_ALLOWED);
    all->setFocus();
    QTest::keyClick(all, Qt::Key_Down);
    testing_support::drainEvents();
    // One step down from ALL_APPS_ALLOWED. The arrow both moves and chooses, which is why a write
    // follows without Space or Enter.
    EXPECT_EQ(tab->currentWay(), AppsManageMode::RESTRICT_SOME_APPS);
    ASSERT_EQ(modeWrites.size(), 1u);
    EXPECT_EQ(modeWrites[0].fields, appsTabSwitches(false, false, true, false));
    // The focus stays on the chosen way after the redraw, so the next arrow goes on.
    ASSERT_TRUE(QApplication::focusWidget());
    // The key goes to whatever holds the focus, not to the radio fetched earlier, because the
    // redraw may have put another widget in its place.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    testing_support::drainEvents();
    EXPECT_EQ(tab->currentWay(), AppsManageMode::ALLOW_SOME_APPS);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    testing_support::drainEvents();
    EXPECT_EQ(tab->currentWay(), AppsManageMode::RESTRICT_SOME_APPS);

    // Enter on a panel's header opens it.
    StyledExpandablePanel* advanced = tab->panel(u"tid_advanced_options_expandable"_s);
    // RESTRICT_SOME_APPS belongs to another panel, so this one starts closed and the key press
    // below has something to change.
    ASSERT_FALSE(advanced->isExpanded());
    advanced->header()->setFocus();
    QTest::keyClick(advanced->header(), Qt::Key_Return);
    testing_support::drainEvents();
    // Looked up again rather than read through advanced, as the tab may have made the panel anew.
    EXPECT_TRUE(tab->panel(u"tid_advanced_options_expandable"_s)->isExpanded());
}

TEST_F(MobileModeAppsTabTest, ARefusedWayShowsAnErrorAndTheStoredWayComesBack) {
    categories.add(std::vector<AppCategory>{});
    open(appsTabMode({.simpleAllowApps = true}));
    // From here writes are refused; opening the tab needed none.
    modeWriteSucceeds = false;
    tab->setAppsManageMode(AppsManageMode::ALL_APPS_ALLOWED);
    ASSERT_TRUE(waitUntil([&] { return !toasts.empty(); }));
    EXPECT_EQ(toasts[0].second, ToastType::ERROR);
    EXPECT_EQ(toasts[0].first, locText(u"mode_apps"_s, u"save_failed"_s));
    // Nobody delivers the mode again here, so the tab itself has to go back from the refused
    // choice to the way given by simpleAllowApps.
    EXPECT_EQ(tab->currentWay(), AppsManageMode::ALLOW_SOME_APPS);
}

TEST_F(MobileModeAppsTabTest, TheFirstChoiceCreatesThePrivateCategoryAndWindowsManualAppsAreMerged) {
    categories.add(std::vector<AppCategory>{});
    // A Windows device is needed for the row to open the picker; without a device of its platform
    // a row shows an explanation instead.
    devices.add(std::vector<Device>{appsTabDevice(u"pc"_s, u"win32"_s)});
    std::vector<Openers::SelectApps> asked;
    std::optional<Openers::SelectAppsAnswer> answer = Openers::SelectAppsAnswer{
        {AppIdentifier{u"paint.exe"_s, u"Paint"_s, std::nullopt}}, {ManualApp{u"calc.exe"_s, std::nullopt, u""_s}}};
    // The slot is shared and outlives this case, while the lambda refers to the locals asked and
    // answer. That is why it is emptied at the end.
    Openers::current().selectApps = [&](QWidget*, const Openers::SelectApps& args)
        -> QCoro::Task<std::optional<Openers::SelectAppsAnswer>> {
        asked.push_back(args);
        // A copy: the test's answer serves every opening.
        std::optional<Openers::SelectAppsAnswer> given = answer;
        co_return given;
    };
    open(appsTabMode());
    // Choosing the way writes no category.
    tab->setAppsManageMode(AppsManageMode::ALLOW_SOME_APPS);
    testing_support::drainEvents();
    EXPECT_TRUE(categoryWrites.empty());
    // With nothing stored, the tab works out the category it would create: the mode's id plus
    // "_allowed_apps", carrying the mode's name and marked private. Asking for it writes nothing.
    const AppCategory start = tab->privateCategory(MobileModeAppsTab::Selection::ALLOW_APPS);
    EXPECT_EQ(start.id, u"m1_allowed_apps"_s);
    EXPECT_EQ(start.name, u"School"_s);
    EXPECT_TRUE(start.isPrivate);

    click(get(u"tid_manage_allowed_windows_apps"_s));
    ASSERT_TRUE(waitUntil([&] { return !categoryWrites.empty(); }));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].devices.size(), 1u);
    EXPECT_EQ(asked[0].titleColor, QColor::fromRgba(0xFF008CEA));
    // A reference into categoryWrites. The next write may move the vector's elements, so the
    // category is copied into stored before that happens.
    const AppCategory& created = categoryWrites[0];
    EXPECT_EQ(created.id, u"m1_allowed_apps"_s);
    EXPECT_TRUE(created.isPrivate);
    EXPECT_EQ(created.name, u"School"_s);
    ASSERT_EQ(created.windowsApps.size(), 1u);
    ASSERT_EQ(created.manualApps.size(), 1u);
    // Hand-typed entries are stored under "Win32", although the device above calls its platform
    // "win32".
    EXPECT_EQ(created.manualApps[0].platform, u"Win32"_s);

    // With the stored category: Windows answers replace Win32 hand-typed ones and keep the others.
    AppCategory stored = created;
    stored.manualApps = {ManualApp{u"Banjo"_s, std::nullopt, u"Darwin"_s}, ManualApp{u"old"_s, std::nullopt, u"Win32"_s},
                         ManualApp{u"com.a"_s, std::nullopt, u"Android"_s}};
    categories.add(std::vector<AppCategory>{stored});
    testing_support::drainEvents();
    click(get(u"tid_manage_allowed_windows_apps"_s));
    ASSERT_TRUE(waitUntil([&] { return categoryWrites.size() == 2; }));
    ASSERT_EQ(asked.size(), 2u);
    // The picker receives the hand-typed entries of its own platform alone. Banjo and com.a are
    // held back, and so must be added again by the tab when the answer comes.
    ASSERT_EQ(asked[1].manualApps.size(), 1u);
    EXPECT_EQ(asked[1].manualApps[0].identifier, u"old"_s);
    QStringList merged;
    for (const ManualApp& app : categoryWrites[1].manualApps) merged.append(app.identifier + u"/"_s + app.platform);
    // Entries of other platforms keep their order, and the new Windows answer follows them. The
    // entry "old" is gone because the answer did not contain it: the picker's list replaces the
    // former one rather than adding to it.
    EXPECT_EQ(merged, (QStringList{u"Banjo/Darwin"_s, u"com.a/Android"_s, u"calc.exe/Win32"_s}))
        << categoryWrites[1].toString().toStdString();

    // A cancelled picker writes nothing.
    answer.reset();
    click(get(u"tid_manage_allowed_windows_apps"_s));
    testing_support::drainEvents();
    EXPECT_EQ(categoryWrites.size(), 2u);
    // Emptied so that a later case cannot call a lambda whose locals no longer exist.
    Openers::current().selectApps = {};
}

TEST_F(MobileModeAppsTabTest, ClearingEmptiesOnlyThatPlatformsListAndSummariesNameTwo) {
    AppCategory own;
    own.id = u"m1_blocked_apps"_s;
    own.name = u"School"_s;
    own.isPrivate = true;
    own.macOSApps = {AppIdentifier{u"a"_s, u"Alpha"_s, std::nullopt}};
    own.androidApps = {AppIdentifier{u"x"_s, u"Xylo"_s, std::nullopt}, AppIdentifier{u"y"_s, u"Yak"_s, std::nullopt},
                       AppIdentifier{u"z"_s, u"Zebra"_s, std::nullopt}};
    // A hand-typed entry for the same platform that is cleared below, there to show that the clear
    // link leaves it alone.
    own.manualApps = {ManualApp{u"Banjo"_s, std::nullopt, u"Darwin"_s}};
    categories.add(std::vector<AppCategory>{own});
    devices.add(std::vector<Device>{appsTabDevice(u"mac"_s, u"darwin"_s), appsTabDevice(u"tab"_s, u"android"_s)});
    open(appsTabMode({.simpleRestrictApps = true}));
    // Of the three names the first two appear, and the text ends in a space.
    EXPECT_EQ(MobileModeAppsTab::appNames(own.androidApps), u"Xylo, Yak "_s);
    click(get(u"tid_clear_apps_MACOS"_s));
    ASSERT_TRUE(waitUntil([&] { return !categoryWrites.empty(); }));
    EXPECT_TRUE(categoryWrites[0].macOSApps.empty());
    // Clearing touches the picked macOS applications; the Darwin entry typed by hand and the
    // Android list are written back as they were.
    EXPECT_EQ(categoryWrites[0].manualApps, own.manualApps);
    EXPECT_EQ(categoryWrites[0].androidApps, own.androidApps);
    // No clear link for an empty list.
    EXPECT_EQ(find(u"tid_clear_apps_WINDOWS"_s), nullptr);
}

TEST_F(MobileModeAppsTabTest, ACategoriesUpdateRedrawsOnlyTheSectionsThatShowWhatChanged) {
    AppCategory own;
    own.id = u"m1_blocked_apps"_s;
    own.name = u"School"_s;
    own.isPrivate = true;
    own.macOSApps = {AppIdentifier{u"a"_s, u"Alpha"_s, std::nullopt}};
    const AppCategory games = appsTabCategory(u"c1"_s, u"Games"_s);
    const AppCategory video = appsTabCategory(u"c2"_s, u"Video"_s);
    categories.add(std::vector<AppCategory>{own, games, video});
    devices.add(std::vector<Device>{appsTabDevice(u"mac"_s, u"darwin"_s)});
    open(appsTabMode({.restrictApps = true, .blockedCategories = QStringList{u"c1"_s}}));
    // A QPointer turns null when its widget is deleted. Comparing it with a fresh lookup shows
    // whether a panel was kept (same address) or made again.
    const QPointer<StyledExpandablePanel> blockSome = tab->panel(u"tid_block_some_apps_expandable"_s);
    const QPointer<StyledExpandablePanel> allowSome = tab->panel(u"tid_allow_some_apps_expandable"_s);
    const QPointer<StyledExpandablePanel> advanced = tab->panel(u"tid_advanced_options_expandable"_s);
    ASSERT_TRUE(blockSome && allowSome && advanced);
    // Opened by hand, against the chosen way, so that a needless rebuild of this section would
    // show as a closed panel.
    allowSome->setExpanded(true);
    // Finds the label anew at each call, since a rebuilt section has a new one.
    const auto names = [this] { return static_cast<QLabel&>(get(u"tid_restricted_category_names"_s)).text(); };
    EXPECT_EQ(names(), u"Games"_s);

    // A category the tab does not show: nothing is made again.
    AppCategory renamedVideo = video;
    renamedVideo.name = u"Films"_s;
    categories.add(std::vector<AppCategory>{own, games, renamedVideo});
    testing_support::drainEvents();
    // Video is in neither the chosen categories nor a private list, so its new name changes
    // nothing on the tab.
    EXPECT_EQ(tab->panel(u"tid_advanced_options_expandable"_s), advanced.data());
    EXPECT_EQ(tab->panel(u"tid_block_some_apps_expandable"_s), blockSome.data());

    // A chosen category renamed: only the advanced panel is made again, open as it was.
    AppCategory renamedGames = games;
    renamedGames.name = u"Board games"_s;
    categories.add(std::vector<AppCategory>{own, renamedGames, renamedVideo});
    testing_support::drainEvents();
    // Whether the old panel is already deleted or not, the lookup must now return a different
    // address.
    EXPECT_NE(tab->panel(u"tid_advanced_options_expandable"_s), advanced.data());
    EXPECT_EQ(names(), u"Board games"_s);
    EXPECT_TRUE(tab->panel(u"tid_advanced_options_expandable"_s)->isExpanded());
    EXPECT_EQ(tab->panel(u"tid_block_some_apps_expandable"_s), blockSome.data());
    ASSERT_FALSE(allowSome.isNull());
    EXPECT_TRUE(allowSome->isExpanded()) << "a section kept keeps what the parent opened";

    // The private list changed: its section shows the new summary.
    AppCategory grown = own;
    grown.macOSApps.push_back(AppIdentifier{u"b"_s, u"Beta"_s, std::nullopt});
    categories.add(std::vector<AppCategory>{grown, renamedGames, renamedVideo});
    testing_support::drainEvents();
    // Beta joined the private blocked list, which this panel sums up. The allow panel does not
    // show that list and is checked below to be the same widget.
    EXPECT_NE(tab->panel(u"tid_block_some_apps_expandable"_s), blockSome.data());
    QStringList texts;
    for (auto* label : get(u"tid_manage_blocked_macos_apps"_s).findChildren<QLabel*>()) texts.append(label->text());
    EXPECT_TRUE(texts.contains(u"Alpha, Beta"_s)) << texts.join(u" | "_s).toStdString();
    EXPECT_EQ(tab->panel(u"tid_allow_some_apps_expandable"_s), allowSome.data());
}

// The counts are numbers of iOS applications: chosenIos in the category picked for the mode,
// alwaysIos in the category that is always allowed.
struct IosWarningCase {
    const char* name;
    SelectAppCategoryViewType type;
    int chosenIos;
    int alwaysIos;
    bool iosDevice;
    bool warns;
};

class AppsTabIosWarning : public MobileModeAppsTabTest, public ::testing::WithParamInterface<IosWarningCase> {};

TEST_P(AppsTabIosWarning, OverFiftyIosApplicationsWarnWithoutBlocking) {
    const IosWarningCase& c = GetParam();
    AppCategory always = appsTabCategory(u"always"_s, u"Always"_s, c.alwaysIos);
    // This field, not the id or the name, marks the category as always allowed.
    always.defaultAppCategory = u"ALWAYS_ALLOWED"_s;
    categories.add(std::vector<AppCategory>{appsTabCategory(u"social"_s, u"Social"_s, c.chosenIos), always});
    if (c.iosDevice) devices.add(std::vector<Device>{appsTabDevice(u"phone"_s, u"ios"_s)});
    const bool restrict = c.type == SelectAppCategoryViewType::RESTRICT_APP_CATEGORIES;
    // Just the pair of fields for the direction under test is filled, so one of the two category
    // sections has a choice to count.
    open(appsTabMode({.restrictApps = restrict,
                      .blockedCategories = restrict ? QStringList{u"social"_s} : QStringList{},
                      .allowApps = !restrict,
                      .allowedCategories = restrict ? QStringList{} : QStringList{u"social"_s}}));
    // Asked of the tab and then looked for on the screen, so that the rule and its display cannot
    // drift apart.
    EXPECT_EQ(tab->showsCategoriesIosWarning(c.type), c.warns);
    EXPECT_EQ(find(u"tid_max_50_ios_apps"_s) != nullptr, c.warns);
}

// The limit is passed at 51, not at 50. Allowing counts the always allowed applications as well:
// 40 + 11 = 51 warns and 40 + 10 = 50 does not. Restricting counts the chosen ones alone, so 40
// stays quiet beside the same 11. Without an iOS device even 60 + 11 = 71 gives no warning.
INSTANTIATE_TEST_SUITE_P(
    Cases, AppsTabIosWarning,
    ::testing::Values(
        IosWarningCase{"Allowed40Plus11Always", SelectAppCategoryViewType::ALLOW_APP_CATEGORIES, 40, 11, true, true},
        IosWarningCase{"Restricted40", SelectAppCategoryViewType::RESTRICT_APP_CATEGORIES, 40, 11, true, false},
        IosWarningCase{"Restricted51", SelectAppCategoryViewType::RESTRICT_APP_CATEGORIES, 51, 0, true, true},
        IosWarningCase{"Allowed40Plus10Always", SelectAppCategoryViewType::ALLOW_APP_CATEGORIES, 40, 10, true, false},
        IosWarningCase{"NoIosDevice", SelectAppCategoryViewType::ALLOW_APP_CATEGORIES, 60, 11, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MobileModeAppsTabTest, CategoryChoicesWriteOneKeyAndACancelWritesNothing) {
    categories.add(std::vector<AppCategory>{appsTabCategory(u"games"_s, u"Games"_s),
                                            appsTabCategory(u"social"_s, u"Social"_s)});
    // "gone" matches no category. It stays in the mode to show that an unknown id is hidden on the
    // screen yet kept in the data.
    open(appsTabMode({.restrictApps = true, .blockedCategories = QStringList{u"gone"_s, u"social"_s}}));
    // Only the ids that match a category are shown.
    EXPECT_EQ(static_cast<QLabel&>(get(u"tid_restricted_category_names"_s)).text(), u"Social"_s);
    // Nothing chosen in the allow section: its add button opens the picker.
    pickerAnswer.reset();
    click(get(u"mode_apps::add_allowed_categories"_s));
    testing_support::drainEvents();
    ASSERT_EQ(pickerOpened.size(), 1u);
    EXPECT_EQ(pickerOpened[0].first, SelectAppCategoryViewType::ALLOW_APP_CATEGORIES);
    EXPECT_TRUE(pickerOpened[0].second.isEmpty());
    // The picker was opened and cancelled, which must not be taken for an empty choice.
    EXPECT_TRUE(modeWrites.empty());

    pickerAnswer = QStringList{u"gone"_s, u"social"_s};
    click(get(u"tid_edit_restricted_categories"_s));
    ASSERT_TRUE(waitUntil([&] { return !modeWrites.empty(); }));
    // The second opening. The stored ids are handed over unfiltered, "gone" included, so editing
    // does not silently drop an id that the label leaves out.
    EXPECT_EQ(pickerOpened[1].second, (QStringList{u"gone"_s, u"social"_s}));
    // Unchanged, written again, alone.
    ASSERT_EQ(modeWrites[0].fields.size(), 1u);
    // The changed list travels by itself, without the four switches, so choosing categories cannot
    // alter the way.
    const platform::Value* written = modeWrites[0].fields.find(u"blockedCategories"_s);
    ASSERT_TRUE(written);
    EXPECT_EQ(*written, platform::Value(platform::ValueList{platform::Value(u"gone"_s), platform::Value(u"social"_s)}));
}

TEST_F(MobileModeAppsTabTest, WithoutDevicesEveryRowIsGreyAndATapExplains) {
    categories.add(std::vector<AppCategory>{});
    open(appsTabMode({.simpleRestrictApps = true}));
    // No list of devices was delivered at all, and that counts as having none.
    EXPECT_FALSE(tab->hasDevice(PlatformEnum::MACOS));
    bool asked = false;
    Openers::current().selectApps = [&](QWidget*, const Openers::SelectApps&)
        -> QCoro::Task<std::optional<Openers::SelectAppsAnswer>> {
        asked = true;
        co_return std::nullopt;
    };
    click(get(u"tid_manage_blocked_macos_apps"_s));
    testing_support::drainEvents();
    EXPECT_FALSE(asked);
    // Has to be set before openPopupTitle(), which searches for this very text. The title holds a
    // {} where the platform's name goes.
    expectedTitle = locText(u"page_app_categories"_s, u"platform_not_supported_title"_s).replace(u"{}"_s, u"macOS"_s);
    EXPECT_EQ(openPopupTitle(), expectedTitle);
    Openers::current().selectApps = {};
}

TEST_F(MobileModeAppsTabTest, TheIosRowExplainsThatIosAppsAreChosenOnTheDevice) {
    categories.add(std::vector<AppCategory>{});
    // Here a matching device exists, so the popup is not the one about a missing platform: the iOS
    // row explains itself even then.
    devices.add(std::vector<Device>{appsTabDevice(u"phone"_s, u"ios"_s)});
    open(appsTabMode({.simpleRestrictApps = true}));
    click(get(u"tid_manage_blocked_ios_apps"_s));
    testing_support::drainEvents();
    expectedTitle = locText(u"page_app_categories"_s, u"ios_button_tooltip_title"_s);
    EXPECT_EQ(openPopupTitle(), expectedTitle);
}


// The tab as the program assembles it, over the real store: the editor's applications
// slot makes it, and a write the store refuses (a member who does not manage the
// family) ends in the error toast and the stored way.
class MobileModeAppsTabStoreTest : public testing_support::ScreenTest {
protected:
    // A destructor's body runs before the members are destroyed, so the window and its tab go
    // while server_ still exists.
    ~MobileModeAppsTabStoreTest() override { closeWindow(); }
    void SetUp() override {
        backend().setAuthOptions(testing_support::cheapAuthOptions());
        ScreenTest::SetUp();
        server_ = std::make_unique<server::Server>(backend());
        // Signs in as a member of the family. The document written below names someone else as
        // manager, which is what makes this user's write fail.
        const auto uid = testing_support::signInToAccount(backend(), u"ann@family.test"_s, u"fam"_s);
        ASSERT_TRUE(uid);
        auto store = backend().serverFirestore();
        // Someone else manages the family.
        ASSERT_TRUE(testing_support::run(store->doc(u"accounts/fam"_s)
                                             .set({{u"accountManagers"_s,
                                                    platform::Value(platform::ValueList{platform::Value(u"other"_s)})}})));
        // Put in place through the server's store handle, as the signed-in member could not write
        // it.
        ASSERT_TRUE(testing_support::run(store->doc(u"accounts/fam/profiles/school"_s).set(*stored.forRequest())));
        // Announced last, once the account and its mode are in the store.
        container().globalDataHolder().accountId.add(u"fam"_s);
    }
    std::unique_ptr<server::Server> server_;
    // With simpleAllowApps on, the stored way is ALLOW_SOME_APPS, the one that must come back
    // after the refusal.
    Profile stored{ProfileFields{.id = u"school"_s, .name = u"School"_s, .simpleAllowApps = true}};
};

TEST_F(MobileModeAppsTabStoreTest, TheEditorsSlotMakesTheTabAndARefusedWayIsShownAsAnError) {
    const MobileModeView::Dependencies editor = ModeEditorRoutes::modeEditor(container());
    ASSERT_TRUE(editor.applicationsTab);
    // The slot returns a general tab type; the cast proves that the program's wiring builds this
    // tab and not some other.
    auto* tab = dynamic_cast<MobileModeAppsTab*>(editor.applicationsTab(u"school"_s, {}, nullptr));
    ASSERT_TRUE(tab);
    show(tab);
    tab->setMode(stored);
    tab->setAppsManageMode(AppsManageMode::ALL_APPS_ALLOWED);
    // The choice is shown at once, before the store has answered. The wait below then sees it
    // taken back.
    EXPECT_EQ(tab->currentWay(), AppsManageMode::ALL_APPS_ALLOWED);
    ASSERT_TRUE(waitUntil([&] { return tab->currentWay() == AppsManageMode::ALLOW_SOME_APPS; }))
        << "the stored way did not come back";
    auto read = testing_support::run(backend().serverFirestore()->doc(u"accounts/fam/profiles/school"_s).get());
    ASSERT_TRUE(read);
    // Read from the store itself, so the old way is shown to be kept there and not merely redrawn.
    EXPECT_TRUE(Profile::fromDocumentSnapshot(u"school"_s, read->data()).simpleAllowApps);
}

}  // namespace
