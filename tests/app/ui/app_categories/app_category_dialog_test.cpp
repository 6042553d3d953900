/*
 * Drives the category dialog and its always allowed variant as a user would, with clicks and keys,
 * while scripted callbacks stand in for saving, backup, the application picker, toasts and the
 * log. The fixture's fields work in two directions: a test sets the answers before a click and
 * afterwards reads what the dialog recorded. Changes gather in the dialog's working copy and reach
 * the saved list through Save, so many tests compare the two. Two parameterised suites cover the
 * iOS limit and the import of a file.
 */
#include "app/ui/app_categories/app_category_dialog.h"
#include "app/services/app_category_service.h"
#include "app/ui/app_categories/allways_allowed_app_category_dialog.h"
#include "app/utils/loc_key.h"
#include "app/utils/value_stream_controller.h"
#include "app/widget/fields/input_field.h"
#include "app/widget/labels/status_badge.h"
#include "app/widget/theme/kit_colors.h"
#include "tests/app/support/scoped_texts.h"
#include "tests/app/widget/dialogs/dialog_test_window.h"

#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Looks texts up the way the interface does, so the tests compare against the current translation.
// The head actions carry their translated label in the object name, which is why many widget names
// below are built with it.
QString categoryTestText(const QString& key, const QString& page = u"page_app_categories"_s) {
    return locText(page, key);
}

Device categoryTestDevice(const QString& id, const QString& platform) {
    return Device().copyWith({.id = id, .accountIds = QStringList{u"fam"_s}, .name = id, .platform = platform});
}

AppIdentifier categoryTestApp(const QString& id) { return AppIdentifier{id, id, std::nullopt}; }

std::vector<AppIdentifier> categoryTestApps(int count, const QString& prefix = u"app"_s) {
    std::vector<AppIdentifier> apps;
    for (int i = 0; i < count; ++i) apps.push_back(categoryTestApp(prefix + QString::number(i)));
    return apps;
}

// The common starting point: one listed macOS application and one hand-added application for each
// of Android, Darwin and Win32. With three platforms in manualApps, a test can tell whether a
// change to one platform left the others alone.
AppCategory categoryTestGames() {
    AppCategory games;
    games.id = u"games"_s;
    games.name = u"Games"_s;
    games.macOSApps = {categoryTestApp(u"Chess"_s)};
    games.manualApps = {ManualApp{u"com.a"_s, std::nullopt, u"Android"_s},
                        ManualApp{u"Banjo"_s, std::nullopt, u"Darwin"_s},
                        ManualApp{u"Paint"_s, std::nullopt, u"Win32"_s}};
    return games;
}

