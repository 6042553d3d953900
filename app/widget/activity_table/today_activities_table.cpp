/*
 * Shows activities in a table whose cells are mostly painted, with real buttons made per row on
 * demand. Two live lists, activities and avatars, feed the rows: a change in either rebuilds them
 * through rowsOf, and the columns set up in tableSettings then read, sort and paint them. The
 * painted pills, the action text and the real buttons take their choice from actionsOf, so they
 * agree. A pressed button leads to reject, approve or complete; busy_ holds the ids with work
 * under way and outlives the button widgets. Rejections go straight to the service, while
 * approvals wait in approvals_ and run one after another.
 */
#include "app/widget/activity_table/today_activities_table.h"

#include "app/extensions/date_time_extensions.h"
#include "app/extensions/timestamp_extensions.h"
#include "app/routing/openers.h"
#include "app/widget/activity_table/activity_cell_painter.h"
#include "app/utils/loc_key.h"
#include "app/widget/buttons/progress_button.h"
#include "app/widget/due_time/due_time_widget.h"
#include "app/widget/guarded.h"
#include "app/widget/material_icons.h"
#include "app/widget/table/typed_rows.h"
#include "app/widget/theme/button_styles.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"
#include "app/widget/user_card/general_activity_card.h"
#include "app/widget/user_card/picture_painter.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

constexpr char16_t kTodayActivitiesReplay = 0xe042;    // replay
constexpr char16_t kTodayActivitiesClock = 0xe8b5;     // schedule
constexpr char16_t kTodayActivitiesCheck = 0xe86c;     // check_circle
constexpr char16_t kTodayActivitiesCalendar = 0xe916;  // event: an instance of a schedule
// Height and spacing are shared by the painted pills and the real buttons. Changing them for one
// side alone would make the buttons jump when a row swaps its painted look for widgets.
constexpr int kTodayActivitiesButtonHeight = 32;
constexpr int kTodayActivitiesSpacing = 4;
// Ties a cell of real buttons to its activity: makeActions writes the id under this name and
// setBusy looks for it.
constexpr char kTodayActivitiesIdProperty[] = "activityId";

QString todayActivitiesText(const QString& pageKey, const QString& key) { return locText(pageKey, key); }

const TodayActivityRow& todayActivitiesRow(const TableRows& rows, int row) {
    return typed_table::rowAt<TodayActivityRow>(rows, row);
}

// The look of one action button, read both by the painter and by makeActions, so that a pill and
// the widget over it have the same label, colours, icon and width.
struct TodayActivitiesButton {
    QString key;  // page "global"
    ButtonStyle style;
    char16_t icon = 0;
    int width = 92;
};

// The key serves twice: as the translation key on the "global" page and as the ending of the
// button's test id. Renaming one therefore changes both.
TodayActivitiesButton todayActivitiesButton(TodayActivitiesTable::RowAction action) {
    switch (action) {
    case TodayActivitiesTable::RowAction::reject:
        return {u"reject"_s, ButtonStyles::WARNING(), kTodayActivitiesReplay, 92};
    case TodayActivitiesTable::RowAction::approve:
        return {u"approve"_s, ButtonStyles::PINK(), kTodayActivitiesClock, 92};
    case TodayActivitiesTable::RowAction::complete:
        return {u"complete"_s, ButtonStyles::PRIMARY_GREEN(), kTodayActivitiesCheck, 112};
    }
    // A value without a case gets an empty key, no icon and the default width of 92.
    return {};
}

// The status mark's colour, as the activity cards show it.
QColor todayActivitiesStatusColour(ActivityStatusEnum status) {
    // Approved and done share the green; a status without a case here takes the grey of a control
    // that is off.
    switch (status) {
    case ActivityStatusEnum::approval_required: return KitColors::kApprovalPink;
    case ActivityStatusEnum::approved:
    case ActivityStatusEnum::done: return KitColors::kGreen;
    case ActivityStatusEnum::rejected: return KitColors::kRed;
    default: return KitColors::kControlOff;
    }
}

// The tooltip of the status mark: when the activity reached its state.
QString todayActivitiesStatusTip(const Activity& activity) {
    // Puts the time in place of the {} in the translated text. Without a timestamp the placeholder
    // is replaced by nothing, so the tooltip still appears, just without a date.
    const auto dated = [](const QString& key, const std::optional<platform::Timestamp>& at) {
        const QString date =
            at ? TZDateTimeExtensions::toFriendlyDateTime(TimestampExtensions::toDateTime(*at), true) : QString();
        return todayActivitiesText(u"page_activity"_s, key).replace(u"{}"_s, date);
    };
    switch (activity.status) {
    case ActivityStatusEnum::rejected: return dated(u"rejected_date_tooltip"_s, activity.rejectedAt);
    case ActivityStatusEnum::approval_required: return dated(u"completed_date_tooltip"_s, activity.completedAt);
    case ActivityStatusEnum::approved: return dated(u"approved_date_tooltip"_s, activity.approvedAt);
    default: break;
    }
    // Reached by the statuses without a case above. One that still counts as to do tells when it
    // was created; otherwise the empty text means no tooltip.
    if (activity.isToDo()) return dated(u"created_date_tooltip"_s, activity.createdAt);
    return {};
}

