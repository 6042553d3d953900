/*
 * Fills a table with the family's scheduled activities and opens the editor when a row is tapped.
 * The constructor first follows the family and then builds the table, whose items stream
 * subscribes to the schedules. An arriving list is kept in a Feed and turned by rowsOf() into rows
 * with their status and texts worked out, so the cell painters read finished values. When the
 * family changes, deliver() rebuilds the rows from the kept list without a new subscription. The
 * avatar filter acts in one of two ways: by its type it narrows the subscription or presets the
 * assigned column.
 */
#include "app/ui/activities/scheduled_activities_tab.h"

#include "app/extensions/date_time_extensions.h"
#include "app/extensions/timestamp_extensions.h"
#include "app/routing/openers.h"
#include "app/ui/activities/activity_list_tab.h"
#include "app/ui/activities/add_activity_button.h"
#include "app/utils/loc_key.h"
#include "app/widget/activity_table/activity_cell_painter.h"
#include "app/widget/guarded.h"
#include "app/widget/table/typed_rows.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"
#include "app/widget/user_card/picture_painter.h"

#include <QPainter>
#include <QStyleOptionViewItem>

using namespace Qt::StringLiterals;

namespace {

constexpr char16_t kScheduledTabBell = 0xe7f4;     // notifications
constexpr char16_t kScheduledTabActive = 0xe5ca;   // check
constexpr char16_t kScheduledTabPlanned = 0xe8b5;  // schedule
constexpr char16_t kScheduledTabExpired = 0xe426;  // timer_off

const ScheduledActivityRow& scheduledTabRow(const TableRows& rows, int row) {
    return typed_table::rowAt<ScheduledActivityRow>(rows, row);
}

QString scheduledTabText(const QString& key) { return locText(u"page_activity"_s, key); }

// The switch has no default, so a compiler that warns about unhandled enum values points here when
// a status is added. The return after it answers for a value outside the three.
char16_t scheduledTabGlyph(CalendarStatus status) {
    switch (status) {
    case CalendarStatus::ACTIVE: return kScheduledTabActive;
    case CalendarStatus::PLANNED: return kScheduledTabPlanned;
    case CalendarStatus::EXPIRED: return kScheduledTabExpired;
    }
    return kScheduledTabPlanned;
}

// NONE and ONE_OFF both count as not recurring. The answer decides whether scheduleLinesOf() puts
// a date range first, and so which line the schedule cell prints in bold; both must ask this same
// function.
bool scheduledTabRecurs(const Calendar& calendar) {
    return calendar.recurrenceType != RecurrenceType::NONE && calendar.recurrenceType != RecurrenceType::ONE_OFF;
}

QString scheduledTabFriendly(const platform::Timestamp& at) {
    return TZDateTimeExtensions::toFriendlyDate(TimestampExtensions::toDateTime(at));
}

// Centres the block of lines on the cell's height: three lines of height 16 make 48, so the first
// starts 24 above the centre. A boldLine that matches no index leaves the whole block in the
// regular weight.
void scheduledTabPaintLines(QPainter& painter, const QStyleOptionViewItem& option, const QStringList& lines,
                            int boldLine) {
    const QRect cell = ActivityCellPainter::contentOf(option);
    const QFontMetrics metrics(option.font);
    const int lineHeight = metrics.height() + 1;
    int y = cell.center().y() - int(lines.size()) * lineHeight / 2;
    painter.save();
    for (int i = 0; i < lines.size(); ++i) {
        QFont font = option.font;
        font.setBold(i == boldLine);
        painter.setFont(font);
        painter.setPen(KitColors::kTextInk);
        // Measured again with the line's own font: bold text is usually wider, so eliding it with
        // the regular metrics could let it run past the cell.
        const QFontMetrics lineMetrics(font);
        painter.drawText(QRect(cell.left(), y, cell.width(), lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         lineMetrics.elidedText(lines[i], Qt::ElideRight, cell.width()));
        y += lineHeight;
    }
    painter.restore();
}

// An empty text paints nothing, not even the bell, so a row without reminders keeps a blank cell.
void scheduledTabPaintReminders(QPainter& painter, const QStyleOptionViewItem& option, const QString& reminders) {
    if (reminders.isEmpty()) return;
    const QRect cell = ActivityCellPainter::contentOf(option);
    const int side = 18;
    painter.save();
    PicturePainter::drawGlyph(painter, QRectF(cell.left(), cell.center().y() - side / 2.0, side, side),
                              kScheduledTabBell, side, KitColors::kTextLabel);
    // Over as many lines as the row holds, so the dots after the third stay in sight.
    const QRect text = cell.adjusted(side + 6, 0, 0, 0);
    painter.setFont(option.font);
    painter.setPen(KitColors::kTextInk);
    // Wrapped text that is taller than the cell would spill above and below it into the
    // neighbouring rows, as it is centred vertically. The restore() at the end lifts the clip
    // again.
    painter.setClipRect(text);
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, reminders);
    painter.restore();
}

// Glyph and title share the one status colour. The title starts 24 pixels in, the glyph's 18 and a
// gap of 6, and is elided to what is left of the cell.
void scheduledTabPaintStatus(QPainter& painter, const QStyleOptionViewItem& option,
                             const std::optional<CalendarStatus>& status) {
    if (!status) return;
    const QRect cell = ActivityCellPainter::contentOf(option);
    const int side = 18;
    const QColor colour = ScheduledActivitiesTab::statusColour(*status);
    painter.save();
    PicturePainter::drawGlyph(painter, QRectF(cell.left(), cell.center().y() - side / 2.0, side, side),
                              scheduledTabGlyph(*status), side, colour);
    QFont font = option.font;
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(colour);
    const QRect text = cell.adjusted(side + 6, 0, 0, 0);
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(font).elidedText(CalendarStatusExt::title(*status), Qt::ElideRight, text.width()));
    painter.restore();
}

}  // namespace