// The category dialogs over fake services: the devices and staff flag as live values,
// the awaited write answering what the test says, the picker and file choices scripted.
class CategoryDialogTest : public DialogTestWindow {
protected:
    // Wires the callbacks to this fixture's fields. They capture this and read the fields when
    // called, so a test may change an answer, such as saveFails, while the dialog is open.
    AppCategoryFormDependencies form() {
        return {
            .devices = liveSourceOf(devices),
            .isSuperAdmin = liveSourceOf(staff),
            .save = [this](AppCategory category) -> QCoro::Task<platform::Expected<QString>> {
                // The attempt is recorded before the failure is decided, so saved also holds
                // refused writes.
                saved.push_back(category);
                if (saveFails) co_return platform::Error{u"permission-denied"_s, u"not a manager"_s};
                // Answers like a write that hands out an id: an empty id gives "new-id", an
                // existing one comes back as it was.
                co_return category.id.isEmpty() ? u"new-id"_s : category.id;
            },
            .exportBackup = [this](AppCategory) -> QCoro::Task<platform::Expected<bool>> { co_return exportAnswer; },
            .importBackup =
                [this](AppCategory category) -> QCoro::Task<std::optional<platform::Expected<AppCategory>>> {
                // Without bytes the answer is an empty optional, meaning a cancelled choice, which
                // is different from an error. Otherwise the bytes go through the service's own
                // applyBackup(), so the import tests cover its parsing and its errors.
                if (!importBytes) co_return std::nullopt;
                co_return AppCategoryService::applyBackup(category, *importBytes);
            },
            .selectApps = [this](QWidget*,
                                 SelectAppsDialog::Options options) -> QCoro::Task<std::optional<SelectAppsAnswer>> {
                // Keeps what the dialog asked for, so a test can check the devices and manual
                // applications offered to the picker.
                pickerOptions.push_back(options);
                co_return pickerAnswer;
            },
            .showToast = [this](const QString& text, ToastType) { toasts.append(text); },
            .logError =
                [this](const QString& message, const QString& className, const QString& methodName) {
                    logged.append(className + u"."_s + methodName + u": "_s + message);
                },
            .androidIcon = {},
        };
    }
    // An empty optional opens the dialog for a new category. Sets both dialog and answer, which
    // the other helpers rely on.
    AppCategoryDialog& openDialog(std::optional<AppCategory> category) {
        dialog = new AppCategoryDialog(
            std::move(category), {.form = form(), .modes = liveSourceOf(modes), .remove = [this](const QString& id) {
                                      removed.append(id);
                                  }});
        answer = open(dialog);
        return *dialog;
    }
    // The category the dialog closed with. It is empty both while the dialog is open and after it
    // closed without a value, so a test that has to tell these apart looks at answer directly.
    // Needs an opened dialog, since answer is null before that.
    std::optional<AppCategory> closedWith() {
        if (!answer->has_value() || !answer->value().has_value()) return std::nullopt;
        return answer->value()->value<AppCategory>();
    }
    // The widget of that name in the topmost open layer (dialogs share button names).
    QWidget& topmost(const QString& tid) {
        BlurredPopup* top = nullptr;
        // Later children overwrite earlier ones, so the last unfinished layer wins. Finished
        // layers are skipped because they can still be children of the overlay after closing.
        for (QObject* child : window().popupOverlay()->children())
            if (auto* layer = qobject_cast<BlurredPopup*>(child); layer && !layer->finished()) top = layer;
        QWidget* widget = top ? top->findChild<QWidget*>(tid) : nullptr;
        // Throws instead of returning null because the callers get a reference. The test then
        // fails with the name of the widget it was looking for.
        if (!widget) throw std::logic_error("no widget named " + tid.toStdString() + " on top");
        return *widget;
    }
    // Visibility is asked relative to the dialog, so a widget that exists but is hidden within it
    // counts as not shown, as does one that doesn't exist.
    bool shown(const QString& tid) {
        QWidget* widget = find(tid);
        return widget && widget->isVisibleTo(dialog);
    }
    // A missing label gives an empty string as well, so comparing with a non-empty text also
    // proves that the label is there.
    QString labelText(const QString& tid) {
        auto* label = find<QLabel>(tid);
        return label ? label->text() : QString();
    }

    ValueStreamController<std::vector<Device>> devices;
    ValueStreamController<bool> staff;
    ValueStreamController<std::vector<Profile>> modes;
    std::vector<AppCategory> saved;
    bool saveFails = false;
    platform::Expected<bool> exportAnswer = true;
    std::optional<QByteArray> importBytes;
    std::vector<SelectAppsDialog::Options> pickerOptions;
    // Left empty, this makes the picker answer as if nothing had been chosen.
    std::optional<SelectAppsAnswer> pickerAnswer;
    QStringList toasts;
    QStringList logged;
    QStringList removed;
    AppCategoryDialog* dialog = nullptr;
    // Two levels: the outer optional is empty until the dialog closes, the inner one is empty if
    // it closed without a value.
    std::shared_ptr<std::optional<BlurredPopup::Result>> answer;
};

TEST_F(CategoryDialogTest, CreateModeHasOnlyTheHelpActionAndSavesANewCategory) {
    devices.add(std::vector<Device>{categoryTestDevice(u"mac"_s, u"darwin"_s)});
    // Staff is set so that the missing export action can be put down to create mode and not to
    // missing rights.
    staff.add(true);
    openDialog(std::nullopt);
    EXPECT_TRUE(shown(u"bar_right_side_action_"_s + categoryTestText(u"app_categories_header_text"_s)));
    EXPECT_FALSE(shown(u"bar_right_side_action_"_s + categoryTestText(u"export"_s, u"page_settings"_s)));
    EXPECT_FALSE(shown(u"bar_right_side_action_"_s + categoryTestText(u"delete"_s, u"global"_s)));

    // An empty name fails on Save, and nothing is written.
    click(get(u"tid_dialog_submit"_s));
    EXPECT_TRUE(saved.empty());
    EXPECT_EQ(dialog->nameField()->shownError(), categoryTestText(u"error_message_name"_s, u"app_constants"_s));

    // The spaces around the name must be gone in the saved category.
    QTest::keyClicks(dialog->nameField()->lineEdit(), u"  Games "_s);
    click(get(u"tid_dialog_submit"_s));
    ASSERT_EQ(saved.size(), 1u);
    // The dialog leaves the id empty for a new category and lets the write assign it.
    EXPECT_EQ(saved[0].id, QString());
    EXPECT_EQ(saved[0].name, u"Games"_s);
    ASSERT_TRUE(closedWith());
    EXPECT_EQ(closedWith()->id, QString()) << "the answer is the working copy";
}

