/*
 * Draws the applications tab of a mode and the category picker, each in several states. One shared
 * set of categories and devices is wrapped as fixed sources and passed to the widgets; a state
 * differs by the profile flags, the presence of devices, the ticked ids or the search text. The
 * tab gets its mode through setMode after it is built, and the picker gets its search text through
 * its own line edit.
 */
#include "app/ui/app_categories/select_app_category_view.h"
#include "app/ui/mobile_modes/mobile_mode_apps_tab.h"
#include "app/widget/fields/input_field.h"
#include "app/widget/kit_motion.h"
#include "app/widget/panels/styled_expandable_panel.h"
#include "app/widget/theme/kit_colors.h"
#include "tests/gallery/gallery_registry.h"
#include "tests/gallery/gallery_window.h"

#include <QLineEdit>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// A list that delivers once, at the subscription, and never changes.
template <typename T>
LiveSource<T> modeAppsGalleryFixed(std::optional<T> value) {
    // Takes an optional, so a caller can also deliver "no value yet", which the picker's loading
    // state uses. Callers must name T themselves: it cannot be deduced from a plain vector or from
    // nullopt.
    return [value](std::function<void(const std::optional<T>&)> listener) {
        listener(value);
        return platform::Subscription();
    };
}

// The first field is the lower-cased name, so "Chess" gives "chess". An app listed in two
// categories, as Chess is, therefore gets equal entries in both.
std::vector<AppIdentifier> modeAppsGalleryApps(QStringList names) {
    std::vector<AppIdentifier> apps;
    for (const QString& name : names) apps.push_back(AppIdentifier{name.toLower(), name, std::nullopt});
    return apps;
}

// Three ordinary categories and two private ones. The private ids begin with "school", the mode id
// that modeAppsGalleryTab sets, so the two must be changed together. Each category fills only some
// platforms: the blocked one has four macOS apps and one Android app, the allowed one just two
// Windows apps.
std::vector<AppCategory> modeAppsGalleryCategories() {
    AppCategory games;
    games.id = u"games"_s;
    games.name = u"Video games"_s;
    games.macOSApps = modeAppsGalleryApps({u"Chess"_s, u"Solitaire"_s});
    games.windowsApps = modeAppsGalleryApps({u"Minesweeper"_s});
    games.iosApps = modeAppsGalleryApps({u"Puzzle"_s});
    AppCategory social;
    social.id = u"social"_s;
    social.name = u"Social"_s;
    social.androidApps = modeAppsGalleryApps({u"Chat"_s, u"Photos"_s, u"Clips"_s});
    AppCategory always;
    always.id = u"always"_s;
    always.name = u"Always allowed"_s;
    always.defaultAppCategory = u"ALWAYS_ALLOWED"_s;
    always.icon = kIconCheckCircleOutline;
    always.macOSApps = modeAppsGalleryApps({u"Calculator"_s});
    AppCategory blocked;
    blocked.id = u"school_blocked_apps"_s;
    blocked.name = u"School"_s;
    blocked.isPrivate = true;
    blocked.macOSApps = modeAppsGalleryApps({u"Chess"_s, u"Music"_s, u"Movies"_s, u"Clips"_s});
    blocked.androidApps = modeAppsGalleryApps({u"Chat"_s});
    AppCategory allowed;
    allowed.id = u"school_allowed_apps"_s;
    allowed.name = u"School"_s;
    allowed.isPrivate = true;
    allowed.windowsApps = modeAppsGalleryApps({u"Word"_s, u"Atlas"_s});
    return {games, social, always, blocked, allowed};
}

// One device for each platform that has an app list above, with the platform string serving as id
// and name too.
std::vector<Device> modeAppsGalleryDevices() {
    std::vector<Device> devices;
    for (const QString& platform : {u"darwin"_s, u"win32"_s, u"android"_s, u"ios"_s})
        devices.push_back(Device().copyWith({.id = platform, .name = platform, .platform = platform}));
    return devices;
}

