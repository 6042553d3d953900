/*
 * Builds pages for a mode's access-time and daily-limit tabs, for the time slot dialog and for the
 * maximum time dialog. One helper makes a profile from seven limits, another hands it to a tab and
 * frames it, and a third puts a dialog on a backdrop. The refused slot dialog takes a different
 * path: it is opened as a popup over a window and saved there, so its error comes from a real
 * press.
 */
#include "app/ui/mobile_modes/dialogs/max_mode_time_dialog.h"
#include "app/ui/mobile_modes/dialogs/time_slot_dialog.h"
#include "app/ui/mobile_modes/mobile_mode_access_time_tab.h"
#include "app/ui/mobile_modes/mobile_mode_daily_limits_tab.h"
#include "app/widget/kit_motion.h"
#include "app/widget/overlay/blurred_popup.h"
#include "app/widget/theme/kit_colors.h"
#include "tests/gallery/gallery_registry.h"
#include "tests/gallery/gallery_window.h"

#include <QCoreApplication>
#include <QTimeZone>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// A Wednesday afternoon.
QDateTime modeTimeGalleryNow() { return QDateTime(QDate(2026, 3, 4), QTime(15, 0), QTimeZone::utc()); }

// Needs at least seven limits: days[0] to days[6] are read without a check, in the order the
// Allowances constructor takes them. At the fixed clock, Wednesday 15:00, the morning slot is over
// and the afternoon slot is just starting. Saturday's slot has equal start and end, which stands
// for the whole day.
Profile modeTimeGalleryMode(std::vector<qint64> limits) {
    const QStringList schoolDays{u"mon"_s, u"tue"_s, u"wed"_s, u"thu"_s, u"fri"_s};
    std::vector<Day> days;
    for (qint64 limit : limits) days.emplace_back(limit, 86400, 900);
    return Profile(
        ProfileFields{.id = u"school"_s,
                      .name = u"School days"_s,
                      .allowances = Allowances(days[0], days[1], days[2], days[3], days[4], days[5], days[6]),
                      .timeSlots = {TimeSlot(schoolDays, u"06:30:00"_s, u"08:00:00"_s, u"morning"_s),
                                    TimeSlot(schoolDays, u"15:00:00"_s, u"20:00:00"_s, u"afternoon"_s),
                                    TimeSlot({u"sat"_s}, u"00:00:00"_s, u"00:00:00"_s, QString())}});
}

// A tab as the editor's sheet holds it: on white, at the sheet's width.
QWidget* modeTimeGallerySheet(ModeEditorTab* tab, const Profile& mode, int height) {
    tab->setMode(mode);
    return gallery::surfaceFrame(tab, QSize(460, height), 16);
}

// A dialog on a grey backdrop, so its white surface and corners show.
QWidget* modeTimeGalleryBackdrop(QWidget* dialog) {
    auto* backdrop = new QWidget;
    backdrop->setAutoFillBackground(true);
    QPalette colours = backdrop->palette();
    colours.setColor(QPalette::Window, KitColors::kRule);
    backdrop->setPalette(colours);
    auto* layout = new QVBoxLayout(backdrop);
    layout->setContentsMargins(12, 12, 12, 12);
    // Just the width is fixed, so the height follows the content. With margins of 12 on both sides
    // the backdrop wants 464.
    dialog->setFixedWidth(440);
    layout->addWidget(dialog);
    return backdrop;
}

QWidget* buildModeTimeTabsGalleryPage() {
    KitMotion::setReduced(true);
    const auto now = [] { return modeTimeGalleryNow(); };
    // The parentheses in (7, 86400) matter: they give seven days of 86400 seconds, the full 24
    // hours, whereas braces would give a vector of two numbers, too short for the profile. The
    // last state mixes 7200 (2 h), 5400 (1 h 30 min), a full day and 0.
    return gallery::page({
        gallery::section(
            u"Access time and daily limits"_s,
            {{u"access time"_s, modeTimeGallerySheet(new MobileModeAccessTimeTab({.now = now}, {}),
                                                     modeTimeGalleryMode(std::vector<qint64>(7, 86400)), 760)},
             {u"daily limits: none"_s, modeTimeGallerySheet(new MobileModeDailyLimitsTab({}),
                                                            modeTimeGalleryMode(std::vector<qint64>(7, 86400)), 760)},
             {u"daily limits: set"_s,
              modeTimeGallerySheet(new MobileModeDailyLimitsTab({}),
                                   modeTimeGalleryMode({7200, 7200, 5400, 7200, 7200, 86400, 0}), 760)}}),
    });
}