TEST_F(CategoryDialogTest, AFailedWriteShowsAnErrorAndKeepsTheDialogWithItsCopy) {
    devices.add(std::vector<Device>{categoryTestDevice(u"mac"_s, u"darwin"_s)});
    saveFails = true;
    openDialog(categoryTestGames());
    // Makes a change that can be recognised later: the macOS list held Chess and is now empty.
    click(get(u"tid_clear_apps_MACOS"_s));
    click(get(u"tid_dialog_submit"_s));
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_FALSE(answer->has_value()) << "the dialog closed after a refused write";
    EXPECT_EQ(toasts, QStringList{categoryTestText(u"app_category_save_failed"_s)});
    // The cleared list must survive the refused write, so the user can try again without repeating
    // the change.
    EXPECT_TRUE(dialog->workingCopy().macOSApps.empty());

    // The same open dialog now gets a successful answer, and the second Save has to close it.
    saveFails = false;
    click(get(u"tid_dialog_submit"_s));
    ASSERT_TRUE(closedWith());
    EXPECT_TRUE(closedWith()->macOSApps.empty());
    // Clearing keeps the platform's hand-added applications.
    EXPECT_EQ(closedWith()->manualApps.size(), 3u);
}

TEST_F(CategoryDialogTest, EditModeListsBlockedAndAllowedModesByTheirManageMode) {
    const Profile school = Profile().copyWith(
        {.id = u"m1"_s, .name = u"School"_s, .restrictApps = true, .blockedCategories = QStringList{u"games"_s}});
    // Single blocks the category but has simpleRestrictApps instead of restrictApps, so the dialog
    // must leave it out of blockedIn().
    const Profile single = Profile().copyWith(
        {.id = u"m2"_s, .name = u"Single"_s, .blockedCategories = QStringList{u"games"_s}, .simpleRestrictApps = true});
    const Profile weekend = Profile().copyWith(
        {.id = u"m3"_s, .name = u"Weekend"_s, .allowApps = true, .allowedCategories = QStringList{u"games"_s}});
    modes.add(std::vector<Profile>{school, single, weekend});
    openDialog(categoryTestGames());
    ASSERT_EQ(dialog->blockedIn().size(), 1u);
    EXPECT_EQ(dialog->blockedIn()[0].name, u"School"_s);
    ASSERT_EQ(dialog->allowedIn().size(), 1u);
    EXPECT_EQ(dialog->allowedIn()[0].name, u"Weekend"_s);
    EXPECT_TRUE(shown(u"tid_blocked_in"_s));
    EXPECT_TRUE(shown(u"tid_allowed_in"_s));
    EXPECT_TRUE(shown(u"bar_right_side_action_"_s + categoryTestText(u"delete"_s, u"global"_s)));
}

// One row of the limit table. apps counts ordinary iOS applications; the test adds two more
// entries that must not count.
struct IosLimitCase {
    const char* name;
    int apps;
    bool iosDevice;
    bool saveShown;
};

class CategoryIosLimit : public CategoryDialogTest, public ::testing::WithParamInterface<IosLimitCase> {};

TEST_P(CategoryIosLimit, SaveIsLeftOutAboveFiftyIosAppsWhileTheFamilyHasAnIosDevice) {
    if (GetParam().iosDevice) devices.add(std::vector<Device>{categoryTestDevice(u"phone"_s, u"ios"_s)});
    AppCategory category = categoryTestGames();
    // In the row with 50 applications the list ends up with 52 entries, and Save must still be
    // offered.
    category.iosApps = categoryTestApps(GetParam().apps);
    // Screen Time categories and web domains are not applications.
    category.iosApps.push_back(categoryTestApp(u"KsCategory__games"_s));
    category.iosApps.push_back(categoryTestApp(u"KsWebDomain__example.com"_s));
    openDialog(category);
    EXPECT_EQ(shown(u"tid_dialog_submit"_s), GetParam().saveShown);
    // The notice and Save exclude each other: exactly one of them is shown.
    EXPECT_EQ(shown(u"tid_max_50_ios_apps"_s), !GetParam().saveShown);
    if (!GetParam().saveShown) {
        // The limit has to be judged again after each change of the list, not just when the dialog
        // opens.
        click(get(u"tid_clear_apps_IOS"_s));
        EXPECT_TRUE(shown(u"tid_dialog_submit"_s)) << "clearing the iOS list brings Save back";
    }
}

