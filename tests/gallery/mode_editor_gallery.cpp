/*
 * Shows the mode editor as a parent and as staff, and the last-mode check for deleting and for
 * unlinking. The editor reads live sources backed by controllers that the view itself keeps alive,
 * and it builds its tab only once events are processed, so the builder runs the event loop before
 * handing the view over.
 */
#include "app/ui/mobile_modes/mobile_mode_view.h"
#include "app/ui/modes/last_available_mode_check_dialog.h"
#include "app/utils/value_stream_controller.h"
#include "tests/gallery/gallery_registry.h"

#include <QCoreApplication>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The editor over lists it keeps, on its general tab.
QWidget* modeEditorGalleryView(bool staff) {
    const auto member = [](const QString& id, const QString& name, UserType type) {
        return Avatar().copyWith({.id = id, .name = name, .userType = type});
    };
    Account family;
    family.accountId = u"fam"_s;
    family.name = u"Family"_s;
    auto account = std::make_shared<ValueStreamController<Account>>(family);
    // The mode id must equal the modeId given to the view below. Staff see a profile with a
    // localizedName key and no name; the parent's has a name and no key. The links are avatar ids
    // with "avat_" in front: "tim" and "zoe", but not "ann".
    auto modes = std::make_shared<ValueStreamController<std::vector<Profile>>>(
        std::vector<Profile>{Profile(ProfileFields{.id = u"school"_s,
                                                   .name = staff ? QString() : u"School days"_s,
                                                   .localizedName = staff ? u"global::settings"_s : QString(),
                                                   .linkedSmartIds = {u"avat_tim"_s, u"avat_zoe"_s},
                                                   .multiplier = 0.5})});
    auto avatars = std::make_shared<ValueStreamController<std::vector<Avatar>>>(std::vector<Avatar>{
        member(u"ann"_s, u"Ann"_s, UserType::ACCOUNT_MANAGER), member(u"tim"_s, u"Tim"_s, UserType::CHILD),
        member(u"zoe"_s, u"Zoe"_s, UserType::TRUSTED_CHILD)});
    auto isStaff = std::make_shared<ValueStreamController<bool>>(staff);
    MobileModeView::Dependencies d;
    d.facts.isSuperAdmin = liveSourceOf(*isStaff);
    d.account = liveSourceOf(*account);
    d.modes = liveSourceOf(*modes);
    d.avatars = liveSourceOf(*avatars);
    auto* view = new MobileModeView(std::move(d), {.modeId = u"school"_s});
    // The empty lambda exists for its captures. The sources refer to the controllers, so these
    // must outlive the view; the connection holds them until the view is destroyed, and
    // destroyed() is emitted after the view's own destructor body has run.
    QObject::connect(view, &QObject::destroyed, [account, modes, avatars, isStaff] {});
    // The size is fixed before the loop, so the tab is laid out at its final size. The loop stops
    // at the first current tab, or after 20 turns if none appears.
    view->setFixedSize(620, 900);
    // The editor starts and draws on the next turns of the loop.
    for (int turn = 0; turn < 20 && !view->currentTab(); ++turn) QCoreApplication::processEvents();
    return view;
}

QWidget* modeCheckGalleryDialog(LastModeAction action) {
    return new LastAvailableModeCheckDialog(
        action, u"School days"_s,
        {Avatar().copyWith({.id = u"tim"_s, .name = u"Tim"_s}), Avatar().copyWith({.id = u"zoe"_s, .name = u"Zoe"_s}),
         Avatar().copyWith({.id = u"max"_s, .name = u"Max"_s})});
}

QWidget* buildModeEditorGalleryPage() {
    return gallery::page({
        gallery::section(u"Mode editor, general tab"_s, {{u"as a parent"_s, modeEditorGalleryView(false)},
                                                         {u"as staff"_s, modeEditorGalleryView(true)}}),
        gallery::section(u"Last-mode check"_s,
                         {{u"delete, counting"_s, modeCheckGalleryDialog(LastModeAction::DELETE)},
                          {u"unlink, counting"_s, modeCheckGalleryDialog(LastModeAction::UNLINK)}}),
    });
}

}  // namespace

KESTROVA_GALLERY_PAGE(mode_editor, buildModeEditorGalleryPage)
