/*
 * Shows finished activities from a live query in a table and lets each be rejected. The table
 * engine asks the items stream for data with its current filters; the date filter becomes the
 * query's range, and each list that arrives is turned into rows with the members' names filled in.
 * The newest query's feed is kept, so that a change in the family rebuilds the rows without a new
 * query. A rejection marks its activity busy until the call reports back, which keeps a second one
 * from starting.
 */
#include "app/ui/activities/completed_activities_tab.h"

#include "app/extensions/custom_date_range.h"
#include "app/extensions/date_time_extensions.h"
#include "app/extensions/timestamp_extensions.h"
#include "app/routing/openers.h"
#include "app/ui/activities/activity_list_tab.h"
#include "app/ui/activities/add_activity_button.h"
#include "app/utils/loc_key.h"
#include "app/widget/activity_table/activity_cell_painter.h"
#include "app/widget/buttons/progress_button.h"
#include "app/widget/guarded.h"
#include "app/widget/table/date_popup.h"
#include "app/widget/table/typed_rows.h"
#include "app/widget/theme/button_styles.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"
#include "app/widget/user_card/picture_painter.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QStyleOptionViewItem>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Dynamic property on the cell around a reject button. makeReject() writes the activity's id there
// and setBusy() finds the buttons by it.
constexpr char kCompletedTabIdProperty[] = "activityId";
// The size is shared by the painted button and the real one, so the cell keeps its look when one
// takes the other's place.
constexpr int kCompletedTabButtonWidth = 92;
constexpr int kCompletedTabButtonHeight = 32;
constexpr int kCompletedTabBadge = 18;

const CompletedActivityRow& completedTabRow(const TableRows& rows, int row) {
    return typed_table::rowAt<CompletedActivityRow>(rows, row);
}

QString completedTabText(const QString& key) { return locText(u"page_activity"_s, key); }

// The instant a line shows, as a friendly date and time; empty when missing.
QString completedTabWhen(const std::optional<platform::Timestamp>& at) {
    return at ? TZDateTimeExtensions::toFriendlyDateTime(TimestampExtensions::toDateTime(*at), true) : QString();
}

// A completion with a line of its own was not approved at that same instant, so it gets the
// approval badge; the other two kinds count as done.
ActivityStatelessWidgets::Badge completedTabBadge(CompletedActivitiesTab::DateLine::Kind kind) {
    return kind == CompletedActivitiesTab::DateLine::Kind::completed ? ActivityStatelessWidgets::Badge::approvalRequired
                                                                     : ActivityStatelessWidgets::Badge::completed;
}

void completedTabPaintDates(QPainter& painter, const QStyleOptionViewItem& option, const Activity& activity) {
    const std::vector<CompletedActivitiesTab::DateLine> lines = CompletedActivitiesTab::dateLinesOf(activity);
    const QRect cell = ActivityCellPainter::contentOf(option);
    const int lineHeight = kCompletedTabBadge + 6;
    // Centres the block of lines. Each is 18 + 6 = 24 high, so two lines start 24 above the middle
    // and a single one 12 above.
    int y = cell.center().y() - int(lines.size()) * lineHeight / 2;
    painter.save();
    painter.setFont(option.font);
    for (const CompletedActivitiesTab::DateLine& line : lines) {
        // Three pixels above and below centre the 18 pixel badge in its 24 pixel line.
        const QRectF badge(cell.left(), y + 3, kCompletedTabBadge, kCompletedTabBadge);
        ActivityCellPainter::paintBadge(painter, badge, completedTabBadge(line.kind));
        const QRect text(cell.left() + kCompletedTabBadge + 6, y, cell.width() - kCompletedTabBadge - 6, lineHeight);
        painter.setPen(KitColors::kTextInk);
        painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                         option.fontMetrics.elidedText(completedTabWhen(line.at), Qt::ElideRight, text.width()));
        y += lineHeight;
    }
    painter.restore();
}

