/*
 * Exercises the application picker from reading the devices to the answer it gives. Maps in the
 * fixture play the device stores and the Android catalogue, and the dialog reads them through
 * injected coroutines. A test fills the maps, opens the picker, waits for the table to settle,
 * then clicks rows and buttons and checks both the dialog's own lists and the model's rows. The
 * maps have to be filled before the picker opens, since opening starts the reads.
 */
#include "app/ui/app_categories/select_apps_dialog.h"
#include "app/ui/app_categories/manual_app_edit_dialog.h"
#include "app/utils/loc_key.h"
#include "app/widget/fields/input_field.h"
#include "app/widget/table/typed_rows.h"
#include "tests/app/support/scoped_texts.h"
#include "tests/app/widget/dialogs/dialog_test_window.h"
#include "tests/support/hand_gate.h"

#include <QAbstractItemModelTester>
#include <QAbstractItemView>
#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <map>

using namespace Qt::StringLiterals;

namespace {

// The field around an editor found by its test id (the id names the editor).
InputField* pickerFieldAround(QWidget* editor) {
    // Test ids sit on the inner editor, while the error text and lineEdit() belong to the
    // InputField around it, hence the climb. A null editor gives null.
    for (QWidget* w = editor; w; w = w->parentWidget())
        if (auto* field = qobject_cast<InputField*>(w)) return field;
    return nullptr;
}

// The platform decides where applications are read from: "darwin" leads to the desktop store,
// "android" to the mobile one and the catalogue.
Device pickerDevice(const QString& id, const QString& name, const QString& platform = u"darwin"_s) {
    return Device().copyWith({.id = id, .accountIds = QStringList{u"fam"_s}, .name = name, .platform = platform});
}

// The picker identifies a desktop application by its process name when there is one and by its
// display name otherwise. Zoom with process "zoom.us" is listed as "zoom.us", while Chess without
// one is listed as "Chess".
Application pickerApp(const QString& deviceId, const QString& displayName, std::optional<QString> process = {}) {
    Application app;
    app.id = displayName;
    app.deviceId = deviceId;
    app.displayName = displayName;
    app.processName = std::move(process);
    return app;
}

AppIdentifier pickerId(const QString& id, std::optional<QString> name = std::nullopt) {
    return AppIdentifier{id, std::move(name), std::nullopt};
}

class SelectAppsTest : public DialogTestWindow {
protected:
    // The functions capture the fixture and look at its maps at the time of each call, so a test
    // can change what a device answers between the first read and a retry.
    SelectAppsDialog::Dependencies dependencies() {
        return {
            .desktopApplications =
                [this](QString deviceId) -> QCoro::Task<platform::Expected<std::vector<Application>>> {
                // Noted before the wait and before a failure, so the list shows which devices were
                // asked, in order, whether or not they answered.
                reads.push_back(deviceId);
                // Without a gate the coroutine runs to its end in one go. With one it suspends
                // here, and failing and installed are looked at only after the gate lets it
                // through.
                if (gate) co_await gate->wait();
                if (failing.contains(deviceId)) co_return platform::Error{u"unavailable"_s, u"the store is away"_s};
                // A copy: the map's list answers every read.
                platform::Expected<std::vector<Application>> apps = installed[deviceId];
                co_return apps;
            },
            .mobileApplications =
                [this](QString deviceId) -> QCoro::Task<platform::Expected<std::vector<MobileApplication>>> {
                // Indexing the map creates an empty list for a device the test didn't fill, so
                // such a device answers successfully with no applications rather than failing.
                platform::Expected<std::vector<MobileApplication>> apps = mobile[deviceId];
                co_return apps;
            },
            .androidAppsInfo = [this](QSet<QString> ids) -> QCoro::Task<std::map<QString, AndroidAppInfo>> {
                std::map<QString, AndroidAppInfo> found;
                // Ids the catalogue doesn't hold are left out of the result instead of getting an
                // empty entry; the picker shows those applications with an unknown category.
                for (const QString& id : ids)
                    if (auto info = catalogue.find(id); info != catalogue.end()) found.insert(*info);
                co_return found;
            },
            .table = {},
            .reportError = [this](const QString& message) { errors.append(message); },
        };
    }
    // Opens the dialog, attaches the model tester, and returns only when the table has settled, so
    // callers can read rows straight away.
    SelectAppsDialog& openPicker(std::vector<Device> devices, std::vector<AppIdentifier> selected = {},
                                 std::vector<ManualApp> manual = {}) {
        dialog = new SelectAppsDialog({.title = u"macOS applications"_s,
                                       .subtitle = u"Games"_s,
                                       .devices = std::move(devices),
                                       .selectedApps = std::move(selected),
                                       .manualApps = std::move(manual)},
                                      dependencies());
        answer = open(dialog);
        // Attached before settling, so the model's signals and indexes are checked while the rows
        // are still arriving and through every later change.
        tester = std::make_unique<QAbstractItemModelTester>(&dialog->table()->model());
        settle();
        return *dialog;
    }
    // Draining events once isn't enough, because the table sorts and fills in steps of its own. It
    // counts as settled when no pass is running, the model isn't filling, and its row count equals
    // the number of identifiers the dialog shows. Call it after whatever changes the list.
    void settle() {
        testing_support::drainEvents();
        testing_support::processEventsUntil([this] {
            const AdvancedTableModel& model = dialog->table()->model();
            return !dialog->table()->engine().isPassRunning() && !model.isFilling() &&
                   model.rowCount() == int(dialog->shownIdentifiers().size());
        });
    }
    // The rows as the view's model shows them, by their test ids.
    QStringList modelRows() {
        QStringList rows;
        const AdvancedTableModel& model = dialog->table()->model();
        for (int row = 0; row < model.rowCount(); ++row)
            rows.append(model.index(row, 0).data(AdvancedTableModel::RowTestIdRole).toString());
        return rows;
    }
    // Finds the row by its test id, so tests don't depend on positions: "Notes" looks for
    // "app_Notes". The point is either the middle of the edit mark or 60 pixels left of the row's
    // middle, which toggles the tick.
    void clickRow(const QString& identifier, bool onEdit = false) {
        QAbstractItemView& view = dialog->table()->rowsView();
        const QStringList rows = modelRows();
        const int row = int(rows.indexOf(u"app_"_s + identifier));
        // An unknown identifier gives -1 and stops this helper only; the calling test goes on.
        ASSERT_GE(row, 0) << identifier.toStdString();
        const QModelIndex index = dialog->table()->model().index(row, 0);
        // Scrolling comes before measuring, because the rectangle of a row outside the viewport
        // would put the click where no row can receive it.
        view.scrollTo(index);
        const QRect rect = view.visualRect(index);
        const QPoint at = onEdit ? SelectAppsDialog::editRect(rect).center() : rect.center() + QPoint(-60, 0);
        QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, at);
        testing_support::drainEvents();
    }
    // Gives nullopt both while the dialog is open and after a cancel. Tests that must tell these
    // apart look at answer directly.
    std::optional<SelectAppsAnswer> answered() {
        if (!answer->has_value() || !answer->value().has_value()) return std::nullopt;
        return answer->value()->value<SelectAppsAnswer>();
    }
    static QStringList ids(const std::vector<AppIdentifier>& apps) {
        QStringList list;
        for (const AppIdentifier& app : apps) list.append(app.identifier);
        return list;
    }