ScheduledActivitiesTab::ScheduledActivitiesTab(Dependencies dependencies, ActivitiesScreenArguments arguments,
                                               QWidget* parent)
    : QWidget(parent), dependencies_(std::move(dependencies)), arguments_(std::move(arguments)) {
    // Should deliver() run while the family is being followed, it finds no feed_ and does nothing:
    // the feed is made by the items stream, which belongs to the table built last.
    setObjectName(u"tid_activities_tab_scheduled"_s);
    // The family first: the assigned column's preset names a member.
    ActivityListTab::followFamily(subscriptions_, dependencies_.avatars, dependencies_.account, avatars_, familyName_,
                                  [this] { deliver(); });
    table_ = ActivityListTab::addTable(*this, tableSettings(), dependencies_.table, kRowHeight);
}

// The family subscriptions call back into this tab, so they end before its members are destroyed.
ScheduledActivitiesTab::~ScheduledActivitiesTab() { subscriptions_.clear(); }

std::optional<CalendarStatus> ScheduledActivitiesTab::statusOf(const Activity& activity, const QDateTime& now) {
    if (activity.calendars.empty()) return std::nullopt;
    return activity.calendars.front().getStatus(platform::Timestamp::fromDateTime(now));
}

// The count is tested before a title is appended, so the dots need a further reminder to exist.
// With four reminders the fourth round finds three titles and returns "a, b, c..."; with exactly
// three the loop ends and the text is "a, b, c".
QString ScheduledActivitiesTab::remindersText(const Activity& activity) {
    QStringList titles;
    for (const Reminder& reminder : activity.reminders) {
        if (titles.size() == kShownReminders) return titles.join(u", "_s) + u"..."_s;
        titles.append(reminder.title);
    }
    return titles.join(u", "_s);
}

// The order of the lines is a contract with the schedule cell's painter, which finds the title by
// its index: 1 after a date range, 0 without one. A recurring calendar gives three lines, another
// calendar two, and an activity without calendars an empty list.
QStringList ScheduledActivitiesTab::scheduleLinesOf(const Activity& activity, const QDateTime& now) {
    QStringList lines;
    if (activity.calendars.empty()) return lines;
    const Calendar& calendar = activity.calendars.front();
    const platform::Timestamp at = platform::Timestamp::fromDateTime(now);
    if (scheduledTabRecurs(calendar)) {
        // With an end date the line reads "start - end". An open-ended schedule uses a localized
        // text instead, whose "{}" is replaced by the start date.
        if (calendar.endDate)
            lines.append(scheduledTabFriendly(calendar.startDate) + u" - "_s + scheduledTabFriendly(*calendar.endDate));
        else
            lines.append(locText(u"manage_schedule_view"_s, u"from_date"_s)
                             .replace(u"{}"_s, scheduledTabFriendly(calendar.startDate)));
    }
    lines.append(calendar.prettyTitle(at, false));
    // Without a time slot an empty line is still added, so the number of lines depends on the
    // recurrence alone.
    lines.append(activity.timeSlot ? activity.timeSlot->activityDueTitle(at) : QString());
    return lines;
}