// The button as it looks while its row has no real one (neither hovered nor current).
void completedTabPaintReject(QPainter& painter, const QStyleOptionViewItem& option) {
    // Centred in the cell, like the real button between the stretches of makeReject().
    const QRectF pill(option.rect.center().x() - kCompletedTabButtonWidth / 2.0,
                      option.rect.center().y() - kCompletedTabButtonHeight / 2.0, kCompletedTabButtonWidth,
                      kCompletedTabButtonHeight);
    const ButtonStyle style = ButtonStyles::WARNING();
    const ElevatedButtonStyle& look = style.first;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // A thinner border is still drawn one pixel wide; a style without a border gets no outline.
    painter.setPen(look.border ? QPen(*look.border, std::max<qreal>(1, look.borderWidth)) : QPen(Qt::NoPen));
    painter.setBrush(look.background.value_or(KitColors::kPrimary));
    painter.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
    const QColor ink = style.last.color.value_or(KitColors::kOnColour);
    // The glyph spans 10 to 26 from the left and the text area starts at 30, which leaves a gap of
    // 4. With a height of 32, 8 above and below centre the 16 pixel glyph.
    PicturePainter::drawGlyph(painter, QRectF(pill.left() + 10, pill.top() + 8, 16, 16),
                              ActivityStatelessWidgets::kReplayGlyph, 16, ink);
    painter.setFont(KitFonts::bold(13));
    painter.setPen(ink);
    painter.drawText(pill.adjusted(30, 0, -6, 0), Qt::AlignCenter, locText(u"global"_s, u"reject"_s));
    painter.restore();
}

}  // namespace

CompletedActivitiesTab::CompletedActivitiesTab(Dependencies dependencies, ActivitiesScreenArguments arguments,
                                               QWidget* parent)
    : QWidget(parent), dependencies_(std::move(dependencies)), arguments_(std::move(arguments)) {
    setObjectName(u"tid_activities_tab_completed"_s);
    // The family first: the assigned column's preset names a member.
    ActivityListTab::followFamily(subscriptions_, dependencies_.avatars, dependencies_.account, avatars_, familyName_,
                                  [this] { deliver(); });
    // A family that arrives during followFamily() calls deliver() before the table exists; with no
    // feed yet, that call does nothing.
    table_ = ActivityListTab::addTable(*this, tableSettings(), dependencies_.table, kRowHeight);
}

// The family callbacks write to avatars_ and familyName_ by reference, so they are stopped while
// both still exist.
CompletedActivitiesTab::~CompletedActivitiesTab() { subscriptions_.clear(); }

// Builds the rows again from the last list the query gave, with the family as it is now. It does
// nothing before the first query, before its first answer, or after its subscription was
// cancelled.
void CompletedActivitiesTab::deliver() {
    if (feed_ && feed_->activities && feed_->onData) feed_->onData(rowsOf(*feed_->activities));
}

// Gives one or two lines, never none. Equal instants share one line, and so do two missing ones,
// since empty optionals compare equal; the last change then stands in for the date. Completed at
// 10:00 and approved at 12:00 gives two lines, completed alone gives one. When the two differ at
// least one is set, so the list below cannot be empty.
std::vector<CompletedActivitiesTab::DateLine> CompletedActivitiesTab::dateLinesOf(const Activity& activity) {
    if (activity.completedAt == activity.approvedAt)
        return {{DateLine::Kind::completedApproved, activity.approvedAt ? activity.approvedAt : activity.lastModifyAt}};
    std::vector<DateLine> lines;
    if (activity.completedAt) lines.push_back({DateLine::Kind::completed, activity.completedAt});
    if (activity.approvedAt) lines.push_back({DateLine::Kind::approved, activity.approvedAt});
    return lines;
}