// The first two rows sit on either side of the limit, 50 and 51. The third repeats 51 without an
// iOS device, where Save stays.
INSTANTIATE_TEST_SUITE_P(Table, CategoryIosLimit,
                         ::testing::Values(IosLimitCase{"FiftyCanBeSaved", 50, true, true},
                                           IosLimitCase{"FiftyOneCannot", 51, true, false},
                                           IosLimitCase{"WithoutAnIosDeviceTheLimitIsNotApplied", 51, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CategoryDialogTest, SummariesShowTwoNamesThenABadgeAndAbsentPlatformsAreGrey) {
    devices.add(
        std::vector<Device>{categoryTestDevice(u"mac"_s, u"darwin"_s), categoryTestDevice(u"win"_s, u"win32"_s)});
    AppCategory category = categoryTestGames();
    // Two names fit the summary, so macOS gets no badge. Windows has three, which gives "Paint,
    // Mail " and a badge for the one left over.
    category.macOSApps = {categoryTestApp(u"Chess"_s), categoryTestApp(u"Zoom"_s)};
    category.windowsApps = {categoryTestApp(u"Paint"_s), categoryTestApp(u"Mail"_s), categoryTestApp(u"Solitaire"_s)};
    openDialog(category);
    EXPECT_EQ(labelText(u"tid_summary_MACOS"_s), u"Chess, Zoom"_s);
    // macOS has a device and gets the normal colour. Android has none, so its line takes the grey
    // of a switched-off control.
    EXPECT_EQ(find<QLabel>(u"tid_summary_MACOS"_s)->palette().color(QPalette::WindowText), KitColors::kPageDot);
    EXPECT_EQ(find<QLabel>(u"tid_not_logged_into_ANDROID"_s)->palette().color(QPalette::WindowText),
              KitColors::kControlOff);
    EXPECT_EQ(find(u"tid_plus_more_MACOS"_s), nullptr);
    // The space at the end belongs to the expected text when a badge follows.
    EXPECT_EQ(labelText(u"tid_summary_WINDOWS"_s), u"Paint, Mail "_s);
    EXPECT_NE(find(u"tid_plus_more_WINDOWS"_s), nullptr);
    EXPECT_EQ(AppCategoryForm::moreCount(category.windowsApps), 1);
    EXPECT_EQ(labelText(u"tid_not_logged_into_ANDROID"_s), categoryTestText(u"you_havent_logged_into"_s));

    // No Android device: the information dialog, no picker.
    click(get(u"tid_manage_android_apps"_s));
    EXPECT_TRUE(pickerOptions.empty());
    // The category dialog and the information dialog above it.
    EXPECT_EQ(openLayers(), 2);
}

TEST_F(CategoryDialogTest, ThePickersAnswerReplacesThePlatformAndItsManualApplications) {
    devices.add(std::vector<Device>{categoryTestDevice(u"mac"_s, u"darwin"_s), categoryTestDevice(u"win"_s, u"win32"_s),
                                    categoryTestDevice(u"win2"_s, u"win32"_s)});
    // Tuba comes back without a platform. The dialog has to fill in Win32 itself, as the expected
    // list below shows.
    pickerAnswer = SelectAppsAnswer{{categoryTestApp(u"Mail"_s)}, {ManualApp{u"Tuba"_s, std::nullopt, QString()}}};
    openDialog(categoryTestGames());
    click(get(u"tid_manage_windows_apps"_s));
    ASSERT_EQ(pickerOptions.size(), 1u);
    // Only that platform's devices, in the list's order, and its own manual applications.
    ASSERT_EQ(pickerOptions[0].devices.size(), 2u);
    EXPECT_EQ(pickerOptions[0].devices[1].id, u"win2"_s);
    ASSERT_EQ(pickerOptions[0].manualApps.size(), 1u);
    EXPECT_EQ(pickerOptions[0].manualApps[0].identifier, u"Paint"_s);
    const AppCategory& copy = dialog->workingCopy();
    EXPECT_EQ(copy.windowsApps, std::vector<AppIdentifier>{categoryTestApp(u"Mail"_s)});
    // Paint, the old Win32 entry, is replaced, the Android and Darwin entries stay in their order,
    // and the new one comes last.
    const std::vector<ManualApp> expected{ManualApp{u"com.a"_s, std::nullopt, u"Android"_s},
                                          ManualApp{u"Banjo"_s, std::nullopt, u"Darwin"_s},
                                          ManualApp{u"Tuba"_s, std::nullopt, u"Win32"_s}};
    EXPECT_EQ(copy.manualApps, expected);
    EXPECT_TRUE(saved.empty()) << "nothing is written before Save";
}

// One row of the import table. imported and failed are both false for a cancelled choice, which
// must leave no trace at all.
struct CategoryImportCase {
    const char* name;
    std::optional<QByteArray> file;  // none: the choice was cancelled
    bool imported;
    bool failed;
};

class CategoryImport : public CategoryDialogTest, public ::testing::WithParamInterface<CategoryImportCase> {};

TEST_P(CategoryImport, StaffImportReplacesTheFiveListsOrChangesNothing) {
    staff.add(true);
    // Must be set before the click, since the import callback reads it then.
    importBytes = GetParam().file;
    openDialog(categoryTestGames());
    click(get(u"bar_right_side_action_"_s + categoryTestText(u"import"_s, u"page_settings"_s)));
    const AppCategory& copy = dialog->workingCopy();
    if (GetParam().imported) {
        EXPECT_EQ(copy.iosApps, (std::vector<AppIdentifier>{AppIdentifier{u"x"_s, std::nullopt, std::nullopt}}));
        // The file names iosApps alone, yet Chess and the three hand-added applications disappear:
        // a list missing from the file is emptied, not kept. The name stays, as an import concerns
        // the lists.
        EXPECT_TRUE(copy.macOSApps.empty());
        EXPECT_TRUE(copy.manualApps.empty());
        EXPECT_EQ(copy.name, u"Games"_s);
        EXPECT_EQ(toasts, QStringList{categoryTestText(u"app_category_imported"_s, u"global"_s)});
    } else {
        // Compares the whole category, so an import that failed halfway and left some lists
        // changed would be noticed.
        EXPECT_EQ(copy, categoryTestGames());
        EXPECT_TRUE(toasts.isEmpty());
    }
    // A failure puts an error dialog above the category dialog and writes one log entry; a cancel
    // does neither.
    EXPECT_EQ(openLayers(), GetParam().failed ? 2 : 1);
    EXPECT_EQ(logged.size(), GetParam().failed ? 1 : 0);
    if (GetParam().failed)
        EXPECT_TRUE(logged[0].startsWith(u"AppCategoryDialog._importAppCategory: Import app category failed: "_s));
    EXPECT_TRUE(saved.empty()) << "nothing is written before Save";
}

// The failing rows break at different points: an array is valid JSON but not an object, while the
// byte 0xff can't occur in UTF-8 at all.
INSTANTIATE_TEST_SUITE_P(
    Table, CategoryImport,
    ::testing::Values(CategoryImportCase{"OnlyIosApps", QByteArray(R"({"iosApps":[{"identifier":"x"}]})"), true, false},
                      CategoryImportCase{"AJsonArray", QByteArray("[1,2]"), false, true},
                      CategoryImportCase{"NotUtf8", QByteArray("{\"iosApps\":\"\xff\"}"), false, true},
                      CategoryImportCase{"Cancelled", std::nullopt, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CategoryDialogTest, ANameEqualToTheKeysTranslationIsStoredEmptyAndClearingShowsTheTranslation) {
    testing_support::ScopedTexts texts(u"cat"_s, {{u"games"_s, u"Games"_s}});
    staff.add(true);
    AppCategory category = categoryTestGames();
    // No name of its own, just a key, so the field has to show the key's translation, "Games".
    category.name = QString();
    category.localizedName = u"cat::games"_s;
    openDialog(category);
    EXPECT_EQ(dialog->nameField()->text(), u"Games"_s);
    EXPECT_TRUE(shown(u"tid_app_category_from_translation"_s));
    dialog->nameField()->lineEdit()->clear();
    // Lets pending events run first, so the field has had the chance to fill itself again.
    testing_support::drainEvents();
    EXPECT_EQ(dialog->nameField()->text(), u"Games"_s) << "an emptied field shows the translation again";
    // The field shows "Games" but the stored name stays empty, so the category goes on following
    // the translation.
    EXPECT_EQ(dialog->workingCopy().name, QString());
}

TEST_F(CategoryDialogTest, DeletingAsksFirstAndACancelDeletesNothing) {
    openDialog(categoryTestGames());
    click(get(u"bar_right_side_action_"_s + categoryTestText(u"delete"_s, u"global"_s)));
    // Escape closes the question on top. The category dialog under it must stay open, which the
    // empty answer shows.
    press(Qt::Key_Escape);
    EXPECT_TRUE(removed.isEmpty());
    EXPECT_FALSE(answer->has_value());
    click(get(u"bar_right_side_action_"_s + categoryTestText(u"delete"_s, u"global"_s)));
    // The question and the category dialog both have a button of this name, so the search has to
    // be limited to the top layer.
    click(topmost(u"tid_dialog_submit"_s));
    EXPECT_EQ(removed, QStringList{u"games"_s});
    // The dialog did close, but without a category. closedWith() would be empty in either case,
    // hence the two separate checks.
    ASSERT_TRUE(answer->has_value());
    EXPECT_FALSE(answer->value().has_value());
}

// Reuses the callbacks and streams of the base fixture for the always allowed dialog and adds the
// account and the learning card.
class AlwaysAllowedDialogTest : public CategoryDialogTest {
protected:
    void openAlways() {
        AppCategory always = categoryTestGames();
        always.name = u"Always allowed"_s;
        always.defaultAppCategory = u"ALWAYS_ALLOWED"_s;
        auto* shownDialog =
            new AlwaysAllowedAppCategoryDialog(always, {.form = form(),
                                                        .account = liveSourceOf(account),
                                                        .hasLearningCard = [] { return true; },
                                                        .openLearningCard = [this](QWidget*) { ++cards; }});
        // Storing the result in the shared answer lets closedWith() work here too. The dialog
        // field stays null, so these tests use always_ instead.
        answer = open(shownDialog);
        always_ = shownDialog;
    }
    // The labels of the visible head actions. The prefix is 22 characters long, so mid(22) leaves
    // just the translated label.
    QStringList headActions() {
        QStringList names;
        for (QWidget* w : always_->findChildren<QWidget*>())
            if (w->objectName().startsWith(u"bar_right_side_action_"_s) && w->isVisibleTo(always_))
                names.append(w->objectName().mid(22));
        return names;
    }
    ValueStreamController<Account> account;
    AlwaysAllowedAppCategoryDialog* always_ = nullptr;
    int cards = 0;
};

TEST_F(AlwaysAllowedDialogTest, TheLearningCardFollowsTheAccountAndStaffSeeTheBackupFirst) {
    openAlways();
    // No account has arrived yet, so the learning card action is missing even though
    // hasLearningCard answers true.
    EXPECT_TRUE(headActions().isEmpty());
    account.add(Account::fromDocumentSnapshot(u"fam"_s, {{u"name"_s, u"Family"_s}}));
    testing_support::drainEvents();
    EXPECT_EQ(headActions(), QStringList{categoryTestText(u"3_4"_s, u"parent_learning_cards"_s)});
    staff.add(true);
    // The staff flag arrives while the dialog is open, and the head actions must be rebuilt with
    // export and import in front of the card.
    testing_support::drainEvents();
    EXPECT_EQ(headActions(), (QStringList{categoryTestText(u"export"_s, u"page_settings"_s),
                                          categoryTestText(u"import"_s, u"page_settings"_s),
                                          categoryTestText(u"3_4"_s, u"parent_learning_cards"_s)}));
}

TEST_F(AlwaysAllowedDialogTest, AnImportKeepsItAlwaysAllowedAndSaveWritesEvenWithoutChanges) {
    staff.add(true);
    // The file says nothing about the name or the always allowed mark, so both must come from the
    // category being edited.
    importBytes = QByteArray(R"({"macOSApps":[{"identifier":"Zoom","name":"Zoom"}]})");
    openAlways();
    click(get(u"bar_right_side_action_"_s + categoryTestText(u"import"_s, u"page_settings"_s)));
    EXPECT_TRUE(always_->workingCopy().isAlwaysAllowedCategory());
    EXPECT_EQ(always_->workingCopy().name, u"Always allowed"_s);
    click(get(u"tid_dialog_submit"_s));
    ASSERT_EQ(saved.size(), 1u);
    // Checked again on the saved category, because losing the mark would turn it into an ordinary
    // one.
    EXPECT_TRUE(saved[0].isAlwaysAllowedCategory());
    ASSERT_TRUE(closedWith());
}

}  // namespace