QWidget* modeAppsGallerySheet(QWidget* content, int height) {
    return gallery::surfaceFrame(content, QSize(460, height));
}

// The id and name are overwritten whatever the caller passed, so a state needs to give only the
// flags that set it apart. The profile is set on the finished tab, since its constructor receives
// only the mode's id.
QWidget* modeAppsGalleryTab(ProfileFields fields, bool withDevices) {
    fields.id = u"school"_s;
    fields.name = u"School"_s;
    MobileModeAppsTab::Dependencies d;
    d.categories = modeAppsGalleryFixed<std::vector<AppCategory>>(modeAppsGalleryCategories());
    d.devices = modeAppsGalleryFixed<std::vector<Device>>(withDevices ? modeAppsGalleryDevices()
                                                                      : std::vector<Device>{});
    d.selectCategories = [](QWidget*, SelectAppCategoryViewType,
                            QStringList) -> QCoro::Task<std::optional<QStringList>> { co_return std::nullopt; };
    auto* tab = new MobileModeAppsTab(std::move(d), u"school"_s, {});
    tab->setMode(Profile(fields));
    return modeAppsGallerySheet(tab, 1100);
}

QWidget* buildModeAppsTabGalleryPage() {
    KitMotion::setReduced(true);
    return gallery::page({
        gallery::section(u"Applications tab"_s,
                         {{u"all allowed"_s, modeAppsGalleryTab({}, true)},
                          {u"some blocked"_s, modeAppsGalleryTab({.simpleRestrictApps = true}, true)},
                          {u"some blocked, no devices"_s, modeAppsGalleryTab({.simpleRestrictApps = true}, false)},
                          {u"only some allowed"_s, modeAppsGalleryTab({.simpleAllowApps = true}, true)},
                          {u"categories blocked"_s,
                           modeAppsGalleryTab({.restrictApps = true, .blockedCategories = {u"games"_s}}, true)},
                          {u"categories allowed, none chosen"_s, modeAppsGalleryTab({.allowApps = true}, false)}}),
    });
}

// With loaded false the categories arrive as nullopt, which differs from an empty list: it stands
// for data that is not there yet.
QWidget* modeAppsGalleryPicker(QStringList selected, std::optional<QString> search, bool loaded = true) {
    SelectAppCategoryView::Dependencies d;
    d.categories = loaded ? modeAppsGalleryFixed<std::vector<AppCategory>>(modeAppsGalleryCategories())
                          : modeAppsGalleryFixed<std::vector<AppCategory>>(std::nullopt);
    d.devices = modeAppsGalleryFixed<std::vector<Device>>(modeAppsGalleryDevices());
    d.editCategory = [](QWidget*, const std::optional<AppCategory>&) {};
    auto* view =
        new SelectAppCategoryView(std::move(d), SelectAppCategoryViewType::RESTRICT_APP_CATEGORIES, std::move(selected));
    // setText emits textChanged as typing does, so the view's filter can react. The text " games "
    // keeps its outer spaces: "Video games" does not contain it with the trailing space, so a
    // plain substring search would need to trim first. A view without a line edit is left
    // unsearched.
    if (search)
        if (auto* line = view->findChild<QLineEdit*>()) line->setText(*search);
    return modeAppsGallerySheet(view, 620);
}

QWidget* buildSelectAppCategoryGalleryPage() {
    KitMotion::setReduced(true);
    return gallery::page({
        gallery::section(u"Category picker"_s, {{u"loading"_s, modeAppsGalleryPicker({}, std::nullopt, false)},
                                                {u"no match"_s, modeAppsGalleryPicker({}, u"zzz"_s)},
                                                {u"search"_s, modeAppsGalleryPicker({}, u" games "_s)},
                                                {u"ticked"_s, modeAppsGalleryPicker({u"social"_s}, std::nullopt)}}),
    });
}

}  // namespace

KESTROVA_GALLERY_PAGE(mode_apps_tab, buildModeAppsTabGalleryPage)
KESTROVA_GALLERY_PAGE(select_app_category, buildSelectAppCategoryGalleryPage)