QString CompletedActivitiesTab::toolTipOf(const DateLine& line) {
    QString key;
    switch (line.kind) {
    case DateLine::Kind::completedApproved: key = u"completed_approved_date_tooltip"_s; break;
    case DateLine::Kind::completed: key = u"completed_date_tooltip"_s; break;
    case DateLine::Kind::approved: key = u"approved_date_tooltip"_s; break;
    }
    // The date is missing only on the shared line of an activity that has no last change either.
    return completedTabText(key).replace(u"{}"_s, line.at ? completedTabWhen(line.at) : u"?????"_s);
}

// Takes the current time from the caller, so the thirty days are counted by the table's clock. The
// dereference relies on fromSelectionType() giving a range for this choice.
TableDateRange CompletedActivitiesTab::defaultRange(const QDateTime& now) {
    return DatePopup::toFilterValue(
        *CustomDateRange::fromSelectionType(DateSelectionType::last_30_days, platform::Timestamp::fromDateTime(now)));
}

// shownItems holds row numbers into shownList, so the activities come out in the order the engine
// lists them. Empty while the engine lacks either one.
std::vector<Activity> CompletedActivitiesTab::shownActivities() {
    std::vector<Activity> shown;
    const TableEngine& engine = table_->engine();
    if (!engine.shownItems() || !engine.shownList()) return shown;
    for (int row : *engine.shownItems()) shown.push_back(completedTabRow(*engine.shownList(), row).activity);
    return shown;
}

// The names and the created-by-child flag are worked out here and stored in the row. They do not
// follow the family by themselves, which is why each family change has to go through deliver().
std::vector<CompletedActivityRow> CompletedActivitiesTab::rowsOf(const std::vector<Activity>& activities) const {
    std::vector<CompletedActivityRow> rows;
    rows.reserve(activities.size());
    for (const Activity& activity : activities)
        rows.push_back({activity, activity.getAssignedNamesList(avatars_, familyName_),
                        activity.isManuallyCreatedByKid(avatars_)});
    return rows;
}