QWidget* buildTimeSlotDialogGalleryPage() {
    KitMotion::setReduced(true);
    const FieldDependencies fields{.now = [] { return modeTimeGalleryNow(); }};
    const QStringList monday{u"mon"_s};
    auto* edit = new TimeSlotDialog({TimeSlot(monday, u"06:30:00"_s, u"08:00:00"_s, QString()),
                                     TimeSlot(monday, u"15:00:00"_s, u"20:00:00"_s, QString())},
                                    u"mon"_s, fields);
    // Monday is already chosen, so the two toggles bring the count to three.
    edit->toggleDay(u"tue"_s);
    edit->toggleDay(u"wed"_s);
    auto* error = new TimeSlotDialog({TimeSlot(monday, u"22:00:00"_s, u"21:00:00"_s, QString())}, u"mon"_s, fields);
    // Save pressed on the dialog as it stands over a window, its error line laid out.
    auto* beneath = new QWidget;
    beneath->setAutoFillBackground(true);
    // Order matters from here: the dialog goes into the popup layer, the window is shown, and only
    // then is Save pressed, so that the error appears in a live layout. The fixed 20 passes let
    // posted layout and paint events run. The frame is returned as it is, without a backdrop,
    // since the dialog already belongs to the popup.
    const gallery::LayeredWindow layered = gallery::layeredWindow(QSize(520, 560), beneath);
    new BlurredPopup(layered.popups, error, nullptr);
    QWidget* refused = layered.frame;
    refused->show();
    error->pressSave();
    for (int pass = 0; pass < 20; ++pass) QCoreApplication::processEvents();
    auto* noDays = new TimeSlotDialog({TimeSlot(monday, u"08:00:00"_s, u"12:00:00"_s, QString())}, u"mon"_s, fields);
    // Toggling the only chosen day removes it, which gives the state without days.
    noDays->toggleDay(u"mon"_s);
    return gallery::page({
        gallery::section(
            u"Time slot dialog"_s,
            {{u"add"_s, modeTimeGalleryBackdrop(new TimeSlotDialog({}, u"thu"_s, fields))},
             {u"edit, three days"_s, modeTimeGalleryBackdrop(edit)},
             {u"24 hours"_s, modeTimeGalleryBackdrop(new TimeSlotDialog(
                                 {TimeSlot(monday, u"00:00:00"_s, u"00:00:00"_s, QString())}, u"mon"_s, fields))}}),
        gallery::section(u"Refused"_s, {{u"end before start, after Save"_s, refused},
                                        {u"no day chosen"_s, modeTimeGalleryBackdrop(noDays)}}),
    });
}

QWidget* buildMaxModeTimeDialogGalleryPage() {
    KitMotion::setReduced(true);
    // 5400 seconds are 1 h 30 min; toggling Monday adds it to Wednesday. The other two states use
    // 7200 for two hours and 86400 for the whole day, the upper end of the range.
    auto* twoDays = new MaxModeTimeDialog(5400, u"wed"_s);
    twoDays->toggleDay(u"mon"_s);
    return gallery::page({
        gallery::section(u"Maximum mode time dialog"_s,
                         {{u"two hours"_s, modeTimeGalleryBackdrop(new MaxModeTimeDialog(7200, u"sat"_s))},
                          {u"1 h 30 min, two days"_s, modeTimeGalleryBackdrop(twoDays)},
                          {u"whole day"_s, modeTimeGalleryBackdrop(new MaxModeTimeDialog(86400, u"sun"_s))}}),
    });
}

}  // namespace

KESTROVA_GALLERY_PAGE(mode_time_tabs, buildModeTimeTabsGalleryPage)
KESTROVA_GALLERY_PAGE(time_slot_dialog, buildTimeSlotDialogGalleryPage)
KESTROVA_GALLERY_PAGE(max_mode_time_dialog, buildMaxModeTimeDialogGalleryPage)
