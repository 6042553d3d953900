#include "app/ui/mobile_login_post/setup_device_view.h"
#include "tests/gallery/gallery_registry.h"

#include <QLineEdit>

using namespace Qt::StringLiterals;

namespace {

constexpr QSize kSetupDeviceGallerySize(1100, 760);

// The id is fixed, so the family's computer and the one being set up differ in name alone.
Device setupDeviceGalleryComputer(const QString& name) {
    DeviceFields fields;
    fields.id = u"mac-1"_s;
    fields.name = name;
    fields.platform = u"darwin"_s;
    fields.childDevice = false;
    return Device(fields);
}

// The page over stand-ins: the family has an "Office Mac", and a write never stores.
SetupDeviceView* setupDeviceGalleryView(const QString& name) {
    SetupDeviceView::Dependencies dependencies{
        .devices =
            [](std::function<void(const std::optional<std::vector<Device>>&)> listener) {
                // The listener is called before the subscription is returned, so the view has the
                // family's list as soon as it subscribes.
                listener(std::vector<Device>{setupDeviceGalleryComputer(u"Office Mac"_s)});
                return platform::Subscription();
            },
        .setupNewDevice = [](Device) -> QCoro::Task<bool> { co_return false; },
        .setupRestoringScript = [](std::optional<bool>) {},
        .selectionComplete = [] { return false; },
        .replaceTo = [](const QString&) {},
        .navigateToDashboard = [] {},
        .makeLangSelector = {},
        .makeHelpButton = {},
    };
    auto* page = new SetupDeviceView(std::move(dependencies), setupDeviceGalleryComputer(name));
    page->setFixedSize(kSetupDeviceGallerySize);
    return page;
}

QWidget* setupDeviceGalleryState(DeviceUsageType type) {
    SetupDeviceView* page = setupDeviceGalleryView(u"Mia's laptop"_s);
    page->onUsageTypeSelected(type);
    return page;
}

// Continue pressed twice over: once with a name the family has, once with a write that
// did not store.
QWidget* setupDeviceGalleryErrors(bool taken) {
    // The taken name differs from Office Mac in case and by a trailing space, so this panel shows
    // its error only if the comparison ignores both.
    SetupDeviceView* page = setupDeviceGalleryView(taken ? u"office mac "_s : u"Mia's laptop"_s);
    // Filled in before Continue is pressed, so the press does not meet an empty PIN. The field is
    // looked up by object name, and the step is passed over when there is none.
    if (auto* pin = page->findChild<QLineEdit*>(u"page_device_view::device_quit_pin"_s)) pin->setText(u"2468"_s);
    page->onPressedContinue();
    return page;
}

QWidget* buildSetupDeviceGalleryPage(DeviceUsageType type) {
    std::vector<QWidget*> sections = {
        gallery::section(u"Device set-up page"_s, {{enumName(type), setupDeviceGalleryState(type)}})};
    // The two failures are shown for one type only, each on a page of its own, because pressing
    // Continue changes the state of the view.
    if (type == DeviceUsageType::ONLY_PARENT) {
        sections.push_back(
            gallery::section(u"A name the family has"_s, {{u"name taken"_s, setupDeviceGalleryErrors(true)}}));
        sections.push_back(
            gallery::section(u"A record that was not stored"_s, {{u"not stored"_s, setupDeviceGalleryErrors(false)}}));
    }
    return gallery::page(sections);
}

// These wrappers fix the type, which gives the registrations below builders that take no
// arguments.
QWidget* buildSetupDeviceOnlyParentPage() { return buildSetupDeviceGalleryPage(DeviceUsageType::ONLY_PARENT); }
QWidget* buildSetupDeviceOnlyChildPage() { return buildSetupDeviceGalleryPage(DeviceUsageType::ONLY_CHILD); }
QWidget* buildSetupDeviceMixedPage() { return buildSetupDeviceGalleryPage(DeviceUsageType::MIXED); }

}  // namespace

KESTROVA_GALLERY_PAGE(setup_device_ONLY_PARENT, buildSetupDeviceOnlyParentPage)
KESTROVA_GALLERY_PAGE(setup_device_ONLY_CHILD, buildSetupDeviceOnlyChildPage)
KESTROVA_GALLERY_PAGE(setup_device_MIXED, buildSetupDeviceMixedPage)
