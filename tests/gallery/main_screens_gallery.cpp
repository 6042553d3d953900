/*
 * Builds three gallery pages that show the parent shell and the web main screen on fixed data held
 * in memory. A screen receives its data as sources that report one constant value, and its menu,
 * pages and top bar from small factories defined here. A screen is made, given a fixed size and
 * then settled by running the event loop, in that order, before a page builder puts it into a
 * section. The account, avatar, page and menu helpers are shared by both kinds of screen, so a
 * change to one of them shows on all three pages.
 */
#include "app/ui/mobile_main/dashboard_screen/dashboard_screen_new.h"
#include "app/ui/mobile_main/dashboard_screen/page_placeholder.h"
#include "app/ui/mobile_main/web_main_screen.h"
#include "app/ui/mobile_settings/mobile_parent_settings_view.h"
#include "app/ui/update_available/desktop_update_available.h"
#include "app/widget/theme/kit_colors.h"
#include "tests/gallery/gallery_registry.h"

#include <QCoreApplication>
#include <QLabel>

using namespace Qt::StringLiterals;

namespace {

// Shared by the shell and the web screen, so their pictures can be compared at the same scale.
constexpr QSize kMainScreensGallerySize(1320, 640);

// A source that never changes. It calls the listener once, before the subscriber has its
// Subscription back, and returns an empty Subscription because there is nothing to cancel. An
// empty optional is passed on as it is, which is how the shell is shown without a mode.
template <typename T>
LiveSource<T> mainGalleryValue(std::optional<T> value) {
    // The value is captured by copy, since the source is called long after this function has
    // returned.
    return [value](std::function<void(const std::optional<T>&)> listener) {
        listener(value);
        return platform::Subscription();
    };
}

// Goes through the document parser rather than setting fields, so the keys and value types here
// have to be the ones fromDocumentSnapshot() reads.
Account mainGalleryAccount() {
    using platform::Value;
    return Account::fromDocumentSnapshot(
        u"fam"_s, platform::ValueMap{{u"accountManagers"_s, Value(platform::ValueList{})},
                                     {u"activityTemplatesMap"_s, Value(platform::ValueMap{})},
                                     {u"featuresEnabled"_s, Value(platform::ValueList{})},
                                     {u"googleIds"_s, Value(platform::ValueList{})},
                                     {u"groupsMap"_s, Value(platform::ValueMap{})},
                                     {u"name"_s, Value(u"The Bergs"_s)},
                                     {u"rateOptions"_s, Value(platform::ValueMap{{u"gemsIntoOneMoney"_s, Value(3)},
                                                                                 {u"tokensIntoOneGem"_s, Value(10)}})},
                                     {u"releaseGroup"_s, Value(platform::ValueList{})},
                                     {u"verified"_s, Value(true)}});
}

// The id has to equal the one mainGalleryShell() passes to the shell's constructor; change both
// together. Only the user type varies between screens.
Avatar mainGalleryAvatar(UserType type) {
    AvatarFields fields;
    fields.id = u"av-ann"_s;
    fields.name = u"Ann"_s;
    fields.userType = type;
    return Avatar(fields);
}

// Work done in one pass can post more work for the next, so a single pass may stop halfway through
// a screen's start. The fixed count of five also guarantees an end when a widget keeps posting
// events, as a running animation does.
void mainGallerySettle() {
    for (int turn = 0; turn < 5; ++turn) QCoreApplication::processEvents();
}

// The side menu as the shell draws it, with a count beside the three entries that have one.
QWidget* mainGallerySideMenu(const DashboardScreenNew::SideMenu& menu, QWidget* parent) {
    // The menu's state is read from the value handed over at the time of the call; the badge
    // factory ignores its key and gives the same count for whichever entry asks.
    return new MobileParentSettingsView({.openPage = {},
                                         .makeBadge = [](const QString&, QWidget* badgeParent) -> QWidget* {
                                             auto* badge = new QLabel(u"3"_s, badgeParent);
                                             badge->setAlignment(Qt::AlignCenter);
                                             badge->setFixedSize(22, 22);
                                             // A label leaves its background unpainted by default,
                                             // so without this the red Window colour set below
                                             // would not show.
                                             badge->setAutoFillBackground(true);
                                             // palette() gives a copy to edit, which takes effect
                                             // only when it is set back on the badge.
                                             QPalette red = badge->palette();
                                             red.setColor(QPalette::Window, KitColors::kRed);
                                             red.setColor(QPalette::WindowText, KitColors::kOnColour);
                                             badge->setPalette(red);
                                             return badge;
                                         }},
                                        {.accountId = menu.accountId,
                                         .isSuperAdmin = menu.isSuperAdmin,
                                         .collapsed = menu.collapsed,
                                         .selectedRoute = menu.selectedRoute},
                                        parent);
}

// The request is a pair, and both halves go to the page unchanged, so the page shown follows the
// pageRequest source of the screen.
QWidget* mainGalleryPage(const GlobalDataHolder::PageRequest& request, QWidget* parent) {
    auto* page = new PagePlaceholder(request.first, request.second, parent);
    page->setAutoFillBackground(true);
    QPalette white = page->palette();
    white.setColor(QPalette::Window, KitColors::kSurface);
    page->setPalette(white);
    return page;
}

// The shell: waiting for its mode, or with its frame on the devices page.
DashboardScreenNew* mainGalleryShell(bool waiting, bool collapsed) {
    // Only the name is set; the other fields of the profile keep their defaults.
    ProfileFields school;
    school.name = u"School"_s;
    DashboardScreenNew::Dependencies d;
    d.account = mainGalleryValue(std::optional(mainGalleryAccount()));
    d.avatars = mainGalleryValue(std::optional(std::vector<Avatar>{mainGalleryAvatar(UserType::ACCOUNT_MANAGER)}));
    d.user = mainGalleryValue(std::optional(
        User(u"u-ann"_s, NotificationSettings{}, NotificationSettings{}, SessionNotificationsSettings{})));
    // Both branches must have the type std::optional<Profile>, hence the spelled-out empty one.
    // Empty means that no mode is known yet, which differs from a profile with blank fields.
    d.mode = mainGalleryValue(waiting ? std::optional<Profile>() : std::optional(Profile(school)));
    d.pageRequest = mainGalleryValue(std::optional(GlobalDataHolder::PageRequest(u"/devices"_s, {})));
    d.makePage = mainGalleryPage;
    d.makeSideMenu = mainGallerySideMenu;
    d.makeTopBar = [](QWidget* parent) -> QWidget* {
        auto* bar = new QLabel(u"top bar"_s, parent);
        bar->setAlignment(Qt::AlignCenter);
        bar->setAutoFillBackground(true);
        QPalette white = bar->palette();
        white.setColor(QPalette::Window, KitColors::kSurface);
        bar->setPalette(white);
        return bar;
    };
    d.makeUpdateAvailable = [](QWidget* parent) -> QWidget* { return new DesktopUpdateAvailable({.installedVersion = u"3.14.0"_s}, parent); };
    // The dependencies are moved into the shell, so d must not be read after this line.
    auto* shell = new DashboardScreenNew(std::move(d), u"av-ann"_s);
    shell->setFixedSize(kMainScreensGallerySize);
    // Its start and first drawing run on the event loop.
    mainGallerySettle();
    // Comes after settling, so that the menu is collapsed from its started state. Anything this
    // posts in turn is handled by later event processing, as there is no second settling here.
    if (collapsed) shell->toggleSideMenu();
    return shell;
}

// Takes a single logged avatar where the shell takes a list and an id, and has no mode to wait
// for. The avatar's type is the only difference between the parent and the child picture.
WebMainScreen* mainGalleryWeb(UserType type) {
    WebMainScreen::Dependencies d;
    d.loggedAvatar = mainGalleryValue(std::optional(mainGalleryAvatar(type)));
    d.account = mainGalleryValue(std::optional(mainGalleryAccount()));
    d.pageRequest = mainGalleryValue(std::optional(GlobalDataHolder::PageRequest(u"/main"_s, {})));
    d.makePage = mainGalleryPage;
    d.makeSideMenu = mainGallerySideMenu;
    d.buildType = u"staging"_s;
    d.version = u"3.14.0"_s;
    auto* screen = new WebMainScreen(std::move(d));
    screen->setFixedSize(kMainScreensGallerySize);
    mainGallerySettle();
    return screen;
}

// Both shells have their mode; they differ only in the second argument, the collapsed menu.
QWidget* buildShellGalleryPage() {
    return gallery::page({gallery::section(u"Parent shell"_s, {{u"menu open"_s, mainGalleryShell(false, false)}}),
                          gallery::section(u"Parent shell"_s, {{u"menu collapsed"_s, mainGalleryShell(false, true)}})});
}

QWidget* buildShellWaitingGalleryPage() {
    return gallery::page(
        {gallery::section(u"Parent shell"_s, {{u"waiting for the mode"_s, mainGalleryShell(true, false)}})});
}

QWidget* buildWebMainGalleryPage() {
    return gallery::page(
        {gallery::section(u"Web main screen"_s, {{u"parent"_s, mainGalleryWeb(UserType::ACCOUNT_MANAGER)}}),
         gallery::section(u"Web main screen"_s, {{u"child"_s, mainGalleryWeb(UserType::CHILD)}})});
}

}  // namespace

// The builders have internal linkage, so these lines are what makes them reachable under a page
// name.
KESTROVA_GALLERY_PAGE(main_shell, buildShellGalleryPage)
KESTROVA_GALLERY_PAGE(main_shell_waiting, buildShellWaitingGalleryPage)
KESTROVA_GALLERY_PAGE(main_web, buildWebMainGalleryPage)