QColor ScheduledActivitiesTab::statusColour(CalendarStatus status) {
    switch (status) {
    case CalendarStatus::ACTIVE: return KitColors::kScheduleActive;
    case CalendarStatus::PLANNED: return KitColors::kSchedulePlanned;
    case CalendarStatus::EXPIRED: return KitColors::kScheduleExpired;
    }
    return KitColors::kSchedulePlanned;
}

// Rows carry names taken from the family, so a changed family needs them made anew. Nothing is
// sent before the table has asked for rows, before the first list has arrived, or after the stream
// was cancelled and onData cleared.
void ScheduledActivitiesTab::deliver() {
    if (feed_ && feed_->activities && feed_->onData) feed_->onData(rowsOf(*feed_->activities));
}

std::vector<ScheduledActivityRow> ScheduledActivitiesTab::rowsOf(const std::vector<Activity>& activities) const {
    // One reading of the clock for the whole list, so its rows agree.
    const QDateTime now =
        dependencies_.table.dateTimeNow ? dependencies_.table.dateTimeNow() : QDateTime::currentDateTimeUtc();
    std::vector<ScheduledActivityRow> rows;
    rows.reserve(activities.size());
    const platform::Timestamp at = platform::Timestamp::fromDateTime(now);
    for (const Activity& activity : activities) {
        QStringList titles;
        // The titles cover the whole list of calendars, while the status and the schedule lines
        // look at the first one.
        for (const Calendar& calendar : activity.calendars) titles.append(calendar.prettyTitle(at, false));
        // The values are matched to the fields of ScheduledActivityRow by position. The last two
        // are both QString, so swapping them would still compile and would mix up the search text
        // and the reminders.
        rows.push_back({activity, activity.getAssignedNamesList(avatars_, familyName_),
                        activity.isManuallyCreatedByKid(avatars_), statusOf(activity, now),
                        scheduleLinesOf(activity, now), titles.join(u", "_s), remindersText(activity)});
    }
    return rows;
}

// The engine's shown items are indexes into its shown list, already in shown order, so they are
// looked up there and not in the feed's list. The result holds copies, and is empty until the
// engine has both.
std::vector<ScheduledActivityRow> ScheduledActivitiesTab::shownRows() {
    std::vector<ScheduledActivityRow> shown;
    const TableEngine& engine = table_->engine();
    if (!engine.shownItems() || !engine.shownList()) return shown;
    for (int row : *engine.shownItems()) shown.push_back(scheduledTabRow(*engine.shownList(), row));
    return shown;
}

// Does nothing when no activity editor is registered. The editor's bool answer is ignored.
void ScheduledActivitiesTab::open(const Activity& activity) {
    const auto& editor = Openers::current().activityEditor;
    if (!editor) return;
    // What the editor saved comes back through the live list.
    guarded(this, editor(this, activity), [](bool) {});
}

