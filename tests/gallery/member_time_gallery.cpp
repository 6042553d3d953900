/*
 * Builds four gallery pages that show an avatar's allowance tab, the allowance dialog and two
 * modes tabs in preset states. Fixed values are wrapped as sources that answer at once and handed,
 * with stub callbacks, to a real widget, which is then set on a coloured sheet or backdrop. The
 * data must agree: the tabs are opened for "kim", the id of the one avatar, and modes link to it
 * as "avat_kim". Both forms of the clock come from one fixed moment.
 */
#include "app/dialogs/user/avatar_allowance_time_dialog.h"
#include "app/ui/avatar_session/avatar_profiles_tab.h"
#include "app/ui/mobile_settings/mobile_avatar_base_time_settings_tab.h"
#include "app/ui/mobile_settings/mobile_avatar_modes_settings_tab.h"
#include "app/widget/kit_motion.h"
#include "app/widget/theme/kit_colors.h"
#include "tests/gallery/gallery_registry.h"
#include "tests/gallery/gallery_window.h"

#include <QTimeZone>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// A Wednesday afternoon.
QDateTime memberTimeGalleryNow() { return QDateTime(QDate(2026, 3, 4), QTime(14, 20), QTimeZone::utc()); }
platform::Timestamp memberTimeGalleryStamp() {
    return platform::Timestamp::fromMillisecondsSinceEpoch(memberTimeGalleryNow().toMSecsSinceEpoch());
}

// The lambda keeps its own copy of the value, so it can be called after the caller's value is
// gone, and more than once. The listener runs before the subscription is returned, so a widget
// gets its data while it is still subscribing.
template <typename T>
LiveSource<T> memberTimeGallerySource(T value) {
    return [value](std::function<void(const std::optional<T>&)> listener) {
        listener(value);
        return platform::Subscription();
    };
}

QWidget* memberTimeGallerySheet(QWidget* content, int width, int height) {
    auto* sheet = new QWidget;
    // Without auto-fill a plain child QWidget would not paint the palette colour set below. The
    // layout later makes the content a child of the sheet, which then owns it.
    sheet->setAutoFillBackground(true);
    QPalette colours = sheet->palette();
    colours.setColor(QPalette::Window, KitColors::kSurfaceGrey);
    sheet->setPalette(colours);
    auto* column = new QVBoxLayout(sheet);
    column->setContentsMargins(12, 0, 12, 0);
    column->addWidget(content);
    sheet->setFixedSize(width, height);
    return sheet;
}

QWidget* memberTimeGalleryBackdrop(QWidget* dialog) {
    auto* backdrop = new QWidget;
    backdrop->setAutoFillBackground(true);
    QPalette colours = backdrop->palette();
    colours.setColor(QPalette::Window, KitColors::kRule);
    backdrop->setPalette(colours);
    auto* layout = new QVBoxLayout(backdrop);
    layout->setContentsMargins(12, 12, 12, 12);
    dialog->setFixedWidth(460);
    layout->addWidget(dialog);
    return backdrop;
}

// Starts from the child defaults and changes just Wednesday, the weekday of the fixed clock. 5400
// seconds are 1 h 30 min.
Avatar memberTimeGalleryKid(double multiplier, double illegal) {
    Allowances allowances = Allowances::getInstance(UserType::CHILD);
    allowances.wed = Day(5400, 5400, 900);
    return Avatar().copyWith({.id = u"kim"_s,
                              .allowances = allowances,
                              .multiplier = multiplier,
                              .name = u"Kim"_s,
                              .illegalMultiplier = illegal});
}

QWidget* buildMemberAllowanceGalleryPage() {
    // Comes before the widgets are built, so the setting is already in force while their
    // constructors run.
    KitMotion::setReduced(true);
    const auto tab = [](double multiplier, double illegal) {
        MobileAvatarBaseTimeSettingsTab::Dependencies d;
        d.avatars = memberTimeGallerySource(std::vector<Avatar>{memberTimeGalleryKid(multiplier, illegal)});
        d.openLearningCard = [](QWidget*) {};
        // Finishes at once with no value, so pressing a day in the gallery yields no new
        // allowances.
        d.editDay = [](QWidget*, qint64, qint64,
                       QString) -> QCoro::Task<std::optional<MobileAvatarBaseTimeSettingsTab::DayAllowances>> {
            co_return std::nullopt;
        };
        return memberTimeGallerySheet(new MobileAvatarBaseTimeSettingsTab(std::move(d), u"kim"_s), 460, 1500);
    };
    return gallery::page(
        {gallery::section(u"Allowance tab"_s, {{u"defaults"_s, tab(1, 1)}, {u"multipliers"_s, tab(1.5, 0.5)}})});
}

QWidget* buildAllowanceDialogGalleryPage() {
    KitMotion::setReduced(true);
    // 86340 + 120 is 86460 seconds, one minute more than the 86400 of a day. Toggling Saturday
    // adds a second day to Tuesday, and validate() comes last so that it judges the finished
    // input.
    auto* error = new AvatarAllowanceTimeDialog(86340, 120, u"tue"_s);
    error->toggleDay(u"sat"_s);
    error->validate();
    auto* noDay = new AvatarAllowanceTimeDialog(3600, 7200, u"fri"_s);
    // Friday is chosen when the dialog opens, so toggling it again leaves no day.
    noDay->toggleDay(u"fri"_s);
    return gallery::page({gallery::section(u"Allowance time dialog"_s,
                                           {{u"two days"_s, memberTimeGalleryBackdrop([] {
                                                 auto* d = new AvatarAllowanceTimeDialog(3600, 7200, u"tue"_s);
                                                 d->toggleDay(u"sun"_s);
                                                 return d;
                                             }())},
                                            {u"more than 24 hours"_s, memberTimeGalleryBackdrop(error)},
                                            {u"no day"_s, memberTimeGalleryBackdrop(noDay)}})});
}