// Draws the tile at the left and, beside it, the name, the due badge and the tags as one block
// centred on the row. The heights are added up before anything of the block is drawn, since its
// first line depends on how many parts follow. The due reading is made from `now` at each paint.
void todayActivitiesPaintActivity(QPainter& painter, const QStyleOptionViewItem& option, const TodayActivityRow& row,
                                  const QDateTime& now) {
    const Activity& activity = row.activity;
    const QRect cell = ActivityCellPainter::contentOf(option);
    painter.setRenderHint(QPainter::Antialiasing);
    // Centred by hand on the row: half of the 48 pixel tile, 24, lies above the cell's middle.
    const QRectF tile(cell.left(), cell.center().y() - ActivityCellPainter::kTile / 2.0, ActivityCellPainter::kTile,
                      ActivityCellPainter::kTile);
    const QString image = activity.instance.img.value_or(QString()).trimmed();
    // Built-in pictures are drawn here; a cloud picture shows the placeholder in the list.
    const bool builtIn = !image.isEmpty() && PicturePainter::isInAppImage(image);
    PicturePainter::drawTile(painter, tile, 12, KitColors::withAlpha(KitColors::kPrimary, 0.2),
                             builtIn ? PicturePainter::TileContent::builtIn : PicturePainter::TileContent::placeholder,
                             image, nullptr, {.placeholderGlyph = 24, .loadingSide = 40, .brokenGlyph = 14});
    if (activity.parentScheduleId) {
        // The disc is 18 across but starts 16 before the tile's corner, so it juts out 2 pixels to
        // the right and below.
        const QRectF disc(tile.right() - 16, tile.bottom() - 16, 18, 18);
        painter.setPen(Qt::NoPen);
        painter.setBrush(KitColors::kPrimary);
        painter.drawEllipse(disc);
        PicturePainter::drawGlyph(painter, disc, kTodayActivitiesCalendar, 12, KitColors::kOnColour);
    }
    // Text starts 10 pixels after the tile: with a cell starting at 10 the tile ends at 58 and the
    // text begins at 68.
    const int left = int(tile.right()) + 10;
    // In a very narrow column the remaining width would be negative, so it stops at 0 and the
    // texts are elided to that.
    const int width = std::max(0, cell.right() - left);
    QFont nameFont = KitFonts::bold(16);
    const QFontMetrics nameMetrics(nameFont);
    const QString tags = activity.getTagsAsString();
    const bool due = activity.timeSlot.has_value();
    DueTimeWidget::Reading reading;
    QSize badge;
    // Without a time slot the reading and the badge size stay unset, which is why each later use
    // of them is behind `due` too.
    if (due) {
        reading = DueTimeWidget::read(*activity.timeSlot, activity.createdAt, now);
        badge = DueTimeWidget::badgeSize(AppStyleEnum::DEFAULT_STYLE, ActivityCellPainter::hasConsequence(activity),
                                         reading.text);
    }
    const QFont tagFont = KitFonts::regular(11);
    const QFontMetrics tagMetrics(tagFont);
    // Must add up the same parts that are drawn below, or the block is off centre. With a name of
    // 20, a badge of 18 and tags of 14 it is 20 + 20 + 14 = 54, so the name starts 27 above the
    // middle.
    const int height =
        nameMetrics.height() + (due ? badge.height() + 2 : 0) + (tags.isEmpty() ? 0 : tagMetrics.height());
    int y = cell.center().y() - height / 2;
    painter.setFont(nameFont);
    painter.setPen(KitColors::kTextInk);
    painter.drawText(QRect(left, y, width, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     nameMetrics.elidedText(activity.instance.displayName(), Qt::ElideRight, width));
    y += nameMetrics.height();
    if (due) {
        // The badge takes its height plus 2, and starting it at y + 1 leaves one pixel free above
        // and below.
        DueTimeWidget::paintBadge(painter, QRectF(left, y + 1, badge.width(), badge.height()),
                                  AppStyleEnum::DEFAULT_STYLE, ActivityCellPainter::hasConsequence(activity), reading);
        y += badge.height() + 2;
    }
    if (!tags.isEmpty()) {
        painter.setFont(tagFont);
        painter.setPen(KitColors::kTextLabel);
        painter.drawText(QRect(left, y, width, tagMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         tagMetrics.elidedText(tags, Qt::ElideRight, width));
    }
    if (row.createdByChild) {
        // The ribbon over the cell's top right corner.
        const QString label = todayActivitiesText(u"child_style_activity_card"_s, u"label_created_by_child"_s);
        const QFont ribbonFont = KitFonts::bold(9);
        const QFontMetrics ribbonMetrics(ribbonFont);
        // Measured from the row's full cell rectangle and not from the padded content, so it
        // reaches into the padding. For a label 60 wide it starts 74 before the right edge and is
        // 72 wide, which ends it 2 pixels short of that edge.
        const QRectF ribbon(option.rect.right() - ribbonMetrics.horizontalAdvance(label) - 14, option.rect.top() + 2,
                            ribbonMetrics.horizontalAdvance(label) + 12, ribbonMetrics.height() + 2);
        painter.setPen(Qt::NoPen);
        painter.setBrush(KitColors::kPrimary);
        painter.drawRoundedRect(ribbon, ribbon.height() / 2, ribbon.height() / 2);
        painter.setFont(ribbonFont);
        painter.setPen(KitColors::kOnColour);
        painter.drawText(ribbon, Qt::AlignCenter, label);
    }
}

// Draws the status glyph in its colour and then the title in the ink colour, elided to the space
// left. The title uses the font of the view's option, and its metrics come from the same option so
// that the eliding fits.
void todayActivitiesPaintStatus(QPainter& painter, const QStyleOptionViewItem& option, const Activity& activity) {
    const QRect cell = ActivityCellPainter::contentOf(option);
    const int side = 20;
    PicturePainter::drawGlyph(painter, QRectF(cell.left(), cell.center().y() - side / 2.0, side, side),
                              GeneralActivityCard::statusGlyph(activity.status), side,
                              todayActivitiesStatusColour(activity.status));
    painter.setFont(option.font);
    painter.setPen(KitColors::kTextInk);
    // The title begins 26 pixels in: 20 for the glyph and a gap of 6.
    const QRect text = cell.adjusted(side + 6, 0, 0, 0);
    painter.drawText(
        text, Qt::AlignLeft | Qt::AlignVCenter,
        option.fontMetrics.elidedText(ActivityStatusEnumExt::title(activity.status), Qt::ElideRight, text.width()));
}

// The buttons as they look while their row has no real ones (it is neither hovered
// nor current): the same pills, centred, so the row reads the same either way.
void todayActivitiesPaintButtons(QPainter& painter, const QStyleOptionViewItem& option,
                                 const std::vector<TodayActivitiesTable::RowAction>& actions) {
    if (actions.empty()) return;
    // Starts one spacing below zero because the loop adds a spacing after each button, the last
    // included. Two buttons of 92 give -4 + 96 + 96 = 188, so the first starts 94 left of the
    // middle.
    int total = -kTodayActivitiesSpacing;
    for (auto action : actions) total += todayActivitiesButton(action).width + kTodayActivitiesSpacing;
    int x = option.rect.center().x() - total / 2;
    const int y = option.rect.center().y() - kTodayActivitiesButtonHeight / 2;
    painter.setRenderHint(QPainter::Antialiasing);
    const QFont font = KitFonts::bold(13);
    for (auto action : actions) {
        const TodayActivitiesButton button = todayActivitiesButton(action);
        const QRectF pill(x, y, button.width, kTodayActivitiesButtonHeight);
        const ElevatedButtonStyle& look = button.style.first;
        // Pen and brush are set anew for each pill, as the label drawn before has left its ink in
        // the painter. A border is at least one pixel wide; without one the outline is switched
        // off.
        painter.setPen(look.border ? QPen(*look.border, std::max<qreal>(1, look.borderWidth)) : QPen(Qt::NoPen));
        painter.setBrush(look.background.value_or(KitColors::kPrimary));
        painter.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
        const QColor ink = button.style.last.color.value_or(KitColors::kOnColour);
        const QRectF icon(pill.left() + 10, pill.top() + 8, 16, 16);
        PicturePainter::drawGlyph(painter, icon, button.icon, 16, ink);
        painter.setFont(font);
        painter.setPen(ink);
        // The label is centred in what the icon leaves: the icon covers 10 to 26 from the pill's
        // left, and the text area begins at 30 and ends 6 before the right edge.
        painter.drawText(pill.adjusted(30, 0, -6, 0), Qt::AlignCenter, todayActivitiesText(u"global"_s, button.key));
        x += button.width + kTodayActivitiesSpacing;
    }
}

}  // namespace

// Shorthand for the table of a single member: it sets just the member's id, and the other options
// keep their defaults.
TodayActivitiesTable::TodayActivitiesTable(Dependencies dependencies, QString avatarId, std::function<bool()> isManager,
                                           QWidget* parent)
    : TodayActivitiesTable(std::move(dependencies), Options{.memberId = std::move(avatarId)}, std::move(isManager),
                           parent) {}

TodayActivitiesTable::TodayActivitiesTable(Dependencies dependencies, Options options, std::function<bool()> isManager,
                                           QWidget* parent)
    : QWidget(parent),
      dependencies_(std::move(dependencies)),
      options_(std::move(options)),
      isManager_(std::move(isManager)) {
    setObjectName(u"tid_today_activities"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // tableSettings reads options_ and dependencies_, so it has to run after the initialiser list
    // has filled them. The callbacks it returns hold `this`, which is why the table is made as a
    // child of this widget.
    table_ = new AdvancedTableWidget(tableSettings(), dependencies_.table, this);
    // The fixed row height applies when the rows are shown by a QTableView; another kind of view
    // is left as it is.
    if (auto* grid = qobject_cast<QTableView*>(&table_->rowsView()))
        grid->verticalHeader()->setDefaultSectionSize(kRowHeight);
    layout->addWidget(table_);
    // Due texts grow old although no data changes, so a timer owned by this widget asks for a
    // repaint at a steady interval.
    auto* dueTimer = new QTimer(this);
    dueTimer->setInterval(kDueRefreshMs);
    connect(dueTimer, &QTimer::timeout, this, &TodayActivitiesTable::refreshDueTimes);
    dueTimer->start();
}

// A repaint is enough: the activity cell's painter asks the clock again each time, so the rows
// need not be built or sorted anew.
void TodayActivitiesTable::refreshDueTimes() { table_->rowsView().viewport()->update(); }

TodayActivitiesTable::~TodayActivitiesTable() = default;

// The status order handed to the comparison: waiting for approval first, then rejected, then due.
// The list is built once, on the first call, and shared from then on.
const std::vector<ActivityStatusEnum>& TodayActivitiesTable::statusOrder() {
    static const std::vector<ActivityStatusEnum> order{ActivityStatusEnum::approval_required,
                                                       ActivityStatusEnum::rejected, ActivityStatusEnum::due};
    return order;
}

// Compares two whole activities, not just their statuses; the status column uses it as its sort
// comparator.
int TodayActivitiesTable::compare(const Activity& a, const Activity& b) {
    return Activity::sortByStatusConsequencesAndTime(a, b, statusOrder());
}

// Decides the buttons from the status, from whether an opener for the bonus chooser exists, and
// from the role. An activity waiting for approval offers reject and approve to a manager with a
// chooser, otherwise reject alone. A to-do or rejected one offers complete if there is a chooser.
// Anything else has no buttons. It keeps no state, so the painter, the cell text and makeActions
// can each call it and get the same answer.
std::vector<TodayActivitiesTable::RowAction> TodayActivitiesTable::actionsOf(const Activity& activity,
                                                                             bool canChooseBonuses, bool isManager) {
    if (activity.status == ActivityStatusEnum::approval_required) {
        if (canChooseBonuses && isManager) return {RowAction::reject, RowAction::approve};
        return {RowAction::reject};
    }
    if ((activity.isToDo() || activity.status == ActivityStatusEnum::rejected) && canChooseBonuses)
        return {RowAction::complete};
    return {};
}

// Turns the activities into rows in the order given, looking up the assigned members and the
// created-by-child mark in the avatars. Without a member id in the options nothing is left out.
// The names depend on the avatars passed in, so the rows must be made again when that list
// changes.
std::vector<TodayActivityRow> TodayActivitiesTable::rowsOf(const std::vector<Activity>& activities,
                                                           const std::vector<Avatar>& avatars) const {
    std::vector<TodayActivityRow> rows;
    for (const Activity& activity : activities) {
        // By the member's id: two members of the same name each see only their own.
        if (options_.memberId && !activity.isAssignedTo(*options_.memberId)) continue;
        TodayActivityRow row{activity, activity.getAssignedAvatarList(avatars),
                             activity.getAssignedNamesList(avatars, QString()),
                             activity.isManuallyCreatedByKid(avatars)};
        rows.push_back(std::move(row));
    }
    return rows;
}

// Gives copies of the activities the table shows at the moment. The engine's shown items are row
// indexes into its shown list, so both must be there; before that the result is empty. approveAll
// builds on this.
std::vector<Activity> TodayActivitiesTable::shownActivities() {
    std::vector<Activity> shown;
    const TableEngine& engine = table_->engine();
    if (!engine.shownItems() || !engine.shownList()) return shown;
    for (int row : *engine.shownItems()) shown.push_back(todayActivitiesRow(*engine.shownList(), row).activity);
    return shown;
}

// Describes the table once, at construction: the row source, five columns and the row callbacks.
// The callbacks run later, many of them at each paint, so they look up the role and the openers
// afresh instead of keeping a value from here.
AdvancedTableWidget::Settings TodayActivitiesTable::tableSettings() {
    AdvancedTableWidget::Settings settings;
    settings.tableId = options_.tableId;
    settings.searchBarVisibility =
        options_.filters ? SearchBarVisibilityEnum::EVERYWHERE : SearchBarVisibilityEnum::NONE;
    settings.headerAction = options_.headerAction;
    if (!options_.emptyText.isEmpty()) settings.emptyText = options_.emptyText;
    settings.mobileStyle = false;
    // A few rows whose status changes in place: every change shows at once.
    settings.engine.dataThrottleMs = 0;
    // The filter entries handed in are ignored: the source delivers its full set of rows, limited
    // just by rowsOf.
    settings.engine.itemsStream = typed_table::itemsStreamOf<TodayActivityRow>(
        [this](const std::vector<TableFilterEntry>&,
               std::function<void(std::vector<TodayActivityRow>)> onData) -> std::optional<platform::Subscription> {
            // Without a source of activities there is nothing to subscribe to, whatever the
            // avatars source offers.
            if (!dependencies_.activities) return std::nullopt;
            // The rows need both lists; either one's change makes them again.
            struct Latest {
                // Optional, to tell "not arrived yet" from "arrived and empty". Avatars coming
                // first deliver nothing, while an empty activity list does deliver and gives a
                // table without rows.
                std::optional<std::vector<Activity>> activities;
                std::vector<Avatar> avatars;
            };
            // Shared by both subscriptions' callbacks, which outlive this function; each writes
            // its own half and then delivers the two together.
            auto latest = std::make_shared<Latest>();
            auto deliver = [this, latest, onData] {
                if (latest->activities) onData(rowsOf(*latest->activities, latest->avatars));
            };
            auto avatars = std::make_shared<platform::Subscription>();
            // Avatars are subscribed before the activities, so that if they answer at once the
            // first rows already carry their names. Without this source the rows are made with an
            // empty avatar list.
            if (dependencies_.avatars)
                *avatars =
                    dependencies_.avatars([this, latest, deliver](const std::optional<std::vector<Avatar>>& list) {
                        // A missing list is not an empty one: the last known avatars stay in use.
                        if (!list) return;
                        latest->avatars = *list;
                        // Kept in the widget as well, because reject hands the avatars to the
                        // service.
                        avatars_ = *list;
                        deliver();
                    });
            auto activities = std::make_shared<platform::Subscription>(
                dependencies_.activities([latest, deliver](const std::optional<std::vector<Activity>>& list) {
                    if (!list) return;
                    latest->activities = *list;
                    deliver();
                }));
            // The table gets one subscription that stands for both. It holds the two through
            // shared pointers, and cancelling it ends both, so no callback is left to build rows
            // for a table that has let go.
            return platform::Subscription([avatars, activities] {
                activities->cancel();
                avatars->cancel();
            });
        });

    std::vector<CellWidget> columns;
    CellWidget activity;
    activity.columnName = todayActivitiesText(u"page_activity"_s, u"column_activity"_s);
    activity.width = 2;
    if (options_.filters) {
        activity.filterType = FilterTypeEnum::ENUM;
        activity.sortable = true;
    }
    // The column's value holds the tags before the name, for example "home daily Dishes" for the
    // tags home and daily, while cellText gives the name alone.
    activity.getValue = typed_table::valueOf<TodayActivityRow>([](const TodayActivityRow& r) -> QString {
        QStringList words = r.activity.tags;
        words.append(r.activity.instance.displayName());
        return words.join(u' ');
    });
    activity.cellText = [](const TableRows& rows, int row) -> QString {
        return todayActivitiesRow(rows, row).activity.instance.displayName();
    };
    // Copied out of the dependencies so that the painter's callback needs no `this`. Without a
    // clock the painter receives an invalid QDateTime.
    const auto now = dependencies_.table.dateTimeNow;
    activity.cellPainter = [now](QPainter& painter, const QStyleOptionViewItem& option, const TableRows& rows,
                                 int row) {
        todayActivitiesPaintActivity(painter, option, todayActivitiesRow(rows, row), now ? now() : QDateTime());
    };
    columns.push_back(std::move(activity));

    CellWidget assigned;
    assigned.columnName = todayActivitiesText(u"page_activity"_s, u"column_assigned"_s);
    assigned.width = 1;
    if (options_.filters) {
        assigned.filterType = FilterTypeEnum::ENUM;
        assigned.sortable = true;
        if (const auto preset = options_.assignedPreset)
            assigned.defaultFilterValues = [preset] { return std::vector<TableFilterValue>{TableValue(*preset)}; };
        // The quick filters above the table say which members are chosen.
        assigned.showTagsInBarFilter = options_.assignedPreset.has_value();
    }
    // A list with one value per name, not one joined text, so that each assigned member stands as
    // a value of its own. The joined form, "Ann, Ben", is just for cellText.
    assigned.getValue = typed_table::valueOf<TodayActivityRow>([](const TodayActivityRow& r) {
        std::vector<TableValue> names;
        for (const QString& name : r.assignedNames) names.emplace_back(name);
        return names;
    });
    assigned.cellText = [](const TableRows& rows, int row) -> QString {
        return todayActivitiesRow(rows, row).assignedNames.join(u", "_s);
    };
    columns.push_back(std::move(assigned));

    CellWidget reward;
    reward.columnName = todayActivitiesText(u"page_activity"_s, u"colum_reward"_s);
    reward.width = options_.filters ? 1.1 : 1.2;
    // Tokens and gems as plain text, "5 / 2" for instance; the painter below draws them from the
    // activity itself and does not use this text.
    reward.getValue = typed_table::valueOf<TodayActivityRow>([](const TodayActivityRow& r) -> QString {
        return r.activity.tokensAsString() + u" / "_s + r.activity.gemsAsString();
    });
    reward.cellPainter = [](QPainter& painter, const QStyleOptionViewItem& option, const TableRows& rows, int row) {
        ActivityCellPainter::paintRewards(painter, option, todayActivitiesRow(rows, row).activity);
    };
    columns.push_back(std::move(reward));

    CellWidget status;
    status.columnName = todayActivitiesText(u"page_activity"_s, u"column_status"_s);
    status.width = options_.filters ? 0.8 : 1;
    if (options_.filters) {
        status.filterType = FilterTypeEnum::ENUM;
        status.sortable = true;
        // An empty preset leaves the column without a default filter, rather than with one that
        // has no values.
        if (!options_.defaultStatusFilter.empty()) {
            const std::vector<ActivityStatusEnum> preset = options_.defaultStatusFilter;
            status.defaultFilterValues = [preset] {
                std::vector<TableFilterValue> values;
                for (ActivityStatusEnum s : preset) values.emplace_back(TableValue::member(s));
                return values;
            };
        }
    }
    // The value is the enum member and not the translated title. The default filter above builds
    // its values with the same TableValue::member, and the two have to stay alike to match.
    status.getValue = typed_table::valueOf<TodayActivityRow>(
        [](const TodayActivityRow& r) { return TableValue::member(r.activity.status); });
    status.cellText = [](const TableRows& rows, int row) -> QString {
        return ActivityStatusEnumExt::title(todayActivitiesRow(rows, row).activity.status);
    };
    // Set outside the branch for filters, so a table without them also starts in the order of
    // compare, although its header offers no sorting.
    status.defaultSortValue = std::pair{0, SortTypeEnum::ASC};
    status.entitySortComparator = [](const TableRows& rows, int a, int b) {
        return compare(todayActivitiesRow(rows, a).activity, todayActivitiesRow(rows, b).activity);
    };
    status.cellToolTip = [](const TableRows& rows, int row) -> QString {
        return todayActivitiesStatusTip(todayActivitiesRow(rows, row).activity);
    };
    status.cellPainter = [](QPainter& painter, const QStyleOptionViewItem& option, const TableRows& rows, int row) {
        todayActivitiesPaintStatus(painter, option, todayActivitiesRow(rows, row).activity);
    };
    columns.push_back(std::move(status));

    CellWidget action;
    action.columnName = todayActivitiesText(u"global"_s, u"action"_s);
    action.width = options_.filters ? 1.5 : 1.2;
    // The labels of the row's buttons as text: a manager with a chooser sees "Reject, Approve" in
    // the language's own words for an activity waiting for approval.
    action.cellText = [this](const TableRows& rows, int row) -> QString {
        QStringList labels;
        for (RowAction a :
             actionsOf(todayActivitiesRow(rows, row).activity, bool(Openers::current().chooseBonuses), manager()))
            labels.append(todayActivitiesText(u"global"_s, todayActivitiesButton(a).key));
        return labels.join(u", "_s);
    };
    action.cellPainter = [this](QPainter& painter, const QStyleOptionViewItem& option, const TableRows& rows, int row) {
        todayActivitiesPaintButtons(
            painter, option,
            actionsOf(todayActivitiesRow(rows, row).activity, bool(Openers::current().chooseBonuses), manager()));
    };
    // Supplies the real buttons that take the place of the painted ones.
    action.cellEditor = [this](QWidget* parent, const TableRows& rows, int row) -> QWidget* {
        return makeActions(parent, todayActivitiesRow(rows, row).activity);
    };
    columns.push_back(std::move(action));

    settings.engine.columns = std::move(columns);
    settings.rowTestId = [](const TableRows& rows, int row) -> QString {
        return u"tid_activity_name_"_s + todayActivitiesRow(rows, row).activity.instance.displayName();
    };
    // A tap does nothing while no preview opener is registered; it is looked up at each tap, so
    // one registered later works too.
    settings.onRowTap = [this](const TableRows& rows, int row) {
        if (const auto& open = Openers::current().previewActivity)
            open(this, todayActivitiesRow(rows, row).activity, true);
    };
    return settings;
}

// Builds the real buttons in a cell widget owned by `parent`. Each button's callback holds its own
// copy of the activity, so it acts on the state the cell was built from even if the rows have been
// replaced since.
QWidget* TodayActivitiesTable::makeActions(QWidget* parent, const Activity& activity) {
    const std::vector<RowAction> actions = actionsOf(activity, bool(Openers::current().chooseBonuses), manager());
    auto* cell = new QWidget(parent);
    cell->setObjectName(u"tid_activity_actions_"_s + activity.instance.displayName());
    cell->setProperty(kTodayActivitiesIdProperty, activity.id.value_or(QString()));
    // Transparent: the row's fill shows, and the real buttons lie on their painted look.
    auto* row = new QHBoxLayout(cell);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kTodayActivitiesSpacing);
    // This stretch and the one after the buttons centre them, as the painter does with its pills.
    row->addStretch(1);
    for (RowAction a : actions) {
        const TodayActivitiesButton look = todayActivitiesButton(a);
        // The busy state is read from busy_ here, so a cell made again while a request is running
        // starts out busy instead of offering the action a second time.
        auto* button = new ProgressButton({.testId = u"global::"_s + look.key,
                                           .onPressed =
                                               [this, a, activity] {
                                                   switch (a) {
                                                   case RowAction::reject: reject(activity); break;
                                                   case RowAction::approve: approve(activity); break;
                                                   case RowAction::complete: complete(activity); break;
                                                   }
                                               },
                                           .style = look.style,
                                           .text = todayActivitiesText(u"global"_s, look.key),
                                           .busy = busy_.contains(activity.id.value_or(QString())),
                                           .icon = look.icon,
                                           .height = kTodayActivitiesButtonHeight,
                                           .width = look.width,
                                           .iconSize = 16},
                                          cell);
        row->addWidget(button, 0, Qt::AlignVCenter);
    }
    row->addStretch(1);
    return cell;
}

// Changes busy_ first, for cells built later, and then the buttons that exist now. These are found
// through the id property on their parent, so every button of that row changes together: while a
// rejection runs, approve is busy too.
void TodayActivitiesTable::setBusy(const QString& activityId, bool busy) {
    if (busy)
        busy_.insert(activityId);
    else
        busy_.remove(activityId);
    // The buttons of the activity's row, while it has real ones.
    for (ProgressButton* button : table_->findChildren<ProgressButton*>())
        if (button->parentWidget() && button->parentWidget()->property(kTodayActivitiesIdProperty) == activityId)
            button->setBusy(busy);
}

// Sends the rejection straight to the service, outside the approval queue. It does nothing without
// a service or while the activity is already busy, which keeps a second press from sending it
// twice. The approver stays empty if no selected avatar can be asked for.
void TodayActivitiesTable::reject(const Activity& activity) {
    if (!dependencies_.rejectActivity) return;
    const QString id = activity.id.value_or(QString());
    if (busy_.contains(id)) return;
    const std::optional<Avatar> approver = dependencies_.selectedAvatar ? dependencies_.selectedAvatar() : std::nullopt;
    setBusy(id, true);
    const QString name = activity.instance.displayName();
    // The service's answer decides the toast: its failure is no longer only logged.
    guarded(
        this, dependencies_.rejectActivity(activity, approver, avatars_),
        [this, id, name](const std::optional<QString>& failure) {
            // Freed before the check for a toast, so the row becomes usable again on failure, on
            // success and without a toast callback.
            setBusy(id, false);
            if (!dependencies_.showToast) return;
            // A value here means the rejection failed; its text is not shown, the toast uses a
            // translated message instead.
            if (failure)
                dependencies_.showToast(todayActivitiesText(u"activity_mobile_widget"_s, u"activity_not_rejected"_s),
                                        ToastType::ERROR);
            else
                dependencies_.showToast(
                    todayActivitiesText(u"activity_mobile_widget"_s, u"activity_rejected_new"_s).replace(u"{}"_s, name),
                    ToastType::SUCCESS);
        });
}

// Asks for the role again at the press, since it may have changed after the button was made.
void TodayActivitiesTable::approve(const Activity& activity) {
    if (!manager()) return;
    openChooseBonuses(activity);
}

// Opens the same chooser as approve does, after the check for evidence. If no role callback was
// given, the user counts as not being a manager and is stopped with the message.
void TodayActivitiesTable::complete(const Activity& activity) {
    // Evidence is uploaded from a phone; only a manager may complete without it.
    if (activity.instance.requireEvidence && !(isManager_ && isManager_())) {
        if (dependencies_.showToast)
            dependencies_.showToast(
                todayActivitiesText(u"global"_s, u"error_message_evidence_required_can_be_uploaded_only_on_mobile"_s),
                ToastType::ERROR);
        return;
    }
    openChooseBonuses(activity);
}

void TodayActivitiesTable::openChooseBonuses(const Activity& activity) {
    const auto& open = Openers::current().chooseBonuses;
    if (!open) return;
    const QString id = activity.id.value_or(QString());
    if (busy_.contains(id)) return;
    // Set when the job is queued and not when the chooser opens, so the row shows as busy for the
    // whole wait and a second press returns at the check above.
    setBusy(id, true);
    // The chooser approves the activity and tells the outcome itself; it waits for the
    // approval before it, as every approval of the table does.
    QPointer<TodayActivitiesTable> self(this);
    enqueueApproval([self, open, activity, id] { return chooseBonusesInTurn(self, open, activity, id); });
}

// The queued steps are plain coroutines over copies: a lambda's captures would be gone
// once the queue dropped it.
QCoro::Task<void> TodayActivitiesTable::chooseBonusesInTurn(
    QPointer<TodayActivitiesTable> self,
    std::function<QCoro::Task<std::optional<Activity>>(QWidget*, const Activity&, bool)> open, Activity activity,
    QString id) {
    // The table may have been destroyed while the job waited in the queue; then no chooser is
    // opened.
    if (!self) co_return;
    auto choosing = open(self, activity, true);
    co_await std::move(choosing);
    // Checked again, because the table can also go away while the chooser is open. The chosen
    // activity that open returns is not used here.
    if (self) self->setBusy(id, false);
}

// One step of approveAll. The result of the approval is dropped, so `done` receives how many were
// attempted, not how many succeeded. An empty `done` marks a step that is not the last.
QCoro::Task<void> TodayActivitiesTable::approveInTurn(
    std::function<QCoro::Task<std::optional<QString>>(Activity)> approve, Activity activity,
    std::function<void(int)> done, int attempted) {
    auto approving = approve(std::move(activity));
    co_await std::move(approving);
    if (done) done(attempted);
}

// Starts the queue if it is idle. While a job runs, the new one just waits: runNextApproval picks
// it up when those before it have ended.
void TodayActivitiesTable::enqueueApproval(std::function<QCoro::Task<void>()> job) {
    approvals_.push_back(std::move(job));
    if (!approving_) runNextApproval();
}

// Takes the first job and calls itself again from its completion, so at most one approval runs at
// a time. With three jobs queued, approving_ stays true from the first to the third and is cleared
// when the call after the third finds the queue empty. Without that reset, later jobs would be
// queued but not started.
void TodayActivitiesTable::runNextApproval() {
    if (approvals_.empty()) {
        approving_ = false;
        return;
    }
    approving_ = true;
    // Moved out and removed before it is started, so the front of the queue is always the next
    // waiting job, even if this one adds another.
    std::function<QCoro::Task<void>()> job = std::move(approvals_.front());
    approvals_.pop_front();
    guarded(this, job(), [this] { runNextApproval(); });
}

// Queues an approval for each shown activity that waits for one, so rows hidden by a filter are
// left alone. The steps share the queue with the chooser and wait for one that is open. `done` is
// called at once with 0 if there is no service or nothing to approve.
void TodayActivitiesTable::approveAll(std::function<void(int attempted)> done) {
    std::vector<Activity> waiting;
    for (const Activity& activity : shownActivities())
        if (activity.status == ActivityStatusEnum::approval_required) waiting.push_back(activity);
    if (!dependencies_.approveActivity || waiting.empty()) {
        if (done) done(0);
        return;
    }
    // Counted before the first step starts, so changes to the table during the run do not alter
    // the number reported.
    const int attempted = int(waiting.size());
    for (std::size_t i = 0; i < waiting.size(); ++i) {
        const bool last = i + 1 == waiting.size();
        auto approveOne = dependencies_.approveActivity;
        enqueueApproval([approveOne, activity = waiting[i], last, attempted, done] {
            // Just the last step carries `done`: with three activities the first two get an empty
            // function and the third calls done(3). This relies on the queue keeping its order.
            return approveInTurn(approveOne, activity, last ? done : std::function<void(int)>(), attempted);
        });
    }
}
