/*
 * Builds the gallery page for the activity schedule dialog in four cases: a weekly time range with
 * blocked modes, the same scrolled down, no schedule, and a midnight due time after a save. Each
 * dialog gets a fixed clock, a constant id and a mode list delivered at once, so its data is the
 * same on each run. The page builder prepares the activities and the rule, and one helper creates
 * the dialog, runs an optional step on it and then puts it on a tinted backdrop.
 */
#include "app/dialogs/activity/manage_activity_schedule_dialog.h"
#include "app/utils/app_time_zone.h"
#include "app/widget/kit_motion.h"
#include "app/widget/theme/kit_colors.h"
#include "tests/gallery/gallery_registry.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QTimeZone>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// A Wednesday afternoon.
QDateTime activityScheduleGalleryNow() { return QDateTime(QDate(2026, 3, 4), QTime(15, 0), QTimeZone::utc()); }

// Midnight is taken through AppTimeZone, not in UTC, so the timestamp marks the start of that day
// in the app's own zone.
platform::Timestamp activityScheduleGalleryDay(QDate day) {
    return platform::Timestamp::fromMillisecondsSinceEpoch(AppTimeZone::at(day, QTime(0, 0)).toMSecsSinceEpoch());
}

std::vector<Profile> activityScheduleGalleryModes() {
    std::vector<Profile> modes;
    const std::vector<std::tuple<QString, QString, QRgb>> rows = {
        {u"m1"_s, u"School"_s, 0xFF008CEA}, {u"m2"_s, u"Games"_s, 0xFFD81B5A}, {u"m3"_s, u"Videos"_s, 0xFF15803D}};
    for (const auto& [id, name, colour] : rows) {
        Profile mode;
        mode.id = id;
        mode.name = name;
        mode.bgColor = QColor::fromRgba(colour);
        modes.push_back(mode);
    }
    return modes;
}

// The end of the dialog's scroll area, where the consequence and the reminders are.
void activityScheduleGalleryScrollToEnd(ManageActivityScheduleDialog* dialog) {
    for (QScrollArea* area : dialog->findChildren<QScrollArea*>()) {
        QScrollBar* bar = area->verticalScrollBar();
        // The final range is known only after layout, so the jump waits for rangeChanged and is
        // repeated whenever the range changes. With the bar as context, the connection ends when
        // the bar does.
        QObject::connect(bar, &QScrollBar::rangeChanged, bar, [bar](int, int maximum) { bar->setValue(maximum); });
    }
}

QWidget* activityScheduleGalleryDialog(Activity activity, std::optional<ModeRule> rule,
                                       const std::function<void(ManageActivityScheduleDialog*)>& then = {}) {
    auto* dialog = new ManageActivityScheduleDialog(
        std::move(activity), std::move(rule),
        {.now = [] { return activityScheduleGalleryNow(); },
         .newUuid = [] { return u"n"_s; },
         .modes =
             [](std::function<void(const std::optional<std::vector<Profile>>&)> listener) {
                 // The listener is answered inside the call, so there is nothing to cancel later
                 // and an empty Subscription is enough.
                 listener(activityScheduleGalleryModes());
                 return platform::Subscription();
             }});
    // This step runs before the dialog is sized and laid out, so a scroll handler attached here
    // sees the range change that follows.
    if (then) then(dialog);
    auto* backdrop = new QWidget;
    backdrop->setAutoFillBackground(true);
    QPalette colours = backdrop->palette();
    colours.setColor(QPalette::Window, KitColors::kRule);
    backdrop->setPalette(colours);
    auto* layout = new QVBoxLayout(backdrop);
    layout->setContentsMargins(12, 12, 12, 12);
    dialog->setFixedSize(520, 820);
    layout->addWidget(dialog);
    return backdrop;
}

QWidget* buildActivityScheduleGalleryPage() {
    KitMotion::setReduced(true);
    const QDate today = activityScheduleGalleryNow().date();

    Calendar weekly = Calendar::instance(RecurrenceType::WEEKLY, activityScheduleGalleryDay(today));
    weekly.recurrenceList = {u"Mon"_s, u"Wed"_s, u"Fri"_s};
    weekly.endDate = activityScheduleGalleryDay(today.addDays(90));
    Activity ranged;
    ranged.calendars = {weekly};
    // The slot counts seconds from midnight: 57600 to 64800 is 16:00 to 18:00.
    ranged.timeSlot = CalendarTimeSlot(std::nullopt, 16 * 3600, 18 * 3600);
    ranged.reminders = {{u"At the time of the event"_s, 0}, {u"15 minutes before"_s, 15}, {u"3 hours before"_s, 180}};
    ranged.reward = ActivityReward(0, 1, 0, 10);
    ModeRule block = ModeRule::restrictedInstance(u"r1"_s);
    // m3 is left out, so the dialog shows blocked and unblocked modes together.
    block.modes = {u"m1"_s, u"m2"_s};

    Activity due;
    due.calendars = {Calendar::instanceDaily(activityScheduleGalleryDay(today))};
    due.timeSlot = CalendarTimeSlot(std::nullopt, 0, 0);
    due.consequencesNoRewards = true;
    due.reward = ActivityReward(0, 0, 0, 0);

    return gallery::page(
        {gallery::section(u"Activity schedule"_s,
                          {{u"range, some modes blocked, reminders"_s, activityScheduleGalleryDialog(ranged, block)},
                           {u"the same, scrolled to the end"_s,
                            activityScheduleGalleryDialog(ranged, block, activityScheduleGalleryScrollToEnd)},
                           {u"no schedule"_s, activityScheduleGalleryDialog(Activity(), std::nullopt)}}),
         gallery::section(u""_s,
                          {{u"due at midnight, no rewards, after Save"_s,
                            activityScheduleGalleryDialog(due, std::nullopt, [](ManageActivityScheduleDialog* d) {
                                // Saving comes first, so that any scroll area the save might add
                                // exists when the helper searches for them.
                                d->save();
                                activityScheduleGalleryScrollToEnd(d);
                            })}})});
}

}  // namespace

KESTROVA_GALLERY_PAGE(activity_schedule_dialog, buildActivityScheduleGalleryPage)