// An avatar filter acts in one of two places: DB goes into the query, while DATA_GRID leaves the
// query open to everyone and presets the assigned column. The header's add button gets the
// filter's member in both cases.
AdvancedTableWidget::Settings CompletedActivitiesTab::tableSettings() {
    const auto& filter = arguments_.avatarFilter;
    const std::optional<QString> forAvatar = filter ? filter->avatarId : std::nullopt;
    AdvancedTableWidget::Settings settings =
        ActivityListTab::baseSettings(u"historical_activities_table"_s, kRowHeight, forAvatar);
    // The database is asked for one member only with a database filter.
    const std::optional<QString> databaseAvatar = filter && filter->type == DataFilterTypeEnum::DB
                                                      ? filter->avatarId.value_or(QString())
                                                      : std::optional<QString>();
    // The stream picks the date entry out of the filters by this text, so the date column must
    // carry the same label.
    const QString dateLabel = locText(u"global"_s, u"date"_s);
    settings.engine.itemsStream = typed_table::itemsStreamOf<CompletedActivityRow>(
        [this, databaseAvatar, dateLabel](
            const std::vector<TableFilterEntry>& filters,
            std::function<void(std::vector<CompletedActivityRow>)> onData) -> std::optional<platform::Subscription> {
            if (!dependencies_.completedActivities) return std::nullopt;
            CustomDateRange range;
            // The first date entry decides and the rest are ignored; without one the range stays
            // as it was constructed.
            for (const TableFilterEntry& entry : filters) {
                const auto* dates = std::get_if<TableDateRange>(&entry.value);
                if (entry.label != dateLabel || !dates) continue;
                // An open start or end is simply not set. The setters fill temporary values, so
                // onSaveFilter() has to come after all of them.
                if (dates->startMs)
                    range.setTempStartDate(platform::Timestamp::fromMillisecondsSinceEpoch(*dates->startMs));
                if (dates->endMs) range.setTempEndDate(platform::Timestamp::fromMillisecondsSinceEpoch(*dates->endMs));
                range.setTempSelectionType(dates->choice);
                range.onSaveFilter();
                break;
            }
            // Each query gets a feed of its own, shared by its callback, the returned subscription
            // and deliver(). Cancelling an old query therefore silences that query alone, even
            // when feed_ already points to a newer one.
            auto feed = std::make_shared<Feed>();
            feed->onData = std::move(onData);
            feed_ = feed;
            auto activities = std::make_shared<platform::Subscription>(dependencies_.completedActivities(
                databaseAvatar, range, [this, feed](const std::vector<Activity>& list) {
                    // The activities are kept as they came, not as rows, because the rows depend
                    // on the family and may have to be made again.
                    feed->activities = list;
                    if (feed->onData) feed->onData(rowsOf(list));
                }));
            return platform::Subscription([feed, activities] {
                // Cleared before the cancel, so that neither a late list nor deliver(), which may
                // still reach this feed through feed_, calls an engine that has stopped listening.
                feed->onData = nullptr;
                activities->cancel();
            });
        });

    std::vector<CellWidget> columns;
    // The `true` paints the activities greyed.
    columns.push_back(
        ActivityListTab::activityColumn<CompletedActivityRow>(completedTabText(u"column_activity"_s), true));

    const std::optional<QString> preset =
        filter && filter->type == DataFilterTypeEnum::DATA_GRID ? filter->avatarId : std::nullopt;
    // avatars_ goes in by reference and is read when the default filter is asked for, so the
    // preset uses the members known at that moment. A row that names nobody stays blank.
    columns.push_back(ActivityListTab::assignedColumn<CompletedActivityRow>(completedTabText(u"column_assigned"_s),
                                                                            preset, avatars_, QString()));

    columns.push_back(ActivityListTab::rewardColumn<CompletedActivityRow>(completedTabText(u"colum_reward"_s), 1.2));

    CellWidget date;
    date.columnName = dateLabel;
    date.width = 1.1;
    date.filterType = FilterTypeEnum::DATE_DB;
    date.sortable = true;
    // Sorting uses the last change and not the completed or approved dates the cell shows. An
    // activity without one gives an empty value.
    date.getValue = typed_table::valueOf<CompletedActivityRow>([](const CompletedActivityRow& r) {
        return r.activity.lastModifyAt ? TableValue::instantMs(r.activity.lastModifyAt->millisecondsSinceEpoch())
                                       : TableValue();
    });
    // Read at every start of a day, so the relative range moves on with the days.
    const auto now = dependencies_.table.dateTimeNow;
    date.defaultFilterValues = [now] {
        return std::vector<TableFilterValue>{defaultRange(now ? now() : QDateTime::currentDateTimeUtc())};
    };
    // Starts the table with the latest change on top.
    date.defaultSortValue = std::pair{0, SortTypeEnum::DESC};
    // The text, the tooltip and the painting all take their lines from dateLinesOf(), which keeps
    // them the same in number and order.
    date.cellText = [](const TableRows& rows, int row) -> QString {
        QStringList lines;
        for (const DateLine& line : dateLinesOf(completedTabRow(rows, row).activity))
            lines.append(completedTabWhen(line.at));
        return lines.join(u"\n"_s);
    };
    date.cellToolTip = [](const TableRows& rows, int row) -> QString {
        QStringList tips;
        for (const DateLine& line : dateLinesOf(completedTabRow(rows, row).activity)) tips.append(toolTipOf(line));
        return tips.join(u"\n"_s);
    };
    date.cellPainter = [](QPainter& painter, const QStyleOptionViewItem& option, const TableRows& rows, int row) {
        completedTabPaintDates(painter, option, completedTabRow(rows, row).activity);
    };
    columns.push_back(std::move(date));

    CellWidget action;
    action.columnName = locText(u"global"_s, u"action"_s);
    action.width = 1.2;
    action.cellText = [](const TableRows&, int) -> QString { return locText(u"global"_s, u"reject"_s); };
    action.cellPainter = [](QPainter& painter, const QStyleOptionViewItem& option, const TableRows&, int) {
        completedTabPaintReject(painter, option);
    };
    action.cellEditor = [this](QWidget* parent, const TableRows& rows, int row) -> QWidget* {
        return makeReject(parent, completedTabRow(rows, row).activity);
    };
    columns.push_back(std::move(action));

    settings.engine.columns = std::move(columns);
    settings.rowTestId = ActivityListTab::rowTestId<CompletedActivityRow>();
    // The opener is looked up at each tap; with none registered a tap does nothing.
    settings.onRowTap = [this](const TableRows& rows, int row) {
        if (const auto& open = Openers::current().previewActivity)
            open(this, completedTabRow(rows, row).activity, true);
    };
    return settings;
}

