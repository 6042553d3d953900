/*
 * Builds a gallery page with a new access pass, an edited one and a block whose validation has
 * failed. The dialogs run on in-memory sources that call their listener once, at subscription, and
 * on a clock fixed in UTC, so the page looks the same on each run. State is forced through the
 * forms before the dialogs are laid out.
 */
#include "app/dialogs/mode_rule/temporary_rule_dialog.h"
#include "tests/gallery/gallery_registry.h"

#include <QTimeZone>

using namespace Qt::StringLiterals;

namespace {

const QDateTime kPassBlockGalleryNow(QDate(2026, 12, 18), QTime(17, 5), QTimeZone::utc());

TemporaryRuleForm::Dependencies passBlockGalleryDependencies() {
    const std::vector<Profile> modes{
        Profile().copyWith({.id = std::optional<QString>(u"m1"_s), .name = u"School"_s,
                            .linkedSmartIds = QStringList{u"avat_kid"_s}}),
        Profile().copyWith({.id = std::optional<QString>(u"m2"_s), .name = u"Games"_s,
                            .linkedSmartIds = QStringList{u"avat_kid"_s}, .bgColor = QColor::fromRgba(0xFFD81B60)})};
    Session session;
    // Must equal the child's id below; with profile m2 it makes Games the mode of this child's
    // session.
    session.avatarId = u"kid"_s;
    session.profileId = u"m2"_s;
    // The lists are captured by copy, because the dialogs call these sources after the locals here
    // are gone.
    return {.modes = [modes](auto listener) { listener(modes); return platform::Subscription(); },
            .sessions = [session](auto listener) {
                listener(std::vector<Session>{session});
                return platform::Subscription();
            },
            .now = [] { return kPassBlockGalleryNow; }};
}

Avatar passBlockGalleryChild() { return Avatar().copyWith({.id = u"kid"_s, .name = u"Mia"_s}); }

QWidget* buildPassBlockGalleryPage() {
    ModeRule pass;
    pass.id = u"p"_s;
    pass.modes = {u"m1"_s};
    pass.multiplier = 0.5;
    auto* edited = new AccessPassUserDialog(passBlockGalleryDependencies(), passBlockGalleryChild(), pass);
    edited->form()->setDuration(TemporaryRuleForm::kCustom);
    auto* block = new BlockUserDialog(passBlockGalleryDependencies(), passBlockGalleryChild());
    // Clearing the selection first is what gives validate() an empty set of modes to refuse.
    block->form()->changeSelection({});
    block->form()->validate();
    for (QWidget* dialog : std::initializer_list<QWidget*>{edited, block}) dialog->setFixedSize(560, 520);
    auto* fresh = new AccessPassUserDialog(passBlockGalleryDependencies(), passBlockGalleryChild());
    fresh->setFixedSize(560, 520);
    return gallery::page({
        gallery::section(u"Access pass"_s, {{u"new: 30 min, All modes, free"_s, fresh},
                                            {u"edit: half price, a chosen end"_s, edited}}),
        gallery::section(u"Block"_s, {{u"no mode chosen: the error under the modes"_s, block}}),
    });
}

}  // namespace

KESTROVA_GALLERY_PAGE(pass_block, buildPassBlockGalleryPage)