AdvancedTableWidget::Settings ScheduledActivitiesTab::tableSettings() {
    const auto& filter = arguments_.avatarFilter;
    const std::optional<QString> forAvatar = filter ? filter->avatarId : std::nullopt;
    AdvancedTableWidget::Settings settings =
        ActivityListTab::baseSettings(u"scheduled_activities_table"_s, kRowHeight, forAvatar);
    // Set for a filter of type DB, and then even when that filter has no avatar id, as an empty
    // string. In the other cases it holds no value, which asks for the whole family.
    const std::optional<QString> databaseAvatar = filter && filter->type == DataFilterTypeEnum::DB
                                                      ? filter->avatarId.value_or(QString())
                                                      : std::optional<QString>();
    // The table's filter entries are not used here: what is subscribed to depends on
    // databaseAvatar, fixed when the settings were made.
    settings.engine.itemsStream = typed_table::itemsStreamOf<ScheduledActivityRow>(
        [this, databaseAvatar](
            const std::vector<TableFilterEntry>&,
            std::function<void(std::vector<ScheduledActivityRow>)> onData) -> std::optional<platform::Subscription> {
            if (!dependencies_.scheduledActivities) return std::nullopt;
            // A fresh Feed per subscription keeps a late delivery of an earlier one out of the
            // newest list. It is stored in feed_ before subscribing, so a list delivered during
            // the subscribe call already finds its place.
            auto feed = std::make_shared<Feed>();
            feed->onData = std::move(onData);
            feed_ = feed;
            auto activities = std::make_shared<platform::Subscription>(
                dependencies_.scheduledActivities(databaseAvatar, [this, feed](const std::vector<Activity>& list) {
                    // Kept for deliver(), which needs the activities again when the family
                    // changes.
                    feed->activities = list;
                    if (feed->onData) feed->onData(rowsOf(list));
                }));
            // onData is cleared before the cancel, so a list delivered while cancelling no longer
            // reaches the table. The lambda holds the feed and the subscription but not the tab,
            // so it does not touch the tab's members.
            return platform::Subscription([feed, activities] {
                feed->onData = nullptr;
                activities->cancel();
            });
        });

    std::vector<CellWidget> columns;
    columns.push_back(
        ActivityListTab::activityColumn<ScheduledActivityRow>(scheduledTabText(u"column_activity"_s), false));

    // A DATA_GRID filter leaves the subscription on the whole family and presets the assigned
    // column instead, so the choice is made in the table.
    const std::optional<QString> preset =
        filter && filter->type == DataFilterTypeEnum::DATA_GRID ? filter->avatarId : std::nullopt;
    columns.push_back(ActivityListTab::assignedColumn<ScheduledActivityRow>(scheduledTabText(u"column_assigned"_s),
                                                                            preset, avatars_, u"\u2014"_s));

    columns.push_back(ActivityListTab::rewardColumn<ScheduledActivityRow>(scheduledTabText(u"colum_reward"_s), 0.8));

    CellWidget schedule;
    schedule.columnName = scheduledTabText(u"column_schedule"_s);
    schedule.width = 1;
    // The value joins the titles of the whole calendar list, so it can hold more than the cell
    // shows.
    schedule.getValue = typed_table::valueOf<ScheduledActivityRow>(
        [](const ScheduledActivityRow& r) -> QString { return r.scheduleTitles; });
    schedule.cellText = [](const TableRows& rows, int row) -> QString {
        return scheduledTabRow(rows, row).scheduleLines.join(u"\n"_s);
    };
    schedule.cellPainter = [](QPainter& painter, const QStyleOptionViewItem& option, const TableRows& rows, int row) {
        const ScheduledActivityRow& r = scheduledTabRow(rows, row);
        // The emptiness test must come first, as front() on an empty vector is undefined. A
        // recurring schedule has its date range at index 0, so its title, the bold line, is at 1.
        const bool recurs = !r.activity.calendars.empty() && scheduledTabRecurs(r.activity.calendars.front());
        scheduledTabPaintLines(painter, option, r.scheduleLines, recurs ? 1 : 0);
    };
    columns.push_back(std::move(schedule));

    CellWidget reminders;
    reminders.columnName = locText(u"global"_s, u"reminders"_s);
    reminders.width = 1;
    reminders.cellText = [](const TableRows& rows, int row) -> QString { return scheduledTabRow(rows, row).reminders; };
    reminders.cellPainter = [](QPainter& painter, const QStyleOptionViewItem& option, const TableRows& rows, int row) {
        scheduledTabPaintReminders(painter, option, scheduledTabRow(rows, row).reminders);
    };
    columns.push_back(std::move(reminders));

    CellWidget status;
    status.columnName = scheduledTabText(u"column_status"_s);
    status.width = 0.9;
    status.filterType = FilterTypeEnum::ENUM;
    status.sortable = true;
    // Rows are compared by the status title, and the default filter values below come from the
    // same title function, so the two texts match. A row without a status gives an empty text,
    // which is no status title.
    status.getValue = typed_table::valueOf<ScheduledActivityRow>([](const ScheduledActivityRow& r) -> QString {
        return r.status ? CalendarStatusExt::title(*r.status) : QString();
    });
    // Expired schedules are hidden until the parent asks for them.
    status.defaultFilterValues = [] {
        return std::vector<TableFilterValue>{TableValue(CalendarStatusExt::title(CalendarStatus::ACTIVE)),
                                             TableValue(CalendarStatusExt::title(CalendarStatus::PLANNED))};
    };
    status.defaultSortValue = std::pair{0, SortTypeEnum::ASC};
    status.cellPainter = [](QPainter& painter, const QStyleOptionViewItem& option, const TableRows& rows, int row) {
        scheduledTabPaintStatus(painter, option, scheduledTabRow(rows, row).status);
    };
    columns.push_back(std::move(status));

    settings.engine.columns = std::move(columns);
    settings.rowTestId = ActivityListTab::rowTestId<ScheduledActivityRow>();
    settings.onRowTap = [this](const TableRows& rows, int row) { open(scheduledTabRow(rows, row).activity); };
    return settings;
}
