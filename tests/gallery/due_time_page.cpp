/*
 * Shows the due badge in the parent and child styles, with five cases each: open, overdue, both
 * again with consequences, and a clock two days later. The time slot and creation time stay fixed
 * and only the clock moves.
 */
#include "app/utils/app_time_zone.h"
#include "app/widget/due_time/due_time_widget.h"
#include "tests/gallery/gallery_registry.h"

using namespace Qt::StringLiterals;

namespace {
// dayOffset moves the clock and leaves the creation day alone, so 2 gives a clock on 12 March for
// an item created on 10 March.
QWidget* galleryDueBadge(AppStyleEnum style, int nowHour, int nowMinute, bool consequences, int dayOffset = 0) {
    const QDate day(2026, 3, 10);
    const QDateTime now = AppTimeZone::at(day.addDays(dayOffset), QTime(nowHour, nowMinute));
    const auto created =
        platform::Timestamp::fromMillisecondsSinceEpoch(AppTimeZone::at(day, QTime(8, 0)).toMSecsSinceEpoch());
    // The slot is in seconds of the day, 28800 to 64800, or 08:00 to 18:00. A clock at 17:15 is 45
    // minutes before its end and 18:30 is 30 minutes after it.
    return new DueTimeWidget({.now = [now] { return now; }}, style, CalendarTimeSlot(std::nullopt, 8 * 3600, 18 * 3600),
                             created, consequences);
}

QWidget* buildDueTimeGalleryPage() {
    std::vector<QWidget*> sections;
    for (const AppStyleEnum style : {AppStyleEnum::DEFAULT_STYLE, AppStyleEnum::CHILD_STYLE}) {
        sections.push_back(gallery::section(
            style == AppStyleEnum::DEFAULT_STYLE ? u"Due badge, parent screens"_s : u"Due badge, child screens"_s,
            {{u"open"_s, galleryDueBadge(style, 17, 15, false)},
             {u"overdue"_s, galleryDueBadge(style, 18, 30, false)},
             {u"open, consequences"_s, galleryDueBadge(style, 12, 0, true)},
             {u"overdue, consequences"_s, galleryDueBadge(style, 19, 0, true)},
             {u"another day"_s, galleryDueBadge(style, 9, 0, false, 2)}}));
    }
    return gallery::page(sections);
}
}  // namespace

KESTROVA_GALLERY_PAGE(due_time, buildDueTimeGalleryPage)
