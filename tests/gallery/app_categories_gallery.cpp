/*
 * Fills three gallery pages: the category dialogs, the application picker with the manual entry
 * dialog, and the categories screen. Devices, modes, roles and categories sit in one process-wide
 * state, and live sources made from it feed the category dialogs and the screen. The picker gets
 * coroutines instead, which return fixed applications or wait a day to hold it in its loading
 * state. The picker and the screen then run the event loop for a limited number of turns, so that
 * their tables can finish a pass before they are shown.
 */
#include "app/ui/app_categories/allways_allowed_app_category_dialog.h"
#include "app/ui/app_categories/app_categories_screen_mobile_web.h"
#include "app/ui/app_categories/app_category_dialog.h"
#include "app/ui/app_categories/manual_app_edit_dialog.h"
#include "app/ui/app_categories/select_apps_dialog.h"
#include "app/utils/value_stream_controller.h"
#include "app/widget/fields/input_field.h"
#include "tests/gallery/gallery_registry.h"

#include <QCoreApplication>
#include <QLineEdit>

#include <memory>

#include <qcoro/qcorotimer.h>

using namespace Qt::StringLiterals;

namespace {

// The live values the gallery's screens follow, kept for the life of the process.
struct CategoriesGalleryState {
    // One device for each platform on which the Games category has applications.
    ValueStreamController<std::vector<Device>> devices{
        std::vector<Device>{Device().copyWith({.id = u"mac"_s, .name = u"Family Mac"_s, .platform = u"darwin"_s}),
                            Device().copyWith({.id = u"phone"_s, .name = u"Ben's phone"_s, .platform = u"android"_s}),
                            Device().copyWith({.id = u"ipad"_s, .name = u"Ann's iPad"_s, .platform = u"ios"_s})}};
    // Each role has its own controller, and a view picks its role by the controller it follows.
    // Changing one shared value instead would alter the parent and staff views that stand side by
    // side.
    ValueStreamController<bool> parent{false};
    ValueStreamController<bool> staff{true};
    ValueStreamController<Account> account{Account::fromDocumentSnapshot(u"fam"_s, {{u"name"_s, u"Family"_s}})};
    // The category ids must match those built below. School blocks games, while Weekend allows
    // both games and learning, so Games is used by two modes in opposite ways.
    ValueStreamController<std::vector<Profile>> modes{
        std::vector<Profile>{Profile().copyWith({.id = u"school"_s,
                                                 .name = u"School"_s,
                                                 .restrictApps = true,
                                                 .blockedCategories = QStringList{u"games"_s}}),
                             Profile().copyWith({.id = u"weekend"_s,
                                                 .name = u"Weekend"_s,
                                                 .allowApps = true,
                                                 .allowedCategories = QStringList{u"games"_s, u"learning"_s}})}};
    // Starts without a value; categoriesGalleryPage adds the list before it creates its screen.
    ValueStreamController<std::vector<AppCategory>> categories;
};

CategoriesGalleryState& categoriesGalleryState() {
    // Allocated once and left undeleted, so no static destructor can take the controllers away
    // from a widget that still follows them.
    static CategoriesGalleryState* state = new CategoriesGalleryState;
    return *state;
}

AppIdentifier categoriesGalleryApp(const QString& id, const QString& name) {
    return AppIdentifier{id, name, std::nullopt};
}

AppCategory categoriesGalleryGames() {
    AppCategory games;
    games.id = u"games"_s;
    games.name = u"Games"_s;
    games.icon = 0xe338;  // videogame_asset
    games.macOSApps = {categoriesGalleryApp(u"Chess"_s, u"Chess"_s), categoriesGalleryApp(u"steam"_s, u"Steam"_s),
                       categoriesGalleryApp(u"minecraft"_s, u"Minecraft"_s)};
    games.androidApps = {categoriesGalleryApp(u"com.roblox.client"_s, u"Roblox"_s)};
    // The second entry has no name, and its id ends in the id of this category. It counts as an
    // entry of the list, so Games has two iOS entries.
    games.iosApps = {categoriesGalleryApp(u"ios.chess"_s, u"Chess"_s),
                     categoriesGalleryApp(u"KsCategory__games"_s, {})};
    return games;
}

// The controller is taken by reference and a live source is made from it, so pass one that
// outlives the dialog, such as those in the shared state.
AppCategoryFormDependencies categoriesGalleryForm(ValueStreamController<bool>& staff) {
    CategoriesGalleryState& state = categoriesGalleryState();
    return {.devices = liveSourceOf(state.devices), .isSuperAdmin = liveSourceOf(staff)};
}

// Without a category the dialog opens in its create form; with one it edits that category.
QWidget* categoriesGalleryDialog(std::optional<AppCategory> category, bool staff) {
    CategoriesGalleryState& state = categoriesGalleryState();
    auto* dialog = new AppCategoryDialog(
        std::move(category),
        {.form = categoriesGalleryForm(staff ? state.staff : state.parent), .modes = liveSourceOf(state.modes)});
    dialog->setFixedSize(560, 900);
    return dialog;
}

QWidget* buildAppCategoryDialogsGalleryPage() {
    AppCategory over = categoriesGalleryGames();
    // Adds ios.app0 to ios.app50, which is 51 entries. With the two already in Games the list
    // holds 53, and the added ones alone exceed 50.
    for (int i = 0; i < 51; ++i) over.iosApps.push_back(categoriesGalleryApp(u"ios.app%1"_s.arg(i), {}));
    CategoriesGalleryState& state = categoriesGalleryState();
    // Starts from the Games lists so that the dialog has applications to show on each platform,
    // then changes the name and the default category key.
    AppCategory always = categoriesGalleryGames();
    always.name = u"Always allowed"_s;
    always.defaultAppCategory = u"ALWAYS_ALLOWED"_s;
    auto* alwaysDialog = new AlwaysAllowedAppCategoryDialog(always, {.form = categoriesGalleryForm(state.parent),
                                                                     .account = liveSourceOf(state.account),
                                                                     .hasLearningCard = [] { return true; },
                                                                     .openLearningCard = {}});
    alwaysDialog->setFixedSize(560, 820);
    return gallery::page({
        gallery::section(u"Category dialog"_s, {{u"create"_s, categoriesGalleryDialog(std::nullopt, false)},
                                                {u"edit"_s, categoriesGalleryDialog(categoriesGalleryGames(), false)},
                                                {u"staff"_s, categoriesGalleryDialog(categoriesGalleryGames(), true)},
                                                {u"over 50 iOS"_s, categoriesGalleryDialog(over, false)}}),
        gallery::section(u"Always allowed"_s, {{u"parent"_s, alwaysDialog}}),
    });
}

// The picker over devices whose applications are given; `hold` keeps the read waiting.
SelectAppsDialog* categoriesGalleryPicker(std::vector<Device> devices, std::vector<AppIdentifier> selected,
                                          std::vector<ManualApp> manual, bool hold) {
    SelectAppsDialog::Dependencies dependencies{
        .desktopApplications = [hold](QString deviceId) -> QCoro::Task<platform::Expected<std::vector<Application>>> {
            // Suspends the desktop read for a day, which leaves the picker loading for as long as
            // anyone looks at it. The mobile read ignores hold, so the flag is of use only with a
            // desktop device.
            if (hold) co_await QCoro::sleepFor(std::chrono::hours(24));
            std::vector<Application> apps;
            for (const QString& name : {u"Chess"_s, u"Mail"_s, u"Zoom"_s, u"Steam"_s}) {
                Application app;
                app.id = name;
                // The same four applications are returned for whichever device is asked about, so
                // two computers give eight results that differ only in their device id.
                app.deviceId = deviceId;
                app.displayName = name;
                // Zoom gets the process name zoom, which is the id selected in the missing-warning
                // case. The other id selected there, fortnite, equals no name in this list.
                app.processName = name.toLower();
                apps.push_back(app);
            }
            co_return apps;
        },
        .mobileApplications = [](QString deviceId) -> QCoro::Task<platform::Expected<std::vector<MobileApplication>>> {
            // The third application, org.mystery, has no entry in the store answer below, so it is
            // the case of an application without a known category.
            std::vector<MobileApplication> apps{MobileApplication{u"com.roblox.client"_s, u"Roblox"_s, deviceId},
                                                MobileApplication{u"com.duolingo"_s, u"Duolingo"_s, deviceId},
                                                MobileApplication{u"org.mystery"_s, u"Mystery"_s, deviceId}};
            co_return apps;
        },
        .androidAppsInfo = [](QSet<QString>) -> QCoro::Task<std::map<QString, AndroidAppInfo>> {
            std::map<QString, AndroidAppInfo> infos;
            for (const auto& [id, category] :
                 {std::pair(u"com.roblox.client"_s, u"Games"_s), std::pair(u"com.duolingo"_s, u"Education"_s)}) {
                AndroidAppInfo info;
                info.id = id;
                info.status = u"OK"_s;
                info.categoryName = category;
                // The map is keyed by application id, and the requested set is ignored: the same
                // two entries come back whatever was asked for.
                infos.insert({id, info});
            }
            co_return infos;
        },
    };
    auto* picker = new SelectAppsDialog({.title = u"Applications"_s,
                                         .subtitle = u"Choose the applications of Games"_s,
                                         .devices = std::move(devices),
                                         .selectedApps = std::move(selected),
                                         .manualApps = std::move(manual)},
                                        std::move(dependencies));
    picker->setFixedSize(560, 620);
    // Stops after 50 turns even if the pass is still running, so a picker whose read is held
    // cannot block the building of the page.
    for (int i = 0; i < 50 && picker->table()->engine().isPassRunning(); ++i) QCoreApplication::processEvents();
    return picker;
}

QWidget* buildAppPickerGalleryPage() {
    const Device mac = Device().copyWith({.id = u"mac"_s, .name = u"Family Mac"_s, .platform = u"darwin"_s});
    const Device laptop = Device().copyWith({.id = u"laptop"_s, .name = u"Ben's laptop"_s, .platform = u"darwin"_s});
    const Device phone = Device().copyWith({.id = u"phone"_s, .name = u"Ben's phone"_s, .platform = u"android"_s});
    // The first field is a single space, so it is not empty yet holds no visible text. The
    // callback answers false for whatever entry it is given.
    auto* manualDialog = new ManualAppEditDialog(ManualApp{u" "_s, u"Kestrova"_s, QString()}, PlatformEnum::MACOS, {},
                                                 [](const ManualApp&) { return false; });
    manualDialog->setFixedSize(520, 400);
    // Runs the validation by hand, since nobody types in the gallery and the errors would
    // otherwise not be showing.
    InputField::validateForm(manualDialog);
    return gallery::page({
        gallery::section(
            u"Application picker"_s,
            {{u"loading"_s, categoriesGalleryPicker({mac}, {}, {ManualApp{u"banjo"_s, u"Banjo"_s, u"Darwin"_s}}, true)},
             {u"missing warning"_s, categoriesGalleryPicker({mac, laptop},
                                                            {categoriesGalleryApp(u"zoom"_s, u"Zoom"_s),
                                                             categoriesGalleryApp(u"fortnite"_s, u"Fortnite"_s)},
                                                            {ManualApp{u"banjo"_s, u"Banjo"_s, u"Darwin"_s}}, false)},
             {u"Android"_s,
              categoriesGalleryPicker({phone}, {categoriesGalleryApp(u"com.duolingo"_s, u"Duolingo"_s)}, {}, false)}}),
        gallery::section(u"Manual application"_s, {{u"errors"_s, manualDialog}}),
    });
}

// The role is the only input. Both pages follow the same controllers for categories, modes and
// devices, so they differ just in what the role changes.
QWidget* categoriesGalleryPage(bool staff) {
    CategoriesGalleryState& state = categoriesGalleryState();
    AppCategory learning;
    learning.id = u"learning"_s;
    learning.name = u"Learning"_s;
    learning.icon = 0xe80c;  // school
    learning.androidApps = {categoriesGalleryApp(u"com.duolingo"_s, u"Duolingo"_s)};
    AppCategory own;
    own.id = u"school_blocked_apps"_s;
    own.name = u"School's own list"_s;
    // The one private category of the three; Games and Learning keep the default.
    own.isPrivate = true;
    // Runs once for each role, so the second call publishes an equal list to a controller that the
    // first page already follows.
    state.categories.add(std::vector<AppCategory>{categoriesGalleryGames(), learning, own});
    auto* page = new AppCategoriesScreenMobileWeb({.categories = liveSourceOf(state.categories),
                                                   .modes = liveSourceOf(state.modes),
                                                   .devices = liveSourceOf(state.devices),
                                                   .isSuperAdmin = liveSourceOf(staff ? state.staff : state.parent),
                                                   .table = {},
                                                   .openCategory = {}});
    page->setFixedSize(1100, 360);
    // The wait comes after the size is set and has the same limit of 50 turns as the picker.
    for (int i = 0; i < 50 && page->table()->engine().isPassRunning(); ++i) QCoreApplication::processEvents();
    return page;
}

QWidget* buildAppCategoriesPageGalleryPage() {
    return gallery::page({gallery::section(u"Categories page"_s, {{u"parent"_s, categoriesGalleryPage(false)},
                                                                  {u"staff"_s, categoriesGalleryPage(true)}})});
}

}  // namespace

// The first two pages draw on the shared state, while the picker page creates its own devices.
KESTROVA_GALLERY_PAGE(app_categories_page, buildAppCategoriesPageGalleryPage)
KESTROVA_GALLERY_PAGE(app_category_dialogs, buildAppCategoryDialogsGalleryPage)
KESTROVA_GALLERY_PAGE(app_picker, buildAppPickerGalleryPage)
