/*
 * Builds one gallery page with two sections: the dialog that creates a mode, with and without
 * search hits, and the mode wizard at its first three steps. Sample modes and avatars go into
 * stream controllers, and the dialogs subscribe to these through their dependencies. Each
 * controller is shared between those callbacks and a connection to the dialog's destroyed signal,
 * so it lives as long as the dialog. The wizard reaches a step by being submitted that many times.
 */
#include "app/dialogs/modes/add_edit/create_mode_dialog.h"
#include "app/dialogs/modes/add_edit/mode_dialog.h"
#include "app/utils/value_stream_controller.h"
#include "app/widget/kit_motion.h"
#include "app/widget/theme/kit_colors.h"
#include "tests/gallery/gallery_registry.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QTimeZone>
#include <QVBoxLayout>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// A fixed clock in UTC keeps the page the same on each run, whatever the time zone of the machine.
const QDateTime kModeWizardGalleryNow(QDate(2026, 12, 18), QTime(9, 0), QTimeZone::utc());

QWidget* modeWizardGalleryBackdrop(QWidget* dialog, int height) {
    auto* backdrop = new QWidget;
    backdrop->setAutoFillBackground(true);
    QPalette colours = backdrop->palette();
    colours.setColor(QPalette::Window, KitColors::kRule);
    backdrop->setPalette(colours);
    auto* layout = new QVBoxLayout(backdrop);
    layout->setContentsMargins(12, 12, 12, 12);
    // The fixed size makes the backdrop grow around the dialog: with the 12 pixel margins, 560 by
    // 520 becomes 584 by 544.
    dialog->setFixedSize(560, height);
    layout->addWidget(dialog);
    return backdrop;
}

std::vector<Profile> modeWizardGalleryModes() {
    // The three modes cover an icon with a colour, a long name with a colour but no icon, and a
    // mode with neither.
    return {Profile(ProfileFields{
                .id = u"m1"_s, .name = u"School"_s, .icon = 0xe80c, .bgColor = QColor::fromRgba(0xFF1565C0)}),
            Profile(ProfileFields{.id = u"m2"_s,
                                  .name = u"Games and videos after homework, weekends only"_s,
                                  .bgColor = QColor::fromRgba(0xFFD81B60)}),
            Profile(ProfileFields{.id = u"m3"_s, .name = u"Free time"_s})};
}

ModeDialog::Dependencies modeWizardGalleryDependencies(
    const std::shared_ptr<ValueStreamController<std::vector<Avatar>>>& avatars) {
    // The lambda holds its own shared pointer, so the controller cannot go away while these
    // dependencies exist.
    return {.avatars = [avatars](auto listener) { return avatars->subscribe(std::move(listener)); },
            .now = [] { return kModeWizardGalleryNow; },
            .saveMode = {},
            .showToast = {}};
}

CreateModeDialog* modeWizardGalleryCreate(std::vector<Profile> modes, const QString& search) {
    auto list = std::make_shared<ValueStreamController<std::vector<Profile>>>();
    // The modes are in the stream before the dialog subscribes. The avatars controller below gets
    // no value, as only the wizard part would read it.
    list->add(std::move(modes));
    auto avatars = std::make_shared<ValueStreamController<std::vector<Avatar>>>();
    auto* dialog =
        new CreateModeDialog({.modes = [list](auto listener) { return list->subscribe(std::move(listener)); },
                              .newId = [] { return u"id"_s; },
                              .wizard = modeWizardGalleryDependencies(avatars)});
    // The empty lambda is there for its captures: the connection keeps both controllers alive
    // until the dialog is gone, even if the dialog drops its callbacks earlier.
    QObject::connect(dialog, &QObject::destroyed, [list, avatars] {});
    // An empty search leaves the dialog as it opens. Otherwise the field is looked up by object
    // name and must be a QLineEdit. "Chess" is in none of the three sample names, which gives the
    // page its "nothing found" state.
    if (!search.isEmpty())
        if (auto* editor = dialog->findChild<QWidget*>(u"global::search"_s))
            if (auto* line = qobject_cast<QLineEdit*>(editor)) line->setText(search);
    return dialog;
}

ModeDialog* modeWizardGalleryWizard(int step) {
    auto avatars = std::make_shared<ValueStreamController<std::vector<Avatar>>>();
    avatars->add(std::vector<Avatar>{
        Avatar(AvatarFields{.id = u"p1"_s, .name = u"Ann"_s, .userType = UserType::ACCOUNT_MANAGER}),
        Avatar(AvatarFields{.id = u"k1"_s, .name = u"Bo"_s}),
        Avatar(AvatarFields{.id = u"k2"_s, .name = u"Cy"_s, .userType = UserType::TRUSTED_CHILD})});
    const QStringList school{u"mon"_s, u"tue"_s, u"wed"_s, u"thu"_s, u"fri"_s};
    // Monday has two slots, 07:00 to 08:00 and 15:00 to 18:00, with the later one given first;
    // Saturday has one and Sunday none. The link avat_k1 is the prefix avat_ and the id of the
    // avatar Bo.
    const Profile mode = Profile(ProfileFields{.id = u"m9"_s, .name = u"Piano lessons"_s})
                             .copyWith({.linkedSmartIds = QStringList{u"avat_k1"_s},
                                        .timeSlots = std::vector<TimeSlot>{
                                            TimeSlot(school, u"15:00:00"_s, u"18:00:00"_s, QString()),
                                            TimeSlot({u"mon"_s}, u"07:00:00"_s, u"08:00:00"_s, QString()),
                                            TimeSlot({u"sat"_s}, u"10:00:00"_s, u"12:00:00"_s, QString())}});
    auto* wizard = new ModeDialog(mode, modeWizardGalleryDependencies(avatars));
    QObject::connect(wizard, &QObject::destroyed, [avatars] {});
    // Each submit moves the wizard one step on: 0 stays on the details, 1 shows the family members
    // and 2 the access time.
    for (int i = 0; i < step; ++i) wizard->submit();
    // Work that the submits left in the event queue runs here, before the wizard is placed on the
    // page.
    QCoreApplication::processEvents();
    return wizard;
}

QWidget* buildModeWizardGalleryPage() {
    KitMotion::setReduced(true);
    return gallery::page({
        gallery::section(
            u"Create mode"_s,
            {{u"the family's modes"_s,
              modeWizardGalleryBackdrop(modeWizardGalleryCreate(modeWizardGalleryModes(), QString()), 520)},
             {u"nothing found"_s,
              modeWizardGalleryBackdrop(modeWizardGalleryCreate(modeWizardGalleryModes(), u"Chess"_s), 520)}}),
        gallery::section(u"Mode wizard"_s,
                         {{u"details"_s, modeWizardGalleryBackdrop(modeWizardGalleryWizard(0), 760)},
                          {u"family members"_s, modeWizardGalleryBackdrop(modeWizardGalleryWizard(1), 760)},
                          {u"access time"_s, modeWizardGalleryBackdrop(modeWizardGalleryWizard(2), 760)}}),
    });
}

}  // namespace

KESTROVA_GALLERY_PAGE(mode_wizard, buildModeWizardGalleryPage)