// Each pair becomes one slot that holds on all seven days. The times are null-terminated UTF-16
// literals, which fromUtf16 copies up to the terminator.
std::vector<TimeSlot> memberTimeGallerySlots(std::initializer_list<std::pair<const char16_t*, const char16_t*>> times) {
    const QStringList days{u"mon"_s, u"tue"_s, u"wed"_s, u"thu"_s, u"fri"_s, u"sat"_s, u"sun"_s};
    std::vector<TimeSlot> slots;
    for (const auto& [start, end] : times)
        slots.emplace_back(days, QString::fromUtf16(start), QString::fromUtf16(end), QString());
    return slots;
}

// Seen from 14:20, no school slot is running: the second ended at 10:00 and the next begins at
// 15:00, 40 minutes later. Games falls between 05:00 and 17:00 and has no links, Exams ended at
// 12:00, and Family time spans midnight to midnight and links to "acc_fam" instead of the avatar.
std::vector<Profile> memberTimeGalleryModes() {
    const auto mode = [](const QString& id, const QString& name, QStringList linked, std::vector<TimeSlot> slots,
                         QColor colour, bool blocked = false, double multiplier = 1) {
        return Profile().copyWith({.id = std::optional<QString>(id),
                                   .name = name,
                                   .blocked = blocked,
                                   .linkedSmartIds = linked,
                                   .multiplier = multiplier,
                                   .timeSlots = std::move(slots),
                                   .bgColor = colour});
    };
    Profile school = mode(
        u"s"_s, u"School days"_s, {u"avat_kim"_s},
        memberTimeGallerySlots({{u"08:00:00", u"09:00:00"}, {u"09:30:00", u"10:00:00"}, {u"15:00:00", u"19:30:00"}}),
        KitColors::kPrimary);
    // Edits a copy, so only Wednesday's limit departs from the profile's defaults; copyWith then
    // puts it back along with the app flag.
    Allowances limits = school.allowances;
    limits.wed.limitSeconds = 5400;
    school = school.copyWith({.allowances = limits, .simpleAllowApps = true});
    return {school,
            mode(u"f"_s, u"Family time"_s, {u"acc_fam"_s}, memberTimeGallerySlots({{u"00:00:00", u"00:00:00"}}),
                 KitColors::kGreen, false, 0.5),
            mode(u"g"_s, u"Games"_s, {},
                 memberTimeGallerySlots(
                     {{u"04:00:00", u"05:00:00"}, {u"17:00:00", u"18:00:00"}, {u"20:00:00", u"21:00:00"}}),
                 KitColors::kPurple, false, 2),
            mode(u"x"_s, u"Exams"_s, {u"avat_kim"_s}, memberTimeGallerySlots({{u"10:00:00", u"12:00:00"}}),
                 KitColors::kOrange, true)};
}

QWidget* buildMemberModesGalleryPage() {
    KitMotion::setReduced(true);
    const auto tab = [](std::optional<QString> expanded) {
        MobileAvatarModesSettingsTab::Dependencies d;
        d.modes = memberTimeGallerySource(memberTimeGalleryModes());
        d.avatars = memberTimeGallerySource(std::vector<Avatar>{memberTimeGalleryKid(1, 1)});
        d.dateTimeNow = [] { return memberTimeGalleryNow(); };
        d.now = [] { return memberTimeGalleryStamp(); };
        d.openMode = [](QWidget*, const QString&) {};
        d.openModesPage = [](QWidget*) {};
        auto* widget = new MobileAvatarModesSettingsTab(std::move(d), u"kim"_s);
        if (expanded) widget->setExpanded(expanded);
        return memberTimeGallerySheet(widget, 460, 1250);
    };
    return gallery::page({gallery::section(u"Member modes tab (on, off, account-wide, blocked)"_s,
                                           {{u"collapsed"_s, tab(std::nullopt)}, {u"expanded"_s, tab(u"s"_s)}})});
}

QWidget* buildChildModesGalleryPage() {
    KitMotion::setReduced(true);
    const auto tab = [](int day) {
        AvatarProfilesTab::Dependencies d;
        d.modes = memberTimeGallerySource(memberTimeGalleryModes());
        d.avatars = memberTimeGallerySource(std::vector<Avatar>{memberTimeGalleryKid(1, 1)});
        d.dateTimeNow = [] { return memberTimeGalleryNow(); };
        d.now = [] { return memberTimeGalleryStamp(); };
        d.openMode = [](QWidget*, const QString&) {};
        auto* widget = new AvatarProfilesTab(std::move(d), u"kim"_s);
        // Days count from Monday as 0, so 2 is Wednesday, the fixed clock's own day, and 5 is
        // Saturday.
        widget->selectDay(day);
        return memberTimeGallerySheet(widget, 900, 900);
    };
    return gallery::page(
        {gallery::section(u"Child modes tab"_s, {{u"today, now marker"_s, tab(2)}, {u"another day"_s, tab(5)}})});
}

}  // namespace

// The builders have internal linkage through the unnamed namespace, so their registrations must
// stay in the same file, below them.
KESTROVA_GALLERY_PAGE(member_allowance_tab, buildMemberAllowanceGalleryPage)
KESTROVA_GALLERY_PAGE(allowance_time_dialog, buildAllowanceDialogGalleryPage)
KESTROVA_GALLERY_PAGE(member_modes_tab, buildMemberModesGalleryPage)
KESTROVA_GALLERY_PAGE(child_modes_tab, buildChildModesGalleryPage)