// Runs each time the table asks for an editor, so one activity can get several buttons over time.
// A new one takes its busy state from busy_, and a rejection still running shows on it too.
QWidget* CompletedActivitiesTab::makeReject(QWidget* parent, const Activity& activity) {
    auto* cell = new QWidget(parent);
    cell->setObjectName(u"tid_activity_actions_"_s + activity.instance.displayName());
    cell->setProperty(kCompletedTabIdProperty, activity.id.value_or(QString()));
    auto* row = new QHBoxLayout(cell);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    // The activity is captured by value, because the row it came from may be replaced while the
    // button exists.
    auto* button = new ProgressButton({.testId = u"global::reject"_s,
                                       .onPressed = [this, activity] { reject(activity); },
                                       .style = ButtonStyles::WARNING(),
                                       .text = locText(u"global"_s, u"reject"_s),
                                       .busy = busy_.contains(activity.id.value_or(QString())),
                                       .icon = ActivityStatelessWidgets::kReplayGlyph,
                                       .height = kCompletedTabButtonHeight,
                                       .width = kCompletedTabButtonWidth,
                                       .iconSize = 16},
                                      cell);
    // Every row has one: a screen reader names the activity it rejects.
    button->setAccessibleName(
        completedTabText(u"reject_activity_named"_s).replace(u"{}"_s, activity.instance.displayName()));
    row->addWidget(button, 0, Qt::AlignVCenter);
    row->addStretch(1);
    return cell;
}

// busy_ is the lasting record, read by buttons made later; the loop brings those that exist now
// into line with it.
void CompletedActivitiesTab::setBusy(const QString& activityId, bool busy) {
    if (busy)
        busy_.insert(activityId);
    else
        busy_.remove(activityId);
    // The header's add button can be a ProgressButton as well; the id on the parent cell picks out
    // the right ones.
    for (ProgressButton* button : table_->findChildren<ProgressButton*>())
        if (button->parentWidget() && button->parentWidget()->property(kCompletedTabIdProperty) == activityId)
            button->setBusy(busy);
}

// The activity is marked busy before the call starts, so a second press returns at the check
// below. The row is not removed here: the list changes through the live query alone.
void CompletedActivitiesTab::reject(const Activity& activity) {
    if (!dependencies_.rejectActivity) return;
    const QString id = activity.id.value_or(QString());
    if (busy_.contains(id)) return;
    const std::optional<Avatar> approver = dependencies_.selectedAvatar ? dependencies_.selectedAvatar() : std::nullopt;
    setBusy(id, true);
    // Copied for the toast, as the `activity` reference need not last until the answer comes.
    const QString name = activity.instance.displayName();
    guarded(this, dependencies_.rejectActivity(activity, approver, avatars_),
            [this, id, name](const std::optional<QString>& failure) {
                // Comes before the toast check, so the button is freed after success and failure
                // alike, even with no toast to show.
                setBusy(id, false);
                if (!dependencies_.showToast) return;
                if (failure)
                    dependencies_.showToast(locText(u"activity_mobile_widget"_s, u"activity_not_rejected"_s),
                                            ToastType::ERROR);
                else
                    dependencies_.showToast(
                        locText(u"activity_mobile_widget"_s, u"activity_rejected_new"_s).replace(u"{}"_s, name),
                        ToastType::SUCCESS);
            });
}
