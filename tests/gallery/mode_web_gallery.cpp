/*
 * Builds two gallery pages from fixed data: the web tab of a mode under three ways of managing
 * sites, and the web domains editor when empty, after a bad entry and with a filled list. The tab
 * gets its devices and categories through callbacks that answer from constants, while the editor
 * takes its domains in the constructor. Both builders turn reduced motion on before they make a
 * widget, and the macros at the end register them.
 */
#include "app/model/device_parts.h"
#include "app/ui/mobile_modes/manage_web_domains_view.h"
#include "app/ui/mobile_modes/mobile_mode_web_tab.h"
#include "app/widget/kit_motion.h"
#include "app/widget/theme/kit_colors.h"
#include "tests/gallery/gallery_registry.h"
#include "tests/gallery/gallery_window.h"

#include <QLineEdit>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The platform decides which block carries the flag: android and ios fill mobileData, while other
// values, such as darwin or win32, fill desktopData. The other block stays unset. A nullopt flag
// is passed on as it is, so it stays distinct from false.
Device modeWebGalleryDevice(const QString& id, const QString& platform, std::optional<bool> vantorel) {
    DeviceFields fields;
    fields.id = id;
    fields.name = id;
    fields.platform = platform;
    fields.deviceUsageType = DeviceUsageType::ONLY_CHILD;
    if (platform == u"android"_s || platform == u"ios"_s) {
        MobileData data;
        data.vantorelInstalled = vantorel;
        fields.mobileData = data;
    } else {
        DesktopData data;
        data.vantorelInstalled = vantorel;
        fields.desktopData = data;
    }
    return Device(std::move(fields));
}

// The tab as the editor's sheet holds it, over fixed devices and catalogue.
QWidget* modeWebGallerySheet(WebManageMode way, std::vector<Device> devices, int height) {
    MobileModeWebTab::Dependencies dependencies{
        .devices =
            [devices](std::function<void(const std::optional<std::vector<Device>>&)> listener) {
                // The listener is called once, before the subscribe call returns, so the empty
                // Subscription has nothing to cancel. The lambda owns a copy of the devices
                // because the parameter is gone once the sheet is built.
                listener(devices);
                return platform::Subscription();
            },
        .loadCachedCatalogue = {},
        .loadCatalogue = []() -> QCoro::Task<MobileModeWebTab::Catalogue> {
            // Three categories are offered and the mode below blocks two of them, adult and
            // gambling, so social shows the unblocked state.
            co_return MobileModeWebTab::Catalogue{{.id = u"adult"_s}, {.id = u"gambling"_s}, {.id = u"social"_s}};
        },
        .writeMode = {},
        .isCurrentDevice = [](const Device& device) { return device.id == u"Mia's MacBook"_s; },
        .installOrShowGuide = {},
        .showToast = {},
        .editDomains = {},
    };
    auto* tab = new MobileModeWebTab(std::move(dependencies), u"school"_s);
    tab->setMode(Profile(ProfileFields{
        .id = u"school"_s,
        .name = u"School days"_s,
        .webBlockedDomains = {u"games.example.com"_s, u"tube.example.com"_s, u"chat.example.org"_s},
        .webAllowedDomains = {u"school.example.org"_s},
        .webBlockedCategories = {u"adult"_s, u"gambling"_s},
        .webManageMode = way}));
    return gallery::surfaceFrame(tab, QSize(520, height), 16);
}

QWidget* modeWebGalleryBackdrop(QWidget* dialog) {
    auto* backdrop = new QWidget;
    // A plain child widget does not paint its palette's window colour unless this is on; without
    // it the colour set below would not show.
    backdrop->setAutoFillBackground(true);
    QPalette colours = backdrop->palette();
    colours.setColor(QPalette::Window, KitColors::kRule);
    backdrop->setPalette(colours);
    auto* layout = new QVBoxLayout(backdrop);
    layout->setContentsMargins(12, 12, 12, 12);
    dialog->setFixedSize(480, 520);
    // The layout makes backdrop the dialog's parent, so deleting the backdrop deletes the dialog
    // too.
    layout->addWidget(dialog);
    return backdrop;
}

QWidget* buildModeWebTabGalleryPage() {
    KitMotion::setReduced(true);
    // Desktop and mobile each appear once with the flag false and once with it true. The id
    // doubles as the name, and "Mia's MacBook" must keep this spelling because isCurrentDevice
    // compares against it.
    const std::vector<Device> four{modeWebGalleryDevice(u"Mia's MacBook"_s, u"darwin"_s, false),
                                   modeWebGalleryDevice(u"Leo's PC"_s, u"win32"_s, true),
                                   modeWebGalleryDevice(u"Mia's phone"_s, u"android"_s, false),
                                   modeWebGalleryDevice(u"Leo's iPad"_s, u"ios"_s, true)};
    const std::vector<Device> missing{modeWebGalleryDevice(u"Mia's MacBook"_s, u"darwin"_s, false),
                                      modeWebGalleryDevice(u"Mia's phone"_s, u"android"_s, std::nullopt)};
    return gallery::page({
        gallery::section(
            u"Mode web tab"_s,
            {{u"block some, no devices"_s,
              modeWebGallerySheet(WebManageMode::RESTRICT_SOME_WEBSITES, {}, 900)},
             {u"allow only, extension missing"_s,
              modeWebGallerySheet(WebManageMode::ALLOW_SOME_WEBSITES, missing, 900)},
             {u"all allowed, four devices"_s, modeWebGallerySheet(WebManageMode::ALL_WEBSITES_ALLOWED, four, 900)}}),
    });
}

QWidget* buildWebDomainsEditorGalleryPage() {
    KitMotion::setReduced(true);
    auto* error = new ManageWebDomainsView(WebDomainsViewType::ALLOWED, {u"school.example.org"_s});
    // The text must be in the field before addDomain, which takes no argument. If no line edit is
    // found, the text is left out.
    if (auto* field = error->findChild<QLineEdit*>()) field->setText(u"not a site"_s);
    error->addDomain();
    return gallery::page({
        gallery::section(
            u"Web domains editor"_s,
            {{u"empty"_s, modeWebGalleryBackdrop(new ManageWebDomainsView(WebDomainsViewType::BLOCKED, {}))},
             {u"error"_s, modeWebGalleryBackdrop(error)},
             {u"list"_s, modeWebGalleryBackdrop(new ManageWebDomainsView(
                             WebDomainsViewType::BLOCKED,
                             {u"chat.example.org"_s, u"games.example.com"_s, u"tube.example.com"_s}))}}),
    });
}

}  // namespace

KESTROVA_GALLERY_PAGE(mode_web_tab, buildModeWebTabGalleryPage)
KESTROVA_GALLERY_PAGE(web_domains_editor, buildWebDomainsEditorGalleryPage)