    testing_support::ScopedTexts texts{
        u"global"_s,
        {{u"macos_apps_exceptions"_s, u"Kestrova"_s}, {u"android_apps_exceptions"_s, u"com.android.settings"_s}}};
    std::map<QString, std::vector<Application>> installed;
    std::map<QString, std::vector<MobileApplication>> mobile;
    std::map<QString, AndroidAppInfo> catalogue;
    QSet<QString> failing;
    // Null by default, which lets reads finish at once; a test that sets it has to do so before
    // the picker opens.
    std::unique_ptr<testing_support::HandGate> gate;
    QStringList reads;
    QStringList errors;
    SelectAppsDialog* dialog = nullptr;
    // The outer optional fills when the dialog closes. The result inside is empty after a cancel
    // and holds a SelectAppsAnswer after Apply.
    std::shared_ptr<std::optional<BlurredPopup::Result>> answer;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

TEST_F(SelectAppsTest, EveryDeviceIsReadAndAnApplicationOnTwoShowsOnceWithBothNames) {
    // Three entries but one survivor: "Kestrova" is on the macOS exception list, and the last has
    // a process name but no display name to show.
    installed[u"d1"_s] = {pickerApp(u"d1"_s, u"Zoom"_s, u"zoom.us"_s), pickerApp(u"d1"_s, u"Kestrova"_s),
                          pickerApp(u"d1"_s, u""_s, u"ghost"_s)};
    installed[u"d2"_s] = {pickerApp(u"d2"_s, u"Zoom"_s, u"zoom.us"_s), pickerApp(u"d2"_s, u"Chess"_s)};
    openPicker({pickerDevice(u"d1"_s, u"Mac"_s), pickerDevice(u"d2"_s, u"Laptop"_s)});
    EXPECT_EQ(reads, (QStringList{u"d1"_s, u"d2"_s}));
    // The exception and the nameless one are never offered; names in character-code order.
    EXPECT_EQ(dialog->shownIdentifiers(), (QStringList{u"Chess"_s, u"zoom.us"_s}));
    EXPECT_EQ(modelRows(), (QStringList{u"app_Chess"_s, u"app_zoom.us"_s}));
    // Device names follow the order in which the devices were given, not the alphabet, so "Mac"
    // precedes "Laptop".
    EXPECT_EQ(dialog->deviceNamesOf(u"zoom.us"_s), (QStringList{u"Mac"_s, u"Laptop"_s}));
    EXPECT_EQ(dialog->deviceNamesOf(u"Chess"_s), (QStringList{u"Laptop"_s}));
}

TEST_F(SelectAppsTest, ManualFirstThenSelectedThenByNameAndTogglesNeverReorder) {
    installed[u"d1"_s] = {pickerApp(u"d1"_s, u"Zoom"_s, u"zoom.us"_s), pickerApp(u"d1"_s, u"Chess"_s),
                          pickerApp(u"d1"_s, u"Mail"_s), pickerApp(u"d1"_s, u"Notes"_s)};
    // A manual application with an installed one's identifier hides it.
    openPicker({pickerDevice(u"d1"_s, u"Mac"_s)}, {pickerId(u"Notes"_s, u"Notes"_s)},
               {ManualApp{u"Mail"_s, u"My mail"_s, u"Darwin"_s}, ManualApp{u"Banjo"_s, std::nullopt, u"Darwin"_s}});
    // The manual ones come first, sorted by name, with the identifier standing in when there is
    // none: "Banjo" before "My mail". Next comes the selected "Notes", then the rest, "Chess"
    // before "Zoom".
    const QStringList first{u"Banjo"_s, u"Mail"_s, u"Notes"_s, u"Chess"_s, u"zoom.us"_s};
    EXPECT_EQ(dialog->shownIdentifiers(), first);
    EXPECT_TRUE(dialog->isManual(u"Mail"_s));
    EXPECT_EQ(dialog->deviceNamesOf(u"Mail"_s), QStringList{u"Mac"_s}) << "the installed one's devices";

    // One row gains a tick and one loses it. Sorting afresh by selection would now lift "zoom.us"
    // above "Notes", but the order fixed at opening has to hold, so a row doesn't jump away under
    // the pointer.
    clickRow(u"zoom.us"_s);
    clickRow(u"Notes"_s);
    EXPECT_TRUE(dialog->isSelected(u"zoom.us"_s));
    EXPECT_FALSE(dialog->isSelected(u"Notes"_s));
    settle();
    EXPECT_EQ(dialog->shownIdentifiers(), first);
    EXPECT_EQ(modelRows().size(), 5);

    // Space ticks the current row, Enter applies.
    dialog->table()->rowsView().setFocus();
    // Row 3 is "Chess", after Banjo, Mail and Notes at rows 0 to 2.
    dialog->table()->rowsView().setCurrentIndex(dialog->table()->model().index(3, 0));
    press(Qt::Key_Space);
    EXPECT_TRUE(dialog->isSelected(u"Chess"_s));
    press(Qt::Key_Return);
    const auto chosen = answered();
    ASSERT_TRUE(chosen);
    // Selections are answered in the order they were made, not in row order: "Notes" was dropped,
    // "zoom.us" was clicked, and "Chess" was added last with the space bar.
    EXPECT_EQ(ids(chosen->selectedApps), (QStringList{u"zoom.us"_s, u"Chess"_s}));
    EXPECT_EQ(chosen->manualApps.size(), 2u);
}

TEST_F(SelectAppsTest, NamesSharingTheirBeginningSortByCharacterCodes) {
    // Names alike far into them, one a beginning of others, capitals before small letters,
    // digits compared as characters, one name on two identifiers.
    installed[u"d1"_s] = {pickerApp(u"d1"_s, u"Application 10"_s, u"a10"_s),
                          pickerApp(u"d1"_s, u"Application 9"_s, u"a9"_s),
                          pickerApp(u"d1"_s, u"Application"_s, u"a"_s),
                          pickerApp(u"d1"_s, u"ApplicatIon"_s, u"s1"_s),
                          pickerApp(u"d1"_s, u"Application 100"_s, u"z100"_s),
                          pickerApp(u"d1"_s, u"Application 100"_s, u"b100"_s),
                          pickerApp(u"d1"_s, u"Application 1000000"_s, u"a1000000"_s),
                          pickerApp(u"d1"_s, u"Applicat"_s, u"at"_s)};
    installed[u"d2"_s] = {pickerApp(u"d2"_s, u"Application 11"_s, u"a11"_s),
                          pickerApp(u"d2"_s, u"Application 1"_s, u"a1"_s)};
    // "a9" is selected, so it leads the list whatever its name; the other nine are ordered by name
    // alone.
    openPicker({pickerDevice(u"d1"_s, u"Mac"_s), pickerDevice(u"d2"_s, u"Laptop"_s)}, {pickerId(u"a9"_s)});
    EXPECT_EQ(dialog->shownIdentifiers(), (QStringList{u"a9"_s, u"at"_s, u"s1"_s, u"a"_s, u"a1"_s, u"a10"_s, u"b100"_s,
                                                       u"z100"_s, u"a1000000"_s, u"a11"_s}));
    EXPECT_EQ(dialog->deviceNamesOf(u"a1"_s), QStringList{u"Laptop"_s});
    EXPECT_EQ(dialog->deviceNamesOf(u"b100"_s), QStringList{u"Mac"_s});
}

TEST_F(SelectAppsTest, AMissingSelectionIsNamedAndRemoveDropsIt) {
    installed[u"d1"_s] = {pickerApp(u"d1"_s, u"Chess"_s)};
    // "Gone" is selected but neither installed nor manual, which makes it missing. Its stored
    // name, "Old game", is what the notice can show, as no device supplies one.
    openPicker({pickerDevice(u"d1"_s, u"Mac"_s)}, {pickerId(u"Gone"_s, u"Old game"_s), pickerId(u"Chess"_s)});
    ASSERT_EQ(ids(dialog->missingApps()), QStringList{u"Gone"_s});
    EXPECT_TRUE(find(u"tid_missing_apps"_s)->isVisibleTo(dialog));
    EXPECT_TRUE(find(u"tid_missing_apps"_s)->findChild<QLabel*>()->text().contains(u"Old game"_s));
    // Remove takes only the missing entries out of the selection, so "Chess" is still there when
    // Apply answers.
    click(get(u"global::remove"_s));
    EXPECT_FALSE(find(u"tid_missing_apps"_s)->isVisibleTo(dialog));
    click(get(u"global::apply"_s));
    ASSERT_TRUE(answered());
    EXPECT_EQ(ids(answered()->selectedApps), QStringList{u"Chess"_s});
}

TEST_F(SelectAppsTest, AFailedReadShowsTheManualOnesNamesTheDeviceAndRetries) {
    installed[u"d1"_s] = {pickerApp(u"d1"_s, u"Chess"_s)};
    installed[u"d2"_s] = {pickerApp(u"d2"_s, u"Zoom"_s)};
    failing.insert(u"d2"_s);
    openPicker({pickerDevice(u"d1"_s, u"Mac"_s), pickerDevice(u"d2"_s, u"Laptop"_s)}, {pickerId(u"Chess"_s)},
               {ManualApp{u"Banjo"_s, std::nullopt, u"Darwin"_s}});
    EXPECT_EQ(dialog->failedDevice(), u"Laptop"_s);
    // One failed device withholds the installed applications of all of them: "Chess" on the Mac
    // was read successfully and still isn't listed. Manual ones need no read, so they stay.
    EXPECT_EQ(dialog->shownIdentifiers(), QStringList{u"Banjo"_s});
    EXPECT_TRUE(dialog->missingApps().empty()) << "nothing is called missing when a device could not answer";
    EXPECT_EQ(errors.size(), 1);
    EXPECT_TRUE(get(u"tid_apps_read_failed"_s).isVisibleTo(dialog));

    // The fake now answers for "d2", and the retry must bring back both devices' applications and
    // take the failure notice away.
    failing.clear();
    click(get(u"global::retry"_s));
    settle();
    EXPECT_EQ(dialog->failedDevice(), std::nullopt);
    EXPECT_FALSE(get(u"tid_apps_read_failed"_s).isVisibleTo(dialog));
    EXPECT_EQ(dialog->shownIdentifiers(), (QStringList{u"Banjo"_s, u"Chess"_s, u"Zoom"_s}));
}

TEST_F(SelectAppsTest, ManualApplicationsAreAddedEditedInPlaceAndDeletedFromTheSelection) {
    installed[u"d1"_s] = {pickerApp(u"d1"_s, u"Chess"_s), pickerApp(u"d1"_s, u"Zoom"_s)};
    // "Banjo" is both manual and selected, which the deletion at the end relies on. It isn't
    // installed, so once deleted it has no row left.
    openPicker({pickerDevice(u"d1"_s, u"Mac"_s)}, {pickerId(u"Banjo"_s)},
               {ManualApp{u"Banjo"_s, std::nullopt, u"Darwin"_s}, ManualApp{u"Cello"_s, std::nullopt, u"Darwin"_s}});
    EXPECT_EQ(dialog->shownIdentifiers(), (QStringList{u"Banjo"_s, u"Cello"_s, u"Chess"_s, u"Zoom"_s}));

    // A new one goes to the top.
    click(get(u"tid_add_manual_app"_s));
    pickerFieldAround(find(u"page_app_categories::manual_app_identifier"_s))->lineEdit()->setText(u"Tuba"_s);
    click(get(u"app_manual_edit_dialog_dialog_submit"_s));
    settle();
    // "Tuba" stands above "Banjo" although T sorts after B, so a new entry is placed at the top
    // rather than sorted in.
    EXPECT_EQ(dialog->shownIdentifiers(), (QStringList{u"Tuba"_s, u"Banjo"_s, u"Cello"_s, u"Chess"_s, u"Zoom"_s}));

    // An installed identifier is a duplicate; the one edited is not.
    clickRow(u"Cello"_s, true);
    // Kept in a variable because the refused save leaves the same edit dialog open, and the second
    // attempt types into the same field.
    auto* identifier = pickerFieldAround(find(u"page_app_categories::manual_app_identifier"_s));
    ASSERT_NE(identifier, nullptr);
    // "Zoom" belongs to an installed application, so the duplicate check has to cover the devices'
    // lists as well as the manual entries.
    identifier->lineEdit()->setText(u"Zoom"_s);
    click(get(u"app_manual_edit_dialog_dialog_submit"_s));
    EXPECT_EQ(identifier->shownError(), locText(u"page_app_categories"_s, u"manual_app_identifier_duplicate_error"_s));
    // Going back to its own identifier must pass. The check has to leave out the entry being
    // edited, or no application could be saved under the identifier it already has.
    identifier->lineEdit()->setText(u"Cello"_s);
    pickerFieldAround(find(u"page_app_categories::manual_app_name"_s))->lineEdit()->setText(u"Big cello"_s);
    click(get(u"app_manual_edit_dialog_dialog_submit"_s));
    settle();
    EXPECT_EQ(dialog->shownIdentifiers(), (QStringList{u"Tuba"_s, u"Banjo"_s, u"Cello"_s, u"Chess"_s, u"Zoom"_s}));
    // "Cello" is still the last manual entry, after "Tuba" and "Banjo", and it alone received the
    // new name.
    EXPECT_EQ(dialog->manualApps().back().name, std::optional<QString>(u"Big cello"_s));

    // Deleting asks, then takes the application out of the selection too.
    clickRow(u"Banjo"_s, true);
    click(get(u"global::delete"_s));
    // The first click only raises a confirmation; this second one, on the confirmation's own
    // button, carries out the deletion.
    click(get(u"tid_dialog_submit"_s));
    settle();
    EXPECT_FALSE(dialog->isSelected(u"Banjo"_s));
    EXPECT_FALSE(dialog->isManual(u"Banjo"_s));
    EXPECT_EQ(dialog->shownIdentifiers(), (QStringList{u"Tuba"_s, u"Cello"_s, u"Chess"_s, u"Zoom"_s}));

    // Cancel answers nothing even after the edits.
    click(get(u"global::cancel"_s));
    // The outer value shows that the dialog closed, and the empty inner one that it gave no
    // answer. answered() would return nullopt in both states.
    ASSERT_TRUE(answer->has_value());
    EXPECT_FALSE(answer->value().has_value());
}

TEST_F(SelectAppsTest, AndroidRowsCarryTheCatalogueCategoryOrUnknown) {
    // Three cases in one list: a game the catalogue knows, an application on the Android exception
    // list that must not be offered, and one the catalogue has no entry for.
    mobile[u"p1"_s] = {MobileApplication{u"com.game"_s, u"Game"_s, u"p1"_s},
                       MobileApplication{u"com.android.settings"_s, u"Settings"_s, u"p1"_s},
                       MobileApplication{u"com.mystery"_s, u"Mystery"_s, u"p1"_s}};
    AndroidAppInfo game;
    game.id = u"com.game"_s;
    game.status = u"OK"_s;
    game.categoryName = u"Games"_s;
    catalogue[u"com.game"_s] = game;
    openPicker({pickerDevice(u"p1"_s, u"Phone"_s, u"android"_s)});
    EXPECT_EQ(dialog->shownIdentifiers(), (QStringList{u"com.game"_s, u"com.mystery"_s}));
    const AdvancedTableModel& model = dialog->table()->model();
    // The cast reaches the typed row behind the model's generic list, since the category isn't
    // available from shownIdentifiers(). It is valid only while the picker fills its table with
    // SelectAppsRow. Rows 0 and 1 are "com.game" and "com.mystery".
    const auto& rows = static_cast<const TypedRows<SelectAppsRow>&>(*model.list());
    EXPECT_EQ(rows.at(0).categoryName, u"Games"_s);
    EXPECT_TRUE(rows.at(0).knownCategory);
    EXPECT_EQ(rows.at(1).categoryName, locText(u"page_device_view"_s, u"label_unknown"_s));
    // The flag is checked besides the text, because a catalogue category could carry the same word
    // as the label for an unknown one.
    EXPECT_FALSE(rows.at(1).knownCategory);
}

TEST_F(SelectAppsTest, TheSearchTakesTheFocusFirst) {
    // The device has no applications, so the focus has to go to the search field even when there
    // are no rows.
    openPicker({pickerDevice(u"d1"_s, u"Mac"_s)});
    EXPECT_EQ(QApplication::focusWidget(), dialog->table()->findChild<QLineEdit*>(u"tid_table_widget::search"_s));
}

}  // namespace
